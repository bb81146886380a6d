// The JPEG decoder with its APP12 capture on arbitrary bytes: the input is
// written to a scratch file and decoded with the in-memory window system in
// place; a decoded picture must be a consistent raster, and nothing may reach
// the screen (the file always opens).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/jpeg_decoder.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "ui/fake/fake_window_system.h"

namespace {

// Larger pictures are legal but only make the fuzzer slow: decoding a few
// hundred bytes into gigapixels of filler finds nothing new. Dimensions the
// library refuses anyway still go through.
constexpr std::uint64_t MaxFuzzedPixels = 1u << 20;
constexpr std::uint32_t LibraryMaxDimension = 65500;

FakeWindowSystem* face = nullptr;
std::string scratchPath;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void RemoveScratch() {
    if (!scratchPath.empty()) std::remove(scratchPath.c_str());
}

bool IsFrameMarker(std::uint8_t code) {
    // SOF0 to SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Every byte pair that could be a frame header is looked at, so no frame the
// library might read is missed.
bool DeclaresHugePicture(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t heightOffset = 5;
    constexpr std::size_t frameHeadBytes = 9;
    for (std::size_t i = 0; i + frameHeadBytes <= size; ++i) {
        if (data[i] != 0xFF || !IsFrameMarker(data[i + 1])) continue;
        const std::uint8_t* dimensions = data + i + heightOffset;
        const std::uint32_t height = static_cast<std::uint32_t>(dimensions[0]) << 8 | dimensions[1];
        const std::uint32_t width = static_cast<std::uint32_t>(dimensions[2]) << 8 | dimensions[3];
        if (width > LibraryMaxDimension || height > LibraryMaxDimension) continue;
        if (static_cast<std::uint64_t>(width) * height > MaxFuzzedPixels) return true;
    }
    return false;
}

bool WriteScratch(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(scratchPath.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/kal-fuzz-jpeg-XXXXXX";
    const int descriptor = mkstemp(pattern);
    if (descriptor < 0) std::abort();
    close(descriptor);
    scratchPath = pattern;
    std::atexit(RemoveScratch);
    face = new FakeWindowSystem;  // installed for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (DeclaresHugePicture(data, size)) return 0;
    if (!WriteScratch(data, size)) std::abort();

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
