// The background items through the in-memory face: the check mark on the
// background in use, a choice that repaints the tiles already loaded and
// leaves the animation playing, and the choice kept across a restart.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/playback.h"
#include "app/startup.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "test_main_window_fixture.h"
#include "ui/background.h"
#include "ui/resources.h"

namespace {

// CheckedItems reports marks in this order. The tests compare its whole result with a one-element
// vector, so a second mark or a missing one fails as surely as a wrong one.
constexpr int BackgroundItems[] = {CmdBackgroundCheckerboard, CmdBackgroundBlack, CmdBackgroundWhite, CmdBackgroundGrey,
                                   CmdBackgroundOther};

class BackgroundMenuTest : public MainWindowTest {
protected:
    // Background is a global that the tests also assign directly, so it is set up anew before each
    // test and again afterwards, lest a colour chosen here reach whatever runs next in the same
    // process.
    BackgroundMenuTest() { SetInitialBackground(Background); }
    ~BackgroundMenuTest() override { SetInitialBackground(Background); }

    // The items that carry a check mark when the menu opens.
    std::vector<int> CheckedItems() {
        // The message comes before the marks are read, so a test may assign Background.colour
        // without a command and still expect the mark to follow.
        Send(WM_INITMENU);
        std::vector<int> checked;
        for (int item : BackgroundItems)
            if ((face.MenuItemAttributes(TheMainWindow.frame, item) & MIA_CHECKED) != 0) checked.push_back(item);
        return checked;
    }

