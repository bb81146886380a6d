// The arithmetic between the layer's places (device pixels from the screen's
// lower-left corner, outer rectangles) and Qt's (logical pixels from the
// top-left, insides), at whole and fractional scale factors.
#include <gtest/gtest.h>

#include "ui/qt/window_geometry.h"
#include "ui/qt/window_placement.h"

namespace {

using namespace placement_arithmetic;

constexpr double Scales[] = {1.0, 1.25, 1.5, 2.0};

// A 1024 x 768 device-pixel screen in logical pixels at a scale.
QRect ScreenAt(qreal scale) {
    return QRect(0, 0, ToLogical(1024, scale), ToLogical(768, scale));
}

TEST(WindowPlacementArithmetic, ByDevicePixelsTheOuterLowerLeftCornerIsExactlyWhereAsked) {
    struct Case {
        DevicePlace place;
        QSize inside;
        QMargins frame;
        double scale;
        QRect expected;  // the inside, as X counts: from the top-left
    };
    const Case cases[] = {
        // openbox's frame at 1.25: a 200 x 200 tile under a 50 px menu bar.
        {{0, 0}, {200, 250}, {1, 20, 1, 1}, 1.25, {1, 768 - 271 + 20, 200, 250}},
        {{101, 57}, {201, 251}, {1, 20, 1, 1}, 1.25, {102, 768 - 57 - 272 + 20, 201, 251}},
        // metacity's: no borders, a 37 px title bar, an odd height at 1.5.
        {{250, 40}, {288, 201}, {0, 37, 0, 0}, 1.5, {250, 768 - 40 - 238 + 37, 288, 201}},
        {{0, 0}, {64, 64}, {}, 1.5, {0, 704, 64, 64}},  // bare X
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.place.x << "|" << c.place.y << " at " << c.scale);
        const QRect inside = DeviceInside(c.place, c.inside, c.frame, ScreenAt(c.scale), c.scale);
        EXPECT_EQ(inside, c.expected);
        // And back: the outer rectangle's lower-left corner from the bottom.
        EXPECT_EQ(inside.x() - c.frame.left(), c.place.x);
        EXPECT_EQ(768 - (inside.y() + inside.height() + c.frame.bottom()), c.place.y);
    }
}

// Without X11 Qt places by logical pixels: a device pixel off at most.
TEST(WindowPlacementArithmetic, ByLogicalPixelsTheOuterLowerLeftCornerIsWithinADevicePixel) {
    const QMargins frame(1, 20, 1, 1);
    for (const double scale : Scales) {
        for (const DevicePlace place : {DevicePlace{0, 0}, DevicePlace{100, 100}, DevicePlace{201, 57}}) {
            SCOPED_TRACE(testing::Message() << scale << " at " << place.x << "|" << place.y);
            const QSize inside(ToLogical(201, scale), ToLogical(150, scale));
            const QRect screen = ScreenAt(scale);
            const QRect placed = InsideFor(place, inside, frame, screen, scale);
            // Back in the layer's terms: the outer rectangle's lower-left corner.
            const QRect outer = placed.marginsAdded(frame);
            const LONG x = ToDevice(outer.left(), scale);
            const LONG bottom = ToDevice(screen.height() - (outer.top() + outer.height()), scale);
            EXPECT_NEAR(x, place.x, scale > 1.0 ? 1 : 0);
            EXPECT_NEAR(bottom, place.y, scale > 1.0 ? 1 : 0);
            if (place.x == 0 && place.y == 0) {
                // At the corner nothing may be off the screen, not one row.
                EXPECT_GE(outer.left(), 0);
                EXPECT_LE(outer.top() + outer.height(), screen.height());
            }
        }
    }
}

TEST(WindowPlacementArithmetic, AnInsideLengthNeverLosesADeviceRowOrColumn) {
    for (const double scale : Scales) {
        for (const LONG device : {64, 200, 201, 288, 144, 133}) {
            for (const int frame : {0, 1, 2, 21}) {
                SCOPED_TRACE(testing::Message() << device << " at " << scale << " with " << frame);
                const int length = InsideLength(device, frame, scale);
                EXPECT_GE(ToDevice(length + frame, scale), device);
                // And never a whole logical pixel more than needed.
                EXPECT_LT(ToDevice(length - 1 + frame, scale), device);
            }
        }
    }
    EXPECT_EQ(InsideLength(0, 5, 1.5), 1);  // never an empty window
}

TEST(WindowPlacementArithmetic, CentringMatchesTheLogicAndADialogKeepsItsCentreWhenItsFrameIsLearnt) {
    const QSize inside(335, 116);
    const QRect screen = ScreenAt(1.0);
    const DevicePlace guessed = CentredPlace(inside, QMargins(), screen, 1.0);
    EXPECT_EQ(guessed.x, (1024 - 335) / 2);
    EXPECT_EQ(guessed.y, (768 - 116) / 2);
    // A frame of 1 px borders and a 20 px title bar, learnt once shown.
    const QMargins frame(1, 20, 1, 1);
    const DevicePlace kept = SameCentre(guessed, inside, QMargins(), frame, 1.0);
    const DevicePlace centred = CentredPlace(inside, frame, screen, 1.0);
    EXPECT_NEAR(kept.x, centred.x, 1);
    EXPECT_NEAR(kept.y, centred.y, 1);
    // An oversized dialog: differences divide toward zero (-101 gives -50).
    const DevicePlace oversized = CentredPlace(QSize(1024 + 101, 768 + 101), QMargins(), screen, 1.0);
    EXPECT_EQ(oversized.x, -50);
    EXPECT_EQ(oversized.y, -50);
}

}  // namespace
