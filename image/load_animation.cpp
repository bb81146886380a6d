#include "image/load_animation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "app/playback.h"
#include "image/jpeg_decoder.h"
#include "image/memory_guard.h"
#include "image/picture_decoder.h"
#include "image/pixel_image.h"
#include "image/processors.h"
#include "image/tile_bands.h"
#include "image/tile_operations.h"
#include "image/tiles_in_place.h"
#include "image/unattended_decode.h"
#include "params/animation_parameters.h"
#include "params/parameter_file.h"
#include "params/parameters_dialog.h"
#include "ui/settings.h"

bool FileParametersFound = false;

namespace {

// The bounds the parameters dialog keeps the grid in.
constexpr std::int32_t MinGridCount = 1;
constexpr std::int32_t MaxGridCount = 999;

// Option text puts no bounds on the grid; slicing divides by columns and rows
// and the frame table has one entry per tile, so the values go into the
// dialog's bounds before either sees them. A tile count of 0 stays: it is the
// empty animation.
void BringGridIntoBounds(AnimationParameters& parameters) {
    parameters.columns = std::clamp(parameters.columns, MinGridCount, MaxGridCount);
    parameters.rows = std::clamp(parameters.rows, MinGridCount, MaxGridCount);
    if (parameters.tileCount != 0) parameters.tileCount = std::clamp(parameters.tileCount, MinGridCount, MaxGridCount);
    parameters.tileCount = std::min(parameters.tileCount, parameters.columns * parameters.rows);
}

// A picture narrower than the column count or lower than the row count has
// tiles of no pixels; such a grid shows nothing and is refused like a file
// that cannot be decoded.
bool GridHasTiles(const PixelImage& picture, const AnimationParameters& parameters) {
    return parameters.tileCount == 0 ||
           (picture.width / parameters.columns >= 1 && picture.height / parameters.rows >= 1);
}

// The grid's tiles must fit in the memory there is once the old frames are
// given back; the decode counted on the picture's size, which the dialog's
// grid, a quarter turn and the padding of narrow rows can exceed.
std::uint64_t RasterBytes(std::int32_t bitsPerPixel, std::int32_t width, std::int32_t height) {
    return static_cast<std::uint64_t>(RowStride(bitsPerPixel, width)) * static_cast<std::uint64_t>(height);
}

bool TilesFit(const PixelImage& picture, const AnimationParameters& parameters) {
    if (parameters.tileCount == 0) return true;
    std::int32_t width = picture.width / parameters.columns;
    std::int32_t height = picture.height / parameters.rows;
    if (parameters.rotation != 0) std::swap(width, height);
    const std::uint64_t tiles =
        static_cast<std::uint64_t>(parameters.tileCount) * RasterBytes(picture.bitsPerPixel, width, height);
    std::uint64_t frames = 0;
    for (const FrameEntry* entry = FrameTable; entry != nullptr && entry->bits != nullptr; ++entry)
        frames += RasterBytes(entry->bitsPerPixel, entry->width, entry->height);
    return MemoryFits(tiles > frames ? tiles - frames : 0);
}

bool frameTableAllocationFails = false;

constexpr int GammaTableSize = 256;

// (tile count + 1) entries, all cleared, the way FreeFrames releases them.
// FrameTableTiles follows the table.
FrameEntry* AllocateFrameTable(std::int32_t tileCount) {
    if (frameTableAllocationFails) return nullptr;
    FrameEntry* table = new (std::nothrow) FrameEntry[static_cast<std::size_t>(tileCount) + 1]();
    if (table != nullptr) FrameTableTiles = tileCount;
    return table;
}

// One tile ready for the table: cut, turned when the rotation asks for it,
// gamma-corrected unless gamma is exactly 1.0, with its header. False when
// memory ran out on the way; then nothing of it is left allocated.
bool MakeFrame(const PixelImage& picture, std::int32_t index, const AnimationParameters& parameters,
               const std::uint8_t* gammaTable, FrameEntry& entry) {
    PixelImage tile = BuildTile(picture, index, parameters.columns, parameters.rows, parameters.rotation, gammaTable);
    if (tile.bits == nullptr) return false;
    tile.header = CreateBitmapHeader(tile);
    if (tile.header == nullptr) {
        ReleaseRaster(tile.bits);
        return false;
    }
    entry = tile;
    return true;
}

bool SameShape(const PixelImage& a, const PixelImage& b) {
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel;
}

// Steps 10 and 11 with tiles built during the decode: the table, and a
// header for each tile, one shared by each run of tiles of one shape.
bool TakeFrameTable(std::vector<PixelImage>& tiles) {
    FrameTable = AllocateFrameTable(static_cast<std::int32_t>(tiles.size()));
    bool complete = FrameTable != nullptr;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const bool shared = i > 0 && SameShape(tiles[i], tiles[i - 1]);
        if (complete) tiles[i].header = shared ? ShareBitmapHeader(tiles[i - 1].header) : CreateBitmapHeader(tiles[i]);
        if (complete && tiles[i].header != nullptr) {
            FrameTable[i] = tiles[i];
        } else {
            complete = false;
            ReleaseRaster(tiles[i].bits);
        }
    }
    if (!complete) FreeFrames();
    return complete;
}

