// What shows under the transparent and partly transparent pixels of a
// picture, and where no picture covers the client: a checkerboard by default,
// or one plain colour chosen from the menu. Every drawing of the client takes
// its background from here; the profile keeps the choice under "Background"
// once it is something other than the checkerboard.
#pragma once

#include <cstdint>

// The choice as the profile stores it: a colour 0xRRGGBB, or this for the
// checkerboard.
inline constexpr std::int32_t CheckerboardBackground = -1;
inline constexpr std::int32_t MaxBackgroundColour = 0xFFFFFF;

struct BackgroundChoice {
    std::int32_t colour;  // 0xRRGGBB, or CheckerboardBackground
};

extern BackgroundChoice Background;

// The checkerboard: squares of this many device pixels whatever the zoom,
// counted from the client's lower-left corner, so that the squares stay put
// from tile to tile; the light one in that corner.
inline constexpr std::int32_t CheckerSquarePixels = 8;
inline constexpr std::uint32_t CheckerLight = 0xFFFFFF;
inline constexpr std::uint32_t CheckerDark = 0xCCCCCC;
// What the client showed beside a picture before there was a background.
inline constexpr std::uint32_t UncoveredWhite = 0xFFFFFF;

// A background as the window system paints it: colours 0xRRGGBB of the
// squares where (x / CheckerSquarePixels + y / CheckerSquarePixels) is even
// and odd, x and y device pixels from the client's lower-left corner. Both
// the same for a plain colour.
struct BackgroundFill {
    std::uint32_t even;
    std::uint32_t odd;
    bool operator==(const BackgroundFill&) const = default;
};

// Under the pixels of a picture with alpha.
BackgroundFill UnderPictureFill();
// Where no picture covers the client. Beside a picture without alpha the
// checkerboard leaves the white it has always been; a chosen colour shows
// beside every picture.
BackgroundFill BesidePictureFill(bool pictureHasAlpha);

// The checkerboard.
void SetInitialBackground(BackgroundChoice& background);
// Read at start-up after the other settings; a stored value that is neither
// the checkerboard nor a colour leaves the checkerboard.
void LoadBackground(BackgroundChoice& background);
// Written at exit; the checkerboard only over an entry that is already there,
// so that a user who never chooses finds the profile as it always was.
void SaveBackground(const BackgroundChoice& background);
