// The JPEG decoder with its APP12 capture on arbitrary bytes: the input is
// written to a scratch file and decoded with the in-memory window system in
// place; a decoded picture must be a consistent raster, and nothing may reach
// the screen (the file always opens). The memory guard is said to have 64 MiB,
// so pictures of up to some ten megapixels are decoded and larger ones refused.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "image/jpeg_decoder.h"
#include "image/memory_guard.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "ui/fake/fake_window_system.h"

namespace {

using fuzz::Check;
using fuzz::WriteFile;

FakeWindowSystem* face = nullptr;
std::string scratchPath;

void RemoveScratch() {
    if (!scratchPath.empty()) std::remove(scratchPath.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/kal-fuzz-jpeg-XXXXXX";
    const int descriptor = mkstemp(pattern);
    if (descriptor < 0) std::abort();
    close(descriptor);
    scratchPath = pattern;
    std::atexit(RemoveScratch);
    SetAvailableMemoryReader(fuzz::FuzzedAvailableMemory);
    face = new FakeWindowSystem;  // installed for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteFile(scratchPath, data, size)) std::abort();

    SetDefaultParameters(PendingParameters);
    MarkerParametersFound = false;
    PixelImage picture{};
    const bool decoded = DecodeJpegFile(scratchPath.c_str(), picture);

    Check(face->messageBoxes.empty());
    if (decoded) {
        Check(picture.bits != nullptr);
        Check(picture.bitsPerPixel == 8 || picture.bitsPerPixel == 24);
        Check(picture.width > 0 && picture.height > 0);
        Check(picture.stride == RowStride(picture.bitsPerPixel, picture.width));
        // The first and the last byte of the buffer are there.
        volatile std::uint8_t edge = picture.bits[0];
        edge = picture.bits[static_cast<std::size_t>(picture.stride) * picture.height - 1];
        (void)edge;
    } else {
        Check(picture.bits == nullptr);
    }
    ReleaseRaster(picture.bits);
    return 0;
}
