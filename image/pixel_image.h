// Raster records in the window system's bitmap layout, the frame table of
// the loaded animation, bitmap headers and the built-in default picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/pm.h"

// One raster: rows bottom-up, padded to 4 bytes; 24-bit pixels blue, green,
// red; 32-bit pixels blue, green, red, alpha (straight, not premultiplied:
// a PNG's tiles); 8-bit grey; 1-bit packed from the most significant bit. A raster on
// its way through the pipeline is a FrameEntry with a null header.
struct FrameEntry {
    std::uint8_t* bits;
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride;
    std::int32_t bitsPerPixel;
    BITMAPINFO2* header;
};
using PixelImage = FrameEntry;

// ((bitsPerPixel * width + 31) / 32) * 4, computed without overflow; 0 when
// the row would not fit in 31 bits.
std::int32_t RowStride(std::int32_t bitsPerPixel, std::int32_t width);

// Pixel buffers of the pipeline; ReleaseRaster takes null.
std::uint8_t* AllocateRaster(std::size_t bytes);
// The same, but a large raster's pages are left to fault in as they are
// first written, or to PopulateRaster, e.g. on another thread ahead of use.
std::uint8_t* AllocateRasterUnpopulated(std::size_t bytes);
void PopulateRaster(std::uint8_t* bits, std::size_t bytes);

// Faults a raster's pages in on a thread of its own, from its end down (the
// order the decoder fills a picture in), while the caller writes into it.
// Finish (or the destructor) waits for the thread; call it before the raster
// is released.
class RasterPopulator {
public:
    RasterPopulator() = default;
    ~RasterPopulator() { Finish(); }
    RasterPopulator(const RasterPopulator&) = delete;
    RasterPopulator& operator=(const RasterPopulator&) = delete;
    // False when no thread could be had; the pages then fault in as written.
    bool Start(std::uint8_t* bits, std::size_t bytes);
    void Finish();

private:
    struct Thread;
    Thread* thread_ = nullptr;
};
void ReleaseRaster(std::uint8_t* bits);
// The whole pages of bytes [from, to) of a raster go back to the system while
// the raster stays: they read as zero after, or, in a raster on the heap, as
// they were. Only while nothing else uses them.
void GiveBackRasterPages(std::uint8_t* bits, std::size_t from, std::size_t to);

// A raster cut into rasters inside its own memory (see tiles_in_place.h).
// Offsets count from its first pixel. The room: bytes up to the end of the
// space reserved behind it, 0 when it has no mapping of its own.
std::size_t RasterRoomInPlace(const std::uint8_t* bits);
// Bytes a raster of this many pixel bytes takes, its header included; a
// multiple of a cache line.
std::size_t CarvedRasterBytes(std::size_t bytes);
// Makes [from, to) of the room usable; false (counted as an allocation that
// failed) when it cannot be had. Its pages are populated with
// PopulateRoomInPlace, in parts on several threads if need be: false when
// the memory is not there (the raster is then as it was, its room usable).
bool OpenRoomInPlace(std::uint8_t* bits, std::size_t from, std::size_t to);
bool PopulateRoomInPlace(std::uint8_t* bits, std::size_t from, std::size_t to);
// The raster of `bytes` pixel bytes whose header lies at offset (a multiple
// of a cache line); its pixels follow. Only while nothing else writes there.
std::uint8_t* CarveRasterInPlace(std::uint8_t* bits, std::size_t offset, std::size_t bytes);
// After count rasters were carved: bits is no raster any more, its memory
// goes with the last of them to be released, and all of it outside
// [from, to) goes back to the system now.
void CloseRoomInPlace(std::uint8_t* bits, std::size_t count, std::size_t from, std::size_t to);

// For tests only: after this many more successful allocations AllocateRaster
// answers null, until the hook is set again; negative turns it off.
void SetRasterAllocationFailure(int afterNAllocations);
// For tests only: sanitizer builds keep every raster on the heap; with this
// set they place large ones in mappings as other builds do, so that the
// mapped paths are tested in every build.
void SetMappedRastersInSanitizerBuilds(bool mapped);

// (tile count + 1) entries, the last all zero; null while nothing is loaded.
// Allocated with new[] (cleared), released with delete[] by FreeFrames.
extern FrameEntry* FrameTable;
// The entries of FrameTable before its terminator; 0 while there is none.
// Whoever reads a tile by its index keeps within this, not within the tile
// count of the parameters, which the dialogs may change meanwhile.
extern std::int32_t FrameTableTiles;
// The picture the frame table was cut from: set by a load that succeeds,
// empty while there is no table. LoadPath may meanwhile name a file that
// failed to load; what belongs to the animation on screen goes by this.
extern std::string ShownAnimationPath;
extern FrameEntry DefaultPicture;

inline constexpr std::int32_t DefaultPictureWidth = 247;
inline constexpr std::int32_t DefaultPictureHeight = 96;
// 744 * 96 bytes, bottom-up, blue-green-red.
extern const std::uint8_t DefaultPicturePixels[];

// A header is released once by each entry that holds it: the one it was
// created for and every one it was shared with.
BITMAPINFO2* CreateBitmapHeader(const FrameEntry& entry);
// The same header for one more entry of the same width, height and depth.
BITMAPINFO2* ShareBitmapHeader(BITMAPINFO2* header);
void ReleaseBitmapHeader(BITMAPINFO2* header);
void EnsureDefaultPicture();
void FreeFrames();
