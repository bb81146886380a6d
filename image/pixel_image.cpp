// Raster buffers, the frame table, bitmap headers and the default picture.
#include "image/pixel_image.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <sys/mman.h>

FrameEntry* FrameTable = nullptr;
FrameEntry DefaultPicture{};

namespace {

// Sanitizer builds keep every raster on the heap, where the address sanitizer
// sees each byte past the end and the leak sanitizer each buffer not released.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SanitizerBuild = true;
#else
constexpr bool SanitizerBuild = false;
#endif
#else
constexpr bool SanitizerBuild = false;
#endif

// A picture or a tile is written in full right after it is allocated, and on
// fresh pages that first touch costs more than the writing: a mapping that
// the kernel populates in bulk costs about half of faulting page by page.
// Below this size the heap recycles warm memory and a mapping is not worth
// its system calls.
constexpr std::size_t MappedRasterMinBytes = 128 * 1024;

// In front of every raster's pixels: the length of its own mapping, or 0 for
// a heap block. A cache line, so that mapped pixels start on one.
struct RasterHeader {
    std::size_t mappedBytes;
};
constexpr std::size_t RasterHeaderBytes = 64;
static_assert(sizeof(RasterHeader) <= RasterHeaderBytes);

// Negative: no simulated failure.
int allocationsBeforeFailure = -1;

bool SimulatedFailure() {
    if (allocationsBeforeFailure < 0) return false;
    if (allocationsBeforeFailure == 0) return true;
    --allocationsBeforeFailure;
    return false;
}

std::uint8_t* MapRaster(std::size_t total) {
    void* mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    static_cast<RasterHeader*>(mapping)->mappedBytes = total;
    return static_cast<std::uint8_t*>(mapping);
}

std::uint8_t* HeapRaster(std::size_t total) {
    void* block = std::malloc(total);
    if (block == nullptr) return nullptr;
    static_cast<RasterHeader*>(block)->mappedBytes = 0;
    return static_cast<std::uint8_t*>(block);
}

constexpr std::int32_t HeaderBytes = 64;
constexpr ULONG MonochromePaletteEntries = 2;
constexpr ULONG GreyPaletteEntries = 256;

void FillMonochromePalette(RGB2* palette) {
    palette[0] = RGB2{255, 255, 255, 0};
    palette[1] = RGB2{0, 0, 0, 0};
}

void FillGreyPalette(RGB2* palette) {
    for (ULONG i = 0; i < GreyPaletteEntries; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        palette[i] = RGB2{level, level, level, 0};
    }
}

// Depths the window system draws; any other depth gets the fixed fields only.
struct HeaderLayout {
    std::int32_t bitsPerPixel;
    ULONG paletteEntries;
    void (*fillPalette)(RGB2* palette);
};

constexpr HeaderLayout HeaderLayouts[] = {
    {1, MonochromePaletteEntries, FillMonochromePalette},
    {8, GreyPaletteEntries, FillGreyPalette},
    {24, 0, nullptr},
};

const HeaderLayout* FindHeaderLayout(std::int32_t bitsPerPixel) {
    for (const HeaderLayout& layout : HeaderLayouts)
        if (layout.bitsPerPixel == bitsPerPixel) return &layout;
    return nullptr;
}

}  // namespace

std::int32_t RowStride(std::int32_t bitsPerPixel, std::int32_t width) {
    if (bitsPerPixel < 0 || width < 0) return 0;
    const std::int64_t stride = (static_cast<std::int64_t>(bitsPerPixel) * width + 31) / 32 * 4;
    if (stride > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(stride);
}

std::uint8_t* AllocateRaster(std::size_t bytes) {
    if (SimulatedFailure()) return nullptr;
    if (bytes > std::numeric_limits<std::size_t>::max() - RasterHeaderBytes) return nullptr;
    const std::size_t total = RasterHeaderBytes + bytes;
    const bool mapped = !SanitizerBuild && bytes >= MappedRasterMinBytes;
    std::uint8_t* block = mapped ? MapRaster(total) : HeapRaster(total);
    return block == nullptr ? nullptr : block + RasterHeaderBytes;
}

void ReleaseRaster(std::uint8_t* bits) {
    if (bits == nullptr) return;
    std::uint8_t* block = bits - RasterHeaderBytes;
    const std::size_t mappedBytes = reinterpret_cast<const RasterHeader*>(block)->mappedBytes;
    if (mappedBytes == 0) {
        std::free(block);
        return;
    }
    // Unmapping a range we mapped ourselves cannot fail.
    (void)munmap(block, mappedBytes);
}

void SetRasterAllocationFailure(int afterNAllocations) { allocationsBeforeFailure = afterNAllocations; }

BITMAPINFO2* CreateBitmapHeader(const FrameEntry& entry) {
    // 1.
    const HeaderLayout* layout = FindHeaderLayout(entry.bitsPerPixel);
    // 2. Value-initialised: every field not set below is 0.
    auto* info = new (std::nothrow) BITMAPINFO2{};
    if (info == nullptr) return nullptr;
    // 3.
    BITMAPINFOHEADER2& header = info->header;
    header.cbFix = HeaderBytes;
    header.cx = static_cast<ULONG>(entry.width);
    header.cy = static_cast<ULONG>(entry.height);
    if (layout == nullptr) return info;
    header.cclrUsed = layout->paletteEntries;
    header.cclrImportant = layout->paletteEntries;
    // 4.
    if (layout->fillPalette != nullptr) layout->fillPalette(info->argbColor);
    header.cPlanes = 1;
    header.cBitCount = static_cast<USHORT>(layout->bitsPerPixel);
    return info;
}

void ReleaseBitmapHeader(BITMAPINFO2* header) { delete header; }

void EnsureDefaultPicture() {
    // 1.
    if (DefaultPicture.header != nullptr) return;
    // 2. The pixels are constant data; nothing ever writes through the
    // record's pointer (only the frame table's rasters are turned or corrected).
    DefaultPicture.bits = const_cast<std::uint8_t*>(DefaultPicturePixels);
    DefaultPicture.bitsPerPixel = 24;
    DefaultPicture.width = DefaultPictureWidth;
    DefaultPicture.height = DefaultPictureHeight;
    DefaultPicture.stride = RowStride(DefaultPicture.bitsPerPixel, DefaultPicture.width);
    DefaultPicture.header = CreateBitmapHeader(DefaultPicture);
}

void FreeFrames() {
    // 1.
    if (FrameTable == nullptr) return;
    // 2 and 3 in one walk: every entry before the terminator has its pixels,
    // but a header that could not be rebuilt after a turn leaves a null header
    // in the middle, and a walk that stopped there would lose the headers of
    // the entries after it.
    for (FrameEntry* entry = FrameTable; entry->bits != nullptr; ++entry) {
        ReleaseRaster(entry->bits);
        ReleaseBitmapHeader(entry->header);
    }
    // 4.
    delete[] FrameTable;
    FrameTable = nullptr;
}
