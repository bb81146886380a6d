// The integer zoom through the in-memory face: the menu states, the commands
// and keys, the refit after a zoom, a load and a rotation, and the profile.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/playback.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "test_main_window_fixture.h"
#include "ui/preview_settings.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

// Drives the zoom by commands, menu messages, timer beats and paints sent to a main window on the
// fake face, then reads the outcome back from that face: frame and client positions, menu
// attributes, invalidations and recorded drawings. The factor lives in Preview.zoomFactor, which
// the tests read and in one case set themselves. Expected sizes are the tile or default picture
// size times that factor, except where the screen is too small.
constexpr int TileWidth = 30;
constexpr int TileHeight = 24;

SheetSpec FourTiles() {
    return SheetSpec{2, 2, TileWidth, TileHeight, CompleteOptions(2, 2, 4, 175)};
}

// The expected maps must hold exactly these six keys, since map equality compares keys as well as
// attributes.
constexpr int ZoomItems[] = {CmdZoomIn, CmdZoomOut, CmdZoom1, CmdZoom2, CmdZoom3, CmdZoom4};

class ZoomTest : public MainWindowTest {
protected:
    // WM_INITMENU goes first, so the attributes read back reflect the factor as it stands at this
    // call.
    std::map<int, USHORT> ZoomMenu() {
        Send(WM_INITMENU);
        std::map<int, USHORT> attributes;
        for (int item : ZoomItems) attributes[item] = face.MenuItemAttributes(TheMainWindow.frame, item);
        return attributes;
    }
    SWP FramePos() const { return face.WindowPos(TheMainWindow.frame); }
    // The lower-left corner and the size the client has, as one record.
    struct Placement {
        LONG x, y, clientWidth, clientHeight;
        bool operator==(const Placement&) const = default;
    };
    // The corner comes from the frame but the size from the client, so a size compares directly
    // with tile size times factor, without allowing for borders.
    Placement Placed() const { return {FramePos().x, FramePos().y, ClientPos().cx, ClientPos().cy}; }
};

TEST_F(ZoomTest, TheMenuChecksTheFactorInUseAndDisablesTheStepThatCannotGoFurther) {
    CreateMainWindow();
    struct Case {
        std::int32_t factor;
        std::map<int, USHORT> expected;
    };
    // Factor 1 comes again after 4 to show that the check and the disabling left by earlier
    // factors are cleared.
    const Case cases[] = {
        {1,
         {{CmdZoomIn, 0},
          {CmdZoomOut, MIA_DISABLED},
          {CmdZoom1, MIA_CHECKED},
          {CmdZoom2, 0},
          {CmdZoom3, 0},
          {CmdZoom4, 0}}},
        {2, {{CmdZoomIn, 0}, {CmdZoomOut, 0}, {CmdZoom1, 0}, {CmdZoom2, MIA_CHECKED}, {CmdZoom3, 0}, {CmdZoom4, 0}}},
        {3, {{CmdZoomIn, 0}, {CmdZoomOut, 0}, {CmdZoom1, 0}, {CmdZoom2, 0}, {CmdZoom3, MIA_CHECKED}, {CmdZoom4, 0}}},
        {4,
         {{CmdZoomIn, MIA_DISABLED},
          {CmdZoomOut, 0},
          {CmdZoom1, 0},
          {CmdZoom2, 0},
          {CmdZoom3, 0},
          {CmdZoom4, MIA_CHECKED}}},
        {1,
         {{CmdZoomIn, 0},
          {CmdZoomOut, MIA_DISABLED},
          {CmdZoom1, MIA_CHECKED},
          {CmdZoom2, 0},
          {CmdZoom3, 0},
          {CmdZoom4, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        // Set directly instead of by a command, so the menu alone is under test and no refit is
        // involved.
        Preview.zoomFactor = c.factor;
        EXPECT_EQ(ZoomMenu(), c.expected);
    }
}

TEST_F(ZoomTest, ZoomItemsAndStepsRefitTheFrameInPlaceAroundTheZoomedTile) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles()));
    const Placement start = Placed();
    ASSERT_EQ(start.clientWidth, TileWidth);
    struct Step {
        int command;
        std::int32_t factor;
    };
    // The steps stop at both ends.
    const Step steps[] = {{CmdZoom3, 3},   {CmdZoomIn, 4}, {CmdZoomIn, 4}, {CmdZoomOut, 3}, {CmdZoom1, 1},
                          {CmdZoomOut, 1}, {CmdZoomIn, 2}, {CmdZoom4, 4},  {CmdZoom1, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const int invalidated = face.invalidateCount;
        // Must be worked out before the command runs, because the command alters the factor. The
        // second CmdZoomIn finds 4 and expects 4, so it must cause no invalidation.
        const bool changes = step.factor != Preview.zoomFactor;
        EXPECT_EQ(Command(step.command), 1);
        EXPECT_EQ(Preview.zoomFactor, step.factor);
        // CmdZoom3, for example, must give a 90 by 72 client with the corner unmoved.
        EXPECT_EQ(Placed(), (Placement{start.x, start.y, TileWidth * step.factor, TileHeight * step.factor}));
        EXPECT_EQ(face.invalidateCount > invalidated, changes);
    }
    EXPECT_EQ(Placed(), start);
}

TEST_F(ZoomTest, AGreyedStepOrTheFactorInUseLeavesAFramePartlyOffTheScreenWhereItIs) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles()));
    // Where only a user's move can put it: beyond the right edge.
    WinSetWindowPos(TheMainWindow.frame, HWND_TOP, face.screenWidth - 10, 100, 0, 0, SWP_MOVE);
    const Placement off = Placed();
    // At factor 1 the first command has no step left and the second names the current factor.
    for (const int command : {CmdZoomOut, CmdZoom1}) {
        SCOPED_TRACE(command);
        Command(command);
        EXPECT_EQ(Placed(), off);
    }
    // A real change may move the frame, so its new placement becomes the reference for the
    // CmdZoomIn that cannot go past 4.
    Command(CmdZoom4);
    const Placement zoomed = Placed();
    Command(CmdZoomIn);
    EXPECT_EQ(Placed(), zoomed);
}

