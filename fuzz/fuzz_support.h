// Helpers shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

// A broken invariant stops the run where libFuzzer can report it.
inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Larger pictures are legal but only make the fuzzer slow: decoding a few
// hundred bytes into gigapixels of filler finds nothing new. Dimensions the
// library refuses anyway still go through.
inline constexpr std::uint64_t MaxFuzzedPixels = 1u << 20;
inline constexpr std::uint32_t LibraryMaxDimension = 65500;

inline bool IsFrameMarker(std::uint8_t code) {
    // SOF0 to SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Every byte pair that could be a frame header is looked at, so no frame the
// library might read is missed.
inline bool DeclaresHugePicture(const std::uint8_t* data, std::size_t size) {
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

inline bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace fuzz
