// What a window manager puts around a top-level, asked before the window is
// first shown, so that even the first window of a run is placed by its
// outer frame.
#pragma once

#include <QtCore/QMargins>
#include <QtCore/QSize>
#include <optional>

class QWidget;
class QWindow;

// The decoration, in logical pixels, that the window manager says it will
// give this (not yet shown) top-level; nothing without X11 or without a
// window manager that answers the request.
std::optional<QMargins> AskFrameExtents(QWidget* topLevel);

// False when X11 says the shown window has no frame: it is not reparented
// and the window manager (if any) has set no extents on it. Qt's own idea of
// the frame is then only a stale size compared with the server's.
bool HasFrame(const QWindow* window);

// The size in device pixels that the X server gives a shown window, which
// may not be the size Qt believes it has: a window manager may refuse a
// change of size that comes while it maps the window (fluxbox does, after a
// dialog) without saying so. Nothing without X11.
std::optional<QSize> ServerSize(const QWindow* window);
// Asks once more for that size in device pixels, past Qt, which takes the
// size it asked for as granted.
void AskSize(const QWindow* window, QSize device);
