// A JPEG file into one bottom-up raster, with the parameter text of its APP12
// segments parsed into PendingParameters on the way.
#pragma once

#include "image/pixel_image.h"

// Set by each APP12 segment to the option parser's answer.
extern bool MarkerParametersFound;

bool DecodeJpegFile(const char* path, PixelImage& image);