TEST_F(ZoomTest, EveryDrawingStretchesTheWholePictureByTheFactor) {
    CreateMainWindowPlaying(Sheet("four.jpg", FourTiles()));
    Command(CmdZoom3);
    const std::size_t before = face.drawings.size();
    face.FireTimer(TheMainWindow.client, FrameTimerId);  // a beat
    Send(WM_PAINT);
    // The beat and the paint together add two drawings; earlier ones are skipped by starting at
    // the old count.
    ASSERT_EQ(face.drawings.size(), before + 2);
    for (std::size_t i = before; i < face.drawings.size(); ++i) {
        const auto& points = face.drawings[i].points;
        ASSERT_EQ(points.size(), 4u);
        EXPECT_EQ(points[0].x, 0);
        EXPECT_EQ(points[0].y, 0);
        // Points 0 and 1 bound the target, 2 and 3 the source: 30 by 24 is stretched to 90 by 72.
        EXPECT_EQ(points[1].x, 3 * TileWidth);
        EXPECT_EQ(points[1].y, 3 * TileHeight);
        EXPECT_EQ(points[2].x, 0);
        EXPECT_EQ(points[2].y, 0);
        EXPECT_EQ(points[3].x, TileWidth);
        EXPECT_EQ(points[3].y, TileHeight);
    }

    // Without an animation the default picture is zoomed the same way.
    FreeFrames();
    Send(WM_PAINT);
    const auto& logo = face.drawings.back().points;
    EXPECT_EQ(logo[1].x, 3 * DefaultPictureWidth);
    EXPECT_EQ(logo[3].x, DefaultPictureWidth);
}

TEST_F(ZoomTest, ALoadAndARotationFitTheZoomedTile) {
    CreateMainWindow();
    Command(CmdZoom2);
    EXPECT_EQ(ClientPos().cx, 2 * DefaultPictureWidth);

    const std::string sheet = Sheet("four.jpg", FourTiles());
    // The script holds the path by reference, so the string must outlive the CmdOpen that runs it.
    face.fileDialogScripts.push_back([&sheet](FakeDialog& dialog) {
        std::snprintf(dialog.fileDialog()->szFullFile, FileDialogPathCapacity, "%s", sheet.c_str());
        dialog.fileDialog()->lReturn = DID_OK;
    });
    const Placement before = Placed();
    Command(CmdOpen);
    EXPECT_EQ(Placed(), (Placement{before.x, before.y, 2 * TileWidth, 2 * TileHeight}));

    Command(CmdRotateLeft);
    // A quarter turn swaps the sides, so the 60 by 48 client becomes 48 by 60.
    EXPECT_EQ(Placed(), (Placement{before.x, before.y, 2 * TileHeight, 2 * TileWidth}));
}

TEST_F(ZoomTest, AZoomedTileLargerThanTheScreenIsHeldToIt) {
    face.screenWidth = 200;
    face.screenHeight = 150;
    // At factor 4 this tile needs 360 by 240, more than the 200 by 150 screen in both directions.
    CreateMainWindowPlaying(Sheet("big.jpg", SheetSpec{1, 1, 90, 60, CompleteOptions(1, 1, 1, 175)}));
    Command(CmdZoom4);
    // The whole frame is checked here, not the client, because the frame is what must match the
    // screen.
    const SWP frame = FramePos();
    EXPECT_EQ(frame.cx, 200);
    EXPECT_EQ(frame.cy, 150);
    EXPECT_EQ(frame.x, 0);
    EXPECT_EQ(frame.y, 0);
}

}  // namespace
