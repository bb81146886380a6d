// Where windows are, in the layer's terms: device pixels, origin at the
// lower-left corner of the primary screen, a frame's rectangle being its
// outer one (title bar and border included). Qt counts logical pixels from
// the top-left corner and sizes a top-level by its inside.
#include "ui/qt/window_geometry.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_window_system.h"

namespace {

// Before any window has been decorated (or without a window manager, which
// decorates nothing) the frame's parts are estimated.
constexpr LONG FallbackBorderPixels = 1;
constexpr LONG FallbackTitleBarPixels = 22;

// An outer rectangle in Qt's terms as a position record's x, y, cx, cy.
void ToLayer(const QRect& outer, const LayerScreen& screen, SWP* position) {
    const int screenBottom = screen.logical.y() + screen.logical.height();
    position->x = ToDevice(outer.x() - screen.logical.x(), screen.scale);
    position->y = ToDevice(screenBottom - (outer.y() + outer.height()), screen.scale);
    position->cx = ToDevice(outer.width(), screen.scale);
    position->cy = ToDevice(outer.height(), screen.scale);
}

bool IsTopLevelKind(QtWindowKind kind) {
    return kind == QtWindowKind::Frame || kind == QtWindowKind::Dialog || kind == QtWindowKind::FileDialog;
}

QMargins MarginsBetween(const QRect& outer, const QRect& inner) {
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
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

QMargins QtWindowSystem::FrameMargins(const QWidget* topLevel) const {
    if (topLevel != nullptr && topLevel->isVisible()) {
        const QMargins margins = MarginsBetween(topLevel->frameGeometry(), topLevel->geometry());
        if (!margins.isNull()) {
            knownMargins_ = margins;
            return margins;
        }
    }
    // Not shown yet: the decoration that the last shown window had.
    return knownMargins_;
}

void QtWindowSystem::PlaceTopLevel(QWidget* topLevel, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
    const LayerScreen screen = PrimaryScreen();
    const QMargins margins = FrameMargins(topLevel);
    if (flags & SWP_SIZE) {
        const int width = std::max(1, ToLogical(cx, screen.scale) - margins.left() - margins.right());
        const int height = std::max(1, ToLogical(cy, screen.scale) - margins.top() - margins.bottom());
        if (auto* frame = dynamic_cast<FrameWidget*>(topLevel)) {
            frame->SetInnerSize(QSize(width, height));
        } else {
            topLevel->setFixedSize(width, height);
        }
    }
    if (flags & SWP_MOVE) {
        // Qt places a top-level by the top-left corner of its frame.
        const int outerHeight = topLevel->height() + margins.top() + margins.bottom();
        const int screenBottom = screen.logical.y() + screen.logical.height();
        topLevel->move(screen.logical.x() + ToLogical(x, screen.scale),
                       screenBottom - ToLogical(y, screen.scale) - outerHeight);
    }
    if (flags & SWP_HIDE) topLevel->hide();
    if (flags & SWP_MINIMIZE) topLevel->showMinimized();
    if (flags & SWP_SHOW) topLevel->show();
    if (flags & SWP_ZORDER) topLevel->raise();  // HWND_TOP is the only place asked for
    if (flags & SWP_ACTIVATE) {
        topLevel->raise();
        topLevel->activateWindow();
    }
}

BOOL QtWindowSystem::WinSetWindowPos(HWND window, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
    WindowObject* object = Find(window);
    if (object == nullptr || object->widget == nullptr) return 0;
    if (IsTopLevelKind(object->kind)) {
        PlaceTopLevel(object->widget, x, y, cx, cy, flags);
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
    const LayerScreen screen = PrimaryScreen();
    QWidget* widget = object->widget;
    *position = SWP{};
    position->hwnd = window;
    if (IsTopLevelKind(object->kind)) {
        ToLayer(widget->geometry().marginsAdded(FrameMargins(widget)), screen, position);
        if (widget->isMinimized()) position->fl |= SWP_MINIMIZE;
        return 1;
    }
    // A client is placed in its frame's outer rectangle, from its lower-left.
    QWidget* top = widget->window();
    const QMargins margins = top == widget ? QMargins() : FrameMargins(top);
    const QPoint inTop = widget->mapTo(top, QPoint(0, 0));
    const int outerHeight = top->height() + margins.top() + margins.bottom();
    position->x = ToDevice(margins.left() + inTop.x(), screen.scale);
    position->y = ToDevice(outerHeight - (margins.top() + inTop.y() + widget->height()), screen.scale);
    position->cx = ToDevice(widget->width(), screen.scale);
    position->cy = ToDevice(widget->height(), screen.scale);
    return 1;
}

USHORT QtWindowSystem::WinQueryWindowUShort(HWND window, LONG index) {
    WindowObject* object = Find(window);
    if (object == nullptr || object->widget == nullptr || !IsTopLevelKind(object->kind)) return 0;
    // Where the window returns to when it is restored; for a window that is
    // not minimized that is where it is.
    QWidget* widget = object->widget;
    const QRect normal = widget->isMinimized() ? widget->normalGeometry() : widget->geometry();
    SWP restore{};
    ToLayer(normal.marginsAdded(FrameMargins(widget)), PrimaryScreen(), &restore);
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
    QMargins margins = knownMargins_;
    for (const auto& window : windows_) {
        if (window->alive && IsTopLevelKind(window->kind) && window->widget != nullptr && window->widget->isVisible()) {
            margins = FrameMargins(window->widget);
            if (!margins.isNull()) break;
        }
    }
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
