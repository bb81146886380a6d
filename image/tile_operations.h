// Cutting tiles out of a sheet, quarter turns, gamma through a lookup table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/pixel_image.h"

PixelImage CutTile(const PixelImage& picture, std::int32_t index, std::int32_t columns, std::int32_t rows);
// The tile that CutTile, then RotateImage by angle, then MapThroughTable with
// gammaTable (256 entries; null for none) would make, in one pass and one
// allocation; an all-zero record when there is no tile or no memory for it.
PixelImage BuildTile(const PixelImage& picture, std::int32_t index, std::int32_t columns, std::int32_t rows,
                     std::int32_t angle, const std::uint8_t* gammaTable);
// The same tile as BuildTile for a picture of shape's width, height and
// depth (8, 24 or 32; its bits are not read), from a band that holds only the
// tile's row of tiles: band row k (bottom-up, bandStride apart) is the
// tile's row k, that is picture memory row height - ceil(height / rows) x
// (tile row + 1) + k. Rows of the band outside the picture are never read.
PixelImage BuildTileFromBand(const PixelImage& shape, const std::uint8_t* band, std::ptrdiff_t bandStride,
                             std::int32_t index, std::int32_t columns, std::int32_t rows, std::int32_t angle,
                             const std::uint8_t* gammaTable);
// The same in steps, as the rows arrive: NewBandTile allocates the tile and
// fills what lies outside the picture; PlaceBandRows puts the tile's rows
// firstRow to endRow - 1 in place from rowsFrom, which holds row firstRow,
// the next ones rowStride apart. Any split of the rows gives the same tile;
// different rows may be placed at the same time.
PixelImage NewBandTile(const PixelImage& shape, std::int32_t index, std::int32_t columns, std::int32_t rows,
                       std::int32_t angle, const std::uint8_t* gammaTable);
void PlaceBandRows(PixelImage& tile, const PixelImage& shape, const std::uint8_t* rowsFrom, std::ptrdiff_t rowStride,
                   std::int32_t firstRow, std::int32_t endRow, std::int32_t index, std::int32_t columns,
                   std::int32_t rows, std::int32_t angle, const std::uint8_t* gammaTable);
// NewBandTile in two halves, for a tile whose memory the caller has: the
// record it would allocate (null bits; all zero when there is no tile), and
// the filling of what lies outside the picture into tile.bits.
PixelImage BandTileShape(const PixelImage& shape, std::int32_t index, std::int32_t columns, std::int32_t rows,
                         std::int32_t angle);
void FillOutsideBand(PixelImage& tile, const PixelImage& shape, std::int32_t index, std::int32_t columns,
                     std::int32_t rows, std::int32_t angle, const std::uint8_t* gammaTable);
bool RotateImage(PixelImage& image, std::int32_t angle);
bool RotateAllFrames(std::int32_t angle);
void BuildGammaTable(std::uint8_t* table, int size, double gamma);
bool MapThroughTable(const std::uint8_t* table, int size, PixelImage& image);
bool ApplyGamma(double gamma, PixelImage& image);
