#include "app/stepping.h"

#include <algorithm>

#include "app/main_window.h"
#include "image/pixel_image.h"

namespace {

using Index = std::int64_t;

Index ClampToTiles(Index index, Index n) {
    return std::max<Index>(std::min(std::max<Index>(index, 0), n - 1), -1);
}

std::int32_t Opposite(std::int32_t direction) {
    return direction == Descending ? Ascending : Descending;
}

// The step direction in which playback leaves a tile it has just shown.
std::int32_t PlayingDirection(const AnimationParameters& parameters) {
    return static_cast<std::uint32_t>(parameters.direction) == Backward ? Descending : Ascending;
}

// The state whose step leads to the present one: the mirror of StepSequence.
void StepBack(PlaybackState& state, const AnimationParameters& parameters) {
    const Index n = parameters.tileCount;
    Index index = state.tileIndex;
    switch (static_cast<std::uint32_t>(parameters.direction)) {
        case Backward:
            ++index;
            if (index >= n || index < 0) index = 0;
            state.stepDirection = Descending;
            break;
        case ForwardBackward: {
            // To and fro is the same order read backwards: a step the other
            // way, with the same turns at the ends.
            PlaybackState mirrored = state;
            mirrored.stepDirection = Opposite(state.stepDirection);
            StepSequence(mirrored, parameters, [](std::int32_t) { return true; });
            index = mirrored.tileIndex;
            state.stepDirection = Opposite(mirrored.stepDirection);
            break;
        }
        default:
            --index;
            if (index >= n || index < 0) index = n - 1;
            state.stepDirection = Ascending;
            break;
    }
    state.tileIndex = static_cast<std::int32_t>(ClampToTiles(index, n));
}

void JumpTo(PlaybackState& state, const AnimationParameters& parameters, Index index) {
    state.tileIndex = static_cast<std::int32_t>(ClampToTiles(index, parameters.tileCount));
    state.stepDirection = PlayingDirection(parameters);
}

}  // namespace

std::optional<std::int32_t> StepTile(PlaybackState& state, const AnimationParameters& parameters,
                                     const TilePresentTest& present, TileStep step) {
    // The pause that was running does not hold a step up.
    state.waitTicks = 0;
    switch (step) {
        case TileStep::Next:
            // Exactly the beat's step, with its wrap, turn and pauses.
            StepSequence(state, parameters, present);
            break;
        case TileStep::Previous:
            StepBack(state, parameters);
            SetPausesAt(state, parameters);
            break;
        case TileStep::First:
            JumpTo(state, parameters, 0);
            SetPausesAt(state, parameters);
            break;
        case TileStep::Last:
            JumpTo(state, parameters, Index{parameters.tileCount} - 1);
            SetPausesAt(state, parameters);
            break;
    }
    state.halted = true;
    if (state.tileIndex < 0 || !present(state.tileIndex)) return std::nullopt;
    return state.tileIndex;
}

void StepShownTile(TileStep step) {
    // The hold gives its halted flag back at its end and the table may be
    // half built: a step now would be lost or read a tile that is going.
    if (PlaybackHeld()) return;
    const std::optional<std::int32_t> tile = StepTile(Playback, CurrentParameters, TilePresent, step);
    if (tile) DrawPicture(FrameTable[*tile]);
}
