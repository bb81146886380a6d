// Stepping tile by tile: the order of every direction at both ends, the
// pauses it leaves, the halt, the title, the menu, and holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_dispatcher.h"
#include "app/frame_title.h"
#include "app/main_window.h"
#include "app/playback.h"
#include "app/stepping.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "test_main_window_fixture.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

AnimationParameters Parameters(std::int32_t tileCount, std::int32_t direction, std::int32_t waitFirst = 0,
                               std::int32_t waitLast = 0) {
    return AnimationParameters{4, 4, tileCount, 100, waitFirst, waitLast, RotationNone, 1.0f, direction};
}

bool AllPresent(std::int32_t) {
    return true;
}

// ---- The pure step ----

TEST(StepTile, EveryDirectionAtBothEndsWithItsPauses) {
    struct Case {
        const char* name;
        std::int32_t direction;
        std::int32_t tileCount;
        PlaybackState before;
        TileStep step;
        std::int32_t tile;  // shown and stored
        std::int32_t stepDirection;
        std::int32_t waitTicks;  // waitFirst 2, waitLast 3 in every case
    };
    // In to and fro the step direction tells how the tile was reached. Tile 2 descending came from
    // 3, so Previous goes to 3; tile 2 ascending came from 1 and goes back to 1. Next at tile 3
    // turns to 2, descending. An index of -1, as a load leaves it, counts as tile 0 for Previous,
    // so forward wraps to 3, but as the place before tile 0 for Next. With four tiles, landing on
    // tile 0 sets a wait of 2 and on tile 3 one of 3; the tiles between clear it.
    const Case cases[] = {
        // Forward: wraps both ways; a running pause is dropped.
        {"forward next from the middle", Forward, 4, {1, Ascending, 5, false}, TileStep::Next, 2, Ascending, 0},
        {"forward next onto the last", Forward, 4, {2, Ascending, 0, false}, TileStep::Next, 3, Ascending, 3},
        {"forward next wraps to the first", Forward, 4, {3, Ascending, 3, false}, TileStep::Next, 0, Ascending, 2},
        {"forward previous from the first wraps",
         Forward,
         4,
         {0, Ascending, 2, true},
         TileStep::Previous,
         3,
         Ascending,
         3},
        {"forward previous in the middle", Forward, 4, {2, Ascending, 0, false}, TileStep::Previous, 1, Ascending, 0},
        {"forward previous before the first step",
         Forward,
         4,
         {-1, Ascending, 0, false},
         TileStep::Previous,
         3,
         Ascending,
         3},
        {"forward next right after a load", Forward, 4, {-1, Ascending, 0, false}, TileStep::Next, 0, Ascending, 2},
        // Backward: the order runs n-1 ... 0.
        {"backward next", Backward, 4, {2, Descending, 0, false}, TileStep::Next, 1, Descending, 0},
        {"backward next wraps to the last", Backward, 4, {0, Descending, 2, false}, TileStep::Next, 3, Descending, 3},
        {"backward previous from the last wraps",
         Backward,
         4,
         {3, Descending, 3, false},
         TileStep::Previous,
         0,
         Descending,
         2},
        {"backward previous in the middle",
         Backward,
         4,
         {1, Descending, 0, false},
         TileStep::Previous,
         2,
         Descending,
         0},
        // To and fro: turns at the ends both ways.
        {"to and fro next turns at the last",
         ForwardBackward,
         4,
         {3, Ascending, 0, false},
         TileStep::Next,
         2,
         Descending,
         0},
        {"to and fro next turns at the first",
         ForwardBackward,
         4,
         {0, Descending, 0, false},
         TileStep::Next,
         1,
         Ascending,
         0},
        {"to and fro previous while ascending",
         ForwardBackward,
         4,
         {2, Ascending, 0, false},
         TileStep::Previous,
         1,
         Ascending,
         0},
        {"to and fro previous turns at the last",
         ForwardBackward,
         4,
         {2, Descending, 0, false},
         TileStep::Previous,
         3,
         Descending,
         3},
        {"to and fro previous from the first",
         ForwardBackward,
         4,
         {0, Descending, 2, false},
         TileStep::Previous,
         1,
         Descending,
         0},
        {"to and fro previous before the first step",
         ForwardBackward,
         4,
         {-1, Ascending, 0, false},
         TileStep::Previous,
         1,
         Descending,
         0},
        {"to and fro of two tiles", ForwardBackward, 2, {1, Ascending, 0, false}, TileStep::Previous, 0, Ascending, 2},
        // Home and End: the first and the last tile of the sheet, leaving in
        // the playing direction.
        {"forward home", Forward, 4, {2, Ascending, 0, false}, TileStep::First, 0, Ascending, 2},
        {"forward end", Forward, 4, {1, Ascending, 0, false}, TileStep::Last, 3, Ascending, 3},
        {"backward home", Backward, 4, {2, Descending, 0, false}, TileStep::First, 0, Descending, 2},
        {"backward end", Backward, 4, {2, Descending, 0, false}, TileStep::Last, 3, Descending, 3},
        {"to and fro end while descending",
         ForwardBackward,
         4,
         {1, Descending, 0, false},
         TileStep::Last,
         3,
         Ascending,
         3},
        {"direction 0 home leaves ascending", 0, 4, {2, Descending, 0, false}, TileStep::First, 0, Ascending, 2},
        // A single tile: every step shows it, the last pause wins.
        {"one tile next", Forward, 1, {0, Ascending, 0, false}, TileStep::Next, 0, Ascending, 3},
        {"one tile previous to and fro",
         ForwardBackward,
         1,
         {0, Ascending, 0, false},
         TileStep::Previous,
         0,
         Descending,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackState state = c.before;
        const std::optional<std::int32_t> tile =
            StepTile(state, Parameters(c.tileCount, c.direction, 2, 3), AllPresent, c.step);
        ASSERT_TRUE(tile.has_value());
        EXPECT_EQ(*tile, c.tile);
        EXPECT_EQ(state.tileIndex, c.tile);
        EXPECT_EQ(state.stepDirection, c.stepDirection);
        EXPECT_EQ(state.waitTicks, c.waitTicks);
        // A step halts whether or not playback was running; the cases start from both.
        EXPECT_TRUE(state.halted);
    }
}

// Next runs through the order that playback shows, Previous through the same
// order backwards, and from any place each undoes the other.
TEST(StepTile, NextIsThePlayingOrderAndPreviousItsReverse) {
    // Eight tiles cover a full round of each order and the start of the next one; to and fro takes
    // six.
    const std::pair<std::int32_t, std::vector<std::int32_t>> orders[] = {
        {Forward, {0, 1, 2, 3, 0, 1, 2, 3}},
        {Backward, {3, 2, 1, 0, 3, 2, 1, 0}},
        {ForwardBackward, {0, 1, 2, 3, 2, 1, 0, 1}},
    };
    for (const auto& [direction, order] : orders) {
        SCOPED_TRACE(direction);
        const AnimationParameters parameters = Parameters(4, direction);
        // The state that a load leaves for this direction: before the first tile, with backward
        // already descending.
        PlaybackState state{-1, direction == Backward ? Descending : Ascending, 0, false};
        std::vector<PlaybackState> visited;
        std::vector<std::int32_t> shown;
        for (std::size_t i = 0; i < order.size(); ++i) {
            shown.push_back(*StepTile(state, parameters, AllPresent, TileStep::Next));
            visited.push_back(state);
        }
        EXPECT_EQ(shown, order);
        // The beat's own steps from the same start show the same tiles.
        PlaybackState played{-1, direction == Backward ? Descending : Ascending, 0, false};
        // Without waits each StepSequence call moves one tile, so the two orders can be compared
        // one to one.
        for (std::int32_t tile : order) EXPECT_EQ(*StepSequence(played, parameters, AllPresent), tile);

        std::vector<std::int32_t> back;
        // Starts at 1 because the state already stands on the last tile of the order, which leaves
        // seven steps back.
        for (std::size_t i = 1; i < order.size(); ++i)
            back.push_back(*StepTile(state, parameters, AllPresent, TileStep::Previous));
        // The + 1 skips that last tile. Forward ends on 3, so the way back is 2, 1, 0, 3, 2, 1, 0.
        EXPECT_EQ(back, std::vector<std::int32_t>(order.rbegin() + 1, order.rend()));
        // Starts again from each state that Next left behind and undoes one step from it. Only the
        // index is compared, as the step direction can come back different: to and fro, tile 3
        // ascending goes to 2 and returns as tile 3 descending.
        for (const PlaybackState& at : visited) {
            PlaybackState there = at;
            const std::int32_t tile = *StepTile(there, parameters, AllPresent, TileStep::Next);
            EXPECT_EQ(*StepTile(there, parameters, AllPresent, TileStep::Previous), at.tileIndex) << tile;
        }
    }
}

// The index moves onto tile 2 even though nothing can be drawn, so the next step goes on to 3;
// staying on 1 would run into the gap every time.
TEST(StepTile, AMissingTileIsStoodOnButNotDrawn) {
    PlaybackState state{1, Ascending, 0, false};
    const auto missingTwo = [](std::int32_t index) { return index != 2; };
    EXPECT_FALSE(StepTile(state, Parameters(5, Forward), missingTwo, TileStep::Next).has_value());
    EXPECT_EQ(state.tileIndex, 2);
    EXPECT_TRUE(state.halted);
    EXPECT_EQ(StepTile(state, Parameters(5, Forward), missingTwo, TileStep::Next), 3);
    // No tiles at all: nothing names a tile.
    PlaybackState empty{-1, Ascending, 0, false};
    // With no tiles even the jump to the last one gives nothing and leaves the index at -1,
    // although AllPresent would accept any index.
    EXPECT_FALSE(StepTile(empty, Parameters(0, Forward), AllPresent, TileStep::Last).has_value());
    EXPECT_EQ(empty.tileIndex, -1);
}

// ---- The commands on the main window ----

constexpr int TileWidth = 16;
constexpr int TileHeight = 12;

// Sends the commands through the real window procedure and reads the outcome from the fake face's
// drawings and title, so dispatcher, stepping and title are tested together.
class SteppingTest : public MainWindowTest {
protected:
    // Leaves playback loaded but before its first beat, so the first Next shows the first tile of
    // the order: 0 forward, 3 backward.
    void Play(const char* direction, int waitFirst = 0, int waitLast = 0) {
        CreateMainWindowPlaying(Sheet(
            "four.jpg",
            SheetSpec{2, 2, TileWidth, TileHeight, CompleteOptions(2, 2, 4, 100, direction, waitFirst, waitLast)}));
    }
    // The tile of the last drawing, -1 when none was made since `from`.
    int DrawnSince(std::size_t from) const {
        // The count must be taken before the action. A last drawing that shows no tile of the
        // table gives -1 as well.
        return face.drawings.size() > from ? DrawnTile(face.drawings.back()) : -1;
    }
    // Fires the timer by hand and gets the drawn tile at once; a pause or a halt gives -1.
    int Beat() {
        const std::size_t from = face.drawings.size();
        face.FireTimer(TheMainWindow.client, FrameTimerId);
        return DrawnSince(from);
    }
    std::string Title() const { return face.WindowText(TheMainWindow.frame); }
};

TEST_F(SteppingTest, KeysStepHaltShowTheTileInTheTitleAndPlayOnFromIt) {
    Play("-PLAY_FORWARD");
    EXPECT_EQ(Title(), "Kalimbrosa Animation");
    struct Step {
        int command;
        int drawn;  // -1: nothing drawn
        const char* title;
    };
    // Titles count from 1 while indices count from 0, so index 3 of 4 reads 4/4. The list crosses
    // both ends, from 3 on to 0 and from 0 back to 3, and leaves tile 2 shown, from which playback
    // goes on below.
    const Step steps[] = {
        {CmdNextTile, 0, "Kalimbrosa Animation - 1/4"},     {CmdNextTile, 1, "Kalimbrosa Animation - 2/4"},
        {CmdLastTile, 3, "Kalimbrosa Animation - 4/4"},     {CmdNextTile, 0, "Kalimbrosa Animation - 1/4"},
        {CmdPreviousTile, 3, "Kalimbrosa Animation - 4/4"}, {CmdFirstTile, 0, "Kalimbrosa Animation - 1/4"},
        {CmdPreviousTile, 3, "Kalimbrosa Animation - 4/4"}, {CmdPreviousTile, 2, "Kalimbrosa Animation - 3/4"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const std::size_t from = face.drawings.size();
        EXPECT_EQ(Command(step.command), 1);
        EXPECT_EQ(DrawnSince(from), step.drawn);
        EXPECT_TRUE(Playback.halted);
        EXPECT_EQ(Title(), step.title);
        // Halted: beats keep coming and change nothing.
        EXPECT_EQ(Beat(), -1);
    }
    // Space sends Stop: playback goes on from the tile shown, title plain.
    Command(CmdStop);
    EXPECT_FALSE(Playback.halted);
    EXPECT_EQ(Title(), "Kalimbrosa Animation");
    EXPECT_EQ(Beat(), 3);
    EXPECT_EQ(Beat(), 0);
    // Space again halts where playback stands; an interval command resumes.
    Command(CmdStop);
    EXPECT_EQ(Title(), "Kalimbrosa Animation - 1/4");
    Command(CmdInterval200);
    // The interval command clears the halt itself, so no second Stop is needed; playback goes on
    // from tile 0 to 1.
    EXPECT_EQ(Title(), "Kalimbrosa Animation");
    EXPECT_EQ(Beat(), 1);
}

TEST_F(SteppingTest, PausesAreLeftAsPlaybackWouldFindThem) {
    Play("-PLAY_FORWARD", 2, 1);
    EXPECT_EQ(Beat(), 0);  // tile 0 and its pause of two beats
    // A step during the pause does not wait for it.
    Command(CmdNextTile);
    EXPECT_EQ(Playback.tileIndex, 1);
    // The pause of 2 that tile 0 had just set is dropped, and tile 1 sets none because it is
    // neither the first nor the last.
    EXPECT_EQ(Playback.waitTicks, 0);
    // Onto the first tile: resumed, it stays its two beats, then steps on.
    Command(CmdFirstTile);
    EXPECT_EQ(Playback.waitTicks, 2);
    Command(CmdStop);
    // A braced list is evaluated from left to right, so the three beats run in the order written.
    // Two count the pause of tile 0 down and the third draws tile 1.
    EXPECT_EQ((std::vector<int>{Beat(), Beat(), Beat()}), (std::vector<int>{-1, -1, 1}));
    // Onto the last one by Previous: its pause of one beat.
    Command(CmdFirstTile);
    Command(CmdPreviousTile);
    // Previous from tile 0 wraps to tile 3, the last, whose wait is 1; one empty beat passes
    // before playback wraps to tile 0.
    EXPECT_EQ(Playback.waitTicks, 1);
    Command(CmdStop);
    EXPECT_EQ((std::vector<int>{Beat(), Beat()}), (std::vector<int>{-1, 0}));
}

TEST_F(SteppingTest, ToAndFroAndBackwardStepAsTheyPlay) {
    // Both switches together mean to and fro. Seven steps reach tile 0 again, so the beat after
    // them has to turn there.
    Play("-PLAY_FORWARD -PLAY_BACKWARD");
    std::vector<int> shown;
    for (int i = 0; i < 7; ++i) {
        const std::size_t from = face.drawings.size();
        Command(CmdNextTile);
        shown.push_back(DrawnSince(from));
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 2, 1, 0}));
    Command(CmdStop);
    EXPECT_EQ(Beat(), 1);  // turned at the first tile, as playback turns
}

