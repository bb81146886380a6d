#include "image/tile_operations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "app/playback.h"

namespace {

constexpr int BitsPerByte = 8;
constexpr int GammaTableSize = 256;
constexpr double MinGamma = 0.1;
constexpr double MaxGamma = 9.9;

// Edge of the square blocks a quarter turn walks in, in pixels: 16 rows of a
// 24-bit source block span 16 x 48 bytes, which stay in the first-level cache
// while the block's 16 destination rows are written.
constexpr std::int32_t TurnBlockPixels = 16;

bool BufferBytes(std::int32_t stride, std::int32_t height, std::size_t& bytes) {
    if (stride <= 0 || height <= 0) return false;
    return !__builtin_mul_overflow(static_cast<std::size_t>(stride), static_cast<std::size_t>(height), &bytes);
}

std::uint8_t* RowAt(std::uint8_t* bits, std::int32_t stride, std::int64_t row) {
    return bits + static_cast<std::ptrdiff_t>(row) * stride;
}

// Bytes of a row that hold pixels; the rest up to the stride is padding.
std::int64_t PixelBytes(std::int32_t bitsPerPixel, std::int32_t width) {
    return (static_cast<std::int64_t>(bitsPerPixel) * width + BitsPerByte - 1) / BitsPerByte;
}

bool ValidRaster(const PixelImage& image) {
    return image.bits != nullptr && image.width > 0 && image.height > 0 && image.bitsPerPixel > 0 &&
           image.stride >= PixelBytes(image.bitsPerPixel, image.width);
}

enum class Turn { None, Clockwise, CounterClockwise };

Turn TurnOf(std::int32_t angle) {
    switch (angle) {
        case -90:
        case 270:
            return Turn::Clockwise;
        case 90:
        case -270:
            return Turn::CounterClockwise;
        default:
            return Turn::None;
    }
}

// Whole-byte pixels (8 or 24 bits), block by block so that both the rows read
// and the rows written stay in the cache. Destination (x, y) takes source
// column W - 1 - y, row x (clockwise) or column y, row H - 1 - x.
template <std::size_t PixelSize>
void TurnBytePixels(const PixelImage& source, std::uint8_t* target, std::int32_t targetStride, Turn turn) {
    const std::int32_t sourceWidth = source.width;
    const std::int32_t sourceHeight = source.height;
    const std::int32_t targetWidth = sourceHeight;
    const std::int32_t targetHeight = sourceWidth;
    const bool clockwise = turn == Turn::Clockwise;
    // Stepping one destination pixel to the right moves one source row up
    // (clockwise) or down.
    const std::ptrdiff_t sourceStep = clockwise ? source.stride : -static_cast<std::ptrdiff_t>(source.stride);

    for (std::int32_t blockY = 0; blockY < targetHeight; blockY += TurnBlockPixels) {
        const std::int32_t endY = std::min(blockY + TurnBlockPixels, targetHeight);
        for (std::int32_t blockX = 0; blockX < targetWidth; blockX += TurnBlockPixels) {
            const std::int32_t endX = std::min(blockX + TurnBlockPixels, targetWidth);
            for (std::int32_t y = blockY; y < endY; ++y) {
                const std::int32_t sourceColumn = clockwise ? sourceWidth - 1 - y : y;
                const std::int32_t firstSourceRow = clockwise ? blockX : sourceHeight - 1 - blockX;
                const std::uint8_t* from =
                    RowAt(source.bits, source.stride, firstSourceRow) + static_cast<std::size_t>(sourceColumn) * PixelSize;
                std::uint8_t* to = RowAt(target, targetStride, y) + static_cast<std::size_t>(blockX) * PixelSize;
                for (std::int32_t x = blockX; x < endX; ++x) {
                    std::memcpy(to, from, PixelSize);
                    to += PixelSize;
                    from += sourceStep;
                }
            }
        }
    }
}

bool GetBit(const std::uint8_t* row, std::int32_t x) {
    return (row[x / BitsPerByte] >> (BitsPerByte - 1 - x % BitsPerByte)) & 1u;
}

void SetBit(std::uint8_t* row, std::int32_t x) {
    row[x / BitsPerByte] = static_cast<std::uint8_t>(row[x / BitsPerByte] | (0x80u >> (x % BitsPerByte)));
}

// 1-bit rasters are small and rare (the decoder never makes them): pixel by
// pixel into a cleared target.
void TurnBitPixels(const PixelImage& source, std::uint8_t* target, std::int32_t targetStride, Turn turn) {
    const std::int32_t targetWidth = source.height;
    const std::int32_t targetHeight = source.width;
    for (std::int32_t y = 0; y < targetHeight; ++y) {
        std::uint8_t* to = RowAt(target, targetStride, y);
        for (std::int32_t x = 0; x < targetWidth; ++x) {
            const std::int32_t sourceX = turn == Turn::Clockwise ? source.width - 1 - y : y;
            const std::int32_t sourceY = turn == Turn::Clockwise ? x : source.height - 1 - x;
            if (GetBit(RowAt(source.bits, source.stride, sourceY), sourceX)) SetBit(to, x);
        }
    }
}

void ClearRowPadding(std::uint8_t* bits, std::int32_t stride, std::int32_t height, std::int64_t pixelBytes) {
    if (pixelBytes >= stride) return;
    for (std::int32_t y = 0; y < height; ++y)
        std::memset(RowAt(bits, stride, y) + pixelBytes, 0, static_cast<std::size_t>(stride - pixelBytes));
}

}  // namespace

