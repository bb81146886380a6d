// The frame sequencer: the orders of every direction, pauses, halting, a
// missing tile, holds, and the beat's timer through the in-memory face.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <set>
#include <vector>

#include "app/playback.h"
#include "ui/fake/fake_window_system.h"

namespace {

constexpr int NotDrawn = -100;  // a beat that drew nothing

// The 4 x 4 sheet is a filler: the tests vary the tile count on its own, even to values that no
// sheet could hold.
AnimationParameters Parameters(std::int32_t tileCount, std::int32_t direction, std::int32_t waitFirst = 0,
                               std::int32_t waitLast = 0, std::int32_t intervalMs = 175) {
    return AnimationParameters{4, 4, tileCount, intervalMs, waitFirst, waitLast, RotationNone, 1.0f, direction};
}

// Runs the sequencer without a main window. Playback and CurrentParameters are the program's
// globals, so SetUp resets the state and Load replaces the parameters; the beat's timer goes to a
// bare test window on the fake face.
class Sequencer : public ::testing::Test {
protected:
    void SetUp() override {
        SetInitialPlaybackState(Playback);
        anchor = WinInitialize(0);
        client = face.CreateTestWindow(nullptr);
    }

    // A load as the loading sequence and the open command leave it.
    void Load(const AnimationParameters& parameters) {
        CurrentParameters = parameters;
        // Both calls are needed between cases: rewinding puts the index back to -1 and leaves the
        // step direction, while StartPlayback sets the direction and clears the pause and the halt
        // but leaves the index.
        RewindSequence();
        StartPlayback(parameters.direction);
    }

    // The tiles drawn by successive beats, NotDrawn for a beat without a drawing.
    std::vector<int> Beats(int count) {
        std::vector<int> drawn;
        for (int i = 0; i < count; ++i) {
            // Reset for each beat, so a beat that pauses or is halted is recorded as NotDrawn and
            // not as the tile before it.
            int tile = NotDrawn;
            OnFrameTimer(
                BeatTimer{anchor, client}, [this](std::int32_t index) { return missing.count(index) == 0; },
                [&tile](std::int32_t index) { tile = index; });
            drawn.push_back(tile);
        }
        return drawn;
    }

