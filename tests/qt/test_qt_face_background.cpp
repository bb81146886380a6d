// Transparency on the Qt face: 32-bit pixels composited over the background
// pixel by pixel, at 1 x and zoomed, the checkerboard's squares fixed in
// device pixels from the client's lower-left corner; and what the client
// shows where no picture covers it.
#include <QtGui/QImage>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QWidget>
#include <cmath>
#include <string>
#include <vector>

#include "test_qt_face_fixture.h"
#include "ui/background.h"
#include "ui/placement.h"

namespace {

constexpr LONG ClientWidth = 160;  // wider than the menu's widest title
constexpr LONG ClientHeight = 40;

struct Rgba {
    std::uint8_t red, green, blue, alpha;
};

// A 32-bit raster as the image pipeline makes one: blue, green, red, alpha,
// rows bottom-up, alpha straight.
struct AlphaRaster {
    int width;
    int height;
    std::vector<std::uint8_t> bits;
    std::vector<Rgba> pixels;  // bottom row first
    const Rgba& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// 13 wide (three steps of four and a tail) by 5: clear pixels whose stored
// colour is loud, opaque ones, and every kind of partial alpha in between,
// in runs of four of a kind and mixed, the tails included.
AlphaRaster Sprite() {
    constexpr int Width = 13, Height = 5;
    constexpr std::uint8_t Alphas[Height][Width] = {
        {0, 0, 0, 0, 255, 255, 255, 255, 1, 127, 128, 254, 200}, {255, 0, 255, 0, 64, 64, 64, 64, 0, 0, 0, 0, 33},
        {128, 128, 128, 128, 0, 0, 0, 0, 255, 255, 255, 255, 0}, {17, 255, 0, 250, 255, 255, 255, 255, 0, 0, 0, 0, 255},
        {0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 255, 5, 128},
    };
    AlphaRaster raster{Width, Height, {}, {}};
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const int i = y * Width + x;
            const Rgba pixel{static_cast<std::uint8_t>(250 - 17 * x), static_cast<std::uint8_t>(40 * y + 3),
                             static_cast<std::uint8_t>(11 * i % 256), Alphas[y][x]};
            raster.pixels.push_back(pixel);
            raster.bits.insert(raster.bits.end(), {pixel.blue, pixel.green, pixel.red, pixel.alpha});
        }
    }
    return raster;
}

// Every alpha from 0 to 255 (the lower half of them in even rows, the upper
// in odd ones) with the colours where the arithmetic overflows first if it
// is wrong: 0, 127, 128 and 255, each channel its own.
AlphaRaster EveryAlpha() {
    constexpr int Width = 128, Height = 8;
    constexpr std::uint8_t Extremes[] = {0, 127, 128, 255};
    AlphaRaster raster{Width, Height, {}, {}};
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const std::uint8_t red = Extremes[y / 2];
            const Rgba pixel{red, static_cast<std::uint8_t>(255 - red), Extremes[x % 4],
                             static_cast<std::uint8_t>(x + Width * (y % 2))};
            raster.pixels.push_back(pixel);
            raster.bits.insert(raster.bits.end(), {pixel.blue, pixel.green, pixel.red, pixel.alpha});
        }
    }
    return raster;
}

// The background at device pixel (x, y) from the client's lower-left corner,
// worked out afresh.
std::uint32_t BackgroundAt(int x, int y) {
    if (Background.colour != CheckerboardBackground) return static_cast<std::uint32_t>(Background.colour);
    return (x / 8 + y / 8) % 2 == 0 ? 0xFFFFFFu : 0xCCCCCCu;
}

// c over b with straight alpha a, rounded to the nearest (no ties: 255 is odd).
int Over(int colour, int under, int alpha) {
    return static_cast<int>(std::lround((colour * alpha + under * (255.0 - alpha)) / 255.0 - 1e-9));
}

QRgb Expected(const Rgba& pixel, std::uint32_t under) {
    return qRgb(Over(pixel.red, static_cast<int>(under >> 16 & 0xFF), pixel.alpha),
                Over(pixel.green, static_cast<int>(under >> 8 & 0xFF), pixel.alpha),
                Over(pixel.blue, static_cast<int>(under & 0xFF), pixel.alpha));
}

QRgb At(const QImage& image, int x, int y) {
    return image.pixel(x, image.height() - 1 - y) | 0xFF000000u;
}

}  // namespace

class QtFaceBackground : public QtFaceDrawingTest {
protected:
    void SetUp() override {
        SetInitialBackground(Background);
        CreateDrawingWindow(ClientWidth, ClientHeight);
    }
    void TearDown() override { SetInitialBackground(Background); }

