// The JPEG decoder with its APP12 capture on arbitrary bytes: the input is
// written to a scratch file and decoded with the in-memory window system in
// place; a decoded picture must be a consistent raster, and nothing may reach
// the screen (the file always opens). The memory guard is said to have 64 MiB,
// so pictures of up to some ten megapixels are decoded and larger ones refused.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_decoder_run.h"
#include "fuzz/fuzz_support.h"
#include "image/jpeg_decoder.h"
#include "image/memory_guard.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "ui/fake/fake_window_system.h"

namespace {

using fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartDecoderRun("/tmp/kal-fuzz-jpeg-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* path = fuzz::TakeDecoderInput(data, size);
    PixelImage picture{};
    const bool decoded = DecodeJpegFile(path, picture);

    Check(fuzz::DecoderFace()->messageBoxes.empty());
    fuzz::CheckRaster(decoded, picture);
    if (decoded) Check(picture.bitsPerPixel == 8 || picture.bitsPerPixel == 24);
    ReleaseRaster(picture.bits);
    return 0;
}
