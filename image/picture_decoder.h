// The one entry of every decode: the file's first bytes choose the decoder,
// whatever its name says. Both decoders fill the same raster records, feed
// the same scanline sink and set the same flags (jpeg_decoder.h).
#pragma once

#include "image/pixel_image.h"
#include "image/scanline_sink.h"
#include "params/picture_signature.h"

bool DecodePictureFile(const char* path, PixelImage& image, ScanlineSink* sink = nullptr);

// kind: the file's signature as the caller has already read it.
bool DecodePictureFile(PictureKind kind, const char* path, PixelImage& image, ScanlineSink* sink = nullptr);
