#include "image/tile_operations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "app/playback.h"
#include "image/memory_guard.h"

namespace {

constexpr int BitsPerByte = 8;
constexpr int GammaTableSize = 256;
constexpr double MinGamma = 0.1;
constexpr double MaxGamma = 9.9;

// Blocks a quarter turn walks in, in pixels: 8 rows of 32 pixels read, which
// write 32 rows of 8 pixels. Measured on 512 x 512 tiles of a 64 MP sheet,
// this is about twice as fast as square blocks read down their columns.
constexpr std::int32_t TurnBlockRows = 8;
constexpr std::int32_t TurnBlockColumns = 32;

bool BufferBytes(std::int32_t stride, std::int32_t height, std::size_t& bytes) {
    if (stride <= 0 || height <= 0) return false;
    return !__builtin_mul_overflow(static_cast<std::size_t>(stride), static_cast<std::size_t>(height), &bytes);
}

std::uint8_t* RowAt(std::uint8_t* bits, std::ptrdiff_t stride, std::int64_t row) {
    return bits + static_cast<std::ptrdiff_t>(row) * stride;
}
const std::uint8_t* RowAt(const std::uint8_t* bits, std::ptrdiff_t stride, std::int64_t row) {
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

bool WholeBytePixels(std::int32_t bitsPerPixel) {
    return bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

// A 32-bit pixel is blue, green, red and alpha: the table corrects the
// colours, never the alpha.
constexpr std::size_t AlphaPixelSize = 4;
constexpr std::size_t ColourSamples = 3;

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

// A rectangle of whole-byte pixels somewhere in a raster.
struct View {
    const std::uint8_t* bits;  // its bottom-left pixel
    std::int32_t width;
    std::int32_t height;
    std::ptrdiff_t stride;
};

// Sample v goes out as table[v], or as it is without a table; alpha as it is.
template <std::size_t PixelSize, bool Mapped>
inline void PutPixel(std::uint8_t* to, const std::uint8_t* from, const std::uint8_t* table) {
    if constexpr (Mapped && PixelSize == AlphaPixelSize) {
        for (std::size_t b = 0; b < ColourSamples; ++b) to[b] = table[from[b]];
        to[ColourSamples] = from[ColourSamples];
    } else if constexpr (Mapped) {
        for (std::size_t b = 0; b < PixelSize; ++b) to[b] = table[from[b]];
    } else {
        std::memcpy(to, from, PixelSize);
    }
}

// Turns the view a quarter turn into the target, whose pixel (x0, y0) takes
// the turned view's bottom-left corner: view row r, column c goes to turned
// column r, row W - 1 - c (clockwise) or column H - 1 - r, row c. The view is
// read along its rows, in blocks of a few rows, so that the rows written stay
// in the cache until the next rows of the block have filled them further.
template <std::size_t PixelSize, bool Mapped>
void TurnView(const View& view, std::uint8_t* target, std::ptrdiff_t targetStride, std::int32_t x0, std::int32_t y0,
              Turn turn, const std::uint8_t* table) {
    const bool clockwise = turn == Turn::Clockwise;
    // One view column to the right is one turned row down (clockwise) or up.
    const std::ptrdiff_t step = clockwise ? -targetStride : targetStride;

    for (std::int32_t blockRow = 0; blockRow < view.height; blockRow += TurnBlockRows) {
        const std::int32_t endRow = std::min(blockRow + TurnBlockRows, view.height);
        for (std::int32_t blockColumn = 0; blockColumn < view.width; blockColumn += TurnBlockColumns) {
            const std::int32_t endColumn = std::min(blockColumn + TurnBlockColumns, view.width);
            const std::int32_t turnedRow = clockwise ? view.width - 1 - blockColumn : blockColumn;
            for (std::int32_t r = blockRow; r < endRow; ++r) {
                const std::int32_t turnedColumn = clockwise ? r : view.height - 1 - r;
                const std::uint8_t* from =
                    RowAt(view.bits, view.stride, r) + static_cast<std::size_t>(blockColumn) * PixelSize;
                std::uint8_t* to = RowAt(target, targetStride, y0 + turnedRow) +
                                   static_cast<std::size_t>(x0 + turnedColumn) * PixelSize;
                for (std::int32_t c = blockColumn; c < endColumn; ++c) {
                    PutPixel<PixelSize, Mapped>(to, from, table);
                    from += PixelSize;
                    to += step;
                }
            }
        }
    }
}

// One lookup per sample. From and to may be the same. (Packing eight samples
// into one load and one store measured no faster: the lookups set the pace.)
void MapSamples(const std::uint8_t* table, const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) to[i] = table[from[i]];
}

// The same for count bytes of 32-bit pixels: the colours looked up, alpha copied.
void MapColourSamples(const std::uint8_t* table, const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    for (std::size_t i = 0; i + AlphaPixelSize <= count; i += AlphaPixelSize)
        PutPixel<AlphaPixelSize, true>(to + i, from + i, table);
}

void MapPixels(const std::uint8_t* table, std::size_t pixelSize, const std::uint8_t* from, std::uint8_t* to,
               std::size_t count) {
    if (pixelSize == AlphaPixelSize) {
        MapColourSamples(table, from, to, count);
    } else {
        MapSamples(table, from, to, count);
    }
}

// The view unturned into the target at (x0, y0), a row segment at a time.
template <bool Mapped>
void CopyView(const View& view, std::size_t pixelSize, std::uint8_t* target, std::ptrdiff_t targetStride,
              std::int32_t x0, std::int32_t y0, const std::uint8_t* table) {
    const std::size_t bytes = static_cast<std::size_t>(view.width) * pixelSize;
    for (std::int32_t y = 0; y < view.height; ++y) {
        const std::uint8_t* from = RowAt(view.bits, view.stride, y);
        std::uint8_t* to = RowAt(target, targetStride, y0 + y) + static_cast<std::size_t>(x0) * pixelSize;
        if constexpr (Mapped) {
            MapPixels(table, pixelSize, from, to, bytes);
        } else {
            std::memcpy(to, from, bytes);
        }
    }
}

template <bool Mapped>
void PlaceView(const View& view, std::int32_t depth, std::uint8_t* target, std::ptrdiff_t targetStride, std::int32_t x0,
               std::int32_t y0, Turn turn, const std::uint8_t* table) {
    if (view.width <= 0 || view.height <= 0) return;
    if (turn == Turn::None) {
        CopyView<Mapped>(view, static_cast<std::size_t>(depth / BitsPerByte), target, targetStride, x0, y0, table);
    } else if (depth == 24) {
        TurnView<3, Mapped>(view, target, targetStride, x0, y0, turn, table);
    } else if (depth == 32) {
        TurnView<AlphaPixelSize, Mapped>(view, target, targetStride, x0, y0, turn, table);
    } else {
        TurnView<1, Mapped>(view, target, targetStride, x0, y0, turn, table);
    }
}

// bytes of pixels of pixelSize set to the fill sample; a 32-bit pixel's
// alpha to 0, so that outside the picture a tile is transparent.
void FillPixels(std::uint8_t* to, std::size_t bytes, std::size_t pixelSize, std::uint8_t fill) {
    if (pixelSize != AlphaPixelSize || fill == 0) {
        std::memset(to, fill, bytes);
        return;
    }
    const std::uint8_t pixel[AlphaPixelSize] = {fill, fill, fill, 0};
    for (std::size_t i = 0; i + AlphaPixelSize <= bytes; i += AlphaPixelSize) std::memcpy(to + i, pixel, sizeof pixel);
}

// Everything of a whole-byte raster outside its rectangle of placed pixels
// gets the fill sample; the row padding gets 0.
void FillAround(std::uint8_t* bits, std::int32_t stride, std::int32_t width, std::int32_t height, std::size_t pixelSize,
                std::int32_t x0, std::int32_t y0, std::int32_t placedWidth, std::int32_t placedHeight,
                std::uint8_t fill) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelSize;
    const std::size_t padding = static_cast<std::size_t>(stride) - rowBytes;
    // A tile wholly inside the picture has nothing around it but its padding.
    if (x0 == 0 && y0 == 0 && placedWidth == width && placedHeight == height) {
        if (padding != 0)
            for (std::int32_t y = 0; y < height; ++y) std::memset(RowAt(bits, stride, y) + rowBytes, 0, padding);
        return;
    }
    const std::size_t before = static_cast<std::size_t>(x0) * pixelSize;
    const std::size_t after = static_cast<std::size_t>(x0 + placedWidth) * pixelSize;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = RowAt(bits, stride, y);
        if (placedWidth <= 0 || y < y0 || y >= y0 + placedHeight) {
            FillPixels(row, rowBytes, pixelSize, fill);
        } else {
            FillPixels(row, before, pixelSize, fill);
            FillPixels(row + after, rowBytes - after, pixelSize, fill);
        }
        std::memset(row + rowBytes, 0, padding);
    }
}