TEST_F(SteppingTest, WhilePlaybackIsHeldNothingSteps) {
    Play("-PLAY_BACKWARD");
    Command(CmdNextTile);  // tile 3, halted
    ASSERT_EQ(Playback.tileIndex, 3);
    // Saving the parameters holds playback around its dialog; a step sent
    // meanwhile neither moves nor draws, and the title stays.
    std::size_t drawingsInDialog = 0;
    // Runs while the save command is still inside its dialog, so the steps arrive when playback is
    // held. The halted flag alone cannot be what blocks them: the step before had already halted
    // playback, and stepping on while halted is normal.
    face.dialogScripts.push_back([&](FakeDialog& dialog) {
        const std::size_t from = face.drawings.size();
        DispatchCommand(TheMainWindow.client, CmdNextTile);
        DispatchCommand(TheMainWindow.client, CmdLastTile);
        drawingsInDialog = face.drawings.size() - from;
        EXPECT_EQ(Playback.tileIndex, 3);
        EXPECT_EQ(Title(), "Kalimbrosa Animation - 4/4");
        dialog.Command(DID_OK);
    });
    // Queued before the command, which does not return until its dialog and message box are
    // answered.
    face.messageBoxAnswers.push_back(MBID_NO);
    Command(CmdSaveParameters);
    EXPECT_EQ(drawingsInDialog, 0u);
    EXPECT_TRUE(Playback.halted);  // given back by the hold
    // A dialog that holds nothing (help) leaves stepping as it is.
    face.dialogScripts.push_back([&](FakeDialog& dialog) {
        DispatchCommand(TheMainWindow.client, CmdNextTile);
        dialog.Command(DID_OK);
    });
    Command(CmdHelp);
    // Played backward, the step sent during help goes from index 3 to 2, which the title shows as
    // 3/4.
    EXPECT_EQ(Playback.tileIndex, 2);
    EXPECT_EQ(Title(), "Kalimbrosa Animation - 3/4");
}

