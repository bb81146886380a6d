/*
 * Sends messages to the main window through a fake window system and checks the answers, the
 * drawings, the timer events and the shared state they leave in Playback, FrameTable, LoadPath,
 * CurrentParameters and Settings. The window has to be created first, since TheMainWindow supplies
 * the handles that the messages and checks use. A load then fills the frame table and starts the
 * frame timer, beats step and draw the tiles, and WM_PAINT draws the current one. Recorded calls
 * and shared state carry over between the cases of one test, so a case clears them or counts from
 * an index taken beforehand.
 */
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "app/main_window.h"
#include "app/playback.h"
#include "image/load_animation.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "test_main_window_fixture.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

// Width and height differ, so a mix-up of the two shows in the size checks.
constexpr int TileWidth = 30;
constexpr int TileHeight = 24;

// Tile indexes run from 0 to 3 in a 2 x 2 grid; tests vary the interval to see that the timer
// takes it from the sheet.
SheetSpec FourTiles(int intervalMs, const char* direction = "-PLAY_FORWARD") {
    return SheetSpec{2, 2, TileWidth, TileHeight, CompleteOptions(2, 2, 4, intervalMs, direction)};
}

// Compares field by field, so a field added to PlaybackState has to be added here too or a change
// in it goes unnoticed.
bool SamePlayback(const PlaybackState& a, const PlaybackState& b) {
    return a.tileIndex == b.tileIndex && a.stepDirection == b.stepDirection && a.waitTicks == b.waitTicks &&
           a.halted == b.halted;
}

TEST_F(MainWindowTest, MessagesAreAnsweredAsTheTableSays) {
    CreateMainWindow();
    // An answer of its own, so that passing on shows in the result too.
    constexpr MRESULT DefaultAnswer = 77;
    face.defaultProcedureAnswer = DefaultAnswer;
    struct Case {
        const char* name;
        ULONG message;
        MPARAM mp1;
        MPARAM mp2;
        MRESULT expected;
        bool toDefault;
    };
    // The window answers 1 for a command even when it does not know it, and 0 for a timer that is
    // not its own. Only the last two rows expect 77, which proves that the answer of the default
    // procedure is handed back unchanged.
    const Case cases[] = {
        {"size", WM_SIZE, 0, 0, 0, false},
        {"paint", WM_PAINT, 0, 0, 0, false},
        {"the frame timer", WM_TIMER, MPFROMSHORT(FrameTimerId), 0, 0, false},
        {"another timer", WM_TIMER, MPFROMSHORT(7), 0, 0, false},
        {"menu opening", WM_INITMENU, 0, 0, 0, false},
        {"a known command", WM_COMMAND, MPFROMSHORT(CmdStop), 0, 1, false},
        {"an unknown command", WM_COMMAND, MPFROMSHORT(9999), 0, 1, false},
        {"anything else goes to the default procedure", WM_USER + 5, 11, 22, DefaultAnswer, true},
        {"the frame going, with its parameters as they came", WM_DESTROY, 0x1234, 0x5678, DefaultAnswer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Window creation and earlier cases may have recorded calls, which would spoil the count
        // below.
        face.defaultProcedureCalls.clear();
        EXPECT_EQ(Send(c.message, c.mp1, c.mp2), c.expected);
        if (!c.toDefault) {
            EXPECT_TRUE(face.defaultProcedureCalls.empty());
            continue;
        }
        // Has to stop the test on failure, since the next line reads element 0.
        ASSERT_EQ(face.defaultProcedureCalls.size(), 1u);
        const QMSG& passed = face.defaultProcedureCalls[0];
        EXPECT_EQ(passed.hwnd, TheMainWindow.client);
        EXPECT_EQ(passed.msg, c.message);
        EXPECT_EQ(passed.mp1, c.mp1);
        EXPECT_EQ(passed.mp2, c.mp2);
    }
}

TEST_F(MainWindowTest, TimerOtherThanTheFrameTimerChangesNothing) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
    // One beat moves playback onto tile 0, so the state compared below is that of a running
    // animation and not the one right after a load.
    face.FireTimer(TheMainWindow.client, FrameTimerId);
    const PlaybackState before = Playback;
    const std::size_t timerEvents = face.timerEvents.size();
    const std::size_t drawings = face.drawings.size();

    // The list includes both ends of the 16-bit range, 0 and 0xFFFF.
    for (USHORT other : {USHORT{0}, USHORT{1}, USHORT{3}, USHORT{0xFFFF}})
        EXPECT_EQ(Send(WM_TIMER, MPFROMSHORT(other)), 0) << other;

    EXPECT_TRUE(SamePlayback(Playback, before));
    EXPECT_EQ(face.timerEvents.size(), timerEvents);
    EXPECT_EQ(face.drawings.size(), drawings);

    // Only the low 16 bits name the timer.
    Send(WM_TIMER, MPFROM2SHORT(FrameTimerId, 7));
    // The 7 in the upper half is ignored, so this counts as a normal beat and steps from tile 0 to
    // tile 1.
    EXPECT_EQ(Playback.tileIndex, before.tileIndex + 1);
}