BandedLoads bandedLoads = BandedLoads::WhereWorkersAre;

// Below this a picture's tiles are cut by the thread that decodes it:
// starting threads would cost more than they save.
constexpr std::uint64_t WorkersMinPictureBytes = 4 * 1024 * 1024;

int TileWorkersForLoad(const PixelImage& shape) {
    const int available = TileWorkersAvailable();
    switch (bandedLoads) {
        case BandedLoads::Never:
            return 0;
        case BandedLoads::Always:
            return std::max(1, available);
        case BandedLoads::WhereWorkersAre:
            break;
    }
    return RasterBytes(shape.bitsPerPixel, shape.width, shape.height) < WorkersMinPictureBytes ? 0 : available;
}

// Decoders side by side get a thread that makes their tiles ahead where a
// processor is left for it.
int TileMakersBesideLanes(int lanes) {
    if (bandedLoads == BandedLoads::Always) return 1;
    return bandedLoads != BandedLoads::Never && ProcessorsAvailable() > lanes ? 1 : 0;
}

// Steps 10 and 11: the table and its tiles. Without memory for any of it the
// table is left null and the answer is false. Where it can, the picture
// becomes the tiles (its bits then are null).
bool BuildFrameTable(PixelImage& picture, const AnimationParameters& parameters) {
    // Cut, turn and gamma go in one pass per tile; the gamma table is the
    // same for every tile, so it is made once.
    std::uint8_t gammaTable[GammaTableSize];
    const bool correct = parameters.gamma != 1.0f;
    if (correct) BuildGammaTable(gammaTable, GammaTableSize, static_cast<double>(parameters.gamma));
    const int workers = TileWorkersForLoad(picture);
    const TileGrid grid{parameters.columns, parameters.rows, parameters.tileCount, parameters.rotation,
                        correct ? gammaTable : nullptr};
    std::vector<PixelImage> tiles;
    if (CutTilesInPlace(picture, grid, workers, tiles)) return TakeFrameTable(tiles);
    if (workers > 0) return BuildTilesOnWorkers(picture, grid, workers, tiles) && TakeFrameTable(tiles);
    FrameTable = AllocateFrameTable(parameters.tileCount);
    if (FrameTable == nullptr) return false;
    for (std::int32_t i = 0; i < parameters.tileCount; ++i) {
        if (!MakeFrame(picture, i, parameters, correct ? gammaTable : nullptr, FrameTable[i])) {
            FreeFrames();
            return false;
        }
    }
    return true;
}

enum class LoadKind { Chosen, Reload };

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The tiles, built on worker threads while the decoder runs, for the
// parameters that steps 6 to 8 will foresee once the picture's size is known:
// the embedded text read so far, the parameter file read ahead, no dialog.
// Whether the tiles fit is settled after step 8; if they do not, the picture
// is decoded once more and cut as usual.
class TilesAhead final : public ScanlineSink {
public:
    // path: the picture of the load; dialogPossible: the load may ask the user.
    TilesAhead(const char* path, bool dialogPossible) : path_(path), dialogPossible_(dialogPossible) {}

