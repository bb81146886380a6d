// Where windows are, in the layer's terms: device pixels, origin at the
// lower-left corner of the primary screen, a frame's rectangle being its
// outer one (title bar and border included). Qt counts logical pixels from
// the top-left corner and sizes a top-level by its inside.
#include "ui/qt/window_geometry.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "ui/qt/frame_extents.h"
#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_window_system.h"

namespace {

// Before any window has been decorated (or without a window manager, which
// decorates nothing) the frame's parts are estimated.
constexpr LONG FallbackBorderPixels = 1;
constexpr LONG FallbackTitleBarPixels = 22;
// Moves of a window whose outside is not yet where it was asked for.
constexpr int PlacementRetries = 3;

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

QMargins QtWindowSystem::FrameMargins(QWidget* topLevel) const {
    if (topLevel != nullptr && topLevel->isVisible()) {
        const QMargins margins = ShownMargins(topLevel);
        if (!margins.isNull()) {
            knownMargins_ = margins;
            return margins;
        }
    }
    // Not shown yet: the decoration that the last shown window had, or, for
    // the first window of a run, what the window manager says it will give.
    if (knownMargins_.isNull() && !extentsAsked_ && topLevel != nullptr) {
        extentsAsked_ = true;
        if (const std::optional<QMargins> asked = AskFrameExtents(topLevel)) knownMargins_ = *asked;
    }
    return knownMargins_;
}

QMargins QtWindowSystem::ShownMargins(const QWidget* topLevel) {
    // The platform's word, read anew when the window manager changes it;
    // the widget's own frame geometry is updated only by a move or resize.
    const QWindow* window = topLevel->windowHandle();
    if (window == nullptr) return MarginsBetween(topLevel->frameGeometry(), topLevel->geometry());
    // Qt's xcb measures an unframed window against the size it last heard
    // of: while a resize is under way it reports the difference as a frame,
    // which would place the window off by that much.
    const QMargins margins = window->frameMargins();
    return margins.isNull() || HasFrame(window) ? margins : QMargins();
}

namespace {

// Watches the top-levels that the layer has placed: the decoration that a
// window manager gives a window is known only once the window is shown.
class PlacementWatcher : public QObject {
public:
    explicit PlacementWatcher(QtWindowSystem* face) : face_(face) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* topLevel = static_cast<QWidget*>(watched);
        switch (event->type()) {
            case QEvent::Show:
                // A manager may frame the window without moving its inside,
                // and then nothing else tells.
                for (const int delayMs : SettleChecksMs)
                    QTimer::singleShot(delayMs, topLevel,
                                       [face = face_, topLevel] { face->OnTopLevelGeometry(topLevel); });
                [[fallthrough]];
            case QEvent::Move:
            case QEvent::Resize:
                face_->OnTopLevelGeometry(topLevel);
                break;
            default:
                break;
        }
        return false;
    }

private:
    static constexpr int SettleChecksMs[] = {50, 250};
    QtWindowSystem* face_;
};

}  // namespace

QRect QtWindowSystem::InsideFor(LONG x, LONG y, QSize inside, const QMargins& margins) {
    const LayerScreen screen = PrimaryScreen();
    const int outerHeight = inside.height() + margins.top() + margins.bottom();
    const int screenBottom = screen.logical.y() + screen.logical.height();
    const QPoint outerTopLeft(screen.logical.x() + ToLogical(x, screen.scale),
                              screenBottom - ToLogical(y, screen.scale) - outerHeight);
    return QRect(outerTopLeft + QPoint(margins.left(), margins.top()), inside);
}

QtWindowSystem::RequestedPlace* QtWindowSystem::RequestedPlaceOf(const QWidget* topLevel) {
    for (auto it = requestedPlaces_.begin(); it != requestedPlaces_.end();) {
        if (it->window == nullptr) {
            it = requestedPlaces_.erase(it);
        } else if (it->window == topLevel) {
            return &*it;
        } else {
            ++it;
        }
    }
    return nullptr;
}

void QtWindowSystem::OnTopLevelGeometry(QWidget* topLevel) {
    RequestedPlace* place = RequestedPlaceOf(topLevel);
    if (place == nullptr || !topLevel->isVisible()) return;
    // Without a decoration there is nothing to learn: no window manager, or
    // none that has framed the window yet.
    const QMargins real = ShownMargins(topLevel);
    if (real.isNull()) return;
    // Qt's own idea of the size may lag behind (the server reports sizes of
    // before), so the size that was asked for counts.
    const QRect wanted = InsideFor(place->x, place->y, place->inside, real);
    const auto forget = [&] { requestedPlaces_.erase(requestedPlaces_.begin() + (place - requestedPlaces_.data())); };
    if (real == place->placedWith && topLevel->geometry().topLeft() == wanted.topLeft()) {
        forget();  // where it was asked for, with the frame it really has
        return;
    }
    // The window manager has told its frame's parts: the outer rectangle is
    // placed anew by them. One that insists on a place of its own keeps it
    // after a few tries.
    if (place->retries-- <= 0) {
        forget();
        return;
    }
    knownMargins_ = real;
    place->placedWith = real;
    topLevel->setGeometry(wanted);  // may come back here, and end the request
}

