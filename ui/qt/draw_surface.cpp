#include "ui/qt/draw_surface.h"

#include <QtGui/QImage>
#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr std::uint32_t Opaque = 0xFF000000u;
constexpr int AlphaBits = 32;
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

// ---- Compositing 32-bit pixels over the background ----

constexpr std::uint32_t FullAlpha = 255;
constexpr int BytesPerAlphaPixel = 4;
constexpr int AlphaByte = 3;  // blue, green, red, alpha

// One period of a surface row's background, two squares, and the pixels a
// load of eight may read beyond it.
constexpr int BackgroundPeriod = 2 * CheckerSquarePixels;
constexpr int VectorPixels = 4;
constexpr int WideVectorPixels = 8;
struct BackgroundRow {
    std::uint32_t pixels[BackgroundPeriod + WideVectorPixels];
};

// A surface row's background is one of two: that of the even rows of
// squares and that of the odd ones. Both are made once per drawing.
struct BackgroundRows {
    BackgroundRow kinds[2];
    // Surface row y, from the bottom.
    const BackgroundRow& For(std::int64_t y) const { return kinds[(y / CheckerSquarePixels) & 1]; }
};

BackgroundRows MakeBackgroundRows(const BackgroundFill& fill) {
    BackgroundRows rows{};
    for (int kind = 0; kind < 2; ++kind) {
        for (int i = 0; i < BackgroundPeriod + WideVectorPixels; ++i) {
            const int column = (i % BackgroundPeriod) / CheckerSquarePixels;
            rows.kinds[kind].pixels[i] = Opaque | (column != kind ? fill.odd : fill.even);
        }
    }
    return rows;
}

std::uint32_t BlendChannel(std::uint32_t colour, std::uint32_t under, std::uint32_t alpha) {
    return (colour * alpha + under * (FullAlpha - alpha) + FullAlpha / 2) / FullAlpha;
}

std::uint32_t CompositePixel(const std::uint8_t* pixel, std::uint32_t under) {
    const std::uint32_t alpha = pixel[AlphaByte];
    return Opaque | (BlendChannel(pixel[2], (under >> 16) & 0xFF, alpha) << 16) |
           (BlendChannel(pixel[1], (under >> 8) & 0xFF, alpha) << 8) | BlendChannel(pixel[0], under & 0xFF, alpha);
}

void CompositeRowPlain(const std::uint8_t* source, std::uint32_t* target, int width, int phase,
                       const BackgroundRow& background) {
    for (int i = 0; i < width; ++i) {
        target[i] = CompositePixel(source + BytesPerAlphaPixel * i, background.pixels[phase]);
        phase = (phase + 1) % BackgroundPeriod;
    }
}

#if defined(__SSE2__)
// (x + 127) / 255 as ((x + 128) * 257) >> 16: the same for every x up to
// 255 * 255, and every step fits 16 bits.
constexpr short DivisionBias = 128;
constexpr short DivisionFactor = 257;

// Two pixels in 16-bit lanes, each channel (c * a + b * (255 - a) + 127) / 255.
__m128i BlendTwoPixels(__m128i colour, __m128i under) {
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(colour, 0xFF), 0xFF);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(colour, alpha),
                                      _mm_mullo_epi16(under, _mm_sub_epi16(_mm_set1_epi16(FullAlpha), alpha)));
    return _mm_mulhi_epu16(_mm_add_epi16(sum, _mm_set1_epi16(DivisionBias)), _mm_set1_epi16(DivisionFactor));
}