    LONG Draw(const std::uint8_t* bits, int width, int height, int bitCount, int zoom = 1, LONG x = 0, LONG y = 0) {
        header = BitmapHeader(width, height, bitCount);
        const POINTL points[4] = {{x, y}, {x + zoom * width, y + zoom * height}, {0, 0}, {width, height}};
        return GpiDrawBits(space, bits, &header, 4, points, ROP_SRCCOPY, BBO_IGNORE);
    }

    // Every device pixel of the client: the raster's pixel over the
    // background inside the zoomed picture, the background itself outside.
    void ExpectComposited(const QImage& image, const AlphaRaster& raster, int zoom, int x0, int y0) {
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int column = x - x0 < 0 ? -1 : (x - x0) / zoom;
                const int row = y - y0 < 0 ? -1 : (y - y0) / zoom;
                const bool inside = column >= 0 && column < raster.width && row >= 0 && row < raster.height;
                const QRgb expected =
                    inside ? Expected(raster.at(column, row), BackgroundAt(x, y)) : (0xFF000000u | BackgroundAt(x, y));
                if (At(image, x, y) != expected && ++wrong <= 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << At(image, x, y) << " not "
                                  << expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(QtFaceBackground, AlphaIsCompositedOverEachBackgroundPixelByPixelAtOneAndThreeTimes) {
    const AlphaRaster raster = Sprite();
    struct Place {
        LONG x, y;
    };
    // At the corner; off the squares' grid; cut at the lower left.
    const Place places[] = {{0, 0}, {5, 3}, {-4, -2}};
    for (std::int32_t colour : {CheckerboardBackground, 0x000000, 0x808080, 0xFFFFFF, 0x3C7A19}) {
        Background.colour = colour;
        for (int zoom : {1, 3}) {
            for (const Place& place : places) {
                SCOPED_TRACE(std::to_string(colour) + " at " + std::to_string(zoom) + " x, " + std::to_string(place.x) +
                             "," + std::to_string(place.y));
                ASSERT_TRUE(GpiErase(space));
                ASSERT_EQ(Draw(raster.bits.data(), raster.width, raster.height, 32, zoom, place.x, place.y), 1);
                ExpectComposited(*QtSurfaceOf(face, client), raster, zoom, place.x, place.y);
            }
        }
        // What the surface holds is what the widget shows.
        ExpectComposited(Shown(), raster, 3, -4, -2);
    }
}

TEST_F(QtFaceBackground, EveryAlphaIsBlendedExactlyOverTheExtremeColours) {
    const AlphaRaster raster = EveryAlpha();
    for (std::int32_t colour : {CheckerboardBackground, 0x000000, 0xFFFFFF, 0x7F807F, 0x807F80}) {
        Background.colour = colour;
        for (int zoom : {1, 2}) {
            SCOPED_TRACE(std::to_string(colour) + " at " + std::to_string(zoom) + " x");
            ASSERT_TRUE(GpiErase(space));
            ASSERT_EQ(Draw(raster.bits.data(), raster.width, raster.height, 32, zoom, 3, 1), 1);
            ExpectComposited(*QtSurfaceOf(face, client), raster, zoom, 3, 1);
        }
    }
}

TEST_F(QtFaceBackground, AClearPixelNeverShowsItsStoredColour) {
    // Every colour a clear pixel may store, over a plain and a checkered
    // background: only the background shows.
    constexpr int Width = 16;
    std::vector<std::uint8_t> bits;
    for (int i = 0; i < Width; ++i) bits.insert(bits.end(), {static_cast<std::uint8_t>(i * 16), 0xFF, 0x00, 0x00});
    for (std::int32_t colour : {CheckerboardBackground, 0x102030}) {
        SCOPED_TRACE(colour);
        Background.colour = colour;
        for (int zoom : {1, 2}) {
            ASSERT_EQ(Draw(bits.data(), Width, 1, 32, zoom), 1);
            for (int x = 0; x < zoom * Width; ++x)
                EXPECT_EQ(At(*QtSurfaceOf(face, client), x, 0), 0xFF000000u | BackgroundAt(x, 0)) << x;
        }
    }
}

TEST_F(QtFaceBackground, TheStripBesideANarrowTileShowsTheBackground) {
    const AlphaRaster sprite = Sprite();
    // A 24-bit tile of the same size, one grey.
    const int stride = (3 * sprite.width + 3) / 4 * 4;
    const std::vector<std::uint8_t> opaque(static_cast<std::size_t>(stride * sprite.height), 0x40);
    struct Case {
        const char* name;
        std::int32_t colour;
        int bitCount;
        bool white;  // the strip stays white, as it always was
    };
    // In this order: each drawing follows the one before, as beats do.
    const Case cases[] = {
        {"a 24-bit tile over the checkerboard", CheckerboardBackground, 24, true},
        {"a 32-bit tile over the checkerboard", CheckerboardBackground, 32, false},
        {"a 24-bit tile after it", CheckerboardBackground, 24, true},
        {"a 24-bit tile over grey", 0x808080, 24, false},
        {"a 32-bit tile over black", 0x000000, 32, false},
        {"a 24-bit tile over white", 0xFFFFFF, 24, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Background.colour = c.colour;
        const std::uint8_t* bits = c.bitCount == 32 ? sprite.bits.data() : opaque.data();
        ASSERT_EQ(Draw(bits, sprite.width, sprite.height, c.bitCount), 1);
        for (const QImage& image : {*QtSurfaceOf(face, client), Shown()}) {
            int wrong = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (x < sprite.width && y < sprite.height) continue;
                    const QRgb expected = 0xFF000000u | (c.white ? 0xFFFFFFu : BackgroundAt(x, y));
                    if (At(image, x, y) != expected && ++wrong <= 3)
                        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << At(image, x, y);
                }
            }
            EXPECT_EQ(wrong, 0);
        }
        EXPECT_EQ(At(*QtSurfaceOf(face, client), 0, 0),
                  c.bitCount == 32 ? Expected(sprite.at(0, 0), BackgroundAt(0, 0)) : qRgb(0x40, 0x40, 0x40));
    }
    // Erasing, as before the default picture, takes the chosen colour too.
    Background.colour = 0x808080;
    ASSERT_TRUE(GpiErase(space));
    EXPECT_EQ(At(*QtSurfaceOf(face, client), ClientWidth - 1, ClientHeight - 1), qRgb(0x80, 0x80, 0x80));
    SetInitialBackground(Background);
    ASSERT_TRUE(GpiErase(space));
    EXPECT_EQ(At(*QtSurfaceOf(face, client), ClientWidth - 1, ClientHeight - 1), qRgb(0xFF, 0xFF, 0xFF));
}

TEST_F(QtFaceBackground, TheColourDialogOpensOnTheColourGivenAndAnswersTheChoice) {
    bool shown = false;
    face.modalWindowShown = [&shown](QtModalWindow window) {
        shown = true;
        EXPECT_EQ(window.kind(), QtModalKind::ColourDialog);
        auto* dialog = qobject_cast<QColorDialog*>(window.dialog());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->currentColor(), QColor(0x3C, 0x7A, 0x19));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Background colour"));
        dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        dialog->accept();
    };
    ULONG colour = 0x3C7A19;
    EXPECT_TRUE(WinColorDlg(client, "Background colour", &colour));
    EXPECT_TRUE(shown);
    EXPECT_EQ(colour, 0x123456u);

    // Escape cancels, and the colour stays.
    face.modalWindowShown = [](QtModalWindow window) { window.PressKey(Qt::Key_Escape); };
    colour = 0x010203;
    EXPECT_FALSE(WinColorDlg(client, "Background colour", &colour));
    EXPECT_EQ(colour, 0x010203u);
    EXPECT_FALSE(WinColorDlg(client, "Background colour", nullptr));
}

// On a screen scaled by 2 (or 1.5) the squares are still 8 device pixels and
// every tile pixel one: run in a child process, because Qt reads the scale
// factor once, when the application starts.
TEST_F(QtFaceBackground, TheCheckerboardCountsDevicePixelsAtEveryScale) {
    if (!InChild()) {
        for (const char* scale : {"2", "1.5"}) {
            SCOPED_TRACE(scale);
            QProcessEnvironment scaled;
            scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
            EXPECT_TRUE(
                RunChildTest(QStringLiteral("QtFaceBackground.TheCheckerboardCountsDevicePixelsAtEveryScale"), scaled));
        }
        return;
    }
    ASSERT_GT(QtWidgetOf(face, client)->devicePixelRatioF(), 1.0);
    const AlphaRaster raster = Sprite();
    for (int zoom : {1, 3}) {
        SCOPED_TRACE(zoom);
        ASSERT_TRUE(GpiErase(space));
        ASSERT_EQ(Draw(raster.bits.data(), raster.width, raster.height, 32, zoom, 5, 3), 1);
        ExpectComposited(*QtSurfaceOf(face, client), raster, zoom, 5, 3);
    }
}
