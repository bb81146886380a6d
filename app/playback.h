// The frame sequencer: turns the beats of the frame timer into the order in
// which the tiles are shown.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "params/animation_parameters.h"
#include "ui/pm.h"

enum StepDirection : std::int32_t { Ascending = 1, Descending = 2 };

struct PlaybackState {
    std::int32_t tileIndex;  // -1 before the first tile
    std::int32_t stepDirection;
    std::int32_t waitTicks;
    bool halted;
};

extern PlaybackState Playback;

inline constexpr ULONG FrameTimerId = 2;

void SetInitialPlaybackState(PlaybackState& state);

using TilePresentTest = std::function<bool(std::int32_t index)>;
using DrawTileAction = std::function<void(std::int32_t index)>;

// The window and anchor block the beat re-arms its timer on.
struct BeatTimer {
    HAB anchor;
    HWND window;
};

void OnFrameTimer(const BeatTimer& timer, const TilePresentTest& present, const DrawTileAction& draw);
std::optional<std::int32_t> StepSequence(PlaybackState& state, const AnimationParameters& parameters,
                                         const TilePresentTest& present);
std::int32_t DisplayTileIndex(const PlaybackState& state, const AnimationParameters& parameters);
// The pause that a step to the state's tile starts: waitFirst at the first
// tile, waitLast at the last; other tiles leave waitTicks as it is.
void SetPausesAt(PlaybackState& state, const AnimationParameters& parameters);

// The step direction playback starts in for a parameters' direction.
std::int32_t StartingStepDirection(std::int32_t direction);
void StartPlayback(std::int32_t direction);
void RewindSequence();
bool HoldPlayback();
void ReleasePlayback(bool previous);
// True between a HoldPlayback and its ReleasePlayback: a load, a rotation
// or a dialog has playback stopped for its work.
bool PlaybackHeld();
void ToggleHalt();
void ResumePlayback();
void HaltPlayback();
void ClearWait();
