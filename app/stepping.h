// Stepping through the film one tile at a time, as a frame-by-frame viewer
// does: the next or the previous tile of the playing order, or the first or
// the last tile, each shown at once and halting playback there.
#pragma once

#include <cstdint>
#include <optional>

#include "app/playback.h"
#include "params/animation_parameters.h"
#include "ui/pm.h"

enum class TileStep { Next, Previous, First, Last };

// The pure step over the state: the pause that was running is dropped, the
// tile of the step is stored with the step direction and the pause that
// playback would have started there, and the state is halted. Returns the
// tile to draw, or none when it is missing.
std::optional<std::int32_t> StepTile(PlaybackState& state, const AnimationParameters& parameters,
                                     const TilePresentTest& present, TileStep step);

// The command: steps the playback state and draws the tile in the client.
// While a load, a rotation or a dialog holds playback, nothing changes.
void StepShownTile(TileStep step);
