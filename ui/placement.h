// Where the windows go: the frame fitted around a picture, restore-aware
// position queries, dialogs centred on the screen.
#pragma once

#include <cstdint>

#include "ui/pm.h"

struct ScreenExtent {
    std::int32_t width;
    std::int32_t height;
};

// Queried once at start-up, before any window exists.
extern ScreenExtent ScreenSize;

void QueryScreenSize();
void FitFrameToClient(HWND frame, HWND client, std::int32_t width, std::int32_t height);
bool QueryRestorePosition(HWND window, std::int32_t* x, std::int32_t* y);
bool QueryRestoreSize(HWND window, std::int32_t* width, std::int32_t* height);
void CentreDialogOnScreen(HWND dialog);
// The height y at which the frame's lower-left corner may go so that its
// top (the title bar) is not above the screen: y itself, or lower.
std::int32_t TitleBarOnScreen(HWND frame, std::int32_t y);
