// The frame sequencer and the playback controls.
#include "app/playback.h"

#include <algorithm>

PlaybackState Playback{-1, Ascending, 0, false};

namespace {

// Tile indices are worked out in 64 bits: the tile count may still be any
// 32-bit value from option text when a beat comes before the first load.
using Index = std::int64_t;

// Below 0 and then above the last tile; with no tiles (n <= 0) that is -1,
// which names no tile.
Index ClampToTiles(Index index, Index n) {
    return std::max<Index>(std::min(std::max<Index>(index, 0), n - 1), -1);
}

// Holds in progress; a hold inside another one counts too.
int holds = 0;

}  // namespace

void SetInitialPlaybackState(PlaybackState& state) {
    state = PlaybackState{-1, Ascending, 0, false};
    holds = 0;
}

void SetPausesAt(PlaybackState& state, const AnimationParameters& parameters) {
    // The first tile's pause, then the last one's: with a single tile the
    // last one's wins.
    const Index n = parameters.tileCount;
    if (state.tileIndex == 0) state.waitTicks = parameters.waitFirst;
    if (state.tileIndex >= n - 1) state.waitTicks = parameters.waitLast;
}

std::optional<std::int32_t> StepSequence(PlaybackState& state, const AnimationParameters& parameters,
                                         const TilePresentTest& present) {
    const Index n = parameters.tileCount;

    // Move one tile in the step direction.
    Index index = state.tileIndex;
    index += state.stepDirection == Descending ? -1 : 1;

    // Wrap or turn at the ends, by direction.
    switch (static_cast<std::uint32_t>(parameters.direction)) {
        case Backward:
            if (index >= n || index < 0) index = n - 1;
            state.stepDirection = Descending;
            break;
        case ForwardBackward:
            if (index >= n) {
                index = n - 2;
                state.stepDirection = Descending;
            } else if (index < 0) {
                index = 1;
                state.stepDirection = Ascending;
            }
            break;
        default:
            if (index >= n || index < 0) index = 0;
            state.stepDirection = Ascending;
            break;
    }

    // Clamp into the tiles and store.
    index = ClampToTiles(index, n);
    state.tileIndex = static_cast<std::int32_t>(index);

    // A missing tile halts; an index below 0 is never asked about.
    const bool shown = index >= 0 && present(state.tileIndex);
    if (!shown) state.halted = true;

    SetPausesAt(state, parameters);

    if (!shown) return std::nullopt;
    return state.tileIndex;
}

void OnFrameTimer(const BeatTimer& timer, const TilePresentTest& present, const DrawTileAction& draw) {
    // Stop the timer while the beat runs.
    WinStopTimer(timer.anchor, timer.window, FrameTimerId);
    if (Playback.halted) {
        // Nothing but the re-arm.
    } else if (Playback.waitTicks > 0) {
        // Keep the tile one more beat.
        --Playback.waitTicks;
    } else {
        // Step and draw.
        const std::optional<std::int32_t> tile = StepSequence(Playback, CurrentParameters, present);
        if (tile) draw(*tile);
    }
    // Re-arm, also while halted or pausing, with the interval of now.
    WinStartTimer(timer.anchor, timer.window, FrameTimerId, static_cast<ULONG>(CurrentParameters.intervalMs));
}

std::int32_t DisplayTileIndex(const PlaybackState& state, const AnimationParameters& parameters) {
    return static_cast<std::int32_t>(ClampToTiles(state.tileIndex, parameters.tileCount));
}

std::int32_t StartingStepDirection(std::int32_t direction) {
    return (direction & Forward) != 0 ? Ascending : Descending;
}

void StartPlayback(std::int32_t direction) {
    Playback.waitTicks = 0;
    Playback.stepDirection = StartingStepDirection(direction);
    Playback.halted = false;
}

void RewindSequence() {
    Playback.tileIndex = -1;
}

bool HoldPlayback() {
    ++holds;
    const bool previous = Playback.halted;
    Playback.halted = true;
    return previous;
}

void ReleasePlayback(bool previous) {
    if (holds > 0) --holds;
    Playback.halted = previous;
}

bool PlaybackHeld() {
    return holds > 0;
}
void ToggleHalt() {
    Playback.halted = !Playback.halted;
}
void ResumePlayback() {
    Playback.halted = false;
}
void HaltPlayback() {
    Playback.halted = true;
}
void ClearWait() {
    Playback.waitTicks = 0;
}