// Four pixels at a time; runs of opaque or of clear pixels, the bulk of a
// sprite, skip the arithmetic. source and target may be the same row.
void CompositeRowFours(const std::uint8_t* source, std::uint32_t* target, int width, std::int64_t x,
                       const BackgroundRow& background) {
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(Opaque));
    const __m128i zero = _mm_setzero_si128();
    int phase = static_cast<int>(x % BackgroundPeriod);
    int i = 0;
    for (; i + VectorPixels <= width; i += VectorPixels) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + BytesPerAlphaPixel * i));
        const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(background.pixels + phase));
        phase = (phase + VectorPixels) % BackgroundPeriod;
        const __m128i alpha = _mm_and_si128(pixels, alphaMask);
        __m128i shown;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) == 0xFFFF) {
            shown = pixels;
        } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) {
            shown = under;
        } else {
            const __m128i low = BlendTwoPixels(_mm_unpacklo_epi8(pixels, zero), _mm_unpacklo_epi8(under, zero));
            const __m128i high = BlendTwoPixels(_mm_unpackhi_epi8(pixels, zero), _mm_unpackhi_epi8(under, zero));
            shown = _mm_or_si128(_mm_packus_epi16(low, high), alphaMask);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), shown);
    }
    CompositeRowPlain(source + BytesPerAlphaPixel * i, target + i, width - i, phase, background);
}

// The same in 256-bit lanes, eight pixels at a time, with the two products
// of a channel and their sum in one multiply-add: a tile with alpha then
// costs its beat little more than a 24-bit one. The multiply-add takes one
// side unsigned and the other signed, so the weights a and 255 - a stay as
// they are and the colours move to signed bytes, c - 128; the sum then lacks
// 128 * 255, which comes back with the rounding term. Each 128-bit half
// unpacks, blends and packs by itself, so the pixels stay in their order.
constexpr char ColourBias = static_cast<char>(0x80);
constexpr short BiasAndRounding = static_cast<short>(128 * FullAlpha + DivisionBias);
constexpr short ComplementAlpha = static_cast<short>(0xFF00);

// Channel pairs (colour, under) as biased bytes and weights (a, 255 - a):
// each 16-bit lane (c * a + b * (255 - a) + 127) / 255.
[[gnu::target("avx2")]] __m256i BlendFourPixels(__m256i pairs, __m256i weights) {
    const __m256i sum = _mm256_maddubs_epi16(weights, pairs);
    return _mm256_mulhi_epu16(_mm256_add_epi16(sum, _mm256_set1_epi16(BiasAndRounding)),
                              _mm256_set1_epi16(DivisionFactor));
}

[[gnu::target("avx2")]] void CompositeRowEights(const std::uint8_t* source, std::uint32_t* target, int width,
                                                std::int64_t x, const BackgroundRow& background) {
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(Opaque));
    const __m256i bias = _mm256_set1_epi8(ColourBias);
    const __m256i complement = _mm256_set1_epi16(ComplementAlpha);
    // A pixel's alpha byte into all eight bytes of its channel pairs: pixels
    // 0 and 1 of each 128-bit half for the low unpack, 2 and 3 for the high.
    const __m256i lowAlphas = _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7, 3, 3, 3, 3, 3, 3, 3, 3,
                                               7, 7, 7, 7, 7, 7, 7, 7);
    const __m256i highAlphas = _mm256_setr_epi8(11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15, 11, 11,
                                                11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15);
    int phase = static_cast<int>(x % BackgroundPeriod);
    int i = 0;
    for (; i + WideVectorPixels <= width; i += WideVectorPixels) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + BytesPerAlphaPixel * i));
        const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(background.pixels + phase));
        phase = (phase + WideVectorPixels) % BackgroundPeriod;
        __m256i shown;
        if (_mm256_testc_si256(pixels, alphaMask)) {
            shown = pixels;  // every alpha 255
        } else if (_mm256_testz_si256(pixels, alphaMask)) {
            shown = under;  // every alpha 0
        } else {
            const __m256i colours = _mm256_xor_si256(pixels, bias);
            const __m256i unders = _mm256_xor_si256(under, bias);
            const __m256i lowWeights = _mm256_xor_si256(_mm256_shuffle_epi8(pixels, lowAlphas), complement);
            const __m256i highWeights = _mm256_xor_si256(_mm256_shuffle_epi8(pixels, highAlphas), complement);
            const __m256i low = BlendFourPixels(_mm256_unpacklo_epi8(colours, unders), lowWeights);
            const __m256i high = BlendFourPixels(_mm256_unpackhi_epi8(colours, unders), highWeights);
            shown = _mm256_or_si256(_mm256_packus_epi16(low, high), alphaMask);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), shown);
    }
    CompositeRowFours(source + BytesPerAlphaPixel * i, target + i, width - i, x + i, background);
}

