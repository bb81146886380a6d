// What the tile tests share: a gamma table that changes every sample, the
// sample pattern of their pictures (every sample differs from its
// neighbours') and a byte-for-byte comparison of rasters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/pixel_image.h"

namespace tile_test {

using GammaTable = std::array<std::uint8_t, 256>;

inline GammaTable Inverted() {
    GammaTable table{};
    for (int v = 0; v < 256; ++v) table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(255 - v);
    return table;
}

inline std::uint8_t PatternSample(std::size_t index) {
    return static_cast<std::uint8_t>(index * 2654435761u >> 13);
}

inline bool SameRaster(const PixelImage& a, const PixelImage& b) {
    return a.bits != nullptr && b.bits != nullptr && a.width == b.width && a.height == b.height &&
           a.stride == b.stride && a.bitsPerPixel == b.bitsPerPixel &&
           std::memcmp(a.bits, b.bits, static_cast<std::size_t>(a.stride) * static_cast<std::size_t>(a.height)) == 0;
}

}  // namespace tile_test
