// A JPEG file into one bottom-up raster, with the parameter text of its APP12
// segments parsed into PendingParameters on the way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/pixel_image.h"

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

// Turns one library scanline of `width` pixels into the picture's layout
// where it stands (the row keeps its length; only its first bytes change).
using InPlaceRowConverter = void (*)(std::uint8_t* row, std::size_t width);

// Takes the scanlines of a decode instead of a whole picture, e.g. to cut
// tiles out of them while the decode goes on. Called on the decoding thread.
class ScanlineSink {
public:
    virtual ~ScanlineSink() = default;
    // Once the picture's size is known. shape has its width, height, stride
    // and depth, no bits; a library scanline is scanlineBytes long, and
    // convert (null: nothing to do) brings it into the picture's layout.
    // True: every scanline goes to the sink and no picture is allocated.
    virtual bool Begin(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert) = 0;
    // Where the scanline topRow rows from the top is to be read to:
    // scanlineBytes bytes, in the library's layout.
    virtual std::uint8_t* ScanlineBuffer(std::int32_t topRow) = 0;
    virtual void ScanlineDone(std::int32_t topRow) = 0;
    // Once, after Begin answered true: complete when every scanline came and
    // the decode succeeded. The sink finishes its own work before it returns.
    virtual void End(bool complete) = 0;
};

bool DecodeJpegFile(const char* path, PixelImage& image);
// The same decode; when sink takes the scanlines, a success leaves image
// with its size, stride and depth but without bits.
bool DecodeJpegFile(const char* path, PixelImage& image, ScanlineSink* sink);
