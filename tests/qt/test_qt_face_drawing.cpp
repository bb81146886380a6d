// Drawing on the Qt face: bitmaps land in the kept surface and on the widget
// one image pixel to one device pixel, lower-left corner at the client's
// lower-left corner, also at a device pixel ratio of 2.
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "test_qt_face_fixture.h"
#include "ui/placement.h"

namespace {

constexpr LONG ClientWidth = 160;  // wider than the menu's widest title
constexpr LONG ClientHeight = 30;
constexpr QRgb White = 0xFFFFFFFFu;

struct Colour {
    std::uint8_t red, green, blue;
    QRgb rgb() const { return qRgb(red, green, blue); }
};

// A raster as the image pipeline makes one: rows bottom-up, padded to 4 bytes.
struct TestRaster {
    std::string name;
    int bitCount;
    int width;
    int height;
    std::vector<std::uint8_t> bits;
    std::vector<Colour> palette;
    std::vector<std::vector<Colour>> rowsBottomUp;  // what must show
};

BITMAPINFO2 HeaderOf(const TestRaster& raster) {
    BITMAPINFO2 header = BitmapHeader(raster.width, raster.height, raster.bitCount);
    for (std::size_t i = 0; i < raster.palette.size(); ++i)
        header.argbColor[i] = RGB2{raster.palette[i].blue, raster.palette[i].green, raster.palette[i].red, 0};
    return header;
}

const Colour Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255}, Yellow{255, 255, 0}, Cyan{0, 255, 255},
    Magenta{255, 0, 255}, Black{0, 0, 0}, Paper{255, 255, 255};

// 3 x 2, bottom row red-green-blue, top row yellow-cyan-magenta; 9 bytes of
// pixels and 3 of padding per row.
TestRaster TrueColour() {
    return TestRaster{"24-bit",
                      24,
                      3,
                      2,
                      {0, 0,   255, 0,   255, 0, 255, 0, 0,   0xEE, 0xEE, 0xEE,  //
                       0, 255, 255, 255, 255, 0, 255, 0, 255, 0xEE, 0xEE, 0xEE},
                      {},
                      {{Red, Green, Blue}, {Yellow, Cyan, Magenta}}};
}

// 8-bit through a palette that is not the grey ramp, so that a copy of the
// index instead of its colour would show.
TestRaster Grey() {
    return TestRaster{"8-bit",
                      8,
                      2,
                      2,
                      {0, 1, 0xEE, 0xEE, 2, 3, 0xEE, 0xEE},
                      {Red, Green, Blue, Yellow},
                      {{Red, Green}, {Blue, Yellow}}};
}

// 1-bit, nine pixels: a row that spills into its second byte.
TestRaster Mono() {
    return TestRaster{"1-bit",
                      1,
                      9,
                      1,
                      {0xA5, 0x80, 0xEE, 0xEE},
                      {Black, Paper},
                      {{Paper, Black, Paper, Black, Black, Paper, Black, Paper, Paper}}};
}

// Wide enough for the copy's four-pixel steps and an odd tail, each pixel
// its own colour.
// A 24-bit raster whose pixels take their colours from `colourAt` (x, y from
// the bottom), rows padded to `stride` bytes with a filler that must not show.
template <typename ColourAt>
TestRaster Raster24(std::string name, int width, int height, int stride, ColourAt colourAt) {
    TestRaster raster{std::move(name),
                      24,
                      width,
                      height,
                      std::vector<std::uint8_t>(static_cast<std::size_t>(stride * height), 0xEE),
                      {},
                      {}};
    for (int y = 0; y < height; ++y) {
        raster.rowsBottomUp.emplace_back();
        for (int x = 0; x < width; ++x) {
            const Colour colour = colourAt(x, y);
            raster.rowsBottomUp.back().push_back(colour);
            std::uint8_t* pixel = &raster.bits[static_cast<std::size_t>(y * stride + 3 * x)];
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
        }
    }
    return raster;
}

TestRaster Wide() {
    constexpr int Width = 13, Height = 3, Stride = 40;
    return Raster24("24-bit, 13 wide", Width, Height, Stride, [](int x, int y) {
        return Colour{static_cast<std::uint8_t>(20 * x), static_cast<std::uint8_t>(80 * y),
                      static_cast<std::uint8_t>(255 - 7 * x - y)};
    });
}

