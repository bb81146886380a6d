// What a window manager puts around a top-level, asked before the window is
// first shown, so that even the first window of a run is placed by its
// outer frame.
#pragma once

#include <QtCore/QMargins>
#include <optional>

class QWidget;

// The decoration, in logical pixels, that the window manager says it will
// give this (not yet shown) top-level; nothing without X11 or without a
// window manager that answers the request.
std::optional<QMargins> AskFrameExtents(QWidget* topLevel);