PixelImage CutTile(const PixelImage& picture, std::int32_t index, std::int32_t columns, std::int32_t rows) {
    PixelImage tile{};
    // A grid without tiles, a negative index or a broken record has nothing
    // to cut; the load keeps all of these away, this is the last guard.
    if (!ValidRaster(picture) || columns < 1 || rows < 1 || index < 0) return tile;

    const std::int32_t column = index % columns;
    const std::int32_t tileRow = (index / columns) % rows;

    // Steps are the ceiling of the quotient, widths the floor: with sizes
    // that are no multiple of the grid the last tiles reach past the edge.
    const std::int64_t stepX = (static_cast<std::int64_t>(picture.width) + columns - 1) / columns;
    const std::int64_t stepY = (static_cast<std::int64_t>(picture.height) + rows - 1) / rows;
    const std::int64_t left = stepX * column;
    const std::int64_t firstRow = picture.height - stepY * (tileRow + 1);
    const std::int32_t width = picture.width / columns;
    const std::int32_t height = picture.height / rows;
    const std::int32_t depth = picture.bitsPerPixel;

    const std::int32_t stride = RowStride(depth, width);
    std::size_t bytes = 0;
    if (width < 1 || height < 1 || !BufferBytes(stride, height, bytes)) return tile;
    std::uint8_t* bits = AllocateRaster(bytes);
    if (bits == nullptr) return tile;

    // Only what lies inside the picture's pixels is copied; the rest of the
    // tile (beyond the right or the bottom edge, and the row padding) is
    // cleared, so nothing outside the picture's buffer is ever read.
    const std::int64_t rowBytes = (static_cast<std::int64_t>(width) * depth) >> 3;
    const std::int64_t sourceOffset = (left * depth) >> 3;
    const std::int64_t available = std::max<std::int64_t>(0, PixelBytes(depth, picture.width) - sourceOffset);
    const std::int64_t copied = std::min(rowBytes, available);
    for (std::int32_t k = 0; k < height; ++k) {
        std::uint8_t* to = RowAt(bits, stride, k);
        const std::int64_t sourceRow = firstRow + k;
        std::int64_t done = 0;
        if (sourceRow >= 0 && sourceRow < picture.height && copied > 0) {
            std::memcpy(to, RowAt(picture.bits, picture.stride, sourceRow) + sourceOffset,
                        static_cast<std::size_t>(copied));
            done = copied;
        }
        std::memset(to + done, 0, static_cast<std::size_t>(stride - done));
    }

    tile.bits = bits;
    tile.width = width;
    tile.height = height;
    tile.stride = stride;
    tile.bitsPerPixel = depth;
    return tile;
}

