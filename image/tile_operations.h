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
// depth (8 or 24; its bits are not read), from a band that holds only the
// tile's row of tiles: band row k (bottom-up, bandStride apart) is picture
// memory row height - ceil(height / rows) x (tile row + 1) + k. Rows of the
// band that lie outside the picture are never read. buffer, when not null,
// is a raster of BandTileBytes bytes that the tile takes instead of one of
// its own.
PixelImage BuildTileFromBand(const PixelImage& shape, const std::uint8_t* band, std::ptrdiff_t bandStride,
                             std::int32_t index, std::int32_t columns, std::int32_t rows, std::int32_t angle,
                             const std::uint8_t* gammaTable, std::uint8_t* buffer = nullptr);
// The bytes of each tile of that grid; 0 when it has none.
std::size_t BandTileBytes(const PixelImage& shape, std::int32_t columns, std::int32_t rows, std::int32_t angle);
bool RotateImage(PixelImage& image, std::int32_t angle);
bool RotateAllFrames(std::int32_t angle);
void BuildGammaTable(std::uint8_t* table, int size, double gamma);
bool MapThroughTable(const std::uint8_t* table, int size, PixelImage& image);
bool ApplyGamma(double gamma, PixelImage& image);