    bool Begin(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert) override {
        return Start(shape, scanlineBytes, convert, 0);
    }
    bool BeginLanes(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert,
                    int lanes) override {
        return Start(shape, scanlineBytes, convert, lanes);
    }
    std::uint8_t* ScanlineBuffer(std::int32_t topRow) override { return builder_->ScanlineBuffer(topRow); }
    void ScanlineDone(std::int32_t topRow) override { builder_->ScanlineDone(topRow); }
    std::uint8_t* LaneBuffer(int lane, std::int32_t topRow) override { return builder_->LaneBuffer(lane, topRow); }
    void LaneDone(int lane, std::int32_t topRow) override { builder_->LaneDone(lane, topRow); }
    void LaneEnd(int lane) override { builder_->LaneEnd(lane); }
    void End(bool complete) override {
        builder_->End(complete);
        if (!complete) builder_.reset();
    }

    bool Took() const { return builder_.has_value(); }
    // The tiles fit when no dialog ran and everything that shapes a tile is
    // what was foreseen.
    bool Fit(const AnimationParameters& parameters, bool dialogShown) const {
        return Took() && !dialogShown && parameters.columns == foreseen_.columns && parameters.rows == foreseen_.rows &&
               parameters.tileCount == foreseen_.tileCount && parameters.rotation == foreseen_.rotation &&
               SameBits(parameters.gamma, foreseen_.gamma);
    }
    bool TakeTiles(std::vector<PixelImage>& tiles) { return builder_->TakeTiles(tiles); }
    void Discard() { builder_.reset(); }

private:
    // lanes 0: the rows of one decoder, placed by workers where they help.
    bool Start(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert, int lanes) {
        if (bandedLoads == BandedLoads::Never || (dialogPossible_ && Settings.showSettings)) return false;
        AnimationParameters foreseen = PendingParameters;
        const bool fileFound = Settings.searchForKLA && ReadParameterFile(path_, foreseen);
        if (dialogPossible_ && !MarkerParametersFound && !fileFound) return false;
        BringGridIntoBounds(foreseen);
        if (foreseen.tileCount == 0 || !GridHasTiles(shape, foreseen)) return false;

        const bool correct = foreseen.gamma != 1.0f;
        if (correct) BuildGammaTable(gammaTable_, GammaTableSize, static_cast<double>(foreseen.gamma));
        builder_.emplace(BandedTileBuilder::Grid{foreseen.columns, foreseen.rows, foreseen.tileCount, foreseen.rotation,
                                                 correct ? gammaTable_ : nullptr},
                         lanes > 0 ? TileMakersBesideLanes(lanes) : TileWorkersForLoad(shape));
        const bool begun = lanes > 0 ? builder_->BeginLanes(shape, scanlineBytes, convert, lanes)
                                     : builder_->Begin(shape, scanlineBytes, convert);
        if (!begun) {
            builder_.reset();
            return false;
        }
        foreseen_ = foreseen;
        return true;
    }

    const char* path_;
    bool dialogPossible_;
    std::optional<BandedTileBuilder> builder_;
    AnimationParameters foreseen_{};
    std::uint8_t gammaTable_[GammaTableSize] = {};
};

// The picture once more, for tiles that did not fit: the decode of step 3
// with its embedded text already merged, so what it reads again is kept out.
bool DecodeAgain(const char* path, PixelImage& picture) {
    const AnimationParameters pending = PendingParameters;
    const bool markerFound = MarkerParametersFound;
    picture = PixelImage{};
    const bool decoded = DecodePictureFile(path, picture) && picture.bits != nullptr;
    PendingParameters = pending;
    MarkerParametersFound = markerFound;
    return decoded;
}

