// The PNG decoder with its text-chunk capture on arbitrary bytes: the input
// is written to a scratch file and decoded with the in-memory window system
// in place, once into a raster and once through a scanline sink; a decoded
// picture must be a consistent 32-bit raster, and nothing may reach the
// screen (the file always opens). The memory guard is said to have 64 MiB,
// so pictures of up to some eight megapixels are decoded and larger ones
// refused before anything is allocated for them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_decoder_run.h"
#include "fuzz/fuzz_support.h"
#include "image/jpeg_decoder.h"
#include "image/memory_guard.h"
#include "image/pixel_image.h"
#include "image/png_decoder.h"
#include "params/animation_parameters.h"
#include "ui/fake/fake_window_system.h"

namespace {

using fuzz::Check;

// Takes every scanline into one row and converts it, as a tile builder would.
class RowSink final : public ScanlineSink {
public:
    bool Begin(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert) override {
        Check(shape.bits == nullptr && shape.bitsPerPixel == 32 && shape.width > 0 && shape.height > 0);
        Check(scanlineBytes >= static_cast<std::size_t>(shape.width) * 4);
        width_ = static_cast<std::size_t>(shape.width);
        convert_ = convert;
        row_.assign(scanlineBytes, 0);
        return true;
    }
    std::uint8_t* ScanlineBuffer(std::int32_t) override { return row_.data(); }
    void ScanlineDone(std::int32_t) override {
        if (convert_ != nullptr) convert_(row_.data(), width_);
    }
    void End(bool) override { ended = true; }
    bool ended = false;

private:
    std::size_t width_ = 0;
    InPlaceRowConverter convert_ = nullptr;
    std::vector<std::uint8_t> row_;
};

void CheckPicture(bool decoded, const PixelImage& picture) {
    fuzz::CheckRaster(decoded, picture);
    if (decoded) Check(picture.bitsPerPixel == 32);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartDecoderRun("/tmp/kal-fuzz-png-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* path = fuzz::TakeDecoderInput(data, size);
    PixelImage picture{};
    CheckPicture(DecodePngFile(path, picture, nullptr), picture);
    ReleaseRaster(picture.bits);

    RowSink sink;
    PixelImage shape{};
    const bool sunk = DecodePngFile(path, shape, &sink);
    // Through the sink a success leaves the shape without bits, unless the
    // rows came interlaced and went into a raster of their own.
    if (sunk && sink.ended) Check(shape.bits == nullptr && shape.bitsPerPixel == 32);
    if (shape.bits != nullptr) CheckPicture(sunk, shape);
    ReleaseRaster(shape.bits);

    Check(fuzz::DecoderFace()->messageBoxes.empty());
    return 0;
}