// The colour at layer coordinates (x from the left, y from the bottom) of an
// image the size of the client in device pixels.
QRgb At(const QImage& image, int x, int y) {
    return image.pixel(x, image.height() - 1 - y);
}

}  // namespace

class QtFaceDrawing : public QtFaceDrawingTest {
protected:
    void SetUp() override { CreateDrawingWindow(ClientWidth, ClientHeight); }

    LONG Draw(const TestRaster& raster, LONG x = 0, LONG y = 0) {
        header = HeaderOf(raster);
        const POINTL points[4] = {{x, y}, {x + raster.width, y + raster.height}, {0, 0}, {raster.width, raster.height}};
        return GpiDrawBits(space, raster.bits.data(), &header, 4, points, ROP_SRCCOPY, BBO_IGNORE);
    }

    void ExpectPicture(const QImage& image, const TestRaster& raster, int x0 = 0, int y0 = 0) {
        for (int y = 0; y < raster.height; ++y)
            for (int x = 0; x < raster.width; ++x)
                EXPECT_EQ(At(image, x0 + x, y0 + y), raster.rowsBottomUp[y][x].rgb()) << "at " << x << "," << y;
        // Nothing beside or above it.
        EXPECT_EQ(At(image, x0 + raster.width, y0), White);
        EXPECT_EQ(At(image, x0, y0 + raster.height), White);
    }
};

TEST_F(QtFaceDrawing, ClientIsAsLargeAsThePictureAsked) {
    SWP position{};
    ASSERT_TRUE(WinQueryWindowPos(client, &position));
    EXPECT_EQ(position.cx, ClientWidth);
    EXPECT_EQ(position.cy, ClientHeight);
    const QImage* surface = QtSurfaceOf(face, client);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->size(), QSize(ClientWidth, ClientHeight));
    EXPECT_EQ(surface->format(), QImage::Format_RGB32);
    // The procedure heard of the new size.
    ASSERT_GE(Count(WM_SIZE), 1);
    MPARAM lastSize = 0;
    for (const RecordedMessage& recorded : messages)
        if (recorded.message == WM_SIZE) lastSize = recorded.mp2;
    EXPECT_EQ(lastSize, MPFROM2SHORT(ClientWidth, ClientHeight));
}

TEST_F(QtFaceDrawing, RastersLandPixelForPixelWithTheBottomRowAtTheBottom) {
    for (const TestRaster& raster : {TrueColour(), Wide(), Grey(), Mono()}) {
        SCOPED_TRACE(raster.name);
        ASSERT_TRUE(GpiErase(space));
        ASSERT_EQ(Draw(raster), 1);
        ExpectPicture(*QtSurfaceOf(face, client), raster);
        ExpectPicture(Shown(), raster);
    }
}

TEST_F(QtFaceDrawing, DrawingOutsidePaintShowsAtOnceWithoutAPaintMessage) {
    const QImage* before = QtSurfaceOf(face, client);
    const uchar* pixels = before->constBits();
    const int paints = Count(WM_PAINT);
    ASSERT_EQ(Draw(TrueColour(), 5, 7), 1);
    EXPECT_EQ(Count(WM_PAINT), paints);
    // The same surface, not a new one.
    EXPECT_EQ(QtSurfaceOf(face, client), before);
    EXPECT_EQ(QtSurfaceOf(face, client)->constBits(), pixels);
    ExpectPicture(Shown(), TrueColour(), 5, 7);
}

