#include "ui/placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

ScreenExtent ScreenSize{0, 0};

namespace {

// Frame arithmetic runs in 64 bits so that an absurd picture size cannot
// overflow before it is cut down to the screen.
LONG ToLong(std::int64_t value) {
    return static_cast<LONG>(
        std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

LONG SystemValue(LONG index) {
    return WinQuerySysValue(HWND_DESKTOP, index);
}

// How a restore word reads: a position may lie left of or below the
// primary screen (on another monitor), a size is never negative.
enum class WordKind { Signed, Unsigned };

std::int32_t RestoreWord(HWND window, LONG index, WordKind kind) {
    const USHORT word = WinQueryWindowUShort(window, index);
    return kind == WordKind::Signed ? std::int32_t{static_cast<std::int16_t>(word)} : std::int32_t{word};
}

// A minimized window reports the icon's place; the restore words say where
// it comes back to. Both queries share this shape.
bool QueryRestoreValues(HWND window, LONG firstWord, LONG secondWord, WordKind kind, LONG SWP::*firstField,
                        LONG SWP::*secondField, std::int32_t* first, std::int32_t* second) {
    SWP position{};
    if (!WinQueryWindowPos(window, &position)) return false;
    if (position.fl & SWP_MINIMIZE) {
        *first = RestoreWord(window, firstWord, kind);
        *second = RestoreWord(window, secondWord, kind);
    } else {
        *first = position.*firstField;
        *second = position.*secondField;
    }
    return true;
}

}  // namespace

void QueryScreenSize() {
    ScreenSize = ScreenExtent{SystemValue(SV_CXSCREEN), SystemValue(SV_CYSCREEN)};
}

void FitFrameToClient(HWND frame, HWND client, std::int32_t width, std::int32_t height) {
    // The frame's parts and the screen, asked anew: the screen may have changed.
    const std::int64_t titleBar = SystemValue(SV_CYTITLEBAR);
    const std::int64_t borderY = SystemValue(SV_CYBORDER);
    const std::int64_t borderX = SystemValue(SV_CXBORDER);
    const std::int64_t screenWidth = SystemValue(SV_CXSCREEN);
    const std::int64_t screenHeight = SystemValue(SV_CYSCREEN);

    // A first estimate, so that the frame lays out its menu bar at about
    // the final width before it is measured.
    WinSetWindowPos(frame, HWND_TOP, 0, 0, ToLong(width + 2 * borderX), ToLong(height + 2 * borderY + titleBar),
                    SWP_SIZE);

    // Measure what the frame really adds around the client.
    SWP clientPos{};
    SWP framePos{};
    if (!WinQueryWindowPos(client, &clientPos) || !WinQueryWindowPos(frame, &framePos)) return;

    // The measured difference covers the menu bar, even a wrapped one.
    const std::int64_t frameWidth =
        std::min<std::int64_t>(width + (std::int64_t{framePos.cx} - clientPos.cx), screenWidth);
    const std::int64_t frameHeight =
        std::min<std::int64_t>(height + (std::int64_t{framePos.cy} - clientPos.cy), screenHeight);

    // Keep the frame on the screen: off the lower-left edges to 0, over
    // the upper or right edge back so that it ends there.
    std::int64_t x = std::max<std::int64_t>(framePos.x, 0);
    std::int64_t y = std::max<std::int64_t>(framePos.y, 0);
    if (y + frameHeight > screenHeight) y = screenHeight - frameHeight;
    if (x + frameWidth > screenWidth) x = screenWidth - frameWidth;

    // Move and size only; the z-order and visibility are not ours to change.
    WinSetWindowPos(frame, HWND_TOP, ToLong(x), ToLong(y), ToLong(frameWidth), ToLong(frameHeight),
                    SWP_MOVE | SWP_SIZE);
}

bool QueryRestorePosition(HWND window, std::int32_t* x, std::int32_t* y) {
    return QueryRestoreValues(window, QWS_XRESTORE, QWS_YRESTORE, WordKind::Signed, &SWP::x, &SWP::y, x, y);
}

bool QueryRestoreSize(HWND window, std::int32_t* width, std::int32_t* height) {
    return QueryRestoreValues(window, QWS_CXRESTORE, QWS_CYRESTORE, WordKind::Unsigned, &SWP::cx, &SWP::cy, width,
                              height);
}

void CentreDialogOnScreen(HWND dialog) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Without a size the template's own position is the better guess.
    if (!QueryRestoreSize(dialog, &width, &height)) return;
    // Division truncates toward zero, so an oversized dialog sits evenly
    // off both edges (a difference of -101 gives -50).
    const std::int64_t x = (std::int64_t{ScreenSize.width} - width) / 2;
    const std::int64_t y = (std::int64_t{ScreenSize.height} - height) / 2;
    WinSetWindowPos(dialog, HWND_TOP, ToLong(x), ToLong(y), 0, 0, SWP_MOVE);
}

std::int32_t TitleBarOnScreen(HWND frame, std::int32_t y) {
    SWP framePos{};
    if (!WinQueryWindowPos(frame, &framePos)) return y;
    const std::int64_t highest = std::int64_t{SystemValue(SV_CYSCREEN)} - framePos.cy;
    return y > highest ? static_cast<std::int32_t>(std::max<std::int64_t>(highest, 0)) : y;
}
