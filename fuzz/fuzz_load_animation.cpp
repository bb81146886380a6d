// The whole loading sequence on arbitrary bytes: a JPEG and the parameter
// file beside it, both from the input, loaded with the in-memory window
// system (the parameters dialog answered with OK). Whatever the bytes, a load
// either fails leaving no table behind it here or installs a table whose every
// tile is a consistent raster with its header.
//
// Input: one byte of switches (bit 0: show the parameters after loading,
// bit 1: do not look for the parameter file), four bytes of the JPEG's length
// (little-endian, cut to what follows), the JPEG, then the parameter file
// (none when empty).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/playback.h"
#include "image/load_animation.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"

namespace {

// Larger pictures are legal but only make the fuzzer slow. Dimensions the
// library refuses anyway still go through.
constexpr std::uint64_t MaxFuzzedPixels = 1u << 20;
constexpr std::uint32_t LibraryMaxDimension = 65500;
constexpr std::size_t HeadBytes = 5;
constexpr std::uint8_t ShowSettingsBit = 1;
constexpr std::uint8_t NoParameterFileBit = 2;

std::string folder;
std::string jpegPath;
std::string parameterPath;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void RemoveScratch() {
    std::remove(jpegPath.c_str());
    std::remove(parameterPath.c_str());
    rmdir(folder.c_str());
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
        const std::uint32_t height = static_cast<std::uint32_t>(data[i + heightOffset]) << 8 | data[i + heightOffset + 1];
        const std::uint32_t width = static_cast<std::uint32_t>(data[i + heightOffset + 2]) << 8 | data[i + heightOffset + 3];
        if (width > LibraryMaxDimension || height > LibraryMaxDimension) continue;
        if (static_cast<std::uint64_t>(width) * height > MaxFuzzedPixels) return true;
    }
    return false;
}

bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void CheckTable() {
    if (FrameTable == nullptr) return;
    const std::int32_t count = CurrentParameters.tileCount;
    Check(count >= 0 && count <= 999);
    for (std::int32_t i = 0; i < count; ++i) {
        const FrameEntry& entry = FrameTable[i];
        Check(entry.bits != nullptr && entry.header != nullptr);
        Check(entry.width > 0 && entry.height > 0);
        Check(entry.stride == RowStride(entry.bitsPerPixel, entry.width));
        Check(entry.header->header.cx == static_cast<ULONG>(entry.width));
        Check(entry.header->header.cy == static_cast<ULONG>(entry.height));
        // Touch the last byte: the sanitizer sees a buffer shorter than its record.
        volatile std::uint8_t last = entry.bits[static_cast<std::size_t>(entry.stride) * entry.height - 1];
        (void)last;
    }
    Check(FrameTable[count].bits == nullptr && FrameTable[count].header == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/kal-fuzz-load-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    jpegPath = folder + "/sheet.jpg";
    parameterPath = folder + "/sheet.KLA";
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HeadBytes) return 0;
    const std::uint8_t switches = data[0];
    std::uint32_t jpegLength = 0;
    for (int b = 0; b < 4; ++b) jpegLength |= static_cast<std::uint32_t>(data[1 + b]) << (8 * b);
    const std::uint8_t* jpeg = data + HeadBytes;
    const std::size_t rest = size - HeadBytes;
    const std::size_t jpegSize = jpegLength < rest ? jpegLength : rest;
    if (DeclaresHugePicture(jpeg, jpegSize)) return 0;

    if (!WriteFile(jpegPath, jpeg, jpegSize)) std::abort();
    const std::size_t parameterSize = rest - jpegSize;
    if (parameterSize > 0) {
        if (!WriteFile(parameterPath, jpeg + jpegSize, parameterSize)) std::abort();
    } else {
        std::remove(parameterPath.c_str());
    }

    FakeWindowSystem face;
    SetDefaultParameters(CurrentParameters);
    SetInitialPlaybackState(Playback);
    SetInitialSettings(Settings);
    Settings.showSettings = (switches & ShowSettingsBit) != 0;
    Settings.searchForKLA = (switches & NoParameterFileBit) == 0;
    std::memcpy(LoadPath, jpegPath.c_str(), jpegPath.size() + 1);

    const bool loaded = LoadAnimation();
    Check(!Playback.halted);
    if (loaded) {
        Check(FrameTable != nullptr);
        Check(Playback.tileIndex == -1);
    } else {
        Check(FrameTable == nullptr);
    }
    CheckTable();
    FreeFrames();
    return 0;
}