TEST_F(MainWindowTest, CreationKeepsASpaceLoadsWhenAskedAndStartsTheTimer) {
    struct Case {
        const char* name;
        int autoLoad;
        std::string path;
        bool loaded;
        ULONG interval;
        std::int32_t stepDirection;
    };
    const std::string forward = Sheet("forward.jpg", FourTiles(300));
    const std::string backward = Sheet("backward.jpg", FourTiles(250, "-PLAY_BACKWARD"));
    // Named like a picture, so it is the content and not the extension that makes the load fail.
    const std::string text = TextFile("notes.jpg", "not a picture");
    const Case cases[] = {
        {"auto-load off", 0, forward, false, 175, Ascending},
        {"auto-load of a forward sheet", 1, forward, true, 300, Ascending},
        {"auto-load of a backward sheet", 1, backward, true, 250, Descending},
        {"auto-load of a file that is no JPEG", 1, text, false, 175, Ascending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same globals serve all four cases. Frames, parameters and playback left by the case
        // before are put back first, or a failed load would still find a table and the wrong
        // interval.
        FreeFrames();
        SetDefaultParameters(CurrentParameters);
        SetInitialPlaybackState(Playback);
        Playback.halted = true;
        Settings.autoLoad = c.autoLoad;
        std::strcpy(LoadPath, c.path.c_str());
        const std::size_t from = face.timerEvents.size();

        CreateMainWindow();

        // The space is there whether or not a load was asked for or succeeded, since painting the
        // default picture needs it too.
        EXPECT_NE(TheMainWindow.space, nullptr);
        EXPECT_EQ(FrameTable != nullptr, c.loaded);
        // Playback starts only after a load; otherwise the flag stays.
        EXPECT_EQ(Playback.halted, !c.loaded);
        if (c.loaded) {
            EXPECT_EQ(Playback.stepDirection, c.stepDirection);
        }
        const auto events = FrameTimerEventsSince(from);
        // Creation stops the timer once and then starts it once. The interval is read after the
        // load: 300 for the forward sheet, but the default 175 when nothing was loaded.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_FALSE(events[0].start);
        EXPECT_TRUE(events[1].start);
        EXPECT_EQ(events[1].timeoutMs, c.interval);
    }
}

TEST_F(MainWindowTest, PaintingBeforeAnyLoadErasesAndDrawsTheDefaultPicture) {
    CreateMainWindow();
    Send(WM_PAINT);

    // Begin and end of painting have to pair up, also when there are no frames.
    EXPECT_EQ(face.beginPaintCount, 1);
    EXPECT_EQ(face.endPaintCount, 1);
    EXPECT_EQ(face.eraseCount, 1);
    ASSERT_EQ(face.drawings.size(), 1u);
    const auto& drawing = face.drawings[0];
    EXPECT_EQ(drawing.space, TheMainWindow.space);
    EXPECT_EQ(drawing.bits, DefaultPicture.bits);
    EXPECT_EQ(drawing.width, DefaultPictureWidth);
    EXPECT_EQ(drawing.height, DefaultPictureHeight);
    // One to one, lower-left corner on the client's lower-left corner.
    const std::vector<POINTL> expected = {
        {0, 0}, {DefaultPictureWidth, DefaultPictureHeight}, {0, 0}, {DefaultPictureWidth, DefaultPictureHeight}};
    // The first two points are the target corners and the last two the source corners; equal pairs
    // mean that nothing is scaled. A shorter list would make the loop below read past its end.
    ASSERT_EQ(drawing.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(drawing.points[i].x, expected[i].x) << i;
        EXPECT_EQ(drawing.points[i].y, expected[i].y) << i;
    }
    EXPECT_EQ(drawing.rop, ROP_SRCCOPY);
    EXPECT_EQ(drawing.options, static_cast<ULONG>(BBO_IGNORE));
}

TEST_F(MainWindowTest, PaintingRightAfterALoadDrawsTileZeroInEveryDirection) {
    // No beat has run yet, so no tile has been stepped to and painting has to settle on tile 0
    // itself. The third string gives both directions together.
    for (const char* direction : {"-PLAY_FORWARD", "-PLAY_BACKWARD", "-PLAY_FORWARD -PLAY_BACKWARD"}) {
        SCOPED_TRACE(direction);
        // Drawings from the previous direction would break the count of one. Clearing before the
        // load also shows that loading draws nothing by itself.
        face.drawings.clear();
        face.eraseCount = 0;
        CreateMainWindowPlaying(Sheet("sheet.jpg", FourTiles(175, direction)));
        Send(WM_PAINT);
        ASSERT_EQ(face.drawings.size(), 1u);
        EXPECT_EQ(DrawnTile(face.drawings[0]), 0);
        EXPECT_EQ(face.drawings[0].width, TileWidth);
        EXPECT_EQ(face.drawings[0].height, TileHeight);
        EXPECT_EQ(face.eraseCount, 0);
    }
}

// A tile count larger than the table, as a change of the parameters that
// does not hold playback would leave it: painting and the beat never read
// past the table (the address sanitizer would see it).
TEST_F(MainWindowTest, TilesAreLookedUpWithinTheTableOnly) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
    // The table holds 4 entries while the count claims 40. Index 20 lies within the count but
    // outside the table, so a check against tileCount alone would let it through.
    CurrentParameters.tileCount = 40;
    Playback.tileIndex = 20;
    const std::size_t drawings = face.drawings.size();

    Send(WM_PAINT);
    ASSERT_EQ(face.drawings.size(), drawings + 1);
    // Painting falls back to the default picture when the table has no such tile.
    EXPECT_EQ(face.drawings.back().bits, DefaultPicture.bits);

    face.FireTimer(TheMainWindow.client, FrameTimerId);
    // The beat still steps from 20 to 21, finds no entry there, halts and draws nothing; the one
    // extra drawing is the earlier paint.
    EXPECT_EQ(Playback.tileIndex, 21);
    EXPECT_TRUE(Playback.halted);
    EXPECT_EQ(face.drawings.size(), drawings + 1);

    // Inside the table the tiles are found as before.
    Playback.tileIndex = 2;
    // The beat before set the flag, so it has to be cleared for playback to go on. The next beat
    // then steps from 2 to 3, the last tile in the table, although tileCount is still 40.
    Playback.halted = false;
    face.FireTimer(TheMainWindow.client, FrameTimerId);
    ASSERT_EQ(face.drawings.size(), drawings + 2);
    EXPECT_EQ(DrawnTile(face.drawings.back()), 3);
}