TEST_F(SteppingTest, ALoadPlaysAgainWithThePlainTitle) {
    Play("-PLAY_FORWARD");
    Command(CmdLastTile);
    ASSERT_EQ(Title(), "Kalimbrosa Animation - 4/4");
    // A step sent from the load's parameters dialog is ignored.
    Settings.showSettings = 1;
    // Opening the file does not return before this dialog is closed, so the step falls in the
    // middle of the load. An index of -1 afterwards shows that CmdFirstTile did nothing, as it
    // would have left 0.
    face.dialogScripts.push_back([&](FakeDialog& dialog) {
        DispatchCommand(TheMainWindow.client, CmdFirstTile);
        dialog.Command(DID_OK);
    });
    const std::string other = Sheet("other.jpg", SheetSpec{2, 1, TileWidth, TileHeight, CompleteOptions(2, 1, 2, 100)});
    ASSERT_EQ(OpenDroppedFile(TheMainWindow.client, other.c_str()), 0);
    EXPECT_FALSE(Playback.halted);
    EXPECT_EQ(Playback.tileIndex, -1);
    EXPECT_EQ(Title(), "Kalimbrosa Animation");
    Command(CmdLastTile);
    EXPECT_EQ(Title(), "Kalimbrosa Animation - 2/2");
}

