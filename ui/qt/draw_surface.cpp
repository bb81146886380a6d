#include "ui/qt/draw_surface.h"

#include <QtGui/QImage>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr std::uint32_t Opaque = 0xFF000000u;
constexpr int TrueColourBits = 24;
constexpr int GreyBits = 8;
constexpr int MonoBits = 1;
constexpr std::int64_t RowAlignmentBits = 32;
constexpr ULONG NoCompression = 0;

std::uint32_t Pixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return Opaque | (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | std::uint32_t{blue};
}

void CopyTrueColourRowPlain(const std::uint8_t* __restrict source, std::uint32_t* __restrict target, int width) {
    for (int i = 0; i < width; ++i) target[i] = Pixel(source[3 * i + 2], source[3 * i + 1], source[3 * i]);
}

#if defined(__x86_64__) || defined(__i386__)
// The one loop every beat runs for every pixel of its tile. Blue, green, red
// in memory are already the low three bytes of 0xFFRRGGBB: one byte shuffle
// spreads four pixels to four words and the opaque alpha is or-ed in.
[[gnu::target("ssse3")]] void CopyTrueColourRowShuffled(const std::uint8_t* __restrict source,
                                                        std::uint32_t* __restrict target, int width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(Opaque));
    int i = 0;
    // Each load reads 16 bytes for 12; stop while the last one still ends
    // inside the row.
    for (; i + 6 <= width; i += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_or_si128(_mm_shuffle_epi8(pixels, spread), alpha));
    }
    CopyTrueColourRowPlain(source + 3 * i, target + i, width - i);
}

using TrueColourRowCopy = void (*)(const std::uint8_t*, std::uint32_t*, int);

TrueColourRowCopy ChooseTrueColourRowCopy() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") ? CopyTrueColourRowShuffled : CopyTrueColourRowPlain;
}

void CopyTrueColourRow(const std::uint8_t* source, std::uint32_t* target, int width) {
    static const TrueColourRowCopy copy = ChooseTrueColourRowCopy();
    copy(source, target, width);
}
#else
void CopyTrueColourRow(const std::uint8_t* source, std::uint32_t* target, int width) {
    CopyTrueColourRowPlain(source, target, width);
}
#endif

void CopyGreyRow(const std::uint8_t* __restrict source, std::uint32_t* __restrict target, int width,
                 const std::uint32_t* __restrict colours) {
    for (int i = 0; i < width; ++i) target[i] = colours[source[i]];
}

void CopyMonoRow(const std::uint8_t* source, std::int64_t firstBit, std::uint32_t* target, int width,
                 const std::uint32_t* colours) {
    for (int i = 0; i < width; ++i) {
        const std::int64_t bit = firstBit + i;
        target[i] = colours[(source[bit >> 3] >> (7 - (bit & 7))) & 1];
    }
}

}  // namespace

bool DescribeRaster(const void* bits, const BITMAPINFO2* header, LayerRaster* raster) {
    if (bits == nullptr || header == nullptr || raster == nullptr) return false;
    const BITMAPINFOHEADER2& fix = header->header;
    const int bitCount = fix.cBitCount;
    if (fix.cx == 0 || fix.cy == 0 || fix.cPlanes != 1 || fix.ulCompression != NoCompression) return false;
    if (bitCount != TrueColourBits && bitCount != GreyBits && bitCount != MonoBits) return false;
    raster->bits = static_cast<const std::uint8_t*>(bits);
    raster->width = fix.cx;
    raster->height = fix.cy;
    raster->stride = (raster->width * bitCount + RowAlignmentBits - 1) / RowAlignmentBits * 4;
    raster->bitsPerPixel = bitCount;
    raster->palette = header->argbColor;
    return true;
}

void CopyRasterToSurface(const LayerRaster& raster, std::int64_t sourceX, std::int64_t sourceY, int width, int height,
                         QImage& surface, int targetX, int targetY) {
    if (width <= 0 || height <= 0) return;
    // One look-up per palette entry, not per pixel.
    std::uint32_t colours[BitmapPaletteEntries];
    if (raster.bitsPerPixel != TrueColourBits) {
        for (int i = 0; i < BitmapPaletteEntries; ++i)
            colours[i] = Pixel(raster.palette[i].bRed, raster.palette[i].bGreen, raster.palette[i].bBlue);
    }
    // bits() once: it detaches the image only if something else shares it.
    std::uint8_t* surfaceBits = surface.bits();
    const qsizetype surfaceStride = surface.bytesPerLine();
    const int surfaceHeight = surface.height();
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* source = raster.bits + (sourceY + row) * raster.stride;
        // Both run upwards from the bottom; the surface's rows run downwards.
        auto* target =
            reinterpret_cast<std::uint32_t*>(surfaceBits + (surfaceHeight - 1 - (targetY + row)) * surfaceStride) +
            targetX;
        switch (raster.bitsPerPixel) {
            case TrueColourBits:
                CopyTrueColourRow(source + sourceX * 3, target, width);
                break;
            case GreyBits:
                CopyGreyRow(source + sourceX, target, width, colours);
                break;
            default:
                CopyMonoRow(source, sourceX, target, width, colours);
                break;
        }
    }
}
