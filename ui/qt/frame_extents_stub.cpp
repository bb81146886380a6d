// Without X11 (a Qt without xcb, or no libxcb) nobody can be asked for a
// frame before it is shown: the platform's word about a shown window stands,
// and sizes are as Qt reports them.
#include <QtGui/QWindow>

#include "ui/qt/frame_extents.h"

std::optional<QMargins> AskFrameExtents(QWidget*) {
    return std::nullopt;
}

bool HasFrame(const QWindow*) {
    return true;
}

std::optional<QRect> ServerGeometry(const QWindow*) {
    return std::nullopt;
}

void AskGeometry(const QWindow*, const QRect&, bool) {}

std::optional<QMargins> DeviceFrameExtents(const QWindow*) {
    return std::nullopt;
}

bool WindowManagerRunning() {
    return true;
}

void AllowEveryDeviceSize(const QWindow*) {}

void OfferResizeOnlyWhenSizable(QWidget*) {}