bool LoadAnimationFrom(const char* path, LoadKind kind) {
    // 1. The signature: a JPEG or a PNG.
    const PictureKind signature = PictureKindOf(path);

    // 2. The working copy and the flags of this load.
    PendingParameters = CurrentParameters;
    MarkerParametersFound = false;
    FileParametersFound = false;

    // 3. The decode; embedded text lands in PendingParameters. The tiles may
    // be built on the way; then the picture has no bits of its own. A reload
    // refuses a picture that warns, so its first warning ends the decode, and
    // a file that vanished after the signature test fails it without a
    // message box, which would hold the program until someone answered it.
    const UnattendedDecodes unattended(kind == LoadKind::Reload);
    TilesAhead ahead(path, kind == LoadKind::Chosen);
    PixelImage picture{};
    const bool decoded = signature != PictureKind::None && DecodePictureFile(signature, path, picture, &ahead);

    // 4. Nothing of the pending record is used after a failure. A reload
    // waits for a file that decodes cleanly: an editor may be writing it.
    if (decoded && kind == LoadKind::Reload && LastDecodeWarnings != 0) {
        ReleaseRaster(picture.bits);
        return false;
    }
    if (!decoded || (picture.bits == nullptr && !ahead.Took())) return false;

    // 5. Playback holds while the parameters change under it.
    const bool wasHalted = HoldPlayback();
    const AnimationParameters previous = CurrentParameters;

    // 6. The parameter file is read after the embedded text and wins over it.
    if (Settings.searchForKLA) FileParametersFound = ReadParameterFile(path, PendingParameters);

    // 7. The gathered parameters become the current ones, the grid within bounds.
    CurrentParameters = PendingParameters;
    BringGridIntoBounds(CurrentParameters);

    // 8. The dialog edits the current parameters within the same bounds; its
    // answer is not needed.
    const bool askUser = (!MarkerParametersFound && !FileParametersFound) || Settings.showSettings;
    const bool dialogShown = askUser && kind == LoadKind::Chosen;
    if (dialogShown) ShowParametersDialog();

    // Tiles built for other parameters are no use; without the picture the
    // load cannot go on, like a grid without tiles below.
    const bool tilesAhead = ahead.Fit(CurrentParameters, dialogShown);
    bool refused = false;
    if (ahead.Took() && !tilesAhead) {
        ahead.Discard();
        refused = !DecodeAgain(path, picture) || (kind == LoadKind::Reload && LastDecodeWarnings != 0);
    }

    // A grid without tiles, or with tiles that memory cannot hold, is refused
    // while the previous animation is still complete, and the parameters go
    // back to those it plays with.
    // Tiles built during the decode are there already: the memory check was
    // made before them.
    if (refused || !GridHasTiles(picture, CurrentParameters) ||
        (!tilesAhead && !TilesFit(picture, CurrentParameters))) {
        CurrentParameters = previous;
        ReleaseRaster(picture.bits);
        ReleasePlayback(wasHalted);
        return false;
    }

    // 9. The old table goes only now, after the dialog.
    FreeFrames();

    // 10 and 11. The frame table, from the tiles built ahead or cut now.
    std::vector<PixelImage> tiles;
    const bool built =
        tilesAhead ? ahead.TakeTiles(tiles) && TakeFrameTable(tiles) : BuildFrameTable(picture, CurrentParameters);

    if (built) ShownAnimationPath = path;

    // 12 to 14. The picture goes (nothing, where it became the tiles), the
    // film starts from its first tile, playback goes on.
    ReleaseRaster(picture.bits);
    RewindSequence();
    ReleasePlayback(wasHalted);
    return built;
}

}  // namespace

bool LoadAnimation() {
    return LoadAnimationFrom(LoadPath, LoadKind::Chosen);
}

bool ReloadAnimation(const char* path) {
    return LoadAnimationFrom(path, LoadKind::Reload);
}

void SetFrameTableAllocationFailure(bool fail) {
    frameTableAllocationFails = fail;
}

void SetBandedLoads(BandedLoads mode) {
    bandedLoads = mode;
}
