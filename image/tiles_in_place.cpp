#include "image/tiles_in_place.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "image/tile_operations.h"
#include "image/worker_thread.h"

namespace {

// Pieces of a band's work per thread: a grid of few columns still keeps
// every thread busy, its tiles placed a few rows at a time.
constexpr std::int32_t PiecesPerThread = 2;
// Parts the room's fresh pages are populated in, side by side.
constexpr std::size_t RoomPartBytes = 1024 * 1024;

// Where everything goes, in offsets from the picture's first pixel. Band b
// (tile row b, from the top) reads memory rows height - (b + 1) x bandRows to
// height - b x bandRows - 1; its tiles lie side by side from
// end - (b + 1) x bandBytesNeeded on.
struct CutPlan {
    PixelImage tileShape;  // every tile's record (the grid divides the picture), null bits
    std::size_t tileBytes;
    std::size_t tileBlock;  // a tile with its header
    std::size_t bandBytesNeeded;
    std::size_t pictureBytes;
    std::size_t end;
    std::int32_t bandRows;
    std::int32_t bands;
    std::int32_t pieces;  // per tile, its rows split
};

std::size_t RoundUp(std::size_t value, std::size_t unit) {
    return (value + unit - 1) / unit * unit;
}

bool GridDividesPicture(const PixelImage& picture, const TileGrid& grid) {
    const std::int32_t depth = picture.bitsPerPixel;
    return (depth == 8 || depth == 24 || depth == 32) && picture.bits != nullptr && picture.width > 0 &&
           picture.height > 0 && picture.stride >= RowStride(depth, picture.width) && grid.columns >= 1 &&
           grid.rows >= 1 && grid.tileCount >= 1 && (grid.tileCount - 1) / grid.columns < grid.rows &&
           picture.width % grid.columns == 0 && picture.height % grid.rows == 0 && picture.width >= grid.columns &&
           picture.height >= grid.rows;
}

// False when the tiles do not fit in the picture's memory and the room behind it.
bool PlanCut(const PixelImage& picture, const TileGrid& grid, int threads, CutPlan& plan) {
    if (!GridDividesPicture(picture, grid)) return false;
    plan.tileShape = BandTileShape(picture, 0, grid.columns, grid.rows, grid.angle);
    if (plan.tileShape.width == 0) return false;
    plan.tileBytes = static_cast<std::size_t>(plan.tileShape.stride) * static_cast<std::size_t>(plan.tileShape.height);
    plan.tileBlock = CarvedRasterBytes(plan.tileBytes);
    plan.bandBytesNeeded = static_cast<std::size_t>(grid.columns) * plan.tileBlock;
    plan.bandRows = picture.height / grid.rows;
    plan.bands = (grid.tileCount + grid.columns - 1) / grid.columns;
    plan.pictureBytes = static_cast<std::size_t>(picture.stride) * static_cast<std::size_t>(picture.height);
    const std::size_t bandBytes = static_cast<std::size_t>(picture.stride) * static_cast<std::size_t>(plan.bandRows);
    // Each band's tiles must end up above its own rows: where tiles with their
    // headers need more than a band, each band down shifts them further.
    const std::size_t growth = plan.bandBytesNeeded > bandBytes
                                   ? static_cast<std::size_t>(plan.bands - 1) * (plan.bandBytesNeeded - bandBytes)
                                   : 0;
    plan.end = RoundUp(plan.pictureBytes + plan.bandBytesNeeded + growth, CarvedRasterBytes(0));
    const std::int32_t perTile = (threads * PiecesPerThread + grid.columns - 1) / grid.columns;
    plan.pieces = std::clamp(perTile, 1, plan.bandRows);
    return plan.end <= RasterRoomInPlace(picture.bits);
}

std::size_t TileOffset(const CutPlan& plan, std::int32_t band, std::int32_t column) {
    return plan.end - static_cast<std::size_t>(band + 1) * plan.bandBytesNeeded +
           static_cast<std::size_t>(column) * plan.tileBlock;
}

std::int32_t TilesInBand(const TileGrid& grid, std::int32_t band) {
    return std::min(grid.columns, grid.tileCount - band * grid.columns);
}

// Piece `piece` of tile `column` of the band: a share of its rows, and, by
// the first piece, its header and what lies outside its pixels.
void CutPiece(const PixelImage& picture, const TileGrid& grid, const CutPlan& plan, std::int32_t band,
              std::int32_t column, std::int32_t piece) {
    const std::int32_t index = band * grid.columns + column;
    const std::size_t offset = TileOffset(plan, band, column);
    PixelImage tile = plan.tileShape;
    // The pixels follow the header, whichever piece writes it.
    tile.bits = picture.bits + offset + CarvedRasterBytes(0);
    if (piece == 0) {
        (void)CarveRasterInPlace(picture.bits, offset, plan.tileBytes);
        FillOutsideBand(tile, picture, index, grid.columns, grid.rows, grid.angle, grid.gammaTable);
    }
    const std::int32_t firstRow =
        static_cast<std::int32_t>(static_cast<std::int64_t>(plan.bandRows) * piece / plan.pieces);
    const std::int32_t endRow =
        static_cast<std::int32_t>(static_cast<std::int64_t>(plan.bandRows) * (piece + 1) / plan.pieces);
    const std::int64_t bandFirstRow = static_cast<std::int64_t>(picture.height) - plan.bandRows * (band + 1);
    const std::uint8_t* rowsFrom = picture.bits + (bandFirstRow + firstRow) * picture.stride;
    PlaceBandRows(tile, picture, rowsFrom, picture.stride, firstRow, endRow, index, grid.columns, grid.rows, grid.angle,
                  grid.gammaTable);
}

// What the threads share: the next part of the room to populate and
// whether memory was missing, each band's next piece, and the wait after the
// room and at each band's end. Made before the cut, where failing to make
// them loses nothing.
struct CutTurns {
    std::atomic<std::size_t> nextRoomPart{0};
    std::atomic<bool> roomMissing{false};
    std::unique_ptr<std::atomic<std::int32_t>[]> next;
    std::barrier<> bandRead;
    CutTurns(std::int32_t bands, int threads)
        : next(std::make_unique<std::atomic<std::int32_t>[]>(static_cast<std::size_t>(bands))), bandRead(threads) {}
};

// The room's pages populated side by side, a part at a time; false for all
// threads alike when any part found no memory.
bool PopulateRoom(const PixelImage& picture, const CutPlan& plan, CutTurns& turns) {
    for (std::size_t part = turns.nextRoomPart++;; part = turns.nextRoomPart++) {
        const std::size_t from = plan.pictureBytes + part * RoomPartBytes;
        if (from >= plan.end) break;
        if (!PopulateRoomInPlace(picture.bits, from, std::min(plan.end, from + RoomPartBytes)))
            turns.roomMissing = true;
    }
    turns.bandRead.arrive_and_wait();
    return !turns.roomMissing;
}

// Every band in turn, its pieces shared by all threads: a band's tiles
// overwrite the rows of the bands above, which must all have been read.
// False, with the picture untouched, when the room found no memory.
bool CutOnThreads(const PixelImage& picture, const TileGrid& grid, const CutPlan& plan, int workers, CutTurns& turns) {
    const auto cut = [&] {
        if (!PopulateRoom(picture, plan, turns)) return;
        for (std::int32_t band = 0; band < plan.bands; ++band) {
            const std::int32_t pieces = TilesInBand(grid, band) * plan.pieces;
            for (std::int32_t job = turns.next[band]++; job < pieces; job = turns.next[band]++)
                CutPiece(picture, grid, plan, band, job / plan.pieces, job % plan.pieces);
            turns.bandRead.arrive_and_wait();
        }
    };
    std::vector<WorkerThread> threads;
    // Without a thread to be had, the ones there are cut alone.
    try {
        for (int i = 0; i < workers; ++i) threads.emplace_back(cut);
    } catch (const std::system_error&) {
    }
    for (auto missing = static_cast<int>(threads.size()); missing < workers; ++missing)
        turns.bandRead.arrive_and_drop();
    cut();
    for (WorkerThread& thread : threads) thread.join();
    return !turns.roomMissing;
}

}  // namespace

