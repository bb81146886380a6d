// Fast, reproducible noise for the generated benchmark sheets: the same
// seed gives the same sheet on every run.
#pragma once

#include <cstdint>

namespace bench {

struct XorShift {
    std::uint64_t state;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 16);
    }
};

}  // namespace bench
