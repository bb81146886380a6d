// The main window: creation, painting, the beat, the menu update, closing.
#pragma once

#include <cstdint>

#include "image/pixel_image.h"
#include "ui/pm.h"

struct MainWindow {
    HAB anchor;
    HWND frame;
    HWND client;
    HPS space;
};

extern MainWindow TheMainWindow;

inline constexpr const char* ClientClassName = "Hauptfenster";

MRESULT ClientWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);
void DrawPicture(const FrameEntry& picture);
// Tile i of the frame table is there to be drawn.
bool TilePresent(std::int32_t index);
// An animation with its first tile is on screen: stepping and the film have
// tiles to work on.
bool AnimationShown();
