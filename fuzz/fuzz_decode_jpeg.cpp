// The JPEG decoder with its APP12 capture on arbitrary bytes: the input is
// written to a scratch file and decoded with the in-memory window system in
// place; a decoded picture must be a consistent raster, and nothing may reach
// the screen (the file always opens). The memory guard is said to have 64 MiB,
// so pictures of up to some ten megapixels are decoded and larger ones refused.
// Small pictures are decoded a second time by decoders side by side (bands,
// split at restart markers where the scan has them), which must give what
// one decoder gave.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The second decode costs as much as the first: only small pictures get it,
// so that the target stays fast.
constexpr std::int64_t BandCheckBytes = 256 * 1024;
constexpr int BandCheckDecoders = 3;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartDecoderRun("/tmp/kal-fuzz-jpeg-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* path = fuzz::TakeDecoderInput(data, size);
    SetBandDecoders(1);
    PixelImage picture{};
    const bool decoded = DecodeJpegFile(path, picture);
    const long warnings = LastDecodeWarnings;

    Check(fuzz::DecoderFace()->messageBoxes.empty());
    fuzz::CheckRaster(decoded, picture);
    if (decoded) Check(picture.bitsPerPixel == 8 || picture.bitsPerPixel == 24);
    if (decoded && static_cast<std::int64_t>(picture.stride) * picture.height <= BandCheckBytes) {
        SetBandDecoders(BandCheckDecoders);
        PixelImage banded{};
        Check(DecodeJpegFile(path, banded));
        // Warned or not as one decoder was: a reload refuses what warned.
        Check((LastDecodeWarnings == 0) == (warnings == 0));
        Check(banded.width == picture.width && banded.height == picture.height && banded.stride == picture.stride &&
              banded.bitsPerPixel == picture.bitsPerPixel);
        // Row padding carries nothing; the pixels must be the same.
        const auto rowBytes =
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.bitsPerPixel / 8);
        for (std::int32_t y = 0; y < picture.height; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.stride);
            Check(std::memcmp(banded.bits + at, picture.bits + at, rowBytes) == 0);
        }
        ReleaseRaster(banded.bits);
    }
    ReleaseRaster(picture.bits);
    return 0;
}
