/*
 * Checks the functions that measure the screen, fit a frame around a picture, report where a
 * window returns to and centre a dialog. The helpers create windows in the fake at a known place
 * and then clear setPosCalls, so a test sees just the moves made by the function under test.
 * Tables of cases hold the input and the resulting rectangle. Coordinates start at the bottom
 * left, as in Presentation Manager, so "top" means a large y. ScreenSize is a global shared by
 * these functions, which the fixture restores.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/fake/fake_window_system.h"
#include "ui/placement.h"

namespace {

class PlacementTest : public ::testing::Test {
protected:
    PlacementTest() : savedScreen_(ScreenSize) {}
    ~PlacementTest() override { ScreenSize = savedScreen_; }

    // A frame with its client; the fake reports the client inside the border,
    // below the title and menu bars.
    HWND NewFrame(LONG x, LONG y, HWND* client) {
        // Both bars matter: their heights are part of what FitFrameToClient has to allow for.
        ULONG flags = FCF_TITLEBAR | FCF_MENU;
        HWND frame = face.WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "NoClass", "Test", 0, 0, 1, client);
        // With SWP_MOVE alone the two zeros for the size are ignored.
        face.WinSetWindowPos(frame, HWND_TOP, x, y, 0, 0, SWP_MOVE);
        face.setPosCalls.clear();
        return frame;
    }

    HWND NewWindow(LONG x, LONG y, LONG cx, LONG cy) {
        HWND window = face.CreateTestWindow(nullptr);
        face.WinSetWindowPos(window, HWND_TOP, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
        face.setPosCalls.clear();
        return window;
    }

    // A handle the window system never handed out: every query of it fails.
    HWND UnknownWindow() { return reinterpret_cast<HWND>(&unknownTarget_); }

    FakeWindowSystem face;

private:
    ScreenExtent savedScreen_;
    // Its address serves as the unknown handle: not null, and different from any window the fake
    // created.
    int unknownTarget_ = 0;
};

TEST_F(PlacementTest, QueryScreenSizeKeepsTheDesktopSize) {
    // Both sizes are changed so that old values left in ScreenSize can't pass.
    face.screenWidth = 1280;
    face.screenHeight = 1024;
    QueryScreenSize();
    EXPECT_EQ(ScreenSize.width, 1280);
    EXPECT_EQ(ScreenSize.height, 1024);
}

// The screen, the frame's start position and the picture on one side, the frame's final rectangle
// on the other.
struct FitCase {
    const char* name;
    LONG screenWidth, screenHeight;
    LONG menuBarHeight;
    LONG frameX, frameY;
    LONG pictureWidth, pictureHeight;
    LONG x, y, cx, cy;  // the frame afterwards
};

// The fake frame adds 1 pixel of border on each side, a 20-pixel title bar
// and the menu bar: width + 2, height + 2 + 20 + menu.
const FitCase FitCases[] = {
    {"fits where it is", 1024, 768, 18, 100, 100, 200, 150, 100, 100, 202, 190},
    {"partly off the right edge", 1024, 768, 18, 900, 100, 200, 150, 822, 100, 202, 190},
    {"partly off the top edge", 1024, 768, 18, 100, 700, 200, 150, 100, 578, 202, 190},
    {"off the right and the top edge", 1024, 768, 18, 1000, 760, 200, 150, 822, 578, 202, 190},
    {"at negative coordinates", 1024, 768, 18, -50, -30, 200, 150, 0, 0, 202, 190},
    {"wider and taller than the screen", 1024, 768, 18, 100, 100, 2000, 1000, 0, 0, 1024, 768},
    {"larger than the screen from negative coordinates", 800, 600, 18, -10, -10, 5000, 5000, 0, 0, 800, 600},
    {"exactly as large as the screen", 1024, 768, 18, 5, 5, 1022, 728, 0, 0, 1024, 768},
    {"a wrapped menu bar is measured, not guessed", 1024, 768, 36, 100, 100, 200, 150, 100, 100, 202, 208},
};

// A 200 x 150 picture with an 18-pixel menu needs 202 x 190 (150 + 2 + 20 + 18). At x = 900 that
// would end at 1102, so the frame moves to 1024 - 202 = 822; at y = 700 it moves to 768 - 190 =
// 578. A frame larger than the screen is cut to its size and placed at 0, 0.
TEST_F(PlacementTest, FitFrameToClientSizesTheClientAndKeepsTheFrameOnTheScreen) {
    for (const FitCase& c : FitCases) {
        SCOPED_TRACE(c.name);
        face.screenWidth = c.screenWidth;
        face.screenHeight = c.screenHeight;
        face.menuBarHeight = c.menuBarHeight;
        HWND client = nullptr;
        HWND frame = NewFrame(c.frameX, c.frameY, &client);

        FitFrameToClient(frame, client, c.pictureWidth, c.pictureHeight);

        const SWP after = face.WindowPos(frame);
        EXPECT_EQ(after.x, c.x);
        EXPECT_EQ(after.y, c.y);
        EXPECT_EQ(after.cx, c.cx);
        EXPECT_EQ(after.cy, c.cy);
        // The first estimate sizes only and leaves out the menu bar; the
        // final move neither restacks nor shows the frame.
        ASSERT_EQ(face.setPosCalls.size(), 2u);
        EXPECT_EQ(face.setPosCalls[0].flags, ULONG{SWP_SIZE});
        EXPECT_EQ(face.setPosCalls[0].cx, c.pictureWidth + 2 * face.borderWidth);
        EXPECT_EQ(face.setPosCalls[0].cy, c.pictureHeight + 2 * face.borderHeight + face.titleBarHeight);
        EXPECT_EQ(face.setPosCalls[1].flags, ULONG{SWP_MOVE | SWP_SIZE});
        // A frame as large as the screen may have been cut, so the client is compared only when
        // both sides are smaller.
        if (c.cx < c.screenWidth && c.cy < c.screenHeight) {
            const SWP inside = face.WindowPos(client);
            EXPECT_EQ(inside.cx, c.pictureWidth);
            EXPECT_EQ(inside.cy, c.pictureHeight);
        }
    }
}

TEST_F(PlacementTest, FitFrameToClientSurvivesAbsurdPictureSizes) {
    HWND client = nullptr;
    HWND frame = NewFrame(100, 100, &client);
    // The largest signed 32-bit number: adding the borders to it in 32 bits would overflow.
    FitFrameToClient(frame, client, 0x7FFFFFFF, 0x7FFFFFFF);
    const SWP after = face.WindowPos(frame);
    EXPECT_EQ(after.x, 0);
    EXPECT_EQ(after.y, 0);
    EXPECT_EQ(after.cx, face.screenWidth);
    EXPECT_EQ(after.cy, face.screenHeight);
}

// The restore fields are USHORT, as the window system keeps them, and the expected values are
// 32-bit signed.
struct RestoreCase {
    const char* name;
    bool minimized;
    USHORT restoreX, restoreY, restoreCx, restoreCy;
    std::int32_t x, y, cx, cy;
};

// The window itself stands at (-20, 5), 300 x 200: where the icon of a
// minimized frame would be.
const RestoreCase RestoreCases[] = {
    {"a normal window reports where it is", false, 400, 300, 640, 480, -20, 5, 300, 200},
    {"a minimized window reports where it comes back to", true, 400, 300, 640, 480, 400, 300, 640, 480},
    {"restore positions are signed 16-bit numbers, sizes unsigned", true, 0xFFD8, 0x8000, 0xFFFF, 0, -40, -32768, 65535,
     0},
};

// Read as signed, 0xFFD8 is 65496 - 65536 = -40 and 0x8000 is -32768, while the size 0xFFFF stays
// 65535. A window that isn't minimized must ignore the restore values, which the first case sets
// all the same.
TEST_F(PlacementTest, RestoreQueriesGiveTheRestoreValuesOfAMinimizedWindow) {
    for (const RestoreCase& c : RestoreCases) {
        SCOPED_TRACE(c.name);
        HWND window = NewWindow(-20, 5, 300, 200);
        face.SetMinimized(window, c.minimized, c.restoreX, c.restoreY, c.restoreCx, c.restoreCy);
        std::int32_t x = 0, y = 0, cx = 0, cy = 0;
        ASSERT_TRUE(QueryRestorePosition(window, &x, &y));
        ASSERT_TRUE(QueryRestoreSize(window, &cx, &cy));
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(cx, c.cx);
        EXPECT_EQ(cy, c.cy);
    }
}

TEST_F(PlacementTest, RestoreQueriesOfAnUnknownWindowFailAndWriteNothing) {
    // Arbitrary values that must still be there afterwards, so callers can rely on their defaults
    // when a query fails.
    std::int32_t x = 11, y = 12;
    EXPECT_FALSE(QueryRestorePosition(UnknownWindow(), &x, &y));
    EXPECT_FALSE(QueryRestoreSize(UnknownWindow(), &x, &y));
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 12);
}

struct CentreCase {
    const char* name;
    std::int32_t screenWidth, screenHeight;
    LONG width, height;
    LONG x, y;
};

// The position is (screen - size) / 2 in C++ integer division: (800 - 201) / 2 is 299, and (800 -
// 901) / 2 is -101 / 2 = -50. A right shift would give -51 there.
const CentreCase CentreCases[] = {
    {"smaller than the screen", 800, 600, 200, 100, 300, 250},
    {"an odd difference rounds down", 800, 600, 201, 101, 299, 249},
    {"as large as the screen", 800, 600, 800, 600, 0, 0},
    {"larger than the screen, odd differences round toward zero", 800, 600, 901, 701, -50, -50},
    {"larger than the screen, even differences", 800, 600, 1000, 800, -100, -100},
};

TEST_F(PlacementTest, CentreDialogOnScreenMovesOnlyAndRoundsTowardZero) {
    for (const CentreCase& c : CentreCases) {
        SCOPED_TRACE(c.name);
        // The kept size counts, not what the desktop would say now.
        ScreenSize = ScreenExtent{c.screenWidth, c.screenHeight};
        // Starts away from the origin, so a result of 0, 0 has to come from a real move.
        HWND dialog = NewWindow(7, 9, c.width, c.height);
        CentreDialogOnScreen(dialog);
        ASSERT_EQ(face.setPosCalls.size(), 1u);
        EXPECT_EQ(face.setPosCalls[0].flags, ULONG{SWP_MOVE});
        EXPECT_EQ(face.setPosCalls[0].x, c.x);
        EXPECT_EQ(face.setPosCalls[0].y, c.y);
        const SWP after = face.WindowPos(dialog);
        EXPECT_EQ(after.cx, c.width);
        EXPECT_EQ(after.cy, c.height);
    }
}

// The 40 x 40 of the minimized window would give 380, 280; the restore size 400 x 200 gives 200,
// 200.
TEST_F(PlacementTest, CentreDialogOnScreenUsesTheRestoreSizeOfAMinimizedDialog) {
    ScreenSize = ScreenExtent{800, 600};
    HWND dialog = NewWindow(0, 0, 40, 40);
    face.SetMinimized(dialog, true, 0, 0, 400, 200);
    CentreDialogOnScreen(dialog);
    const SWP after = face.WindowPos(dialog);
    EXPECT_EQ(after.x, 200);
    EXPECT_EQ(after.y, 200);
}

TEST_F(PlacementTest, CentreDialogOnScreenLeavesADialogWithoutSizeAlone) {
    ScreenSize = ScreenExtent{800, 600};
    // The size query fails for this handle, and without a size there must be no move at all.
    CentreDialogOnScreen(UnknownWindow());
    EXPECT_TRUE(face.setPosCalls.empty());
}

}  // namespace