QSize QtWindowSystem::IntendedSize(const QWidget* topLevel) {
    // Qt may report the size of before until the server has confirmed the
    // new one; a fixed size is known at once.
    return topLevel->minimumSize() == topLevel->maximumSize() ? topLevel->minimumSize() : topLevel->size();
}

void QtWindowSystem::RequestPlace(QWidget* topLevel, LONG x, LONG y, QSize inside, const QMargins& margins) {
    // The request first: Qt may report the move before setGeometry returns.
    const RequestedPlace request{topLevel, x, y, inside, margins, PlacementRetries};
    if (RequestedPlace* place = RequestedPlaceOf(topLevel)) {
        *place = request;
    } else {
        requestedPlaces_.push_back(request);
    }
    if (!placementWatcher_) placementWatcher_ = std::make_unique<PlacementWatcher>(this);
    topLevel->installEventFilter(placementWatcher_.get());
    // Placed by its inside, which Qt and the window manager take the same
    // way whether the window is shown yet or not; the frame goes around it.
    topLevel->setGeometry(InsideFor(x, y, inside, margins));
}

void QtWindowSystem::PlaceTopLevel(QWidget* topLevel, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
    const LayerScreen screen = PrimaryScreen();
    const QMargins margins = FrameMargins(topLevel);
    if ((flags & SWP_SIZE) && !(flags & SWP_MOVE) && topLevel->testAttribute(Qt::WA_Moved)) {
        // The layer counts a window's position from its lower-left corner,
        // so a change of size alone keeps that corner; Qt keeps the top-left.
        // A window never placed is left for the window manager to place.
        if (const RequestedPlace* place = RequestedPlaceOf(topLevel)) {
            x = place->x;
            y = place->y;
        } else {
            SWP now{};
            ToLayer(topLevel->geometry().marginsAdded(margins), screen, &now);
            x = now.x;
            y = now.y;
        }
        flags |= SWP_MOVE;
    }
    if (flags & SWP_SIZE) {
        const int width = std::max(1, ToLogical(cx, screen.scale) - margins.left() - margins.right());
        const int height = std::max(1, ToLogical(cy, screen.scale) - margins.top() - margins.bottom());
        if (auto* frame = dynamic_cast<FrameWidget*>(topLevel)) {
            frame->SetInnerSize(QSize(width, height));
        } else {
            topLevel->setFixedSize(width, height);
        }
    }
    if (flags & SWP_MOVE) RequestPlace(topLevel, x, y, IntendedSize(topLevel), margins);
    if (flags & SWP_HIDE) topLevel->hide();
    if (flags & SWP_MINIMIZE) topLevel->showMinimized();
    if (flags & SWP_SHOW) topLevel->show();
    if (flags & SWP_ZORDER) topLevel->raise();  // HWND_TOP is the only place asked for
    if (flags & SWP_ACTIVATE) {
        topLevel->raise();
        topLevel->activateWindow();
    }
}

void QtWindowSystem::CentreOnScreen(QWidget* topLevel, QSize inside) {
    // As the logic centres its dialogs: the outer size, the screen in device
    // pixels, differences divided toward zero.
    const LayerScreen screen = PrimaryScreen();
    const QMargins margins = FrameMargins(topLevel);
    const QSize outer = inside.grownBy(margins);
    const LONG x = (ToDevice(screen.logical.width(), screen.scale) - ToDevice(outer.width(), screen.scale)) / 2;
    const LONG y = (ToDevice(screen.logical.height(), screen.scale) - ToDevice(outer.height(), screen.scale)) / 2;
    RequestPlace(topLevel, x, y, inside, margins);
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
        const QMargins margins = FrameMargins(widget);
        const RequestedPlace* place = widget->isMinimized() ? nullptr : RequestedPlaceOf(widget);
        if (place != nullptr) {
            // Where the layer put it, until the window is seen there: the
            // server may still report places and sizes of before.
            ToLayer(QRect(QPoint(), place->inside).marginsAdded(margins), screen, position);
            position->x = place->x;
            position->y = place->y;
        } else {
            ToLayer(widget->geometry().marginsAdded(margins), screen, position);
        }
        if (widget->isMinimized()) position->fl |= SWP_MINIMIZE;
        return 1;
    }
    // A client is placed in its frame's outer rectangle, from its lower-left.
    QWidget* top = widget->window();
    const QMargins margins = top == widget ? QMargins() : FrameMargins(top);
    const QPoint inTop = widget->mapTo(top, QPoint(0, 0));
    const int outerHeight = IntendedSize(top).height() + margins.top() + margins.bottom();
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