TEST_F(SteppingTest, TheMenuOffersSteppingOnlyWithTilesAndChecksStop) {
    CreateMainWindow();  // nothing loaded
    // Menu attributes are brought up to date by WM_INITMENU, so it has to be sent before they are
    // read and again after a change.
    Send(WM_INITMENU);
    for (int item : {CmdNextTile, CmdPreviousTile, CmdFirstTile, CmdLastTile})
        EXPECT_EQ(face.MenuItemAttributes(TheMainWindow.frame, item), MIA_DISABLED) << item;
    // Without tiles a step changes nothing that shows.
    const std::size_t from = face.drawings.size();
    Command(CmdNextTile);
    EXPECT_EQ(face.drawings.size(), from);
    EXPECT_EQ(Title(), "Kalimbrosa Animation");
}

TEST_F(SteppingTest, TheMenuEnablesSteppingWithTilesAndChecksStopAfterAStep) {
    Play("-PLAY_FORWARD");
    Send(WM_INITMENU);
    for (int item : {CmdNextTile, CmdPreviousTile, CmdFirstTile, CmdLastTile})
        EXPECT_EQ(face.MenuItemAttributes(TheMainWindow.frame, item), 0) << item;
    EXPECT_EQ(face.MenuItemAttributes(TheMainWindow.frame, CmdStop), 0);
    Command(CmdNextTile);
    Send(WM_INITMENU);
    EXPECT_EQ(face.MenuItemAttributes(TheMainWindow.frame, CmdStop), MIA_CHECKED);
}