TEST_F(MainWindowTest, BeatsDrawStraightIntoTheKeptSpaceAndReArm) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(120)));
    // Leaves out the timer events of creation, so that the count covers the beats alone.
    const std::size_t from = face.timerEvents.size();

    std::vector<int> shown;
    for (int beat = 0; beat < 6; ++beat) {
        ASSERT_TRUE(face.FireTimer(TheMainWindow.client, FrameTimerId));
        shown.push_back(DrawnTile(face.drawings.back()));
        EXPECT_EQ(face.drawings.back().space, TheMainWindow.space);
    }

    // Six beats over four tiles: the first shows tile 0, the fifth wraps from 3 back to 0.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0, 1}));
    // Nothing is invalidated and no paint cycle runs, so the beats draw without help from
    // WM_PAINT.
    EXPECT_EQ(face.invalidateCount, 0);
    EXPECT_EQ(face.beginPaintCount, 0);
    EXPECT_EQ(face.eraseCount, 0);
    const auto events = FrameTimerEventsSince(from);
    // Two events for each of the six beats: a stop at the even index, then a start at the odd one
    // after it.
    ASSERT_EQ(events.size(), 12u);
    for (std::size_t i = 0; i < events.size(); i += 2) {
        EXPECT_FALSE(events[i].start);
        EXPECT_TRUE(events[i + 1].start);
        EXPECT_EQ(events[i + 1].timeoutMs, 120u);
    }
}