// Where tile `index` lies in the picture, and which part of it lies inside.
struct TileRect {
    std::int32_t width;     // W div C
    std::int32_t height;    // H div R
    std::int64_t left;      // picture column of the tile's column 0
    std::int64_t firstRow;  // picture memory row of the tile's row 0; may be below 0
    // The tile's pixels that lie inside the picture: columns 0 to insideWidth - 1,
    // rows insideFirstRow to insideFirstRow + insideHeight - 1.
    std::int32_t insideWidth;
    std::int32_t insideFirstRow;
    std::int32_t insideHeight;
};

TileRect LocateTile(const PixelImage& picture, std::int32_t index, std::int32_t columns, std::int32_t rows) {
    const std::int32_t column = index % columns;
    const std::int32_t tileRow = (index / columns) % rows;
    // Steps are the ceiling of the quotient, sizes the floor: with a picture
    // that is no multiple of the grid the last tiles reach past its edges.
    const std::int64_t stepX = (static_cast<std::int64_t>(picture.width) + columns - 1) / columns;
    const std::int64_t stepY = (static_cast<std::int64_t>(picture.height) + rows - 1) / rows;
    TileRect rect{};
    rect.width = picture.width / columns;
    rect.height = picture.height / rows;
    rect.left = stepX * column;
    rect.firstRow = picture.height - stepY * (tileRow + 1);
    rect.insideWidth = static_cast<std::int32_t>(std::clamp<std::int64_t>(picture.width - rect.left, 0, rect.width));
    const std::int64_t low = std::max<std::int64_t>(0, -rect.firstRow);
    const std::int64_t high = std::min<std::int64_t>(rect.height, picture.height - rect.firstRow);
    rect.insideFirstRow = static_cast<std::int32_t>(std::min<std::int64_t>(low, rect.height));
    rect.insideHeight = static_cast<std::int32_t>(std::max<std::int64_t>(0, high - low));
    return rect;
}