    FakeWindowSystem face;
    HAB anchor = nullptr;
    HWND client = nullptr;
    // Tile indices reported as absent; empty means that all tiles are there.
    std::set<std::int32_t> missing;
};

TEST_F(Sequencer, OrdersOfEveryDirection) {
    struct Case {
        const char* name;
        std::int32_t direction;
        std::int32_t tileCount;
        std::vector<int> shown;
    };
    // A load leaves the index at -1. Forward steps from there to 0; Backward steps to -2 and wraps
    // to the last tile, 3 of 4. To and fro with four tiles repeats after 2 * 4 - 2 = 6 beats,
    // since neither end is shown twice. Of the values outside 0 to 3 tested here, the odd ones
    // play forward and the even one acts like 0.
    const Case cases[] = {
        {"forward", Forward, 4, {0, 1, 2, 3, 0, 1}},
        {"backward wraps from -2 to the last", Backward, 4, {3, 2, 1, 0, 3, 2}},
        {"to and fro, each end once", ForwardBackward, 4, {0, 1, 2, 3, 2, 1, 0, 1, 2}},
        {"to and fro with two", ForwardBackward, 2, {0, 1, 0, 1, 0}},
        {"to and fro with one", ForwardBackward, 1, {0, 0, 0}},
        {"forward with one", Forward, 1, {0, 0, 0}},
        {"backward with one", Backward, 1, {0, 0, 0}},
        {"0 starts descending, wraps to 0 and goes on forward", 0, 4, {0, 1, 2, 3, 0}},
        {"an even value above 3 as 0", 6, 3, {0, 1, 2, 0}},
        {"an odd value above 3 as forward", 5, 3, {0, 1, 2, 0}},
        {"a negative value is a large unsigned one", -1, 3, {0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        Load(Parameters(c.tileCount, c.direction));
        EXPECT_EQ(Beats(static_cast<int>(c.shown.size())), c.shown) << c.name;
    }
}

// A wait counts the beats without a drawing that follow the tile, so a wait of 2 keeps tile 0 for
// three intervals, 525 ms at 175 ms. Waits belong to the tile and not to its place in the order:
// played backward with 1 and 2, tile 2 comes first and pauses for two beats, and tile 0 for one.
TEST_F(Sequencer, PausesKeepTheFirstAndLastTile) {
    struct Case {
        const char* name;
        AnimationParameters parameters;
        std::vector<int> beats;
    };
    const int _ = NotDrawn;
    const Case cases[] = {
        {"wait first 2: tile 0 for three intervals", Parameters(3, Forward, 2, 0), {0, _, _, 1, 2, 0, _, _, 1}},
        {"wait last 1", Parameters(3, Forward, 0, 1), {0, 1, 2, _, 0, 1, 2, _}},
        {"backward shows the last tile first and keeps it for wait last",
         Parameters(3, Backward, 1, 2),
         {2, _, _, 1, 0, _, 2, _, _}},
        {"one tile: the last tile's wait wins", Parameters(1, Forward, 5, 2), {0, _, _, 0, _, _, 0}},
        {"to and fro pauses at each end once", Parameters(3, ForwardBackward, 1, 1), {0, _, 1, 2, _, 1, 0, _, 1}},
    };
    for (const Case& c : cases) {
        Load(c.parameters);
        EXPECT_EQ(Beats(static_cast<int>(c.beats.size())), c.beats) << c.name;
    }
}

// Drives three kinds of beat: one that draws tile 0, one that counts down its pause of 1, and one
// while halted. A halted beat must still re-arm the timer it stopped, or no later beat would come
// to resume with.
TEST_F(Sequencer, EveryBeatStopsAndReArmsTheTimerWithTheIntervalOfNow) {
    Load(Parameters(4, Forward, 1, 0, 100));
    Beats(1);  // a step
    Beats(1);  // a pause
    HaltPlayback();
    CurrentParameters.intervalMs = 300;
    const PlaybackState before = Playback;
    Beats(1);  // halted
    EXPECT_EQ(Playback.tileIndex, before.tileIndex);
    EXPECT_EQ(Playback.waitTicks, before.waitTicks);
    // Two events for each of the three beats, and none from Load. The last beat has its stop at 2
    // * 2 = 4 and its start at 5.
    ASSERT_EQ(face.timerEvents.size(), 6u);
    const ULONG rearmed[] = {100, 100, 300};
    for (std::size_t beat = 0; beat < 3; ++beat) {
        const auto& stop = face.timerEvents[2 * beat];
        const auto& start = face.timerEvents[2 * beat + 1];
        EXPECT_FALSE(stop.start);
        EXPECT_TRUE(start.start);
        EXPECT_EQ(start.window, client);
        EXPECT_EQ(start.id, FrameTimerId);
        EXPECT_EQ(start.timeoutMs, rearmed[beat]) << beat;
    }
    EXPECT_EQ(face.TimerInterval(client, FrameTimerId), 300u);
}

// The third beat moves onto tile 2, finds it absent and halts there with the index stored.
// Resuming therefore steps to 3 and does not ask for tile 2 again until the order comes round.
TEST_F(Sequencer, AMissingTileHaltsAndToggleGoesOnToItsNeighbour) {
    const int _ = NotDrawn;
    Load(Parameters(5, Forward));
    missing = {2};
    EXPECT_EQ(Beats(4), (std::vector<int>{0, 1, _, _}));
    EXPECT_TRUE(Playback.halted);
    EXPECT_EQ(Playback.tileIndex, 2);
    ToggleHalt();
    EXPECT_EQ(Beats(3), (std::vector<int>{3, 4, 0}));
}

// Tile 0 sets a pause of 5 and two beats bring it to 3. The four halted beats leave that count, so
// after resuming three more beats pass before tile 1 appears.
TEST_F(Sequencer, ResumingFirstCountsDownTheRestOfAPause) {
    const int _ = NotDrawn;
    Load(Parameters(4, Forward, 5, 0));
    EXPECT_EQ(Beats(3), (std::vector<int>{0, _, _}));
    EXPECT_EQ(Playback.waitTicks, 3);
    ToggleHalt();
    EXPECT_EQ(Beats(4), (std::vector<int>{_, _, _, _}));
    EXPECT_EQ(Playback.waitTicks, 3);
    ResumePlayback();
    EXPECT_EQ(Beats(4), (std::vector<int>{_, _, _, 1}));
}

TEST_F(Sequencer, WithoutTilesNoTileIsEverAskedFor) {
    // No animation loaded, an empty one, and counts that option text may
    // still hold before the first load.
    const std::int32_t counts[] = {1, 3, 0, -5, INT32_MIN};
    for (std::int32_t n : counts) {
        Load(Parameters(n, Forward, 4, 7));
        std::vector<std::int32_t> asked;
        // StepSequence is called directly with a predicate that finds nothing. With at least one
        // tile the step stands on 0 and halts; with none it halts with the index at -1.
        const std::optional<std::int32_t> tile = StepSequence(Playback, CurrentParameters, [&](std::int32_t index) {
            asked.push_back(index);
            return false;
        });
        EXPECT_FALSE(tile.has_value()) << n;
        EXPECT_TRUE(Playback.halted) << n;
        for (std::int32_t index : asked) EXPECT_EQ(index, 0) << n;
        EXPECT_EQ(Playback.tileIndex, n >= 1 ? 0 : -1) << n;
        // The first tile's pause, or the last one's when there is at most one.
        EXPECT_EQ(Playback.waitTicks, n > 1 ? 4 : 7) << n;
        EXPECT_EQ(DisplayTileIndex(Playback, CurrentParameters), n >= 1 ? 0 : -1) << n;
    }
}

// Runs 6 * 6 * 7 * 2 = 504 states, including indices that do not fit the count. A plain index + 1
// at INT32_MAX would overflow, which is undefined for signed values, so the step has to get by
// without it.
TEST_F(Sequencer, EveryDirectionSurvivesExtremeCountsAndIndices) {
    const std::int32_t counts[] = {INT32_MIN, -1, 0, 1, 2, INT32_MAX};
    const std::int32_t indices[] = {INT32_MIN, -2, -1, 0, 5, INT32_MAX - 1, INT32_MAX};
    for (std::int32_t direction : {0, 1, 2, 3, 4, -1}) {
        for (std::int32_t n : counts) {
            for (std::int32_t index : indices) {
                for (std::int32_t step : {Ascending, Descending}) {
                    // Index, step direction, wait and halt, in that order; no wait is running, so
                    // the call has to move.
                    PlaybackState state{index, step, 0, false};
                    const auto tile = StepSequence(state, Parameters(n, direction), [](std::int32_t) { return true; });
                    if (n >= 1) {
                        ASSERT_TRUE(tile.has_value());
                        EXPECT_GE(*tile, 0);
                        EXPECT_LT(*tile, n);
                    } else {
                        EXPECT_FALSE(tile.has_value());
                        EXPECT_EQ(state.tileIndex, -1);
                    }
                }
            }
        }
    }
}

// An index outside the tiles is drawn as the nearest one, 7 of 4 as 3 and -1 as 0; without tiles
// the answer is -1. A repaint right after a backward load therefore shows tile 0, although the
// first beat will show tile 3.
TEST_F(Sequencer, ARepaintShowsTheClampedIndex) {
    struct Case {
        std::int32_t tileIndex;
        std::int32_t tileCount;
        std::int32_t shown;
    };
    const Case cases[] = {
        {-1, 4, 0}, {0, 4, 0}, {3, 4, 3},   {7, 4, 3},  {INT32_MIN, 4, 0}, {INT32_MAX, 4, 3},
        {-1, 1, 0}, {5, 1, 0}, {-1, 0, -1}, {2, 0, -1}, {0, -3, -1},       {0, INT32_MIN, -1},
    };
    for (const Case& c : cases) {
        const PlaybackState state{c.tileIndex, Ascending, 0, false};
        EXPECT_EQ(DisplayTileIndex(state, Parameters(c.tileCount, Forward)), c.shown)
            << c.tileIndex << " of " << c.tileCount;
        EXPECT_EQ(state.tileIndex, c.tileIndex);
    }
    // Right after a load, in every direction.
    for (std::int32_t direction : {Forward, Backward, ForwardBackward}) {
        Load(Parameters(4, direction));
        EXPECT_EQ(DisplayTileIndex(Playback, CurrentParameters), 0) << direction;
    }
}

TEST_F(Sequencer, PlaybackControls) {
    Playback = PlaybackState{2, Ascending, 9, true};
    StartPlayback(Backward);
    EXPECT_EQ(Playback.tileIndex, 2);
    EXPECT_EQ(Playback.stepDirection, Descending);
    EXPECT_EQ(Playback.waitTicks, 0);
    EXPECT_FALSE(Playback.halted);
    for (std::int32_t direction : {1, 3, 5, -1}) {
        StartPlayback(direction);
        EXPECT_EQ(Playback.stepDirection, Ascending) << direction;
    }
    for (std::int32_t direction : {0, 4}) {
        StartPlayback(direction);
        EXPECT_EQ(Playback.stepDirection, Descending) << direction;
    }

    // A hold gives back the halted flag it found, not simply false.
    for (bool before : {false, true}) {
        Playback.halted = before;
        const bool previous = HoldPlayback();
        EXPECT_EQ(previous, before);
        EXPECT_TRUE(Playback.halted);
        // The inner hold finds the flag already set by the outer one, so releasing it keeps
        // playback halted; the outer release gives back the first value. Releases must run in the
        // reverse order of the holds.
        const bool inner = HoldPlayback();
        EXPECT_TRUE(inner);
        ReleasePlayback(inner);
        EXPECT_TRUE(Playback.halted);
        ReleasePlayback(previous);
        EXPECT_EQ(Playback.halted, before);
    }

    Playback = PlaybackState{3, Descending, 4, false};
    ToggleHalt();
    EXPECT_TRUE(Playback.halted);
    ToggleHalt();
    EXPECT_FALSE(Playback.halted);
    HaltPlayback();
    EXPECT_TRUE(Playback.halted);
    ResumePlayback();
    EXPECT_FALSE(Playback.halted);
    EXPECT_EQ(Playback.waitTicks, 4);  // halting and resuming leave the pause
    ClearWait();
    EXPECT_EQ(Playback.waitTicks, 0);
    RewindSequence();
    EXPECT_EQ(Playback.tileIndex, -1);
    EXPECT_EQ(Playback.stepDirection, Descending);
}

}  // namespace
