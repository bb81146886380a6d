// Live reload through the in-memory face: the decision, the watch that the
// switch keeps, a burst that reloads once, the parameter file, a file caught
// half-written, and a change that comes while a dialog runs.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/live_reload.h"
#include "app/main_window.h"
#include "app/playback.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "params/parameter_file.h"
#include "test_main_window_fixture.h"
#include "ui/preview_settings.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

// A 2 x 2 grid of four tiles at 175 ms. Only the tile size varies between calls, so the width is
// enough to recognise which sheet was loaded.
SheetSpec Tiles(int width, int height) {
    return SheetSpec{2, 2, width, height, CompleteOptions(2, 2, 4, 175)};
}

class LiveReloadTest : public MainWindowTest {
protected:
    // Playing a sheet of 30 x 24 tiles, the switch on.
    void PlayWithReloadOn() {
        sheet = Sheet("walk.jpg", Tiles(30, 24));
        CreateMainWindowPlaying(sheet);
        Command(CmdLiveReload);
    }
    // The file changes on disk, and the face says so.
    void Changed() {
        // A failed assertion leaves only this helper, not the test that called it. The notice is
        // posted, so the window sees nothing of it until DispatchPosted runs.
        ASSERT_TRUE(face.ChangeWatchedFile());
        face.DispatchPosted();
    }
    bool Settling() const { return face.TimerRunning(TheMainWindow.client, ReloadTimerId); }
    // Fires the timer at once instead of waiting; the result is false when no settle timer runs.
    bool Settle() { return face.FireTimer(TheMainWindow.client, ReloadTimerId); }
    SWP FramePos() const { return face.WindowPos(TheMainWindow.frame); }
    void Truncate(const std::string& path) { std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2); }

    std::string sheet;
};

TEST(ReloadDecision, OnlyASwitchedOnFileShownReloadsAndACommandInProgressDefersIt) {
    struct Case {
        bool on, fromFile, commandRunning;
        ReloadDecision expected;
    };
    // The running command matters only when the switch is on and the animation came from a file:
    // it then turns Reload into Wait. With one of those two missing the answer is Ignore either
    // way.
    const Case cases[] = {
        {false, true, false, ReloadDecision::Ignore}, {false, true, true, ReloadDecision::Ignore},
        {true, false, false, ReloadDecision::Ignore}, {true, false, true, ReloadDecision::Ignore},
        {true, true, true, ReloadDecision::Wait},     {true, true, false, ReloadDecision::Reload},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideReload(c.on, c.fromFile, c.commandRunning), c.expected)
            << c.on << c.fromFile << c.commandRunning;
}

TEST_F(LiveReloadTest, WithTheSwitchOffNothingIsWatchedAndAChangeIsIgnored) {
    sheet = Sheet("walk.jpg", Tiles(30, 24));
    CreateMainWindowPlaying(sheet);
    EXPECT_EQ(face.watchCalls, 0);
    Send(WM_INITMENU);
    EXPECT_EQ(face.MenuItemAttributes(TheMainWindow.frame, CmdLiveReload), 0);

    // A stray message changes nothing either.
    const FrameEntry* table = FrameTable;
    // Sent by hand, because without a watch nobody posts it. The handler itself has to look at the
    // switch before it starts a wait.
    Send(WM_FILECHANGED);
    EXPECT_FALSE(Settling());
    Send(WM_TIMER, MPFROMSHORT(ReloadTimerId));
    EXPECT_EQ(FrameTable, table);
}

TEST_F(LiveReloadTest, TheSwitchWatchesTheSheetAndItsParameterFileAndStopsWatching) {
    PlayWithReloadOn();
    EXPECT_EQ(Preview.liveReload, 1);
    EXPECT_EQ(face.watchingWindow, TheMainWindow.client);
    // The sheet comes first and its parameter file second; other tests rely on this order when
    // they look only at the front entry.
    EXPECT_EQ(face.watchedFiles, (std::vector<std::string>{sheet, ParameterFilePath(sheet.c_str())}));
    Send(WM_INITMENU);
    EXPECT_EQ(face.MenuItemAttributes(TheMainWindow.frame, CmdLiveReload), MIA_CHECKED);

    // Off while a change settles: the watch ends and so does the wait.
    Changed();
    // Without a wait in progress here, the later check that the wait has ended would prove
    // nothing.
    ASSERT_TRUE(Settling());
    Command(CmdLiveReload);
    EXPECT_EQ(face.watchingWindow, nullptr);
    EXPECT_TRUE(face.watchedFiles.empty());
    EXPECT_FALSE(Settling());
    Send(WM_INITMENU);
    EXPECT_EQ(face.MenuItemAttributes(TheMainWindow.frame, CmdLiveReload), 0);
}

TEST_F(LiveReloadTest, OnBeforeAnythingIsLoadedTheFirstLoadStartsTheWatch) {
    // Set directly and not by the command, so the watch can only come from the load.
    Preview.liveReload = 1;
    sheet = Sheet("walk.jpg", Tiles(30, 24));
    CreateMainWindowPlaying(sheet);  // auto-load at creation
    EXPECT_EQ(face.watchedFiles.front(), sheet);

    const std::string other = Sheet("run.jpg", Tiles(20, 20));
    Send(WM_DROPFILE, reinterpret_cast<MPARAM>(other.c_str()));
    EXPECT_EQ(face.watchedFiles.front(), other);
}