std::uint8_t* AllocateCleared(std::int32_t stride, std::int32_t height) {
    std::size_t bytes = 0;
    if (!BufferBytes(stride, height, bytes)) return nullptr;
    std::uint8_t* bits = AllocateRaster(bytes);
    if (bits != nullptr) std::memset(bits, 0, bytes);
    return bits;
}

// Any depth, by whole bytes as the window system packs them: the row segment
// starts (left x depth) / 8 bytes in and is (width x depth) / 8 bytes long.
PixelImage CutBytes(const PixelImage& picture, const TileRect& rect) {
    PixelImage tile{};
    const std::int32_t depth = picture.bitsPerPixel;
    const std::int32_t stride = RowStride(depth, rect.width);
    std::uint8_t* bits = AllocateCleared(stride, rect.height);
    if (bits == nullptr) return tile;
    const std::int64_t rowBytes = (static_cast<std::int64_t>(rect.width) * depth) >> 3;
    const std::int64_t offset = (rect.left * depth) >> 3;
    const std::int64_t available = std::max<std::int64_t>(0, PixelBytes(depth, picture.width) - offset);
    const std::int64_t copied = std::min(rowBytes, available);
    if (copied > 0)
        for (std::int32_t k = rect.insideFirstRow; k < rect.insideFirstRow + rect.insideHeight; ++k)
            std::memcpy(RowAt(bits, stride, k), RowAt(picture.bits, picture.stride, rect.firstRow + k) + offset,
                        static_cast<std::size_t>(copied));
    tile = PixelImage{bits, rect.width, rect.height, stride, depth, nullptr};
    return tile;
}

