/*
 * Drives menu commands through the fake window system and checks what each leaves behind in the
 * playback state, the parameters, the settings, the timer, the window and the files. A typical
 * test loads a generated sheet, puts the globals into a telling state, notes how many timer events
 * the face has recorded, sends a command and compares. That count must be taken after the setup,
 * because the face's record only grows and creating the window adds to it. Frames advance only
 * when a test fires the timer, so nothing here depends on real time.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/command_dispatcher.h"
#include "app/main_window.h"
#include "app/playback.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "test_main_window_fixture.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

// Width and height differ so that a quarter turn shows in the sizes: 32 by 24 becomes 24 by 32.
constexpr int TileWidth = 32;
constexpr int TileHeight = 24;

// All four cells of the 2 by 2 grid are used, so tile indexes run from 0 to 3.
SheetSpec FourTiles(int intervalMs, const char* direction = "-PLAY_FORWARD") {
    return SheetSpec{2, 2, TileWidth, TileHeight, CompleteOptions(2, 2, 4, intervalMs, direction)};
}

class DispatcherTest : public MainWindowTest {
protected:
    // The timer operations a command caused: "stop", "start N".
    std::vector<std::string> TimerCalls(std::size_t from) const {
        // The argument is the size of face.timerEvents noted before the command. A restart at 175
        // ms reads "stop", "start 175", and an empty list means the timer was left alone.
        std::vector<std::string> calls;
        for (const auto& event : FrameTimerEventsSince(from))
            calls.push_back(event.start ? "start " + std::to_string(event.timeoutMs) : "stop");
        return calls;
    }

    // A file dialog script: the user types the path and confirms.
    static DialogScript Choose(const std::string& path) {
        // The path is captured by value because the script is queued now and runs later, when the
        // open command shows its dialog.
        return [path](FakeDialog& dialog) {
            // Both fields matter: the path is cut to the dialog's buffer if it is too long, and
            // DID_OK is what makes the run count as confirmed.
            std::snprintf(dialog.fileDialog()->szFullFile, FileDialogPathCapacity, "%s", path.c_str());
            dialog.fileDialog()->lReturn = DID_OK;
        };
    }
};

using Calls = std::vector<std::string>;

TEST_F(DispatcherTest, IntervalCommandsSetClampResumeAndRestart) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
    struct Case {
        const char* name;
        std::int32_t before;
        int command;
        std::int32_t after;
    };
    // Faster and slower move by 10 ms within 10 to 20000. From 15 the step would give 5, which is
    // raised to 10; from 19995 it would give 20005, which is lowered to 20000. Presets ignore the
    // value before.
    const Case cases[] = {
        {"faster at 15 gives 10", 15, CmdFaster, 10},
        {"faster at 10 stays 10", 10, CmdFaster, 10},
        {"faster at 175", 175, CmdFaster, 165},
        {"slower just below 20000 gives 20000", 19995, CmdSlower, 20000},
        {"slower at 20000 stays 20000", 20000, CmdSlower, 20000},
        {"slower from the preset 100", 100, CmdSlower, 110},
        {"preset 100", 175, CmdInterval100, 100},
        {"preset 250", 110, CmdInterval250, 250},
        {"preset 500", 20000, CmdInterval500, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentParameters.intervalMs = c.before;
        // Halted, with a pause and a tile that are not zero, so that the resume shows and so would
        // an unwanted reset of either.
        Playback.halted = true;
        Playback.waitTicks = 3;
        Playback.tileIndex = 2;
        const std::size_t from = face.timerEvents.size();

        EXPECT_EQ(Command(c.command), 1);

        EXPECT_EQ(CurrentParameters.intervalMs, c.after);
        EXPECT_FALSE(Playback.halted);
        // The pause and the tile are left alone; the pause runs at the new pace.
        EXPECT_EQ(Playback.waitTicks, 3);
        EXPECT_EQ(Playback.tileIndex, 2);
        // The restart is expected even when the interval stays the same, as with faster at 10.
        EXPECT_EQ(TimerCalls(from), (Calls{"stop", "start " + std::to_string(c.after)}));
    }
}

TEST_F(DispatcherTest, StopTogglesWithoutTouchingTimerWaitOrInterval) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
    Playback.waitTicks = 2;
    Playback.tileIndex = 1;
    // Noted before both toggles, so the empty list at the end covers halting and resuming: the
    // timer keeps running while the animation is halted, and only the flag changes.
    const std::size_t from = face.timerEvents.size();

    Command(CmdStop);
    EXPECT_TRUE(Playback.halted);
    Command(CmdStop);  // Stop while halted resumes
    EXPECT_FALSE(Playback.halted);

    EXPECT_EQ(CurrentParameters.intervalMs, 175);
    EXPECT_EQ(Playback.waitTicks, 2);
    EXPECT_EQ(Playback.tileIndex, 1);
    EXPECT_TRUE(TimerCalls(from).empty());
}

TEST_F(DispatcherTest, PresetDuringAPauseKeepsThePauseAtTheNewInterval) {
    // The last two options are the waits, in beats: 2 after the first tile and none after the
    // last.
    CreateMainWindowPlaying(Sheet(
        "paused.jpg", SheetSpec{2, 2, TileWidth, TileHeight, CompleteOptions(2, 2, 4, 175, "-PLAY_FORWARD", 2, 0)}));
    face.FireTimer(TheMainWindow.client, FrameTimerId);  // tile 0, then a pause of 2 beats
    ASSERT_EQ(Playback.waitTicks, 2);

    Command(CmdInterval300);
    // Counted after the preset, so that only drawings made by the beats that follow are compared.
    const std::size_t drawings = face.drawings.size();
    // The pause of 2 uses up these two beats without a drawing. The third beat then draws tile 1,
    // which shows that the preset neither shortened the pause nor began it again.
    face.FireTimer(TheMainWindow.client, FrameTimerId);
    face.FireTimer(TheMainWindow.client, FrameTimerId);
    EXPECT_EQ(face.drawings.size(), drawings);  // still pausing on tile 0
    EXPECT_EQ(face.TimerInterval(TheMainWindow.client, FrameTimerId), 300u);
    face.FireTimer(TheMainWindow.client, FrameTimerId);
    ASSERT_EQ(face.drawings.size(), drawings + 1);
    EXPECT_EQ(DrawnTile(face.drawings.back()), 1);
}

TEST_F(DispatcherTest, SwitchesFlipZeroToOneAndAnythingElseToZero) {
    CreateMainWindow();
    struct Case {
        int command;
        std::int32_t AppSettings::*field;
    };
    const Case cases[] = {
        {CmdShowParameters, &AppSettings::showSettings},
        {CmdUseKlaFile, &AppSettings::searchForKLA},
        {CmdAutoLoad, &AppSettings::autoLoad},
    };
    for (const Case& c : cases) {
        // The setting is tested against zero rather than negated bit by bit, so -5 counts as on
        // and goes to 0.
        for (const auto& [before, after] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-5, 0}}) {
            Settings.*c.field = before;
            Command(c.command);
            EXPECT_EQ(Settings.*c.field, after) << "command " << c.command << " from " << before;
        }
    }
}

TEST_F(DispatcherTest, ExitPostsCloseWhichEndsTheLoop) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
    // The command only posts WM_CLOSE. Nothing is shut down until the queue is dispatched below,
    // so the posted message can be examined first.
    Command(CmdExit);
    ASSERT_EQ(face.postedMessages.size(), 1u);
    EXPECT_EQ(face.postedMessages[0].hwnd, TheMainWindow.client);
    EXPECT_EQ(face.postedMessages[0].msg, WM_CLOSE);
    EXPECT_EQ(face.postedMessages[0].mp1, 0);
    EXPECT_EQ(face.postedMessages[0].mp2, 0);

    face.DispatchPosted();
    // The close halts playback, stops the timer and stores the window position.
    EXPECT_TRUE(Playback.halted);
    EXPECT_FALSE(face.TimerRunning(TheMainWindow.client, FrameTimerId));
    EXPECT_EQ(face.profile.count("WindowPos"), 1u);
}

TEST_F(DispatcherTest, OpenThenCancelChangesNothing) {
    const std::string sheet = Sheet("four.jpg", FourTiles(175));
    CreateMainWindowPlaying(sheet);
    const FrameEntry* table = FrameTable;
    const std::size_t from = face.timerEvents.size();

    Command(CmdOpen);  // no script: the dialog is cancelled

    ASSERT_EQ(face.fileDialogRuns.size(), 1u);
    EXPECT_EQ(face.fileDialogRuns[0].owner, TheMainWindow.client);
    // The same table and path, and no timer call: a cancelled dialog returns before anything of
    // the running animation is touched.
    EXPECT_EQ(FrameTable, table);
    EXPECT_STREQ(LoadPath, sheet.c_str());
    EXPECT_TRUE(TimerCalls(from).empty());
}

TEST_F(DispatcherTest, OpenLoadsFitsStartsAndRestarts) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
    // Grid, tile size, interval and direction all differ from the first sheet, so a value left
    // over from it would be noticed.
    const std::string wide =
        Sheet("wide.jpg", SheetSpec{3, 1, 40, 28, CompleteOptions(3, 1, 3, 260, "-PLAY_BACKWARD")});
    // Halted beforehand to show that a successful load also resumes.
    Playback.halted = true;
    face.fileDialogScripts.push_back(Choose(wide));
    const std::size_t from = face.timerEvents.size();

    Command(CmdOpen);

    EXPECT_STREQ(LoadPath, wide.c_str());
    ASSERT_NE(FrameTable, nullptr);
    EXPECT_EQ(FrameTable[0].width, 40);
    EXPECT_EQ(ClientPos().cx, 40);
    EXPECT_EQ(ClientPos().cy, 28);
    EXPECT_FALSE(Playback.halted);
    EXPECT_EQ(Playback.stepDirection, Descending);  // the direction the load brought
    // The timer is stopped for the load and started with the interval the new sheet brought, not
    // the old 175.
    EXPECT_EQ(TimerCalls(from), (Calls{"stop", "start 260"}));
    face.FireTimer(TheMainWindow.client, FrameTimerId);
    // Playing backward, the first beat shows the last of the three tiles, index 2.
    EXPECT_EQ(DrawnTile(face.drawings.back()), 2);
}

TEST_F(DispatcherTest, FailedOpenWhilePlayingKeepsTheOldAnimationAndRestartsTheTimer) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
    const FrameEntry* table = FrameTable;
    const SWP clientBefore = ClientPos();
    // The name looks like a picture's but the contents are plain text, so the load has to fail on
    // what is in the file.
    const std::string text = TextFile("list.jpg", "no picture here");
    face.fileDialogScripts.push_back(Choose(text));
    const std::size_t from = face.timerEvents.size();

    Command(CmdOpen);

    EXPECT_EQ(FrameTable, table);
    // The path already names the failed choice although the frames are still the old sheet's. Code
    // that needs the file behind the frames on screen therefore cannot rely on LoadPath.
    EXPECT_STREQ(LoadPath, text.c_str());
    EXPECT_EQ(ClientPos().cx, clientBefore.cx);
    EXPECT_EQ(CurrentParameters.intervalMs, 175);
    // The timer is stopped before the outcome of the load is known, so a failure has to start it
    // again, here at the unchanged 175 ms.
    EXPECT_EQ(TimerCalls(from), (Calls{"stop", "start 175"}));
    face.FireTimer(TheMainWindow.client, FrameTimerId);
    EXPECT_EQ(DrawnTile(face.drawings.back()), 0);  // the old animation plays on
}

TEST_F(DispatcherTest, OpenOfAnEmptyAnimationFitsTheDefaultPicture) {
    CreateMainWindow();
    // The grid is 2 by 2 but the tile count is 0, so the file loads as an animation without tiles.
    const std::string empty = Sheet("none.jpg", SheetSpec{2, 2, TileWidth, TileHeight, CompleteOptions(2, 2, 0, 175)});
    face.fileDialogScripts.push_back(Choose(empty));

    Command(CmdOpen);

    // Even then there is a frame table, and the window takes the default picture's size rather
    // than the 32 by 24 of the sheet's tiles.
    ASSERT_NE(FrameTable, nullptr);
    EXPECT_EQ(ClientPos().cx, DefaultPictureWidth);
    EXPECT_EQ(ClientPos().cy, DefaultPictureHeight);
}

TEST_F(DispatcherTest, RotateLeftThenRightRestoresTilesAndFrameAndClearsTheWait) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
    const SWP frameBefore = face.WindowPos(TheMainWindow.frame);
    const std::size_t from = face.timerEvents.size();

    // Set again before the second turn, so that each turn is shown to clear the wait by itself.
    Playback.waitTicks = 4;
    Command(CmdRotateLeft);
    // After one quarter turn the tiles are 24 wide and 32 high, and the client area follows them.
    EXPECT_EQ(FrameTable[0].width, TileHeight);
    EXPECT_EQ(ClientPos().cx, TileHeight);
    EXPECT_EQ(ClientPos().cy, TileWidth);
    EXPECT_EQ(Playback.waitTicks, 0);

    Playback.waitTicks = 4;
    Command(CmdRotateRight);
    EXPECT_EQ(FrameTable[0].width, TileWidth);
    EXPECT_EQ(FrameTable[0].height, TileHeight);
    // The whole frame is compared too: turning there and back must not let the window grow or
    // shrink.
    const SWP frameAfter = face.WindowPos(TheMainWindow.frame);
    EXPECT_EQ(frameAfter.cx, frameBefore.cx);
    EXPECT_EQ(frameAfter.cy, frameBefore.cy);
    EXPECT_EQ(Playback.waitTicks, 0);
    // The turns are kept as a parameter as well, where left and right cancel out.
    EXPECT_EQ(CurrentParameters.rotation, RotationNone);
    EXPECT_TRUE(TimerCalls(from).empty());
}

TEST_F(DispatcherTest, RotationWithoutAnimationChangesNothing) {
    CreateMainWindow();
    const SWP frameBefore = face.WindowPos(TheMainWindow.frame);
    Playback.waitTicks = 4;
    Command(CmdRotateLeft);
    // The wait survives here, unlike in the test above: without an animation the command leaves
    // the playback state alone.
    EXPECT_EQ(Playback.waitTicks, 4);
    EXPECT_EQ(face.WindowPos(TheMainWindow.frame).cx, frameBefore.cx);
}

TEST_F(DispatcherTest, DialogCommandsRunTheirDialogsWithTheirOwners) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
    struct Case {
        int command;
        ULONG dialogId;
        bool ownedByClient;
    };
    // The language dialog is owned by the desktop, the other two by the client window.
    const Case cases[] = {
        {CmdAbout, DialogAbout, true},
        {CmdHelp, DialogHelp, true},
        {CmdLanguage, DialogLanguage, false},
    };
    for (const Case& c : cases) {
        const std::size_t from = face.timerEvents.size();
        // The script is queued before each command and cancels the dialog, which lets the command
        // return.
        face.dialogScripts.push_back([](FakeDialog& dialog) { dialog.Command(DID_CANCEL); });
        Command(c.command);
        ASSERT_FALSE(face.dialogRuns.empty());
        EXPECT_EQ(face.dialogRuns.back().dialogId, c.dialogId) << c.command;
        EXPECT_EQ(face.dialogRuns.back().owner, c.ownedByClient ? TheMainWindow.client : HWND_DESKTOP) << c.command;
        EXPECT_FALSE(Playback.halted);  // the animation plays on behind them
        EXPECT_TRUE(TimerCalls(from).empty());
    }
}

TEST_F(DispatcherTest, SaveParametersWritesTheFileBesideThePicture) {
    const std::string sheet = Sheet("walk.jpg", FourTiles(175));
    CreateMainWindowPlaying(sheet);

    Command(CmdSaveParameters);

    // The parameter file takes the picture's name with the extension replaced. Binary mode keeps
    // the line ends as written, so the comparison is byte for byte.
    std::ifstream file(folder / "walk.KLA", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(),
              "Kalimbrosa_Animation\n-CX 2\n-CY 2\n-PICS 4\n-TIMER 175\n-ROTATENONE\n-WAITFIRST 0\n"
              "-WAITLAST 0\n-GAMMA 1.00\n-PLAY_FORWARD\n");
    EXPECT_FALSE(Playback.halted);
}

// The chosen file that failed to load stays in LoadPath, while the frames
// on screen are still walk's: its parameters go beside walk, and a sheet
// dropped later takes the save along with it.
TEST_F(DispatcherTest, SaveAfterAFailedOpenWritesBesideTheAnimationOnScreen) {
    CreateMainWindowPlaying(Sheet("walk.jpg", FourTiles(175)));
    const std::string notes = TextFile("notes.txt", "no picture here");
    face.fileDialogScripts.push_back(Choose(notes));
    Command(CmdOpen);
    ASSERT_STREQ(LoadPath, notes.c_str());

    Send(WM_INITMENU);
    // No attribute set means the item is enabled: a failed open does not take away the chance to
    // save what is still on screen.
    EXPECT_EQ(face.MenuItemAttributes(TheMainWindow.frame, CmdSaveParameters), 0);
    Command(CmdSaveParameters);
    EXPECT_TRUE(std::filesystem::exists(folder / "walk.KLA"));
    EXPECT_FALSE(std::filesystem::exists(folder / "notes.KLA"));
    EXPECT_STREQ(LoadPath, notes.c_str());  // still the dialog's folder and the stored "Loadpath"

    const std::string run = Sheet("run.jpg", SheetSpec{3, 1, 40, 28, CompleteOptions(3, 1, 3, 260)});
    // The dropped path travels as a bare pointer in the message parameter, so it comes from a
    // named string that outlives the call.
    Send(WM_DROPFILE, reinterpret_cast<MPARAM>(run.c_str()));
    Command(CmdSaveParameters);
    std::ifstream file(folder / "run.KLA", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // Just the values that tell the two sheets apart are looked for: 3 by 1 with 3 tiles at 260
    // ms, against walk's 2 by 2 with 4 at 175.
    EXPECT_NE(text.str().find("-CX 3\n-CY 1\n-PICS 3\n-TIMER 260\n"), std::string::npos) << text.str();
}

TEST_F(DispatcherTest, UnknownIdentifiersAreIgnored) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
    // Copies rather than references, since the globals themselves are what the commands might
    // change.
    const PlaybackState before = Playback;
    const AppSettings settings = Settings;
    const std::size_t from = face.timerEvents.size();
    // The list includes 0 and 65535, the ends of the 16-bit range a command identifier can have.
    // Each is passed straight to the dispatcher, which answers 1 for these too, so that result
    // does not show that a command was known.
    for (int unknown : {0, 1, 1011, 2999, 3001, 3400, 9999, 65535})
        EXPECT_EQ(DispatchCommand(TheMainWindow.client, unknown), 1);
    EXPECT_EQ(Playback.halted, before.halted);
    EXPECT_EQ(CurrentParameters.intervalMs, 175);
    // Comparing the whole structure takes in each setting without naming it, those added later
    // included.
    EXPECT_EQ(std::memcmp(&Settings, &settings, sizeof settings), 0);
    EXPECT_TRUE(TimerCalls(from).empty());
    EXPECT_TRUE(face.dialogRuns.empty());
    EXPECT_TRUE(face.fileDialogRuns.empty());
    EXPECT_TRUE(face.postedMessages.empty());
}

}  // namespace