using CompositeRowCopy = void (*)(const std::uint8_t*, std::uint32_t*, int, std::int64_t, const BackgroundRow&);

CompositeRowCopy ChooseCompositeRow() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? CompositeRowEights : CompositeRowFours;
}

void CompositeRow(const std::uint8_t* source, std::uint32_t* target, int width, std::int64_t x,
                  const BackgroundRow& background) {
    static const CompositeRowCopy composite = ChooseCompositeRow();
    composite(source, target, width, x, background);
}
#else
void CompositeRow(const std::uint8_t* source, std::uint32_t* target, int width, std::int64_t x,
                  const BackgroundRow& background) {
    CompositeRowPlain(source, target, width, static_cast<int>(x % BackgroundPeriod), background);
}
#endif

// Source pixels converted at a time when zooming: a stack buffer, so that the
// beat allocates nothing.
constexpr int ZoomChunkPixels = 256;

bool Paletted(const LayerRaster& raster) {
    return raster.bitsPerPixel == GreyBits || raster.bitsPerPixel == MonoBits;
}

void FillColours(const LayerRaster& raster, std::uint32_t* colours) {
    if (!Paletted(raster)) return;
    for (int i = 0; i < BitmapPaletteEntries; ++i)
        colours[i] = Pixel(raster.palette[i].bRed, raster.palette[i].bGreen, raster.palette[i].bBlue);
}

// width pixels of one raster row from pixel x on.
void ConvertRow(const LayerRaster& raster, const std::uint8_t* row, std::int64_t x, std::uint32_t* target, int width,
                const std::uint32_t* colours) {
    switch (raster.bitsPerPixel) {
        case AlphaBits:
            // As they are: composited once they stand where they show.
            std::memcpy(target, row + x * BytesPerAlphaPixel, static_cast<std::size_t>(width) * BytesPerAlphaPixel);
            break;
        case TrueColourBits:
            CopyTrueColourRow(row + x * 3, target, width);
            break;
        case GreyBits:
            CopyGreyRow(row + x, target, width, colours);
            break;
        default:
            CopyMonoRow(row, x, target, width, colours);
            break;
    }
}

// Every pixel repeated Zoom times; the compiler unrolls the fixed count.
template <int Zoom>
void RepeatPixels(const std::uint32_t* __restrict pixels, int count, std::uint32_t* __restrict target) {
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < Zoom; ++j) target[i * Zoom + j] = pixels[i];
}

void RepeatPixels(const std::uint32_t* pixels, int count, int zoom, std::uint32_t* target) {
    switch (zoom) {
        case 2:
            RepeatPixels<2>(pixels, count, target);
            break;
        case 3:
            RepeatPixels<3>(pixels, count, target);
            break;
        case 4:
            RepeatPixels<4>(pixels, count, target);
            break;
        default:
            for (int i = 0; i < count; ++i)
                std::fill_n(target + static_cast<std::ptrdiff_t>(i) * zoom, zoom, pixels[i]);
            break;
    }
}

// Target pixels [first, end) of one zoomed row; target pixel t shows source
// pixel sourceX + t / zoom (t counted from the target's left edge).
void ZoomRow(const LayerRaster& raster, const std::uint8_t* row, std::int64_t sourceX, int zoom, std::int64_t first,
             std::int64_t end, std::uint32_t* target, const std::uint32_t* colours) {
    std::uint32_t chunk[ZoomChunkPixels];
    std::int64_t t = first;
    // A square cut by the left edge.
    if (t % zoom != 0) {
        ConvertRow(raster, row, sourceX + t / zoom, chunk, 1, colours);
        const std::int64_t stop = std::min(end, (t / zoom + 1) * zoom);
        for (; t < stop; ++t) target[t - first] = chunk[0];
    }
    // Whole squares, a chunk of source pixels at a time.
    while (end - t >= zoom) {
        const int count = static_cast<int>(std::min<std::int64_t>((end - t) / zoom, ZoomChunkPixels));
        ConvertRow(raster, row, sourceX + t / zoom, chunk, count, colours);
        RepeatPixels(chunk, count, zoom, target + (t - first));
        t += std::int64_t{count} * zoom;
    }
    // A square cut by the right edge.
    if (t < end) {
        ConvertRow(raster, row, sourceX + t / zoom, chunk, 1, colours);
        for (; t < end; ++t) target[t - first] = chunk[0];
    }
}