// A plain test without the fixture, so it saves and restores the playback state, the frame table
// and the parameters itself.
TEST(FrameTitle, GermanHasTheSameFormAndALongCountFits) {
    char title[64];
    const PlaybackState saved = Playback;
    // Index 11 of 12 tiles is the last and reads 12/12. The halt is needed, as running playback
    // has the plain title.
    Playback = PlaybackState{11, Ascending, 0, true};
    FrameEntry entries[13] = {};
    FrameEntry* const savedTable = FrameTable;
    const std::int32_t savedTiles = FrameTableTiles;
    const AnimationParameters savedParameters = CurrentParameters;
    // The table is a local array, so the old pointer has to be back before the function returns.
    // EXPECT checks suit this, as they go on after a failure and reach the restoring lines.
    FrameTable = entries;
    FrameTableTiles = 12;
    CurrentParameters.tileCount = 12;
    for (std::int32_t language : {LanguageEnglish, LanguageGerman}) {
        Settings.language = language;
        FrameTitleText(title, sizeof title);
        EXPECT_STREQ(title, "Kalimbrosa Animation - 12/12");
    }
    Playback.halted = false;
    FrameTitleText(title, sizeof title);
    EXPECT_STREQ(title, "Kalimbrosa Animation");
    FrameTable = savedTable;
    FrameTableTiles = savedTiles;
    CurrentParameters = savedParameters;
    Playback = saved;
}

}  // namespace