TEST_F(MainWindowTest, ClosingStopsHaltsStoresTheRestorePositionAndQuits) {
    struct Case {
        const char* name;
        bool minimized;
        const char* stored;
    };
    const Case cases[] = {
        {"in place", false, "300|200|"},
        {"minimized: where it will return to", true, "50|60|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        face.postedMessages.clear();
        CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
        // With SWP_MOVE alone the two zeros for the size are ignored and only the position
        // changes.
        WinSetWindowPos(TheMainWindow.frame, HWND_TOP, 300, 200, 0, 0, SWP_MOVE);
        // Both cases pass the restore position 50, 60. It may be stored only when the frame is
        // minimized; in place, the current 300, 200 counts.
        face.SetMinimized(TheMainWindow.frame, c.minimized, 50, 60, 100, 100);

        EXPECT_EQ(Send(WM_CLOSE), 0);

        EXPECT_FALSE(face.TimerRunning(TheMainWindow.client, FrameTimerId));
        EXPECT_TRUE(Playback.halted);
        EXPECT_EQ(face.profile["WindowPos"], c.stored);
        // The quit message is posted once, to the client window, and nothing else is posted while
        // closing.
        ASSERT_EQ(face.postedMessages.size(), 1u);
        EXPECT_EQ(face.postedMessages[0].hwnd, TheMainWindow.client);
        EXPECT_EQ(face.postedMessages[0].msg, WM_QUIT);
        // The window stays until shut-down destroys it.
        EXPECT_TRUE(face.IsVisible(TheMainWindow.frame));
    }
}

// A frame whose position cannot be asked for (a handle the window system
// no longer knows) stores no position: the last good one stays.
TEST_F(MainWindowTest, ClosingWithoutAPositionStoresNoneAndStillQuits) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
    // A known earlier value, so that overwriting or clearing it would show.
    face.profile["WindowPos"] = "7|8|";
    TheMainWindow.frame = nullptr;

    EXPECT_EQ(Send(WM_CLOSE), 0);

    EXPECT_EQ(face.profile["WindowPos"], "7|8|");
    EXPECT_FALSE(face.TimerRunning(TheMainWindow.client, FrameTimerId));
    EXPECT_TRUE(Playback.halted);
    ASSERT_EQ(face.postedMessages.size(), 1u);
    EXPECT_EQ(face.postedMessages[0].msg, WM_QUIT);
}

// ---- The menu update ----

constexpr int MenuItems[] = {CmdShowParameters, CmdUseKlaFile,  CmdAutoLoad,    CmdStop,        CmdSaveParameters,
                             CmdInterval100,    CmdInterval125, CmdInterval150, CmdInterval175, CmdInterval200,
                             CmdInterval250,    CmdInterval300, CmdInterval500};

