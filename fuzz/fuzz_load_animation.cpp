// The whole loading sequence on arbitrary bytes: a JPEG and the parameter
// file beside it, both from the input, loaded with the in-memory window
// system (the parameters dialog answered with OK). Whatever the bytes, a load
// either fails leaving no table behind it here or installs a table whose every
// tile is a consistent raster with its header. The memory guard is said to
// have 64 MiB, as in the decoder's target.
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
#include "fuzz/fuzz_support.h"
#include "image/load_animation.h"
#include "image/memory_guard.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"

namespace {

using fuzz::Check;
using fuzz::WriteFile;

constexpr std::size_t HeadBytes = 5;
constexpr std::uint8_t ShowSettingsBit = 1;
constexpr std::uint8_t NoParameterFileBit = 2;

std::string folder;
std::string jpegPath;
std::string parameterPath;

void RemoveScratch() {
    std::remove(jpegPath.c_str());
    std::remove(parameterPath.c_str());
    rmdir(folder.c_str());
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
    SetAvailableMemoryReader(fuzz::FuzzedAvailableMemory);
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
