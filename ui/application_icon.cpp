// The application's icon: a little flip-book on light blue, three pages
// fanned out with a ball in flight on the front one. Drawn by the compiler
// on a 32-unit design grid, so that both sizes come from the same picture.
#include <array>
#include <cstdint>

#include "ui/resources.h"

namespace {

constexpr std::uint32_t Sky = 0xFFB4DCF5u;  // light blue background
constexpr std::uint32_t Paper = 0xFFFFFFFFu;
constexpr std::uint32_t Ink = 0xFF23324Bu;  // page outlines and binding
constexpr std::uint32_t Ball = 0xFFE0402Au;
constexpr std::uint32_t Trail = 0xFF9AA6B8u;  // motion lines behind the ball

constexpr int DesignGrid = 32;

struct Box {
    int left, top, right, bottom;  // design units, inclusive, y downwards
};

// Back to front, each page shifted down and left of the one behind it.
constexpr Box Pages[] = {
    {11, 4, 28, 23},
    {8, 6, 25, 25},
    {5, 8, 22, 27},
};
constexpr int BindingWidth = 2;  // the bound edge on the left of each page

constexpr int BallX = 15, BallY = 17, BallRadius = 3;
constexpr Box Trails[] = {
    {8, 15, 10, 15},
    {7, 17, 10, 17},
    {8, 19, 10, 19},
};

template <int Size>
class Canvas {
public:
    constexpr Canvas() { pixels.fill(Sky); }

    // The box in design units, its edges scaled down to whole pixels.
    constexpr void Fill(const Box& box, std::uint32_t colour) {
        for (int y = ToPixel(box.top); y < ToPixel(box.bottom + 1); ++y)
            for (int x = ToPixel(box.left); x < ToPixel(box.right + 1); ++x) pixels[Index(x, y)] = colour;
    }

    constexpr void Page(const Box& box) {
        Fill(box, Ink);
        const int inset = ToPixel(1);  // the outline is one design unit wide
        for (int y = ToPixel(box.top) + inset; y < ToPixel(box.bottom + 1) - inset; ++y)
            for (int x = ToPixel(box.left + BindingWidth); x < ToPixel(box.right + 1) - inset; ++x)
                pixels[Index(x, y)] = Paper;
    }

    constexpr void Disk(int centreX, int centreY, int radius, std::uint32_t colour) {
        // Distances from the centre of design unit (centreX, centreY) to each
        // pixel centre, scaled by 2 * DesignGrid * Size to stay in integers.
        const int r = 2 * radius * Size;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const int dx = (2 * x + 1) * DesignGrid - (2 * centreX + 1) * Size;
                const int dy = (2 * y + 1) * DesignGrid - (2 * centreY + 1) * Size;
                if (dx * dx + dy * dy <= r * r) pixels[Index(x, y)] = colour;
            }
    }

    std::array<std::uint32_t, Size * Size> pixels{};

private:
    static constexpr int ToPixel(int units) { return units * Size / DesignGrid; }
    static constexpr int Index(int x, int y) { return y * Size + x; }
};

template <int Size>
constexpr std::array<std::uint32_t, Size * Size> DrawIcon() {
    Canvas<Size> canvas;
    for (const Box& page : Pages) canvas.Page(page);
    for (const Box& trail : Trails) canvas.Fill(trail, Trail);
    canvas.Disk(BallX, BallY, BallRadius, Ball);
    return canvas.pixels;
}

constexpr int SmallIcon = 32;
constexpr int LargeIcon = 40;
constexpr auto SmallIconPixels = DrawIcon<SmallIcon>();
constexpr auto LargeIconPixels = DrawIcon<LargeIcon>();

constexpr IconResource Icons[] = {
    {SmallIcon, SmallIconPixels.data()},
    {LargeIcon, LargeIconPixels.data()},
};

}  // namespace

std::span<const IconResource> ApplicationIcons() {
    return Icons;
}
