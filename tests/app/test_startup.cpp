/*
 * Runs the whole program through RunKalimbrosa on an in-memory face and checks what a user would
 * find: the language question, the first placement, the loaded sheet, the beat's timer and the
 * stored profile. A test fills the profile and queues dialog answers first, since Run returns
 * after the program has ended, and then reads the windows, positions and entries that the face
 * recorded. Tests with a table of cases give each run a face of its own, while globals such as
 * FrameTable and Playback can still be examined after a run.
 */
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/playback.h"
#include "app/startup.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "test_main_window_fixture.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

constexpr ULONG MainFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_BORDER | FCF_SHELLPOSITION | FCF_TASKLIST |
                                 FCF_ACCELTABLE | FCF_HIDEBUTTON;
constexpr ULONG FirstPlacementFlags = SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE;

// The screen of the fake face is 1024 x 768: 2/5 of it.
constexpr LONG DefaultX = 409;
// The fraction is dropped: 1024 * 2 / 5 = 409.6 becomes 409 and 768 * 2 / 5 = 307.2 becomes 307.
constexpr LONG DefaultY = 307;

// A face whose user closes the main window once the loop has nothing else
// to do, so that a run ends the way a real one does.
class UserClosesWindow : public FakeWindowSystem {
public:
    // Posts the closing once, and not before the window exists and the queue is empty, so messages
    // already waiting are handled first.
    BOOL WinGetMsg(HAB anchor, QMSG* message, HWND filter, ULONG first, ULONG last) override {
        if (postedMessages.empty() && !closed_ && TheMainWindow.client != nullptr) {
            closed_ = true;
            WinPostMsg(TheMainWindow.client, WM_CLOSE, 0, 0);
        }
        return FakeWindowSystem::WinGetMsg(anchor, message, filter, first, last);
    }

private:
    bool closed_ = false;
};

class StartupTest : public MainWindowTest {
protected:
    int Run(std::vector<std::string> arguments, FakeWindowSystem& runFace) {
        arguments.insert(arguments.begin(), "kalimbrosa");
        std::vector<char*> argv;
        // The pointers are collected after the program name is inserted, because inserting can
        // move the strings. The closing null pointer is not part of the argument count.
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        return RunKalimbrosa(static_cast<int>(arguments.size()), argv.data(), runFace);
    }
    int Run(std::vector<std::string> arguments = {}) { return Run(std::move(arguments), face); }

    // The profile as it stands after an earlier run in English.
    void ProfileOfAnEarlierRun(FakeWindowSystem& target) {
        // A stored language, here 2 for English, keeps the language dialog from opening, so these
        // runs need no scripted answer for it.
        target.profile["Language"] = "2|";
        target.profile["ShowSettings"] = "0|";
        target.profile["SearchForKLA"] = "1|";
    }

    static SWP FramePosition(FakeWindowSystem& f) { return f.WindowPos(f.createdWindows.at(0).frame); }
    static SWP ClientPosition(FakeWindowSystem& f) { return f.WindowPos(f.createdWindows.at(0).client); }
};

