// Where windows are, in the layer's terms: device pixels, origin at the
// lower-left corner of the primary screen, a frame's rectangle being its
// outer one (title bar and border included). Qt counts logical pixels from
// the top-left corner and sizes a top-level by its inside.
#include "ui/qt/window_geometry.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/window_placement.h"

namespace {

// Before any window has been decorated (or without a window manager, which
// decorates nothing) the frame's parts are estimated.
constexpr LONG FallbackBorderPixels = 1;
constexpr LONG FallbackTitleBarPixels = 22;

bool IsTopLevelKind(QtWindowKind kind) {
    return kind == QtWindowKind::Frame || kind == QtWindowKind::Dialog || kind == QtWindowKind::FileDialog;
}

}  // namespace

LayerScreen PrimaryScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return LayerScreen{QRect(0, 0, 1024, 768), 1.0};
    return LayerScreen{screen->geometry(), screen->devicePixelRatio()};
}

LONG ToDevice(qreal logical, qreal scale) {
    const double value = std::round(static_cast<double>(logical) * scale);
    return static_cast<LONG>(
        std::clamp<double>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

int ToLogical(LONG device, qreal scale) {
    const double value = std::round(static_cast<double>(device) / scale);
    // Qt's geometry holds ints; keep far from their ends.
    constexpr double Limit = 1 << 24;
    return static_cast<int>(std::clamp(value, -Limit, Limit));
}

int DeviceAligned(int logical, qreal scale) {
    // Scale factors are multiples of 1/4 or 1/8 in practice; a factor like
    // 1.33 has no whole lengths near enough to be worth a taller part.
    constexpr int SearchedLengths = 8;
    constexpr double Tolerance = 1e-6;
    for (int length = logical; length < logical + SearchedLengths; ++length) {
        const double device = length * scale;
        if (std::abs(device - std::round(device)) < Tolerance) return length;
    }
    return logical;
}

BOOL QtWindowSystem::WinSetWindowPos(HWND window, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
    WindowObject* object = Find(window);
    if (object == nullptr || object->widget == nullptr) return 0;
    if (IsTopLevelKind(object->kind)) {
        placement_->Place(object->widget, x, y, cx, cy, flags);
        return 1;
    }
    // A client fills its frame; only its visibility is its own.
    if (flags & SWP_HIDE) object->widget->hide();
    if (flags & SWP_SHOW) object->widget->show();
    return 1;
}

BOOL QtWindowSystem::WinShowWindow(HWND window, BOOL show) {
    WindowObject* object = Find(window);
    if (object == nullptr || object->widget == nullptr) return 0;
    object->widget->setVisible(show != 0);
    return 1;
}

BOOL QtWindowSystem::WinQueryWindowPos(HWND window, SWP* position) {
    WindowObject* object = Find(window);
    if (object == nullptr || object->widget == nullptr || position == nullptr) return 0;
    *position = SWP{};
    position->hwnd = window;
    if (IsTopLevelKind(object->kind)) {
        placement_->QueryTopLevel(object->widget, position);
    } else {
        placement_->QueryChild(object->widget, position);
    }
    return 1;
}

USHORT QtWindowSystem::WinQueryWindowUShort(HWND window, LONG index) {
    WindowObject* object = Find(window);
    if (object == nullptr || object->widget == nullptr || !IsTopLevelKind(object->kind)) return 0;
    SWP restore{};
    placement_->QueryRestore(object->widget, &restore);
    // The platform's window words are unsigned 16-bit.
    switch (index) {
        case QWS_XRESTORE:
            return static_cast<USHORT>(restore.x);
        case QWS_YRESTORE:
            return static_cast<USHORT>(restore.y);
        case QWS_CXRESTORE:
            return static_cast<USHORT>(restore.cx);
        case QWS_CYRESTORE:
            return static_cast<USHORT>(restore.cy);
        default:
            return 0;
    }
}

std::uintptr_t QtWindowSystem::WinQueryWindowULong(HWND window, LONG index) {
    WindowObject* object = Find(window);
    if (object == nullptr || index != QWL_USER) return 0;
    return reinterpret_cast<std::uintptr_t>(object->fileDialog);
}

LONG QtWindowSystem::WinQuerySysValue(HWND, LONG index) {
    const LayerScreen screen = PrimaryScreen();
    // The frame's parts as the window manager draws them around a shown
    // window: left border, bottom border, and the top less the border.
    std::vector<QWidget*> shown;
    for (const auto& window : windows_) {
        if (window->alive && IsTopLevelKind(window->kind) && window->widget != nullptr && window->widget->isVisible())
            shown.push_back(window->widget);
    }
    const QMargins margins = placement_->Decoration(shown);
    const bool decorated = !margins.isNull();
    switch (index) {
        case SV_CXSCREEN:
            return ToDevice(screen.logical.width(), screen.scale);
        case SV_CYSCREEN:
            return ToDevice(screen.logical.height(), screen.scale);
        case SV_CXBORDER:
            return decorated ? ToDevice(margins.left(), screen.scale) : FallbackBorderPixels;
        case SV_CYBORDER:
            return decorated ? ToDevice(margins.bottom(), screen.scale) : FallbackBorderPixels;
        case SV_CYTITLEBAR:
            return decorated ? ToDevice(margins.top() - margins.bottom(), screen.scale) : FallbackTitleBarPixels;
        default:
            return 0;
    }
}
