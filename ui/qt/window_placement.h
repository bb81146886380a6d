// Where the face puts its top-level windows and where it says they are.
//
// The layer places a window by its outer rectangle (title bar and border
// included), in device pixels from the lower-left corner of the screen; Qt
// places a top-level by its inside, in logical pixels from the top-left, and
// the window manager adds a frame that is known only once it has framed a
// window. So every place asked for is kept as a request until the window is
// seen there with the frame it really has: meanwhile the layer's queries
// answer with the request, and when the frame turns out to be another than
// the one the window was placed with, the window is placed anew by it (a
// dialog about its centre, the main frame by its lower-left corner).
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QMargins>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <memory>
#include <vector>

#include "ui/pm.h"

class QWidget;

// Where an outer rectangle lies: device pixels, origin at the lower-left
// corner of the screen.
struct DevicePlace {
    LONG x;
    LONG y;
};

// The pure arithmetic between the layer's coordinates and Qt's, at a screen
// of `screen` (logical) and `scale` device pixels per logical pixel.
namespace placement_arithmetic {

// The inside (logical, Qt's coordinates) of a top-level of that inside size
// whose outer lower-left corner is at `place`.
QRect InsideFor(DevicePlace place, QSize inside, const QMargins& margins, const QRect& screen, qreal scale);

// The inside (device pixels from the screen's top-left corner, as X counts)
// of a top-level of that inside size (device) and frame (device) whose outer
// lower-left corner is at `place`.
QRect DeviceInside(DevicePlace place, QSize inside, const QMargins& frame, const QRect& screen, qreal scale);

// The outer lower-left corner (device pixels) that centres a top-level of
// that inside size on the screen, as the logic centres its dialogs:
// differences divided toward zero.
DevicePlace CentredPlace(QSize inside, const QMargins& margins, const QRect& screen, qreal scale);

// The place that keeps the centre of an outer rectangle placed at `place`
// with the decoration `was`, now that it has the decoration `is`.
DevicePlace SameCentre(DevicePlace place, QSize inside, const QMargins& was, const QMargins& is, qreal scale);

// The logical inside length whose outer length (with `frame` logical pixels
// of decoration) comes to at least `device` device pixels: at a fractional
// scale a length rounded down would lose a row or column of the picture.
int InsideLength(LONG device, int frame, qreal scale);

}  // namespace placement_arithmetic

class WindowPlacement {
public:
    WindowPlacement();
    ~WindowPlacement();
    WindowPlacement(const WindowPlacement&) = delete;
    WindowPlacement& operator=(const WindowPlacement&) = delete;

    // WinSetWindowPos of a top-level: size, place, visibility and stacking.
    void Place(QWidget* topLevel, LONG x, LONG y, LONG cx, LONG cy, ULONG flags);
    // Centred as the logic centres its dialogs, at this (logical) inside
    // size.
    void CentreOnScreen(QWidget* topLevel, QSize inside);

    // The outer rectangle of a top-level as a position record: where the
    // layer put it until the window is seen there.
    void QueryTopLevel(QWidget* topLevel, SWP* position);
    // A child's place in its top-level's outer rectangle.
    void QueryChild(QWidget* child, SWP* position);
    // The outer rectangle a minimized top-level returns to.
    void QueryRestore(QWidget* topLevel, SWP* position);

    // The decoration of a top-level (logical pixels): what the window manager
    // gave it, or before it is shown what it will most likely give.
    QMargins FrameMargins(QWidget* topLevel);
    // The decoration of the first of these shown windows that has one, or
    // the last one seen.
    QMargins Decoration(const std::vector<QWidget*>& shown);

    // A placed window was shown, moved or resized (the watcher's call).
    void OnGeometry(QWidget* topLevel);

private:
    // Where the layer last put a top-level (its outer lower-left corner),
    // until the window is seen there with the frame the window manager
    // really gives it.
    struct Request {
        QPointer<QWidget> window;
        DevicePlace place;
        QSize inside;  // logical, as asked for
        QMargins placedWith;
        bool keepsCentre;  // a dialog's centre, or the frame's lower-left corner
        int retries;
        QElapsedTimer lastAsked;
    };
    Request* RequestOf(const QWidget* topLevel);
    void Forget(const Request* request);
    void Ask(QWidget* topLevel, DevicePlace place, QSize inside, const QMargins& margins);
    void Resize(QWidget* topLevel, LONG cx, LONG cy, const QMargins& margins);
    void PlaceByDevicePixels(QWidget* topLevel, Request* request, const QMargins& real, const QRect& server);
    void LookAgain(QWidget* topLevel);
    // The frame in device pixels: the manager's own numbers where known.
    QMargins DeviceMargins(QWidget* topLevel, const QMargins& logical) const;

    QMargins knownMargins_;      // of the last decorated top-level seen
    bool extentsAsked_ = false;  // of the window manager, once a run
    std::vector<Request> requests_;
    std::unique_ptr<QObject> watcher_;
};
