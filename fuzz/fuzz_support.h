// Helpers shared by the fuzz targets.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/pixel_image.h"

namespace fuzz {

// A broken invariant stops the run where libFuzzer can report it.
inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The fuzzed process is said to have this much memory free, so that the
// memory guard refuses what would not fit, as on a machine of that size.
// Larger pictures than this allows would only make the fuzzer slow. The
// replay's allocation and resident memory limits (fuzz/replay) lie well above
// it and catch a guard that does not hold.
inline constexpr std::uint64_t FuzzedAvailableBytes = 64u << 20;
inline std::uint64_t FuzzedAvailableMemory() {
    return FuzzedAvailableBytes;
}

inline bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// The one scratch file of a run, made from a mkstemp pattern such as
// "/tmp/kal-fuzz-png-XXXXXX" and removed when the run ends; without one the
// run cannot go on.
inline std::string& ScratchPath() {
    static std::string path;
    return path;
}
inline void RemoveScratch() {
    if (!ScratchPath().empty()) std::remove(ScratchPath().c_str());
}
inline const std::string& MakeScratchFile(const char* pattern) {
    std::string name = pattern;
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) std::abort();
    close(descriptor);
    ScratchPath() = name;
    std::atexit(RemoveScratch);
    return ScratchPath();
}

// A decoded picture is a consistent raster of its depth whose first and last
// bytes are there; a refused one leaves no bits behind.
inline void CheckRaster(bool decoded, const PixelImage& picture) {
    if (!decoded) {
        Check(picture.bits == nullptr);
        return;
    }
    Check(picture.bits != nullptr);
    Check(picture.width > 0 && picture.height > 0);
    Check(picture.stride == RowStride(picture.bitsPerPixel, picture.width));
    volatile std::uint8_t edge = picture.bits[0];
    edge = picture.bits[static_cast<std::size_t>(picture.stride) * picture.height - 1];
    (void)edge;
}

}  // namespace fuzz