// Collects the attributes into one map, so that a single comparison covers the whole list and a
// failure prints the items that differ.
std::map<int, USHORT> MenuAttributes(const FakeWindowSystem& face) {
    std::map<int, USHORT> attributes;
    for (int item : MenuItems) attributes[item] = face.MenuItemAttributes(TheMainWindow.frame, item);
    return attributes;
}

TEST_F(MainWindowTest, MenuUpdateSetsAndClearsEveryAttributeForEachState) {
    const std::string sheet = Sheet("four.jpg", FourTiles(500));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::map<int, USHORT> expected;  // items not named here: no attribute
    };
    // Each case turns over what the one before set, so that clearing shows.
    const Case cases[] = {
        {"start-up values, nothing loaded",
         [] {
             // The interval is still the default 175, which checks that preset; saving is disabled
             // because there are no frames.
             Settings.showSettings = 1;
             Settings.searchForKLA = 1;
             Settings.autoLoad = 0;
         },
         {{CmdShowParameters, MIA_CHECKED},
          {CmdUseKlaFile, MIA_CHECKED},
          {CmdSaveParameters, MIA_DISABLED},
          {CmdInterval175, MIA_CHECKED}}},
        {"switches flipped, halted, an interval off the presets",
         [] {
             Settings.showSettings = 0;
             Settings.searchForKLA = 0;
             // A value other than 0 or 1 still counts as on.
             Settings.autoLoad = 7;
             Playback.halted = true;
             // Lies between the presets 100 and 125, so no interval item is checked and the mark
             // on 175 has to go.
             CurrentParameters.intervalMs = 110;
         },
         {{CmdAutoLoad, MIA_CHECKED}, {CmdStop, MIA_CHECKED}, {CmdSaveParameters, MIA_DISABLED}}},
        {"loaded with a path: saving allowed",
         [&sheet] {
             Settings.autoLoad = 0;
             Playback.halted = false;
             std::strcpy(LoadPath, sheet.c_str());
             // The load replaces the 110 from the case before with the 500 given in the sheet,
             // which is why that preset is checked from here on.
             ASSERT_TRUE(LoadAnimation());
         },
         {{CmdInterval500, MIA_CHECKED}}},
        {"a chosen file that failed to load: saving still allowed, beside the frames",
         [] {
             // The failed load changes neither the frames nor ShownAnimationPath. Saving depends
             // on those and not on LoadPath, so it stays allowed.
             std::strcpy(LoadPath, "notes.txt");
             ASSERT_FALSE(LoadAnimation());
         },
         {{CmdInterval500, MIA_CHECKED}}},
        {"frames but no path of their own: saving not allowed",
         [] { ShownAnimationPath.clear(); },
         {{CmdSaveParameters, MIA_DISABLED}, {CmdInterval500, MIA_CHECKED}}},
        {"an interval of 0 shows as stopped",
         [] { CurrentParameters.intervalMs = 0; },
         {{CmdStop, MIA_CHECKED}, {CmdSaveParameters, MIA_DISABLED}}},
    };
    CreateMainWindow();
    // The order of the cases counts. The path cleared in the fifth is still empty in the sixth,
    // which is why saving is disabled there although frames are loaded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // The items are brought up to date when the menu opens; without this message the
        // attributes would still be those of the previous case.
        Send(WM_INITMENU);
        std::map<int, USHORT> expected;
        for (int item : MenuItems) expected[item] = 0;
        for (const auto& [item, attribute] : c.expected) expected[item] = attribute;
        EXPECT_EQ(MenuAttributes(face), expected);
    }
}