// Where a zoomed axis lands inside both the raster and the surface, in
// target pixels counted from the target's start.
struct ZoomedAxis {
    std::int64_t first;
    std::int64_t end;  // exclusive; first >= end: nothing shows
};

ZoomedAxis ClipZoomedAxis(std::int64_t source, std::int64_t sourceLimit, std::int64_t target, std::int64_t targetLimit,
                          std::int64_t length, std::int64_t zoom) {
    const std::int64_t sourceFirst = std::max<std::int64_t>(0, -source);
    const std::int64_t sourceEnd = std::min(length, sourceLimit - source);
    const std::int64_t first = std::max(sourceFirst * zoom, -target);
    const std::int64_t end = std::min(sourceEnd * zoom, targetLimit - target);
    return ZoomedAxis{first, end};
}

}  // namespace

SurfaceRect CopyRasterToSurfaceZoomed(const LayerRaster& raster, const ZoomedDrawing& drawing, QImage& surface,
                                      const BackgroundFill& under) {
    const std::int64_t zoom = drawing.zoom;
    if (zoom < 1 || zoom > MaxWholeZoom || drawing.width <= 0 || drawing.height <= 0) return {};
    const ZoomedAxis x =
        ClipZoomedAxis(drawing.sourceX, raster.width, drawing.targetX, surface.width(), drawing.width, zoom);
    const ZoomedAxis y =
        ClipZoomedAxis(drawing.sourceY, raster.height, drawing.targetY, surface.height(), drawing.height, zoom);
    if (x.first >= x.end || y.first >= y.end) return {};

    std::uint32_t colours[BitmapPaletteEntries];
    FillColours(raster, colours);
    std::uint8_t* surfaceBits = surface.bits();
    const qsizetype surfaceStride = surface.bytesPerLine();
    const int surfaceHeight = surface.height();
    const auto line = [&](std::int64_t targetRow) {
        // Target rows run upwards from the bottom; the surface's downwards.
        return reinterpret_cast<std::uint32_t*>(surfaceBits +
                                                (surfaceHeight - 1 - (drawing.targetY + targetRow)) * surfaceStride) +
               (drawing.targetX + x.first);
    };
    const std::size_t rowBytes = static_cast<std::size_t>(x.end - x.first) * sizeof(std::uint32_t);
    const int width = static_cast<int>(x.end - x.first);
    const bool alpha = raster.bitsPerPixel == AlphaBits;
    const bool plainUnder = under.even == under.odd;
    const BackgroundRows background = MakeBackgroundRows(under);
    for (std::int64_t t = y.first; t < y.end;) {
        const std::int64_t sourceRow = drawing.sourceY + t / zoom;
        const std::int64_t squareEnd = std::min(y.end, (t / zoom + 1) * zoom);
        const std::uint8_t* source = raster.bits + sourceRow * raster.stride;
        if (!alpha) {
            // One source row is zoomed once, into the first of its target
            // rows; the others of its square are copies of that one.
            std::uint32_t* first = line(t);
            ZoomRow(raster, source, drawing.sourceX, static_cast<int>(zoom), x.first, x.end, first, colours);
            for (++t; t < squareEnd; ++t) std::memcpy(line(t), first, rowBytes);
            continue;
        }
        // Over a checkerboard the rows of a square differ where a row of
        // squares begins: each of the two kinds is made once.
        std::uint32_t* made[2] = {nullptr, nullptr};
        for (; t < squareEnd; ++t) {
            const std::int64_t surfaceY = drawing.targetY + t;
            const int kind = plainUnder ? 0 : static_cast<int>((surfaceY / CheckerSquarePixels) % 2);
            std::uint32_t* row = line(t);
            if (made[kind] != nullptr) {
                std::memcpy(row, made[kind], rowBytes);
                continue;
            }
            ZoomRow(raster, source, drawing.sourceX, static_cast<int>(zoom), x.first, x.end, row, colours);
            CompositeRow(reinterpret_cast<const std::uint8_t*>(row), row, width, drawing.targetX + x.first,
                         background.For(surfaceY));
            made[kind] = row;
        }
    }
    const int height = static_cast<int>(y.end - y.first);
    return SurfaceRect{static_cast<int>(drawing.targetX + x.first),
                       static_cast<int>(surfaceHeight - (drawing.targetY + y.end)), width, height};
}

