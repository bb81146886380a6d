// Cutting tiles out of a sheet, quarter turns, gamma through a lookup table.
#pragma once

#include <cstdint>

#include "image/pixel_image.h"

PixelImage CutTile(const PixelImage& picture, std::int32_t index, std::int32_t columns, std::int32_t rows);
bool RotateImage(PixelImage& image, std::int32_t angle);
bool RotateAllFrames(std::int32_t angle);
void BuildGammaTable(std::uint8_t* table, int size, double gamma);
bool MapThroughTable(const std::uint8_t* table, int size, PixelImage& image);
bool ApplyGamma(double gamma, PixelImage& image);
