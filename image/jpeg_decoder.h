// A JPEG file into one bottom-up raster, with the parameter text of its APP12
// segments parsed into PendingParameters on the way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/pixel_image.h"
#include "image/scanline_sink.h"

struct AnimationParameters;

// Set by each APP12 segment to the option parser's answer.
extern bool MarkerParametersFound;

// Where the APP12 capture hands its tokens: ParseOptionText, or in tests a
// recorder of what was handed over.
using MarkerTokenParser = bool (*)(const char* const* tokens, int count, AnimationParameters& parameters,
                                   bool fromCommandLine);
extern MarkerTokenParser ParseMarkerTokens;

// The library's warnings in the last decode: a file that ends early or has
// damaged data still decodes (grey where data was missing), but warns.
extern long LastDecodeWarnings;

// The message box of a picture that passed its signature test but cannot be
// opened for the decode; every decoder shows it, unless the decode is
// unattended (ShowUnopenableFileMessage clear).
void ReportUnopenableFile(const char* path);

bool DecodeJpegFile(const char* path, PixelImage& image);
// The same decode; when sink takes the scanlines, a success leaves image
// with its size, stride and depth but without bits.
bool DecodeJpegFile(const char* path, PixelImage& image, ScanlineSink* sink);

// For tests only: the decoders a baseline picture is split among, as far as
// it has rows for them (1: one decoder); 0 goes back to as many as help.
void SetBandDecoders(int count);