TEST_F(StartupTest, FirstStartAsksForTheLanguageBeforeAnyWindowAndShowsTheDefaultPicture) {
    // A value that no window count here would give, so a dialog that never opened is not taken for
    // one asked before any window.
    std::size_t windowsWhenAsked = 99;
    // The script runs inside Run, while the dialog is open, which is why the window count has to
    // be taken there.
    face.dialogScripts.push_back([&](FakeDialog& dialog) {
        windowsWhenAsked = face.createdWindows.size();
        dialog.Click(CtlLanguageEnglish);
    });

    EXPECT_EQ(Run(), 0);

    ASSERT_EQ(face.dialogRuns.size(), 1u);
    EXPECT_EQ(face.dialogRuns[0].dialogId, static_cast<ULONG>(DialogLanguage));
    EXPECT_EQ(face.dialogRuns[0].owner, HWND_DESKTOP);
    EXPECT_EQ(windowsWhenAsked, 0u);

    ASSERT_EQ(face.createdWindows.size(), 1u);
    const auto& created = face.createdWindows[0];
    EXPECT_EQ(created.createFlags, MainFrameFlags);
    EXPECT_EQ(created.frameStyle, static_cast<ULONG>(WS_VISIBLE));
    EXPECT_EQ(created.clientClass, "Hauptfenster");
    EXPECT_EQ(created.title, "Kalimbrosa Animation");
    EXPECT_EQ(created.resourceId, 1u);
    EXPECT_EQ(face.registeredClasses, std::vector<std::string>{"Hauptfenster"});

    EXPECT_EQ(FramePosition(face).x, DefaultX);
    EXPECT_EQ(FramePosition(face).y, DefaultY);
    EXPECT_EQ(ClientPosition(face).cx, DefaultPictureWidth);
    EXPECT_EQ(ClientPosition(face).cy, DefaultPictureHeight);
    ASSERT_FALSE(face.setPosCalls.empty());
    const auto& placed = face.setPosCalls.back();
    EXPECT_EQ(placed.behind, HWND_TOP);
    EXPECT_EQ(placed.flags, FirstPlacementFlags);
    // The timer keeps the interval that creation gave it.
    EXPECT_EQ(face.TimerInterval(created.client, FrameTimerId), 175u);

    // The loop ended without a closing: everything but the position is stored.
    EXPECT_EQ(face.profile.count("WindowPos"), 0u);
    EXPECT_EQ(face.profile["Loadpath"], "");
    EXPECT_EQ(face.profile["Language"], "2|");
    EXPECT_EQ(face.profile["ShowSettings"], "1|");
    EXPECT_EQ(face.profile["SearchForKLA"], "1|");
    EXPECT_EQ(face.profile["AutoLoad"], "0|");
    EXPECT_EQ(face.terminated, 1);
    EXPECT_FALSE(face.IsVisible(created.frame));  // destroyed at shut-down
}

// WM_CLOSE is what stores the position: the first start, whose loop ended without it, left no
// WindowPos. The stored 320, 240 differs from the default 409, 307, so getting it back also shows
// that the window was placed there.
TEST_F(StartupTest, ClosingTheWindowStoresThePositionToo) {
    UserClosesWindow closing;
    ProfileOfAnEarlierRun(closing);
    closing.profile["WindowPos"] = "320|240|";

    EXPECT_EQ(Run({}, closing), 0);

    EXPECT_TRUE(closing.dialogRuns.empty());
    EXPECT_EQ(closing.profile["WindowPos"], "320|240|");
    EXPECT_EQ(closing.profile["Language"], "2|");
    EXPECT_EQ(closing.profile["ShowSettings"], "0|");
    EXPECT_TRUE(Playback.halted);
}