bool DescribeRaster(const void* bits, const BITMAPINFO2* header, LayerRaster* raster) {
    if (bits == nullptr || header == nullptr || raster == nullptr) return false;
    const BITMAPINFOHEADER2& fix = header->header;
    const int bitCount = fix.cBitCount;
    if (fix.cx == 0 || fix.cy == 0 || fix.cPlanes != 1 || fix.ulCompression != NoCompression) return false;
    if (bitCount != AlphaBits && bitCount != TrueColourBits && bitCount != GreyBits && bitCount != MonoBits)
        return false;
    raster->bits = static_cast<const std::uint8_t*>(bits);
    raster->width = fix.cx;
    raster->height = fix.cy;
    raster->stride = (raster->width * bitCount + RowAlignmentBits - 1) / RowAlignmentBits * 4;
    raster->bitsPerPixel = bitCount;
    raster->palette = header->argbColor;
    return true;
}

void CopyRasterToSurface(const LayerRaster& raster, std::int64_t sourceX, std::int64_t sourceY, int width, int height,
                         QImage& surface, int targetX, int targetY, const BackgroundFill& under) {
    if (width <= 0 || height <= 0) return;
    // One look-up per palette entry, not per pixel.
    std::uint32_t colours[BitmapPaletteEntries];
    FillColours(raster, colours);
    // bits() once: it detaches the image only if something else shares it.
    std::uint8_t* surfaceBits = surface.bits();
    const qsizetype surfaceStride = surface.bytesPerLine();
    const int surfaceHeight = surface.height();
    const BackgroundRows background = MakeBackgroundRows(under);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* source = raster.bits + (sourceY + row) * raster.stride;
        // Both run upwards from the bottom; the surface's rows run downwards.
        auto* target =
            reinterpret_cast<std::uint32_t*>(surfaceBits + (surfaceHeight - 1 - (targetY + row)) * surfaceStride) +
            targetX;
        // Alpha pixels go over the background on their way, in one pass.
        if (raster.bitsPerPixel == AlphaBits)
            CompositeRow(source + sourceX * BytesPerAlphaPixel, target, width, targetX, background.For(targetY + row));
        else
            ConvertRow(raster, source, sourceX, target, width, colours);
    }
}

void FillSurfaceBackground(QImage& surface, const BackgroundFill& fill) {
    if (fill.even == fill.odd) {
        surface.fill(Opaque | fill.even);
        return;
    }
    std::uint8_t* surfaceBits = surface.bits();
    const qsizetype surfaceStride = surface.bytesPerLine();
    const int surfaceHeight = surface.height();
    const int surfaceWidth = surface.width();
    const BackgroundRows background = MakeBackgroundRows(fill);
    for (int row = 0; row < surfaceHeight; ++row) {
        const BackgroundRow& pattern = background.For(surfaceHeight - 1 - row);
        auto* target = reinterpret_cast<std::uint32_t*>(surfaceBits + row * surfaceStride);
        for (int x = 0; x < surfaceWidth; ++x) target[x] = pattern.pixels[x % BackgroundPeriod];
    }
}
