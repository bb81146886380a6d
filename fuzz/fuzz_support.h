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

}  // namespace fuzz
