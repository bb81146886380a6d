#include "image/load_animation.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "app/playback.h"
#include "image/jpeg_decoder.h"
#include "image/memory_guard.h"
#include "image/pixel_image.h"
#include "image/tile_operations.h"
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

// (tile count + 1) entries, all cleared, the way FreeFrames releases them.
FrameEntry* AllocateFrameTable(std::int32_t tileCount) {
    if (frameTableAllocationFails) return nullptr;
    return new (std::nothrow) FrameEntry[static_cast<std::size_t>(tileCount) + 1]();
}

constexpr int GammaTableSize = 256;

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

// Steps 10 and 11: the table and its tiles. Without memory for any of it the
// table is left null and the answer is false.
bool BuildFrameTable(const PixelImage& picture, const AnimationParameters& parameters) {
    FrameTable = AllocateFrameTable(parameters.tileCount);
    if (FrameTable == nullptr) return false;
    FrameTableTiles = parameters.tileCount;
    // Cut, turn and gamma go in one pass per tile; the gamma table is the
    // same for every tile, so it is made once.
    std::uint8_t gammaTable[GammaTableSize];
    const bool correct = parameters.gamma != 1.0f;
    if (correct) BuildGammaTable(gammaTable, GammaTableSize, static_cast<double>(parameters.gamma));
    for (std::int32_t i = 0; i < parameters.tileCount; ++i) {
        if (!MakeFrame(picture, i, parameters, correct ? gammaTable : nullptr, FrameTable[i])) {
            FreeFrames();
            return false;
        }
    }
    return true;
}

}  // namespace

bool LoadAnimation() {
    // 1. The signature.
    const bool isJpeg = IsJpegFile(LoadPath);

    // 2. The working copy and the flags of this load.
    PendingParameters = CurrentParameters;
    MarkerParametersFound = false;
    FileParametersFound = false;

    // 3. The decode; embedded text lands in PendingParameters.
    PixelImage picture{};
    const bool decoded = isJpeg && DecodeJpegFile(LoadPath, picture);

    // 4. Nothing of the pending record is used after a failure.
    if (!decoded || picture.bits == nullptr) return false;

    // 5.
    const bool wasHalted = HoldPlayback();
    const AnimationParameters previous = CurrentParameters;

    // 6. The parameter file is read after the embedded text and wins over it.
    if (Settings.searchForKLA) FileParametersFound = ReadParameterFile(LoadPath, PendingParameters);

    // 7.
    CurrentParameters = PendingParameters;
    BringGridIntoBounds(CurrentParameters);

    // 8. The dialog edits the current parameters within the same bounds; its
    // answer is not needed.
    if ((!MarkerParametersFound && !FileParametersFound) || Settings.showSettings) ShowParametersDialog();

    // A grid without tiles, or with tiles that memory cannot hold, is refused
    // while the previous animation is still complete, and the parameters go
    // back to those it plays with.
    if (!GridHasTiles(picture, CurrentParameters) || !TilesFit(picture, CurrentParameters)) {
        CurrentParameters = previous;
        ReleaseRaster(picture.bits);
        ReleasePlayback(wasHalted);
        return false;
    }

    // 9. The old table goes only now, after the dialog.
    FreeFrames();

    // 10 and 11.
    const bool built = BuildFrameTable(picture, CurrentParameters);

    if (built) ShownAnimationPath = LoadPath;

    // 12 to 14.
    ReleaseRaster(picture.bits);
    RewindSequence();
    ReleasePlayback(wasHalted);
    return built;
}

void SetFrameTableAllocationFailure(bool fail) { frameTableAllocationFails = fail; }