TEST_F(MainWindowTest, MenuUpdateChecksExactlyThePresetOfTheInterval) {
    CreateMainWindow();
    const int presets[] = {CmdInterval100, CmdInterval125, CmdInterval150, CmdInterval175,
                           CmdInterval200, CmdInterval250, CmdInterval300, CmdInterval500};
    for (int preset : presets) {
        // A preset's command id lies above CmdStop by its interval in milliseconds, so
        // CmdInterval150 gives 150. Renumbering these commands breaks that link.
        CurrentParameters.intervalMs = preset - CmdStop;
        Send(WM_INITMENU);
        // Looks at all eight presets each time, so a mark left over from the preset before is
        // caught as well.
        for (int item : presets)
            EXPECT_EQ(face.MenuItemAttributes(TheMainWindow.frame, item), item == preset ? MIA_CHECKED : 0)
                << "interval " << CurrentParameters.intervalMs << ", item " << item;
    }
}

TEST_F(MainWindowTest, FirstBeatWithoutAnimationHaltsAndTheMenuShowsStop) {
    CreateMainWindow();
    face.FireTimer(TheMainWindow.client, FrameTimerId);
    // The beat finds no frames and halts playback, yet the timer is armed again; the Stop mark
    // comes from the halted flag and not from a stopped timer.
    EXPECT_TRUE(face.TimerRunning(TheMainWindow.client, FrameTimerId));
    Send(WM_INITMENU);
    EXPECT_EQ(face.MenuItemAttributes(TheMainWindow.frame, CmdStop), MIA_CHECKED);
}

// ---- A file dropped on the window ----

MPARAM PathParameter(const std::string& path) {
    // Passes the string's own buffer, so the string has to live until Send returns.
    return reinterpret_cast<MPARAM>(path.c_str());
}

TEST_F(MainWindowTest, DroppedSheetIsOpenedFittedAndPlayed) {
    CreateMainWindow();
    const std::string sheet = Sheet("dropped.jpg", FourTiles(220));
    // Set by hand, so that the cleared flag below shows that the drop itself started playback.
    Playback.halted = true;
    const std::size_t from = face.timerEvents.size();

    EXPECT_EQ(Send(WM_DROPFILE, PathParameter(sheet)), 0);

    EXPECT_STREQ(LoadPath, sheet.c_str());
    ASSERT_NE(FrameTable, nullptr);
    EXPECT_EQ(ClientPos().cx, TileWidth);
    EXPECT_EQ(ClientPos().cy, TileHeight);
    EXPECT_FALSE(Playback.halted);
    const auto events = FrameTimerEventsSince(from);
    // One stop and one start: the drop restarts the timer once, with the 220 ms read from the new
    // sheet.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].timeoutMs, 220u);
}

TEST_F(MainWindowTest, DroppedFileThatIsNoJpegLeavesTheAnimationPlaying) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles(175)));
    const FrameEntry* table = FrameTable;
    const std::string text = TextFile("readme.txt", "hello");
    const std::size_t from = face.timerEvents.size();

    Send(WM_DROPFILE, PathParameter(text));

    // The same address as before means that the old frames were kept and not loaded again.
    EXPECT_EQ(FrameTable, table);
    EXPECT_STREQ(LoadPath, text.c_str());  // remembered, as the open command remembers it
    EXPECT_FALSE(Playback.halted);
    EXPECT_EQ(FrameTimerEventsSince(from).size(), 2u);  // restarted
}

TEST_F(MainWindowTest, DroppedPathThatDoesNotFitChangesNothing) {
    const std::string sheet = Sheet("four.jpg", FourTiles(175));
    CreateMainWindowPlaying(sheet);
    // LoadPathCapacity characters need one more place for the terminating null, so this is the
    // shortest path that does not fit.
    const std::string tooLong(LoadPathCapacity, 'a');
    const std::size_t from = face.timerEvents.size();

    Send(WM_DROPFILE, PathParameter(tooLong));
    // A null parameter carries no path and is turned down in the same way.
    Send(WM_DROPFILE, 0);

    EXPECT_STREQ(LoadPath, sheet.c_str());
    // The path is refused before playback is touched. A file that fits but is no JPEG differs
    // here: it replaces LoadPath and restarts the timer.
    EXPECT_TRUE(FrameTimerEventsSince(from).empty());
}

}  // namespace
