// A PNG file into one bottom-up raster of 32-bit pixels (blue, green, red,
// straight alpha), through libspng, with the parameter text of its text
// chunks parsed into PendingParameters on the way. It sets the flags of a
// decode that the JPEG decoder declares (MarkerParametersFound,
// LastDecodeWarnings) by the same rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/pixel_image.h"
#include "image/scanline_sink.h"

// Bytes a chunk of a PNG may claim, and all chunks that libspng keeps
// (text, palette, profile) together: far above any sheet's needs, far below
// what would hurt.
inline constexpr std::size_t PngChunkLimitBytes = 64u * 1024u * 1024u;
inline constexpr std::size_t PngChunkCacheLimitBytes = 128u * 1024u * 1024u;

// A picture whose image data ends early or is damaged after at least one row
// still decodes, the rows not read transparent, and counts as a warning; one
// that gives no row at all does not decode.
bool DecodePngFile(const char* path, PixelImage& image, ScanlineSink* sink);