bool CutTilesInPlace(PixelImage& picture, const TileGrid& grid, int workers, std::vector<PixelImage>& tiles) {
    // 1. Where every tile goes, and room for them behind the picture.
    workers = std::max(0, workers);
    CutPlan plan{};
    if (!PlanCut(picture, grid, workers + 1, plan)) return false;
    std::vector<PixelImage> cut;
    std::optional<CutTurns> turns;
    try {
        cut.reserve(static_cast<std::size_t>(grid.tileCount));
        turns.emplace(plan.bands, workers + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!OpenRoomInPlace(picture.bits, plan.pictureBytes, plan.end)) return false;

    // 2. The room's pages, then the tiles, band by band from the top.
    if (!CutOnThreads(picture, grid, plan, workers, *turns)) return false;

    // 3. The picture's memory now holds the tiles only.
    for (std::int32_t i = 0; i < grid.tileCount; ++i) {
        PixelImage tile = plan.tileShape;
        tile.bits = picture.bits + TileOffset(plan, i / grid.columns, i % grid.columns) + CarvedRasterBytes(0);
        cut.push_back(tile);
    }
    CloseRoomInPlace(picture.bits, cut.size(), plan.end - static_cast<std::size_t>(plan.bands) * plan.bandBytesNeeded,
                     plan.end);
    picture.bits = nullptr;
    tiles = std::move(cut);
    return true;
}