// Cut, turn and table in one pass over the picture and one allocation: the
// same pixels as CutTile, then RotateImage, then MapThroughTable. insideRows
// is the tile's row rect.insideFirstRow at the picture's column 0, and the
// rows above it follow rowStride apart; unused when nothing lies inside.
PixelImage BuildWholeByteTile(const std::uint8_t* insideRows, std::ptrdiff_t rowStride, std::int32_t depth,
                              const TileRect& rect, Turn turn, const std::uint8_t* table) {
    PixelImage tile{};
    const std::size_t pixelSize = static_cast<std::size_t>(depth / BitsPerByte);
    const bool turned = turn != Turn::None;
    const std::int32_t width = turned ? rect.height : rect.width;
    const std::int32_t height = turned ? rect.width : rect.height;
    const std::int32_t stride = RowStride(depth, width);
    std::size_t bytes = 0;
    if (!BufferBytes(stride, height, bytes)) return tile;
    std::uint8_t* bits = AllocateRaster(bytes);
    if (bits == nullptr) return tile;

    // The part of the tile inside the picture, and where it lands. A tile
    // wholly outside has an empty view, whose pointer is never formed.
    const bool anyInside = rect.insideWidth > 0 && rect.insideHeight > 0;
    const View inside{anyInside ? insideRows + static_cast<std::size_t>(rect.left) * pixelSize : nullptr,
                      anyInside ? rect.insideWidth : 0, anyInside ? rect.insideHeight : 0, rowStride};
    std::int32_t x0 = 0;
    std::int32_t y0 = rect.insideFirstRow;
    if (turn == Turn::Clockwise) {
        x0 = rect.insideFirstRow;
        y0 = rect.width - rect.insideWidth;
    } else if (turn == Turn::CounterClockwise) {
        x0 = rect.height - rect.insideFirstRow - rect.insideHeight;
        y0 = 0;
    }
    const std::int32_t placedWidth = turned ? inside.height : inside.width;
    const std::int32_t placedHeight = turned ? inside.width : inside.height;
    if (table != nullptr) {
        PlaceView<true>(inside, depth, bits, stride, x0, y0, turn, table);
    } else {
        PlaceView<false>(inside, depth, bits, stride, x0, y0, turn, table);
    }
    // Outside the picture the tile is black, and black goes through the table too.
    FillAround(bits, stride, width, height, pixelSize, x0, y0, placedWidth, placedHeight,
               table != nullptr ? table[0] : 0);

    tile = PixelImage{bits, width, height, stride, depth, nullptr};
    return tile;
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

}  // namespace

PixelImage CutTile(const PixelImage& picture, std::int32_t index, std::int32_t columns, std::int32_t rows) {
    return BuildTile(picture, index, columns, rows, 0, nullptr);
}

PixelImage BuildTile(const PixelImage& picture, std::int32_t index, std::int32_t columns, std::int32_t rows,
                     std::int32_t angle, const std::uint8_t* gammaTable) {
    // A grid without tiles, a negative index or a broken record has nothing
    // to cut; the load keeps all of these away, this is the last guard.
    if (!ValidRaster(picture) || columns < 1 || rows < 1 || index < 0) return PixelImage{};
    const TileRect rect = LocateTile(picture, index, columns, rows);
    if (rect.width < 1 || rect.height < 1) return PixelImage{};

    if (WholeBytePixels(picture.bitsPerPixel)) {
        // The pointer is formed only for rows inside the picture.
        const bool anyInside = rect.insideWidth > 0 && rect.insideHeight > 0;
        const std::uint8_t* inside =
            anyInside ? RowAt(picture.bits, picture.stride, rect.firstRow + rect.insideFirstRow) : nullptr;
        return BuildWholeByteTile(inside, picture.stride, picture.bitsPerPixel, rect, TurnOf(angle), gammaTable);
    }

    // Other depths step by step. RotateImage turns 1-bit rasters and leaves
    // the rest; a turn that finds no memory gives no tile.
    PixelImage tile = CutBytes(picture, rect);
    if (tile.bits != nullptr && TurnOf(angle) != Turn::None && picture.bitsPerPixel == 1) {
        const std::uint8_t* unturned = tile.bits;
        RotateImage(tile, angle);
        if (tile.bits == unturned) {
            ReleaseRaster(tile.bits);
            return PixelImage{};
        }
    }
    if (tile.bits != nullptr && gammaTable != nullptr) MapThroughTable(gammaTable, GammaTableSize, tile);
    return tile;
}

