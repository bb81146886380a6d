// The run of a picture decoder's fuzz target: the input goes to a scratch
// file, each decode starts with no parameters captured, and the in-memory
// window system stays in place for the whole run, so that nothing reaches
// the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "image/jpeg_decoder.h"
#include "image/memory_guard.h"
#include "params/animation_parameters.h"
#include "ui/fake/fake_window_system.h"

namespace fuzz {

inline FakeWindowSystem*& DecoderFace() {
    static FakeWindowSystem* face = nullptr;
    return face;
}

// For LLVMFuzzerInitialize, with the scratch file's mkstemp pattern.
inline void StartDecoderRun(const char* scratchPattern) {
    MakeScratchFile(scratchPattern);
    SetAvailableMemoryReader(FuzzedAvailableMemory);
    DecoderFace() = new FakeWindowSystem;  // installed for the whole run
}

// The input in the scratch file, and no parameters captured from it yet;
// the path to decode.
inline const char* TakeDecoderInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteFile(ScratchPath(), data, size)) std::abort();
    SetDefaultParameters(PendingParameters);
    MarkerParametersFound = false;
    return ScratchPath().c_str();
}

}  // namespace fuzz