// A value counts only with its closing '|': "100|200" holds one complete value, so both
// coordinates fall back to the default and 100 is not mixed with 307.
TEST_F(StartupTest, StoredPositionIsUsedOnlyWhenItHasBothValues) {
    struct Case {
        const char* stored;
        LONG x, y;
    };
    const Case cases[] = {
        {"320|240|", 320, 240},
        {"100|", DefaultX, DefaultY},
        {"100|200", DefaultX, DefaultY},
        {"", DefaultX, DefaultY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        FakeWindowSystem run;
        ProfileOfAnEarlierRun(run);
        run.profile["WindowPos"] = c.stored;
        Run({}, run);
        EXPECT_EQ(FramePosition(run).x, c.x);
        EXPECT_EQ(FramePosition(run).y, c.y);
    }
}

TEST_F(StartupTest, FileOnTheCommandLineWithAutoLoadOffIsRememberedButNotLoaded) {
    const std::string sheet = Sheet("walk.jpg", SheetSpec{2, 2, 30, 24, CompleteOptions(2, 2, 4, 175)});
    ProfileOfAnEarlierRun(face);
    face.profile["Loadpath"] = Sheet("old.jpg", SheetSpec{});
    face.profile["AutoLoad"] = "0|";

    // The picture named here replaces the stored old.jpg in the profile although it is not loaded.
    // With no sheet to bring its 175 ms, the timer runs at the 400 ms of the command line.
    Run({"-TIMER", "400", sheet});

    EXPECT_EQ(FrameTable, nullptr);
    EXPECT_EQ(ClientPosition(face).cx, DefaultPictureWidth);
    EXPECT_EQ(face.TimerInterval(face.createdWindows[0].client, FrameTimerId), 400u);
    EXPECT_EQ(face.profile["Loadpath"], sheet);
}

// Started in the picture's folder with a relative name, then again from
// another folder: the stored "Loadpath" still names the picture.
TEST_F(StartupTest, ARelativeFileOnTheCommandLineIsRememberedFromTheWorkingFolder) {
    Sheet("walk.jpg", SheetSpec{2, 2, 30, 24, CompleteOptions(2, 2, 4, 175)});
    char previous[4096] = {};
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    char here[4096] = {};
    // Read back after the change, because the temporary folder may be reached through a symbolic
    // link and getcwd gives the resolved path.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ProfileOfAnEarlierRun(face);
    face.profile["AutoLoad"] = "0|";
    Run({"walk.jpg"});
    // Away from the picture's folder a bare "walk.jpg" would not be found, so the later run can
    // load it only through a full path in the profile.
    ASSERT_EQ(chdir("/"), 0);

    FakeWindowSystem later;
    later.profile = face.profile;
    later.profile["AutoLoad"] = "1|";
    Run({}, later);
    // The working folder belongs to the whole process, so it is put back before the checks, one of
    // which can end the test.
    EXPECT_EQ(chdir(previous), 0);

    EXPECT_EQ(face.profile["Loadpath"], std::string(here) + "/walk.jpg");
    ASSERT_NE(FrameTable, nullptr);
    EXPECT_EQ(ClientPosition(later).cx, 30);
}

TEST_F(StartupTest, AutoLoadFitsTheFirstTileAndBeatsFirstAfter200Ms) {
    const std::string sheet = Sheet("slow.jpg", SheetSpec{3, 2, 36, 27, CompleteOptions(3, 2, 6, 1000)});
    ProfileOfAnEarlierRun(face);
    face.profile["Loadpath"] = sheet;
    face.profile["AutoLoad"] = "1|";
    face.profile["WindowPos"] = "1000|500|";  // near the right edge: the frame reaches beyond it

    Run();

    ASSERT_NE(FrameTable, nullptr);
    const HWND client = face.createdWindows[0].client;
    EXPECT_EQ(ClientPosition(face).cx, 36);
    EXPECT_EQ(ClientPosition(face).cy, 27);
    EXPECT_EQ(FramePosition(face).x, 1000);
    EXPECT_EQ(FramePosition(face).y, 500);
    EXPECT_EQ(face.setPosCalls.back().flags, FirstPlacementFlags);
    EXPECT_EQ(face.TimerInterval(client, FrameTimerId), 200u);
    EXPECT_FALSE(Playback.halted);

    // The first beat shows tile 0 and re-arms with the animation's interval.
    ASSERT_TRUE(face.FireTimer(client, FrameTimerId));
    EXPECT_EQ(face.drawings.back().bits, FrameTable[0].bits);
    EXPECT_EQ(face.TimerInterval(client, FrameTimerId), 1000u);
    EXPECT_EQ(face.profile["Loadpath"], sheet);
    EXPECT_EQ(face.profile["AutoLoad"], "1|");
}

// Here y is the lower edge of a frame and y + cy its top. At zoom 4 the 150 x 100 tile makes a
// client of 600 x 400; from y 408 its top would reach at least 808 on a screen 768 high, so the
// frame is lowered until its top is at 768. At zoom 1 it starts at 408 and fits. The right edge is
// not corrected: 900 + 600 = 1500 is left beyond 1024.
TEST_F(StartupTest, AFrameWhoseTitleBarWouldStartAboveTheScreenIsMovedDownJustSoFar) {
    const std::string sheet = Sheet("big.jpg", SheetSpec{1, 1, 150, 100, CompleteOptions(1, 1, 1, 175)});
    struct Case {
        const char* name;
        const char* zoom;
        const char* stored;
        // A y of -1 marks a position to be worked out from the frame's height, which the table
        // does not know.
        LONG x, y;  // where the frame starts
    };
    const Case cases[] = {
        {"zoomed, its top above the screen", "4|", "512|408|", 512, -1},
        {"a frame that fits stays", "1|", "512|408|", 512, 408},
        {"off the right edge stays there", "4|", "900|0|", 900, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowSystem run;
        ProfileOfAnEarlierRun(run);
        run.profile["AutoLoad"] = "1|";
        run.profile["Loadpath"] = sheet;
        run.profile["Zoom"] = c.zoom;
        run.profile["WindowPos"] = c.stored;
        Run({}, run);
        const SWP frame = FramePosition(run);
        EXPECT_EQ(frame.x, c.x);
        if (c.y >= 0) {
            EXPECT_EQ(frame.y, c.y);
        } else {
            EXPECT_EQ(frame.y + frame.cy, run.screenHeight);  // the title bar just on the screen
        }
    }
}

// German uses resource 10001 in place of 1. Dismissing the question stores 0 and runs in English;
// an unknown stored value also runs in English but is written back unchanged, and no dialog asks
// again.
TEST_F(StartupTest, LanguageDecidesTheResourcesAndTheDialog) {
    struct Case {
        const char* name;
        const char* stored;  // nullptr: no entry
        std::function<void(FakeDialog&)> answer;
        std::size_t dialogs;
        ULONG resourceId;
        const char* storedAfter;
    };
    const Case cases[] = {
        {"dismissed without a choice", nullptr, [](FakeDialog& d) { d.Command(DID_CANCEL); }, 1, 1, "0|"},
        {"German chosen", nullptr, [](FakeDialog& d) { d.Click(CtlLanguageGerman); }, 1, 10001, "1|"},
        {"German stored", "1|", nullptr, 0, 10001, "1|"},
        {"an unknown language counts as English", "7|", nullptr, 0, 1, "7|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowSystem run;
        if (c.stored != nullptr) run.profile["Language"] = c.stored;
        // An empty function tests false, so a case with nullptr queues no script.
        if (c.answer) run.dialogScripts.push_back(c.answer);
        Run({}, run);
        EXPECT_EQ(run.dialogRuns.size(), c.dialogs);
        ASSERT_EQ(run.createdWindows.size(), 1u);
        EXPECT_EQ(run.createdWindows[0].resourceId, c.resourceId);
        EXPECT_EQ(run.profile["Language"], c.storedAfter);
    }
}

// Zoom multiplies the client and not the position: a tile 30 pixels wide at 3 gives 90, while x
// stays at 409. Without an entry the tile keeps its 30 pixels and the run adds no entry.
TEST_F(StartupTest, TheStoredZoomFitsTheFirstPlacementAndAChangeIsStoredAtExit) {
    const std::string sheet = Sheet("four.jpg", SheetSpec{2, 2, 30, 24, CompleteOptions(2, 2, 4, 175)});
    struct Case {
        const char* name;
        const char* stored;  // nullptr: no entry
        bool autoLoad;
        LONG clientWidth;
    };
    const Case cases[] = {
        {"a sheet at 3", "3|", true, 90},
        {"the default picture at 2", "2|", false, 2 * DefaultPictureWidth},
        {"no entry", nullptr, true, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowSystem run;
        ProfileOfAnEarlierRun(run);
        run.profile["AutoLoad"] = c.autoLoad ? "1|" : "0|";
        run.profile["Loadpath"] = sheet;
        if (c.stored != nullptr) run.profile["Zoom"] = c.stored;
        Run({}, run);
        EXPECT_EQ(ClientPosition(run).cx, c.clientWidth);
        EXPECT_EQ(FramePosition(run).x, DefaultX);
        // Untouched, the entry stays as it was, or stays away.
        EXPECT_EQ(run.profile.count("Zoom"), c.stored != nullptr ? 1u : 0u);
        // Reading the entry with [] would add a missing one, so it is read only where one was
        // stored.
        if (c.stored != nullptr) {
            EXPECT_EQ(run.profile["Zoom"], c.stored);
        }
    }

    // A change during the run reaches the profile at exit.
    class ZoomsIn : public FakeWindowSystem {
    public:
        // The command is sent from the first message request that finds the window. The flag is
        // set before sending, so a nested request for messages would not zoom twice. One step
        // takes the stored 3 to 4.
        BOOL WinGetMsg(HAB anchor, QMSG* message, HWND filter, ULONG first, ULONG last) override {
            if (!zoomed_ && TheMainWindow.client != nullptr) {
                zoomed_ = true;
                WinSendMsg(TheMainWindow.client, WM_COMMAND, MPFROMSHORT(CmdZoomIn),
                           MPFROM2SHORT(CMDSRC_ACCELERATOR, 0));
            }
            return FakeWindowSystem::WinGetMsg(anchor, message, filter, first, last);
        }

    private:
        bool zoomed_ = false;
    } zooming;
    ProfileOfAnEarlierRun(zooming);
    zooming.profile["Zoom"] = "3|";
    Run({}, zooming);
    EXPECT_EQ(zooming.profile["Zoom"], "4|");
}

}  // namespace
