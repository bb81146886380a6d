#include "app/frame_title.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "app/playback.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"

namespace {

constexpr std::size_t TitleCapacity = 64;  // the name and two numbers of up to ten digits
char shownTitle[TitleCapacity] = "Kalimbrosa Animation";

}  // namespace

void FrameTitleText(char* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    const bool tiles = FrameTable != nullptr && FrameTableTiles > 0;
    if (!Playback.halted || !tiles) {
        std::snprintf(buffer, capacity, "%s", MainWindowTitle);
        return;
    }
    // Counted from 1, within the table even while the tile count of the
    // parameters says otherwise.
    const std::int32_t index = std::clamp(DisplayTileIndex(Playback, CurrentParameters), 0, FrameTableTiles - 1);
    std::snprintf(buffer, capacity, "%s - %d/%d", MainWindowTitle, index + 1, FrameTableTiles);
}

void ShowPlaybackInTitle() {
    if (TheMainWindow.frame == nullptr || PlaybackHeld()) return;
    char title[TitleCapacity];
    FrameTitleText(title, sizeof title);
    if (std::strcmp(title, shownTitle) == 0) return;
    std::memcpy(shownTitle, title, sizeof title);
    WinSetWindowText(TheMainWindow.frame, shownTitle);
}

void ResetFrameTitle() {
    std::snprintf(shownTitle, sizeof shownTitle, "%s", MainWindowTitle);
}
