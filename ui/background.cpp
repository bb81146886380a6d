/*
 * Keeps the chosen background, turns it into the pair of square colours to paint, and loads and
 * saves it through the settings.
 */
#include "ui/background.h"

#include "ui/settings.h"

BackgroundChoice Background{CheckerboardBackground};

namespace {

constexpr const char* BackgroundKey = "Background";

// Enough for any text a list of one value is written as.
constexpr int EntryProbeBytes = 2;

bool Checkerboard(const BackgroundChoice& background) {
    return background.colour == CheckerboardBackground;
}

// Rejects other negative numbers and values above 0xFFFFFF, so 0x1000000 loads as the
// checkerboard.
bool Valid(std::int32_t colour) {
    return colour == CheckerboardBackground || (colour >= 0 && colour <= MaxBackgroundColour);
}

}  // namespace

BackgroundFill UnderPictureFill() {
    if (Checkerboard(Background)) return BackgroundFill{CheckerLight, CheckerDark};
    const auto colour = static_cast<std::uint32_t>(Background.colour);
    return BackgroundFill{colour, colour};
}

BackgroundFill BesidePictureFill(bool pictureHasAlpha) {
    if (Checkerboard(Background) && !pictureHasAlpha) return BackgroundFill{UncoveredWhite, UncoveredWhite};
    return UnderPictureFill();
}

void SetInitialBackground(BackgroundChoice& background) {
    background.colour = CheckerboardBackground;
}

void LoadBackground(BackgroundChoice& background) {
    std::int32_t stored = background.colour;
    // A failed read leaves the caller's choice as it was.
    if (SettingsReadLongs(BackgroundKey, &stored, 1) != 1) return;
    background.colour = Valid(stored) ? stored : CheckerboardBackground;
}

void SaveBackground(const BackgroundChoice& background) {
    char probe[EntryProbeBytes];
    // An existing entry must be overwritten even with the checkerboard, or the next start would
    // bring back the colour saved earlier.
    if (!Checkerboard(background) || SettingsReadText(BackgroundKey, probe, sizeof probe))
        SettingsWriteLongs(BackgroundKey, &background.colour, 1);
}