TEST_F(QtFaceDrawing, PictureReachingBeyondTheClientIsCut) {
    struct Case {
        LONG x, y;
        int firstColumn, firstRow;  // of the picture, the first that lands
    };
    const Case cases[] = {{-1, 0, 1, 0}, {0, -1, 0, 1}, {ClientWidth - 2, ClientHeight - 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        GpiErase(space);
        ASSERT_EQ(Draw(TrueColour(), c.x, c.y), 1);
        const QImage& surface = *QtSurfaceOf(face, client);
        const TestRaster raster = TrueColour();
        for (int row = c.firstRow; row < raster.height && c.y + row < ClientHeight; ++row)
            for (int column = c.firstColumn; column < raster.width && c.x + column < ClientWidth; ++column)
                EXPECT_EQ(At(surface, c.x + column, c.y + row), raster.rowsBottomUp[row][column].rgb());
    }
}

TEST_F(QtFaceDrawing, StretchedDrawingScalesTheSource) {
    const TestRaster raster = TrueColour();
    header = HeaderOf(raster);
    const POINTL points[4] = {{0, 0}, {6, 4}, {0, 0}, {3, 2}};
    ASSERT_EQ(GpiDrawBits(space, raster.bits.data(), &header, 4, points, ROP_SRCCOPY, BBO_IGNORE), 1);
    const QImage& surface = *QtSurfaceOf(face, client);
    EXPECT_EQ(At(surface, 0, 0), Red.rgb());
    EXPECT_EQ(At(surface, 1, 1), Red.rgb());
    EXPECT_EQ(At(surface, 5, 3), Magenta.rgb());
    EXPECT_EQ(At(surface, 6, 0), White);
}

// Every pixel of a whole-number stretch against the nearest-neighbour rule:
// device pixel (x, y) shows raster pixel ((x - x0) / zoom, (y - y0) / zoom),
// and everything outside the stretched picture stays as it was.
void ExpectZoomed(const QImage& surface, const TestRaster& raster, int zoom, int x0, int y0) {
    int wrong = 0;
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            const int column = x - x0 < 0 ? -1 : (x - x0) / zoom;
            const int row = y - y0 < 0 ? -1 : (y - y0) / zoom;
            const bool inside = column >= 0 && column < raster.width && row >= 0 && row < raster.height;
            const QRgb expected = inside ? raster.rowsBottomUp[row][column].rgb() : White;
            if (At(surface, x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << At(surface, x, y) << " not " << expected;
        }
    }
}

// Each pixel its own colour, rows padded to 4 bytes.
TestRaster Gradient(int width, int height) {
    const int stride = (width * 3 + 3) / 4 * 4;
    return Raster24("24-bit, " + std::to_string(width) + " wide", width, height, stride, [](int x, int y) {
        return Colour{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8 | y << 4),
                      static_cast<std::uint8_t>(200 - y)};
    });
}

TEST_F(QtFaceDrawing, WholeNumberStretchesRepeatEachPixelAsASquareAlsoWhereTheyAreCut) {
    struct Place {
        LONG x, y;
    };
    // Whole, cut mid-square at the lower left, cut at the upper right.
    const Place places[] = {{0, 0}, {-4, -5}, {ClientWidth - 7, ClientHeight - 5}};
    for (const TestRaster& raster : {TrueColour(), Wide(), Grey(), Mono()}) {
        for (int zoom : {2, 3, 4, 5}) {
            for (const Place& place : places) {
                SCOPED_TRACE(raster.name + " at " + std::to_string(zoom) + " x, " + std::to_string(place.x) + "," +
                             std::to_string(place.y));
                ASSERT_TRUE(GpiErase(space));
                header = HeaderOf(raster);
                const POINTL points[4] = {{place.x, place.y},
                                          {place.x + zoom * raster.width, place.y + zoom * raster.height},
                                          {0, 0},
                                          {raster.width, raster.height}};
                ASSERT_EQ(GpiDrawBits(space, raster.bits.data(), &header, 4, points, ROP_SRCCOPY, BBO_IGNORE), 1);
                ExpectZoomed(*QtSurfaceOf(face, client), raster, zoom, place.x, place.y);
            }
        }
    }
    // What the surface holds is what the widget shows.
    EXPECT_EQ(Shown(), *QtSurfaceOf(face, client));
}

TEST_F(QtFaceDrawing, AWideZoomedRowCrossesTheConversionChunksWithoutASeam) {
    const TestRaster raster = Gradient(700, 3);
    FitFrameToClient(frame, client, 1000, 12);
    Settle();
    for (int zoom : {2, 3}) {
        SCOPED_TRACE(zoom);
        ASSERT_TRUE(GpiErase(space));
        header = HeaderOf(raster);
        const POINTL points[4] = {{-9, 0}, {-9 + zoom * raster.width, zoom * raster.height}, {0, 0}, {700, 3}};
        ASSERT_EQ(GpiDrawBits(space, raster.bits.data(), &header, 4, points, ROP_SRCCOPY, BBO_IGNORE), 1);
        ExpectZoomed(*QtSurfaceOf(face, client), raster, zoom, -9, 0);
    }
}

