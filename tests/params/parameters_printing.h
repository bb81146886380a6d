// Comparing and printing parameter records in test failures.
#pragma once

#include <ostream>

#include "params/animation_parameters.h"

// Lets GoogleTest compare two parameter records field by field and print them readably in a
// failure, and hands tests a fresh record of defaults. Equality covers the same nine fields that
// PrintTo lists; gamma is compared exactly, so a NaN there makes a record unequal to itself.
inline bool operator==(const AnimationParameters& a, const AnimationParameters& b) {
    return a.columns == b.columns && a.rows == b.rows && a.tileCount == b.tileCount && a.intervalMs == b.intervalMs &&
           a.waitFirst == b.waitFirst && a.waitLast == b.waitLast && a.rotation == b.rotation && a.gamma == b.gamma &&
           a.direction == b.direction;
}

inline void PrintTo(const AnimationParameters& p, std::ostream* out) {
    *out << "{cx " << p.columns << ", cy " << p.rows << ", pics " << p.tileCount << ", timer " << p.intervalMs
         << ", waits " << p.waitFirst << "/" << p.waitLast << ", rotation " << p.rotation << ", gamma " << p.gamma
         << ", direction " << p.direction << "}";
}

inline AnimationParameters Defaults() {
    AnimationParameters p{};
    SetDefaultParameters(p);
    return p;
}
