// One loop of the film as playback shows it: the tiles in playing order,
// each with how long it stays on the screen (its pause included), to and
// fro unrolled.
#pragma once

#include <cstdint>
#include <vector>

#include "params/animation_parameters.h"

struct FilmFrame {
    std::int32_t tile;
    std::int64_t durationMs;
};

// Worked out by the sequencer's own steps from a fresh start in the
// parameters' direction, until they repeat; the loop begins with the first
// tile playback shows. Empty without tiles.
std::vector<FilmFrame> FilmLoop(const AnimationParameters& parameters);