TEST_F(QtFaceDrawing, BitmapsTheLayerCannotDrawAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        void (*spoil)(BITMAPINFO2&, LONG& rop);
    };
    const Case cases[] = {
        {"16-bit", [](BITMAPINFO2& h, LONG&) { h.header.cBitCount = 16; }},
        {"two planes", [](BITMAPINFO2& h, LONG&) { h.header.cPlanes = 2; }},
        {"no width", [](BITMAPINFO2& h, LONG&) { h.header.cx = 0; }},
        {"compressed", [](BITMAPINFO2& h, LONG&) { h.header.ulCompression = 1; }},
        {"another mix", [](BITMAPINFO2&, LONG& rop) { rop = 0x0066; }},
    };
    GpiErase(space);
    const TestRaster raster = TrueColour();
    const POINTL points[4] = {{0, 0}, {3, 2}, {0, 0}, {3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BITMAPINFO2 spoilt = HeaderOf(raster);
        LONG rop = ROP_SRCCOPY;
        c.spoil(spoilt, rop);
        EXPECT_EQ(GpiDrawBits(space, raster.bits.data(), &spoilt, 4, points, rop, BBO_IGNORE), 0);
        EXPECT_EQ(At(*QtSurfaceOf(face, client), 0, 0), White);
    }
    header = HeaderOf(raster);
    EXPECT_EQ(GpiDrawBits(space, nullptr, &header, 4, points, ROP_SRCCOPY, BBO_IGNORE), 0);
    EXPECT_EQ(GpiDrawBits(space, raster.bits.data(), &header, 2, points, ROP_SRCCOPY, BBO_IGNORE), 0);
}

TEST_F(QtFaceDrawing, ExposeAndInvalidationAskTheProcedureToPaint) {
    // The program's way: WM_PAINT draws into the kept space between
    // WinBeginPaint and WinEndPaint, and the paint shows what it drew.
    const TestRaster raster = TrueColour();
    handler = [&](HWND window, ULONG message, MPARAM, MPARAM) -> MRESULT {
        if (message != WM_PAINT) return 0;
        RECTL update{};
        EXPECT_EQ(WinBeginPaint(window, space, &update), space);
        GpiErase(space);
        Draw(raster, 1, 1);
        WinEndPaint(space);
        return 0;
    };
    const int paints = Count(WM_PAINT);
    ASSERT_TRUE(WinInvalidateRect(client, nullptr, TRUE_));
    ASSERT_TRUE(WaitFor([&] { return Count(WM_PAINT) > paints; }));
    ExpectPicture(*QtSurfaceOf(face, client), raster, 1, 1);
    // A paint that the widget asks for itself (here: grabbing it) also
    // goes through the procedure.
    ExpectPicture(Shown(), raster, 1, 1);
}

TEST_F(QtFaceDrawing, BeatDuringAPendingInvalidationStillLeavesThePaintToTheProcedure) {
    // The beat's immediate repaint may take the waiting invalidation along;
    // the procedure must get its WM_PAINT all the same.
    const int paints = Count(WM_PAINT);
    ASSERT_TRUE(WinInvalidateRect(client, nullptr, TRUE_));
    ASSERT_EQ(Draw(TrueColour()), 1);
    EXPECT_TRUE(WaitFor([&] { return Count(WM_PAINT) > paints; }));
}

// The same raster on a screen scaled by 2: run in a child process, because
// Qt reads the scale factor once, when the application starts.
TEST_F(QtFaceDrawing, RasterLandsPixelForPixelAtDevicePixelRatioTwo) {
    if (!InChild()) {
        QProcessEnvironment scaled;
        scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        EXPECT_TRUE(
            RunChildTest(QStringLiteral("QtFaceDrawing.RasterLandsPixelForPixelAtDevicePixelRatioTwo"), scaled));
        return;
    }
    ASSERT_DOUBLE_EQ(QtWidgetOf(face, client)->devicePixelRatioF(), 2.0);
    // The client is as large as the picture in device pixels...
    SWP position{};
    ASSERT_TRUE(WinQueryWindowPos(client, &position));
    EXPECT_EQ(position.cx, ClientWidth);
    EXPECT_EQ(QtWidgetOf(face, client)->width(), ClientWidth / 2);
    EXPECT_EQ(QtSurfaceOf(face, client)->size(), QSize(ClientWidth, ClientHeight));
    // ...and the picture lands one image pixel to one device pixel.
    ASSERT_EQ(Draw(TrueColour()), 1);
    const QImage shown = Shown();
    EXPECT_EQ(shown.size(), QSize(ClientWidth, ClientHeight));
    ExpectPicture(*QtSurfaceOf(face, client), TrueColour());
    ExpectPicture(shown, TrueColour());
}