namespace {

bool ValidBandTile(const PixelImage& shape, std::int32_t index, std::int32_t columns, std::int32_t rows) {
    return WholeBytePixels(shape.bitsPerPixel) && shape.width >= 1 && shape.height >= 1 && columns >= 1 && rows >= 1 &&
           index >= 0 && shape.width / columns >= 1 && shape.height / rows >= 1;
}

// Where the tile's inside rows lo to hi - 1 land in the tile: the same
// corner BuildWholeByteTile gives the whole inside, for a part of it.
void PlacedCorner(const TileRect& rect, Turn turn, std::int32_t lo, std::int32_t hi, std::int32_t& x0,
                  std::int32_t& y0) {
    x0 = 0;
    y0 = lo;
    if (turn == Turn::Clockwise) {
        x0 = lo;
        y0 = rect.width - rect.insideWidth;
    } else if (turn == Turn::CounterClockwise) {
        x0 = rect.height - hi;
        y0 = 0;
    }
}

}  // namespace

PixelImage NewBandTile(const PixelImage& shape, std::int32_t index, std::int32_t columns, std::int32_t rows,
                       std::int32_t angle, const std::uint8_t* gammaTable) {
    if (!ValidBandTile(shape, index, columns, rows)) return PixelImage{};
    const TileRect rect = LocateTile(shape, index, columns, rows);
    const Turn turn = TurnOf(angle);
    const bool turned = turn != Turn::None;
    const std::int32_t depth = shape.bitsPerPixel;
    const std::int32_t width = turned ? rect.height : rect.width;
    const std::int32_t height = turned ? rect.width : rect.height;
    const std::int32_t stride = RowStride(depth, width);
    std::size_t bytes = 0;
    if (!BufferBytes(stride, height, bytes)) return PixelImage{};
    std::uint8_t* bits = AllocateRaster(bytes);
    if (bits == nullptr) return PixelImage{};
    const bool anyInside = rect.insideWidth > 0 && rect.insideHeight > 0;
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    PlacedCorner(rect, turn, rect.insideFirstRow, rect.insideFirstRow + rect.insideHeight, x0, y0);
    const std::int32_t insideWidth = anyInside ? rect.insideWidth : 0;
    const std::int32_t insideHeight = anyInside ? rect.insideHeight : 0;
    // Outside the picture the tile is black, and black goes through the table too.
    FillAround(bits, stride, width, height, static_cast<std::size_t>(depth / BitsPerByte), x0, y0,
               turned ? insideHeight : insideWidth, turned ? insideWidth : insideHeight,
               gammaTable != nullptr ? gammaTable[0] : 0);
    return PixelImage{bits, width, height, stride, depth, nullptr};
}