bool RotateImage(PixelImage& image, std::int32_t angle) {
    const Turn turn = TurnOf(angle);
    const std::int32_t depth = image.bitsPerPixel;
    const bool supported = depth == 1 || depth == 8 || depth == 24;
    if (turn == Turn::None || !supported || !ValidRaster(image)) return true;

    const std::int32_t newWidth = image.height;
    const std::int32_t newHeight = image.width;
    const std::int32_t newStride = RowStride(depth, newWidth);
    std::size_t bytes = 0;
    if (!BufferBytes(newStride, newHeight, bytes)) return true;
    std::uint8_t* bits = AllocateRaster(bytes);
    // Without memory the raster stays as it was; the answer is true all the same.
    if (bits == nullptr) return true;

    switch (depth) {
        case 24:
            TurnBytePixels<3>(image, bits, newStride, turn);
            ClearRowPadding(bits, newStride, newHeight, PixelBytes(depth, newWidth));
            break;
        case 8:
            TurnBytePixels<1>(image, bits, newStride, turn);
            ClearRowPadding(bits, newStride, newHeight, PixelBytes(depth, newWidth));
            break;
        default:
            std::memset(bits, 0, bytes);
            TurnBitPixels(image, bits, newStride, turn);
            break;
    }

    ReleaseRaster(image.bits);
    image.bits = bits;
    image.width = newWidth;
    image.height = newHeight;
    image.stride = newStride;
    return true;
}

bool RotateAllFrames(std::int32_t angle) {
    if (FrameTable == nullptr || FrameTable[0].bits == nullptr || angle == 0) return false;

    const bool wasHalted = HoldPlayback();
    for (FrameEntry* entry = FrameTable; entry->bits != nullptr; ++entry) {
        ReleaseBitmapHeader(entry->header);
        entry->header = nullptr;
        RotateImage(*entry, angle);
        entry->header = CreateBitmapHeader(*entry);
    }
    RewindSequence();
    ReleasePlayback(wasHalted);
    return true;
}

void BuildGammaTable(std::uint8_t* table, int size, double gamma) {
    if (table == nullptr || size < 1) return;
    // A gamma that is no number would make every entry undefined; it counts
    // as no correction.
    if (std::isnan(gamma)) gamma = 1.0;
    gamma = std::clamp(gamma, MinGamma, MaxGamma);
    const int top = size - 1;
    const int largest = std::min(top, 255);
    for (int i = 0; i < size; ++i) {
        double x = top > 0 ? static_cast<double>(i) / top : 0.0;
        x = std::clamp(x, 0.0, 1.0);
        if (gamma != 1.0) x = std::pow(x, 1.0 / gamma);
        const int value = static_cast<int>(top * x + 0.5);
        table[i] = static_cast<std::uint8_t>(std::min(value, largest));
    }
}

bool MapThroughTable(const std::uint8_t* table, int size, PixelImage& image) {
    if (table == nullptr || image.bits == nullptr || size < GammaTableSize) return false;
    if (image.bitsPerPixel != 8 && image.bitsPerPixel != 24) return false;
    if (!ValidRaster(image)) return true;

    const std::size_t samples = static_cast<std::size_t>(PixelBytes(image.bitsPerPixel, image.width));
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = RowAt(image.bits, image.stride, y);
        for (std::size_t i = 0; i < samples; ++i) row[i] = table[row[i]];
    }
    return true;
}

bool ApplyGamma(double gamma, PixelImage& image) {
    if (image.bits == nullptr) return false;
    std::uint8_t table[GammaTableSize];
    BuildGammaTable(table, GammaTableSize, gamma);
    return MapThroughTable(table, GammaTableSize, image);
}