    // A grid of 2 by 2 tiles, each 30 wide and 24 high, with all four cells in use and 175 ms
    // between frames.
    std::string FourTiles() { return Sheet("four.jpg", SheetSpec{2, 2, 30, 24, CompleteOptions(2, 2, 4, 175)}); }
};

TEST_F(BackgroundMenuTest, EachItemChoosesItsBackgroundAndOnlyItsItemIsChecked) {
    CreateMainWindow();
    EXPECT_EQ(CheckedItems(), std::vector<int>{CmdBackgroundCheckerboard});
    struct Case {
        int command;
        std::int32_t colour;
    };
    // Each case starts from the colour the previous one left. The checkerboard comes last because
    // it is also the starting state: chosen first, it would pass even if the command did nothing.
    const Case cases[] = {
        {CmdBackgroundBlack, 0x000000},
        {CmdBackgroundGrey, 0x808080},
        {CmdBackgroundWhite, 0xFFFFFF},
        {CmdBackgroundCheckerboard, CheckerboardBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Command(c.command), 1);
        EXPECT_EQ(Background.colour, c.colour);
        EXPECT_EQ(CheckedItems(), std::vector<int>{c.command});
    }
    // A colour that no item names checks the other colour's item.
    Background.colour = 0x123456;
    EXPECT_EQ(CheckedItems(), std::vector<int>{CmdBackgroundOther});
}

TEST_F(BackgroundMenuTest, TheOtherColourComesFromTheColourDialogAndACancelChangesNothing) {
    CreateMainWindow();
    struct Case {
        const char* name;
        std::int32_t before;
        std::optional<ULONG> answer;
        ULONG startColour;  // what the dialog opens on
        std::int32_t after;
    };
    // The checkerboard is no colour a dialog could open on, so grey, 0x808080, stands in for it.
    // In the last case the answer 0xFF00FF00 loses its top byte and 0x00FF00 is kept.
    const Case cases[] = {
        {"from the checkerboard, grey to start from", CheckerboardBackground, 0x3C7A19, 0x808080, 0x3C7A19},
        {"from a colour, that colour", 0x3C7A19, 0xFEDCBA, 0x3C7A19, 0xFEDCBA},
        {"cancelled", 0x000000, std::nullopt, 0x000000, 0x000000},
        {"cancelled over the checkerboard", CheckerboardBackground, std::nullopt, 0x808080, CheckerboardBackground},
        {"only the colour's bits are taken", 0x000000, 0xFF00FF00, 0x000000, 0x00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Background.colour = c.before;
        // The answer has to be queued before the command, which runs the dialog to its end before
        // it returns; nullopt plays the cancel.
        face.colourDialogAnswers.push_back(c.answer);
        // The face keeps its history across the cases, so each one compares with counts taken just
        // before its command.
        const std::size_t runs = face.colourDialogRuns.size();
        const int invalidated = face.invalidateCount;
        EXPECT_EQ(Command(CmdBackgroundOther), 1);
        // An assertion that stops the test, since back() on an empty list would be undefined.
        ASSERT_EQ(face.colourDialogRuns.size(), runs + 1);
        EXPECT_EQ(face.colourDialogRuns.back().title, "Background colour");
        EXPECT_EQ(face.colourDialogRuns.back().owner, TheMainWindow.client);
        EXPECT_EQ(face.colourDialogRuns.back().startColour, c.startColour);
        EXPECT_EQ(Background.colour, c.after);
        // Checked in both directions: an accepted colour must ask for a repaint, and a cancel must
        // not.
        EXPECT_EQ(face.invalidateCount > invalidated, c.answer.has_value());
    }
}

TEST_F(BackgroundMenuTest, AChoiceRepaintsTheTilesAlreadyLoadedWithoutLoadingOrStopping) {
    CreateMainWindowPlaying(FourTiles());
    // The first beat draws tile 0 and the second tile 1, so a choice that started the animation
    // over would show in tileIndex.
    face.FireTimer(TheMainWindow.client, FrameTimerId);
    face.FireTimer(TheMainWindow.client, FrameTimerId);
    // Addresses are kept rather than pixels, because loading the same sheet again would give equal
    // pixels in new tables.
    const FrameEntry* table = FrameTable;
    const std::uint8_t* tileBits = FrameTable[1].bits;
    const std::int32_t tile = Playback.tileIndex;
    const SWP client = ClientPos();
    const std::size_t timerEvents = face.timerEvents.size();
    const int invalidated = face.invalidateCount;

    Command(CmdBackgroundGrey);

    EXPECT_GT(face.invalidateCount, invalidated);
    // The same frames, the same tile, the same timer and window.
    EXPECT_EQ(FrameTable, table);
    EXPECT_EQ(FrameTable[1].bits, tileBits);
    EXPECT_EQ(Playback.tileIndex, tile);
    EXPECT_FALSE(Playback.halted);
    EXPECT_EQ(face.timerEvents.size(), timerEvents);
    EXPECT_EQ(ClientPos().cx, client.cx);
    EXPECT_EQ(ClientPos().cy, client.cy);
    // The paint that follows draws the tile on screen again.
    const std::size_t drawings = face.drawings.size();
    // The command only invalidates the window, so the paint is sent by hand; it must add exactly
    // one drawing.
    Send(WM_PAINT);
    ASSERT_EQ(face.drawings.size(), drawings + 1);
    EXPECT_EQ(DrawnTile(face.drawings.back()), tile);
}

// A face whose user chooses a background once the main window is there,
// then closes it.
class UserChoosesBackground : public FakeWindowSystem {
public:
    explicit UserChoosesBackground(int command) : command_(command) {}
    std::int32_t seenAtStart = 0;
    // The program's own message loop calls this. The first call that finds a client window plays
    // the user, and each call then goes on to the fake's normal queue.
    BOOL WinGetMsg(HAB anchor, QMSG* message, HWND filter, ULONG first, ULONG last) override {
        if (!done_ && TheMainWindow.client != nullptr) {
            // Set before anything is sent, so that a message fetched while the command runs cannot
            // play the user a second time.
            done_ = true;
            // Read ahead of the command, so it holds what the start made of the stored entry. The
            // command is sent and thus finished before the close is posted.
            seenAtStart = Background.colour;
            if (command_ != 0)
                WinSendMsg(TheMainWindow.client, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(command_)),
                           MPFROM2SHORT(CMDSRC_MENU, 0));
            WinPostMsg(TheMainWindow.client, WM_CLOSE, 0, 0);
        }
        return FakeWindowSystem::WinGetMsg(anchor, message, filter, first, last);
    }

private:
    int command_;
    bool done_ = false;
};

TEST_F(BackgroundMenuTest, TheChoiceIsReadAtStartAndStoredAtExitOnlyOnceItDiffersFromTheCheckerboard) {
    struct Case {
        const char* name;
        const char* stored;  // nullptr: no entry
        int command;         // 0: none
        std::int32_t seenAtStart;
        const char* storedAfter;  // nullptr: no entry
    };
    // Entries are decimal: 8421504 is 0x808080, and -1 is the checkerboard. 99999999 lies above
    // 0xFFFFFF (16777215), so the start falls back to the checkerboard. Without an entry the
    // checkerboard leaves none behind, but an existing entry is overwritten with -1.
    const Case cases[] = {
        {"never chosen", nullptr, 0, CheckerboardBackground, nullptr},
        {"checkerboard chosen again", nullptr, CmdBackgroundCheckerboard, CheckerboardBackground, nullptr},
        {"black chosen", nullptr, CmdBackgroundBlack, CheckerboardBackground, "0|"},
        {"grey kept", "8421504|", 0, 0x808080, "8421504|"},
        {"back to the checkerboard", "0|", CmdBackgroundCheckerboard, 0x000000, "-1|"},
        {"an absurd entry", "99999999|", 0, CheckerboardBackground, "-1|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserChoosesBackground run(c.command);
        run.profile["Language"] = "2|";
        if (c.stored != nullptr) run.profile["Background"] = c.stored;
        char name[] = "kalimbrosa";
        char* argv[] = {name, nullptr};
        // A complete run from start to exit on the case's own face, whose profile then shows what
        // the exit stored.
        EXPECT_EQ(RunKalimbrosa(1, argv, run), 0);
        EXPECT_EQ(run.seenAtStart, c.seenAtStart);
        // The count is checked before the value because operator[] on the map would itself create
        // a missing entry.
        EXPECT_EQ(run.profile.count("Background"), c.storedAfter != nullptr ? 1u : 0u);
        if (c.storedAfter != nullptr) {
            EXPECT_EQ(run.profile["Background"], c.storedAfter);
        }
    }
}

}  // namespace