TEST_F(LiveReloadTest, ABurstOfChangesReloadsOnceWithoutTheDialogAndRefitsInPlace) {
    Settings.showSettings = 1;  // a load would ask; a reload never does
    PlayWithReloadOn();
    // The first load may have asked already, so the count is compared with this one and not with
    // zero.
    const std::size_t dialogs = face.dialogRuns.size();
    const SWP before = FramePos();
    const std::size_t timerEventsBefore = face.timerEvents.size();
    for (int i = 0; i < 3; ++i) Changed();
    ASSERT_TRUE(Settling());
    EXPECT_EQ(face.TimerInterval(TheMainWindow.client, ReloadTimerId), ReloadSettleMs);
    // Every change started the wait anew.
    int starts = 0;
    for (std::size_t i = timerEventsBefore; i < face.timerEvents.size(); ++i)
        if (face.timerEvents[i].id == ReloadTimerId && face.timerEvents[i].start) ++starts;
    EXPECT_EQ(starts, 3);

    // Written after the three notices: the reload reads the file as it stands when the wait ends.
    WriteTiledJpeg(sheet, Tiles(40, 32));
    Playback.halted = true;
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FrameTable[0].width, 40);
    EXPECT_EQ(face.dialogRuns.size(), dialogs);
    EXPECT_FALSE(Playback.halted);  // played as a load plays
    // Before the first tile, so the next beat steps from -1 to 0.
    EXPECT_EQ(Playback.tileIndex, -1);
    EXPECT_EQ(ClientPos().cx, 40);
    EXPECT_EQ(ClientPos().cy, 32);
    // x and y give the lower-left corner of the frame, so it stays put while the client grows from
    // 30 x 24 to 40 x 32.
    EXPECT_EQ(FramePos().x, before.x);
    EXPECT_EQ(FramePos().y, before.y);
    EXPECT_TRUE(face.TimerRunning(TheMainWindow.client, FrameTimerId));

    // Once: the settle timer is gone, and the watch goes on.
    EXPECT_FALSE(Settling());
    EXPECT_FALSE(Settle());
    EXPECT_EQ(face.watchedFiles.front(), sheet);
}

TEST_F(LiveReloadTest, AParameterFileWrittenBesideTheSheetIsReadAtTheReload) {
    PlayWithReloadOn();
    std::ofstream(ParameterFilePath(sheet.c_str()), std::ios::binary) << "Kalimbrosa_Animation\n-TIMER 80\n";
    Changed();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(CurrentParameters.intervalMs, 80);
    // The new interval has to reach the running timer as well as the parameters: 80 instead of the
    // 175 from the sheet.
    EXPECT_EQ(face.TimerInterval(TheMainWindow.client, FrameTimerId), 80u);
    EXPECT_TRUE(face.dialogRuns.empty());
}

TEST_F(LiveReloadTest, AFileCaughtHalfWrittenLeavesTheAnimationPlayingAndTheNextChangeTriesAgain) {
    PlayWithReloadOn();
    const FrameEntry* old = FrameTable;
    const PlaybackState playing = Playback;
    WriteTiledJpeg(sheet, Tiles(40, 32));
    Truncate(sheet);
    Changed();
    ASSERT_TRUE(Settle());
    // The same table address shows that the failed load did not replace the frames.
    EXPECT_EQ(FrameTable, old);
    EXPECT_EQ(FrameTable[0].width, 30);
    EXPECT_EQ(Playback.tileIndex, playing.tileIndex);
    EXPECT_EQ(Playback.halted, playing.halted);
    EXPECT_TRUE(face.messageBoxes.empty());

    // Not a JPEG at all yet (an editor that truncates first): the same.
    std::ofstream(sheet, std::ios::binary | std::ios::trunc).flush();
    Changed();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FrameTable, old);

    WriteTiledJpeg(sheet, Tiles(40, 32));
    Changed();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FrameTable[0].width, 40);
}

TEST_F(LiveReloadTest, AChangeThatSettlesWhileADialogRunsWaitsForTheDialog) {
    PlayWithReloadOn();
    WriteTiledJpeg(sheet, Tiles(40, 32));
    Changed();
    // Starts as true so that a dialog script that never runs fails the test.
    bool reloadedInside = true;
    face.dialogScripts.push_back([&](FakeDialog& dialog) {
        Settle();  // the dialog's own loop delivers the timer
        reloadedInside = FrameTable[0].width != 30;
        dialog.Command(DID_OK);
    });
    Command(CmdAbout);
    EXPECT_FALSE(reloadedInside);
    ASSERT_TRUE(Settling());  // asked again later
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FrameTable[0].width, 40);
}

TEST_F(LiveReloadTest, AfterAFailedOpenTheAnimationOnScreenIsWatchedAndReloaded) {
    PlayWithReloadOn();
    const std::string notes = TextFile("notes.txt", "not a picture");
    Send(WM_DROPFILE, reinterpret_cast<MPARAM>(notes.c_str()));
    // LoadPath keeps the name chosen last, even when it failed to open, while the watch follows
    // the file whose frames are shown.
    EXPECT_STREQ(LoadPath, notes.c_str());
    EXPECT_EQ(face.watchedFiles.front(), sheet);

    WriteTiledJpeg(sheet, Tiles(40, 32));
    Changed();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FrameTable[0].width, 40);
    EXPECT_STREQ(LoadPath, notes.c_str());
}

}  // namespace
