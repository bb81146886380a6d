// What a window manager puts around a top-level, asked before the window is
// first shown, so that even the first window of a run is placed by its
// outer frame.
#pragma once

#include <QtCore/QMargins>
#include <QtCore/QRect>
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

// Where the X server has a shown window's inside, in device pixels from the
// top-left corner of the screen. Qt's own idea may differ: a manager may
// refuse a change of size that comes while it maps the window (fluxbox does,
// after a dialog) without saying so, and Qt places by logical pixels, of
// which at a fractional scale some device pixels are no whole multiple.
// Nothing without X11.
std::optional<QRect> ServerGeometry(const QWindow* window);
// Asks for the inside at this device position (and size), past Qt, which
// takes what it asked for as granted and rounds by logical pixels.
void AskGeometry(const QWindow* window, const QRect& device, bool withSize);
// The frame the window manager has set around a shown window, in device
// pixels, to the pixel.
std::optional<QMargins> DeviceFrameExtents(const QWindow* window);
// False when X11 says no window manager runs: a window is then never framed.
bool WindowManagerRunning();
// At a fractional scale Qt asks the manager to size a window by whole
// logical pixels (a resize increment of 2 device pixels at 1.5), and one that
// honours it (metacity does, also for a fixed size) cannot give a window of
// an odd device size: a picture would lose a row or column. A window of a
// fixed size needs no increment; this one gets 1.
void AllowEveryDeviceSize(const QWindow* window);
// Qt's Motif hints name resizing among the functions and decorations of
// every framed window, a fixed size or not, and icewm takes them at their
// word: it offers Size in its window menu and grips on the border of a window
// that cannot change its size. A top-level of a fixed size (its least and
// largest sizes equal) gets hints without resizing; one that may grow keeps
// Qt's. Best asked before the window is mapped, so that the manager frames
// it so from the start; icewm follows a later change too.
void OfferResizeOnlyWhenSizable(QWidget* topLevel);