void PlaceBandRows(PixelImage& tile, const PixelImage& shape, const std::uint8_t* rowsFrom, std::ptrdiff_t rowStride,
                   std::int32_t firstRow, std::int32_t endRow, std::int32_t index, std::int32_t columns,
                   std::int32_t rows, std::int32_t angle, const std::uint8_t* gammaTable) {
    if (tile.bits == nullptr || rowsFrom == nullptr || !ValidBandTile(shape, index, columns, rows)) return;
    const TileRect rect = LocateTile(shape, index, columns, rows);
    const std::int32_t lo = std::max(firstRow, rect.insideFirstRow);
    const std::int32_t hi = std::min(endRow, rect.insideFirstRow + rect.insideHeight);
    if (rect.insideWidth <= 0 || hi <= lo) return;
    const std::int32_t depth = shape.bitsPerPixel;
    const std::size_t pixelSize = static_cast<std::size_t>(depth / BitsPerByte);
    const View part{rowsFrom + static_cast<std::ptrdiff_t>(lo - firstRow) * rowStride +
                        static_cast<std::size_t>(rect.left) * pixelSize,
                    rect.insideWidth, hi - lo, rowStride};
    const Turn turn = TurnOf(angle);
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    PlacedCorner(rect, turn, lo, hi, x0, y0);
    if (gammaTable != nullptr) {
        PlaceView<true>(part, depth, tile.bits, tile.stride, x0, y0, turn, gammaTable);
    } else {
        PlaceView<false>(part, depth, tile.bits, tile.stride, x0, y0, turn, gammaTable);
    }
}

PixelImage BuildTileFromBand(const PixelImage& shape, const std::uint8_t* band, std::ptrdiff_t bandStride,
                             std::int32_t index, std::int32_t columns, std::int32_t rows, std::int32_t angle,
                             const std::uint8_t* gammaTable) {
    if (band == nullptr || bandStride < PixelBytes(shape.bitsPerPixel, shape.width)) return PixelImage{};
    PixelImage tile = NewBandTile(shape, index, columns, rows, angle, gammaTable);
    const std::int32_t tileRows = shape.height / std::max(rows, 1);
    PlaceBandRows(tile, shape, band, bandStride, 0, tileRows, index, columns, rows, angle, gammaTable);
    return tile;
}

bool RotateImage(PixelImage& image, std::int32_t angle) {
    const Turn turn = TurnOf(angle);
    const std::int32_t depth = image.bitsPerPixel;
    const bool supported = depth == 1 || WholeBytePixels(depth);
    if (turn == Turn::None || !supported || !ValidRaster(image)) return true;

    const std::int32_t newWidth = image.height;
    const std::int32_t newHeight = image.width;
    const std::int32_t newStride = RowStride(depth, newWidth);
    std::size_t bytes = 0;
    if (!BufferBytes(newStride, newHeight, bytes)) return true;
    std::uint8_t* bits = AllocateRaster(bytes);
    // Without memory the raster stays as it was; the answer is true all the same.
    if (bits == nullptr) return true;

    if (depth == 1) {
        std::memset(bits, 0, bytes);
        TurnBitPixels(image, bits, newStride, turn);
    } else {
        const View whole{image.bits, image.width, image.height, image.stride};
        PlaceView<false>(whole, depth, bits, newStride, 0, 0, turn, nullptr);
        FillAround(bits, newStride, newWidth, newHeight, static_cast<std::size_t>(depth / BitsPerByte), 0, 0, newWidth,
                   newHeight, 0);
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
    // The frames are turned one by one, each into a new raster of its size:
    // without room for one, none is turned, so that they keep one size.
    const FrameEntry& first = FrameTable[0];
    const std::uint64_t turned = static_cast<std::uint64_t>(RowStride(first.bitsPerPixel, first.height)) *
                                 static_cast<std::uint64_t>(first.width);
    if (!MemoryFits(turned)) return false;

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
    // Other depths, and a record whose rows do not hold its pixels, stay as they are.
    if (!WholeBytePixels(image.bitsPerPixel) || !ValidRaster(image)) return false;

    const std::size_t samples = static_cast<std::size_t>(PixelBytes(image.bitsPerPixel, image.width));
    const std::size_t pixelSize = static_cast<std::size_t>(image.bitsPerPixel / BitsPerByte);
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = RowAt(image.bits, image.stride, y);
        MapPixels(table, pixelSize, row, row, samples);
    }
    return true;
}

bool ApplyGamma(double gamma, PixelImage& image) {
    if (image.bits == nullptr) return false;
    std::uint8_t table[GammaTableSize];
    BuildGammaTable(table, GammaTableSize, gamma);
    return MapThroughTable(table, GammaTableSize, image);
}
