// Where a decoder hands the rows of a picture while it reads them, so that
// tiles can be cut out of them while the decode goes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/pixel_image.h"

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

    // Several decoders side by side, instead of Begin: lane k's decoder feeds
    // its own run of rows, top first, on a thread of its own, through the
    // lane calls, and ends it with LaneEnd. The runs cover the picture
    // without overlapping; End comes once, after every lane's thread has
    // finished. False: the sink takes the rows of one decoder only.
    virtual bool BeginLanes(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert,
                            int lanes) {
        (void)shape;
        (void)scanlineBytes;
        (void)convert;
        (void)lanes;
        return false;
    }
    virtual std::uint8_t* LaneBuffer(int lane, std::int32_t topRow) {
        (void)lane;
        return ScanlineBuffer(topRow);
    }
    virtual void LaneDone(int lane, std::int32_t topRow) {
        (void)lane;
        ScanlineDone(topRow);
    }
    virtual void LaneEnd(int lane) { (void)lane; }
};