namespace {

// Every pixel its own colour: red and green count columns and rows, blue
// their hundreds, so that a row or column lost, doubled or shifted shows.
TestRaster Counted(int width, int height) {
    const int stride = (3 * width + 3) / 4 * 4;
    TestRaster raster{std::to_string(width) + " x " + std::to_string(height),
                      24,
                      width,
                      height,
                      std::vector<std::uint8_t>(static_cast<std::size_t>(stride) * height, 0),
                      {},
                      {}};
    for (int y = 0; y < height; ++y) {
        raster.rowsBottomUp.emplace_back();
        for (int x = 0; x < width; ++x) {
            const Colour colour{static_cast<std::uint8_t>(x % 200), static_cast<std::uint8_t>(y % 200),
                                static_cast<std::uint8_t>(16 * (x / 200) + y / 200 + 1)};
            raster.rowsBottomUp.back().push_back(colour);
            std::uint8_t* pixel = &raster.bits[static_cast<std::size_t>(y * stride + 3 * x)];
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
        }
    }
    return raster;
}

}  // namespace

// What the window shows of the whole frame, menu bar and all, at fractional
// scales too: each in a child process, because Qt reads the scale factor
// once, when the application starts.
TEST_F(QtFaceDrawing, TileLandsPixelForPixelInTheFrameAtEveryScale) {
    if (!InChild()) {
        for (const char* scale : {"1", "1.25", "1.5", "2"}) {
            SCOPED_TRACE(scale);
            QProcessEnvironment scaled;
            scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
            EXPECT_TRUE(
                RunChildTest(QStringLiteral("QtFaceDrawing.TileLandsPixelForPixelInTheFrameAtEveryScale"), scaled));
        }
        return;
    }
    // Each at least as wide as the menu's widest title at every scale.
    for (const TestRaster& raster : {Counted(200, 200), Counted(201, 133), Counted(120, 64), Counted(247, 96)}) {
        SCOPED_TRACE(raster.name);
        FitFrameToClient(frame, client, raster.width, raster.height);
        Settle();
        // As large as the tile, or a pixel more where no whole number of
        // logical pixels makes its size (201 at a scale of 2).
        SWP inside{};
        ASSERT_TRUE(WinQueryWindowPos(client, &inside));
        const qreal scale = QtWidgetOf(face, client)->devicePixelRatioF();
        const LONG spare = static_cast<LONG>(std::ceil(scale)) - 1;
        EXPECT_GE(inside.cx, raster.width);
        EXPECT_LE(inside.cx, raster.width + spare);
        // At a fractional scale the client may take one logical line more,
        // which makes the whole frame a whole number of device pixels.
        const LONG lineSpare = std::floor(scale) == scale ? 0 : static_cast<LONG>(std::ceil(scale)) - 1;
        EXPECT_GE(inside.cy, raster.height);
        EXPECT_LE(inside.cy, raster.height + spare + lineSpare);
        ASSERT_EQ(Draw(raster), 1);
        Settle();
        // Painted as the window's backing store is: device pixels, the
        // client at its offset in the frame.
        const QImage shown = QtWidgetOf(face, frame)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The tile's top row is somewhere below the menu bar, its left
        // column at the frame's left edge.
        const QRgb topLeft = raster.rowsBottomUp.back().front().rgb();
        int top = -1;
        for (int row = 0; row < shown.height() && top < 0; ++row)
            if (shown.pixel(0, row) == topLeft) top = row;
        ASSERT_GE(top, 0) << "no tile in " << shown.width() << " x " << shown.height();
        // Its bottom row on the frame's bottom row.
        ASSERT_EQ(shown.height(), top + raster.height);
        ASSERT_GE(shown.width(), raster.width);
        int wrong = 0;
        for (int y = 0; y < raster.height; ++y)
            for (int x = 0; x < raster.width; ++x)
                if (shown.pixel(x, top + raster.height - 1 - y) != raster.rowsBottomUp[y][x].rgb() && wrong++ < 5)
                    ADD_FAILURE() << "at " << x << "," << y;
        EXPECT_EQ(wrong, 0);
    }
}
