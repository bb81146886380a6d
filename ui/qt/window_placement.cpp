#include "ui/qt/window_placement.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/qt/frame_extents.h"
#include "ui/qt/qt_objects.h"
#include "ui/qt/window_geometry.h"

namespace {

// Moves of a window whose outside is not yet where it was asked for: a
// manager may take a few before it has framed the window.
constexpr int PlacementRetries = 6;
// Marks a top-level whose frame the window manager has been asked for.
constexpr const char* FrameAskedProperty = "kalimbrosaFrameAsked";
// How long a window manager may take to carry out a move or to refuse it.
constexpr int RetryCheckMs = 150;
// How long a window must stay where it was asked for to be seen there.
constexpr int SettledMs = 300;

QMargins MarginsBetween(const QRect& outer, const QRect& inner) {
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// An outer rectangle in Qt's terms as a position record's x, y, cx, cy.
void ToLayer(const QRect& outer, const LayerScreen& screen, SWP* position) {
    const int screenBottom = screen.logical.y() + screen.logical.height();
    position->x = ToDevice(outer.x() - screen.logical.x(), screen.scale);
    position->y = ToDevice(screenBottom - (outer.y() + outer.height()), screen.scale);
    position->cx = ToDevice(outer.width(), screen.scale);
    position->cy = ToDevice(outer.height(), screen.scale);
}

QMargins ShownMargins(const QWidget* topLevel) {
    // The platform's word, read anew when the window manager changes it;
    // the widget's own frame geometry is updated only by a move or resize.
    const QWindow* window = topLevel->windowHandle();
    if (window == nullptr) return MarginsBetween(topLevel->frameGeometry(), topLevel->geometry());
    // The manager's own numbers where X11 has them: Qt keeps what it once
    // measured, and may have measured before the window was framed.
    if (const std::optional<QMargins> extents = DeviceFrameExtents(window)) {
        const qreal scale = window->devicePixelRatio();
        const auto logical = [scale](int device) { return static_cast<int>(std::lround(device / scale)); };
        return QMargins(logical(extents->left()), logical(extents->top()), logical(extents->right()),
                        logical(extents->bottom()));
    }
    // Qt's xcb measures an unframed window against the size it last heard
    // of: while a resize is under way it reports the difference as a frame,
    // which would place the window off by that much.
    const QMargins margins = window->frameMargins();
    return margins.isNull() || HasFrame(window) ? margins : QMargins();
}

bool IsFixedSize(const QWidget* topLevel) {
    return topLevel->minimumSize() == topLevel->maximumSize();
}

QSize DeviceSize(QSize logical, qreal scale) {
    return QSize(ToDevice(logical.width(), scale), ToDevice(logical.height(), scale));
}

QSize IntendedSize(const QWidget* topLevel) {
    // Qt may report the size of before until the server has confirmed the
    // new one; a fixed size is known at once.
    return IsFixedSize(topLevel) ? topLevel->minimumSize() : topLevel->size();
}

// A manager may frame a shown window without moving its inside, and then
// nothing else tells: the placement looks again a while after the show.
constexpr int SettleChecksMs[] = {50, 250};
void LookAfterShow(WindowPlacement* placement, QWidget* topLevel) {
    for (const int delayMs : SettleChecksMs)
        QTimer::singleShot(delayMs, topLevel, [placement, topLevel] { placement->OnGeometry(topLevel); });
}

// Watches the top-levels that the layer has placed: the decoration that a
// window manager gives a window is known only once the window is shown.
class PlacementWatcher : public QObject {
public:
    explicit PlacementWatcher(WindowPlacement* placement) : placement_(placement) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* topLevel = static_cast<QWidget*>(watched);
        switch (event->type()) {
            case QEvent::Show:
                // Its size is settled now, before the manager frames it.
                OfferResizeOnlyWhenSizable(topLevel);
                LookAfterShow(placement_, topLevel);
                [[fallthrough]];
            case QEvent::Move:
            case QEvent::Resize:
                placement_->OnGeometry(topLevel);
                break;
            default:
                break;
        }
        return false;
    }

private:
    WindowPlacement* placement_;
};

}  // namespace

// ------------------------------------------------------------ arithmetic

namespace placement_arithmetic {

QRect InsideFor(DevicePlace place, QSize inside, const QMargins& margins, const QRect& screen, qreal scale) {
    const int outerHeight = inside.height() + margins.top() + margins.bottom();
    const int screenBottom = screen.y() + screen.height();
    const QPoint outerTopLeft(screen.x() + ToLogical(place.x, scale),
                              screenBottom - ToLogical(place.y, scale) - outerHeight);
    return QRect(outerTopLeft + QPoint(margins.left(), margins.top()), inside);
}

QRect DeviceInside(DevicePlace place, QSize inside, const QMargins& frame, const QRect& screen, qreal scale) {
    const LONG screenBottom = ToDevice(screen.y() + screen.height(), scale);
    const LONG outerHeight = inside.height() + frame.top() + frame.bottom();
    return QRect(ToDevice(screen.x(), scale) + place.x + frame.left(),
                 screenBottom - place.y - outerHeight + frame.top(), inside.width(), inside.height());
}

DevicePlace CentredPlace(QSize inside, const QMargins& margins, const QRect& screen, qreal scale) {
    const QSize outer = inside.grownBy(margins);
    return DevicePlace{(ToDevice(screen.width(), scale) - ToDevice(outer.width(), scale)) / 2,
                       (ToDevice(screen.height(), scale) - ToDevice(outer.height(), scale)) / 2};
}

DevicePlace SameCentre(DevicePlace place, QSize inside, const QMargins& was, const QMargins& is, qreal scale) {
    const QSize before = inside.grownBy(was);
    const QSize after = inside.grownBy(is);
    return DevicePlace{place.x - (ToDevice(after.width(), scale) - ToDevice(before.width(), scale)) / 2,
                       place.y - (ToDevice(after.height(), scale) - ToDevice(before.height(), scale)) / 2};
}

int InsideLength(LONG device, int frame, qreal scale) {
    int length = ToLogical(device, scale) - frame;
    while (ToDevice(length + frame, scale) < device) ++length;
    return std::max(1, length);
}

}  // namespace placement_arithmetic

// ------------------------------------------------------------- placement

WindowPlacement::WindowPlacement() = default;
WindowPlacement::~WindowPlacement() = default;

QMargins WindowPlacement::FrameMargins(QWidget* topLevel) {
    if (topLevel != nullptr && topLevel->isVisible()) {
        const QMargins margins = ShownMargins(topLevel);
        if (!margins.isNull()) {
            knownMargins_ = margins;
            return margins;
        }
    }
    // Not shown yet: what the window manager says it will give this window
    // (a dialog may get another frame than the main window), or else the
    // decoration that the last shown window had.
    if (topLevel != nullptr && !topLevel->property(FrameAskedProperty).toBool()) {
        topLevel->setProperty(FrameAskedProperty, true);
        if (const std::optional<QMargins> asked = AskFrameExtents(topLevel)) knownMargins_ = *asked;
    }
    return knownMargins_;
}

QMargins WindowPlacement::DeviceMargins(QWidget* topLevel, const QMargins& logical) const {
    // The manager's own numbers where it has set them: margins in logical
    // pixels are rounded at a fractional scale.
    if (!logical.isNull() && topLevel != nullptr)
        if (const std::optional<QMargins> extents = DeviceFrameExtents(topLevel->windowHandle())) return *extents;
    const qreal scale = PrimaryScreen().scale;
    return QMargins(ToDevice(logical.left(), scale), ToDevice(logical.top(), scale), ToDevice(logical.right(), scale),
                    ToDevice(logical.bottom(), scale));
}

QMargins WindowPlacement::Decoration(const std::vector<QWidget*>& shown) {
    for (QWidget* topLevel : shown) {
        const QMargins margins = FrameMargins(topLevel);
        if (!margins.isNull()) return margins;
    }
    return knownMargins_;
}

WindowPlacement::Request* WindowPlacement::RequestOf(const QWidget* topLevel) {
    for (auto it = requests_.begin(); it != requests_.end();) {
        if (it->window == nullptr) {
            it = requests_.erase(it);
        } else if (it->window == topLevel) {
            return &*it;
        } else {
            ++it;
        }
    }
    return nullptr;
}

void WindowPlacement::Forget(const Request* request) {
    requests_.erase(requests_.begin() + (request - requests_.data()));
}

void WindowPlacement::OnGeometry(QWidget* topLevel) {
    Request* request = RequestOf(topLevel);
    if (request == nullptr || !topLevel->isVisible()) return;
    // A manager frames a window a moment after it is shown: until then there
    // is nothing to learn. Without one a window is never framed.
    const QMargins real = ShownMargins(topLevel);
    if (real.isNull() && WindowManagerRunning()) return;
    const LayerScreen screen = PrimaryScreen();
    // A dialog keeps the centre of the place it was given: it was placed (or
    // centred) by an outer size that the first placement of a run can only
    // guess. The main frame keeps its lower-left corner.
    if (request->keepsCentre && real != request->placedWith)
        request->place =
            placement_arithmetic::SameCentre(request->place, request->inside, request->placedWith, real, screen.scale);
    if (const std::optional<QRect> server = ServerGeometry(topLevel->windowHandle())) {
        PlaceByDevicePixels(topLevel, request, real, *server);
        return;
    }
    // Qt's own idea of the size may lag behind (the server reports sizes of
    // before), so the size that was asked for counts.
    const QRect wanted =
        placement_arithmetic::InsideFor(request->place, request->inside, real, screen.logical, screen.scale);
    // A window the user may resize has the size the user gives it.
    const bool sized = !IsFixedSize(topLevel) || topLevel->geometry().size() == wanted.size();
    if (real == request->placedWith && topLevel->geometry().topLeft() == wanted.topLeft() && sized) {
        Forget(request);  // where it was asked for, with the frame it really has
        return;
    }
    // The window manager has told its frame's parts: the outer rectangle is
    // placed anew by them. One that insists on a place or size of its own
    // keeps it after a few tries.
    if (request->retries-- <= 0) {
        Forget(request);
        return;
    }
    if (!real.isNull()) knownMargins_ = real;
    request->placedWith = real;
    topLevel->setGeometry(wanted);  // may come back here, and end the request
    LookAgain(topLevel);
}

void WindowPlacement::PlaceByDevicePixels(QWidget* topLevel, Request* request, const QMargins& real,
                                          const QRect& server) {
    // The X server's word decides, to the device pixel: Qt places by logical
    // pixels, which at a fractional scale land a pixel off, and a manager may
    // refuse a change of size without a word.
    const LayerScreen screen = PrimaryScreen();
    const QRect wanted =
        placement_arithmetic::DeviceInside(request->place, DeviceSize(request->inside, screen.scale),
                                           DeviceMargins(topLevel, real), screen.logical, screen.scale);
    const bool fixed = IsFixedSize(topLevel);
    if (fixed) AllowEveryDeviceSize(topLevel->windowHandle());
    const bool there = server.topLeft() == wanted.topLeft() && (!fixed || server.size() == wanted.size());
    if (there && request->lastAsked.elapsed() < SettledMs) {
        // A manager may still carry out a move asked for before (Qt's own,
        // by logical pixels): only a place that lasts counts.
        LookAgain(topLevel);
        return;
    }
    if (there || request->retries-- <= 0) {
        Forget(request);  // there, or a manager insists on a place of its own
        return;
    }
    request->lastAsked.start();
    if (!real.isNull()) knownMargins_ = real;
    request->placedWith = real;
    AskGeometry(topLevel->windowHandle(), wanted, fixed);
    LookAgain(topLevel);
}

void WindowPlacement::LookAgain(QWidget* topLevel) {
    // A manager that refuses says nothing: look again after a while, so that
    // the request ends and the window is reported where it really is.
    QTimer::singleShot(RetryCheckMs, topLevel, [this, topLevel] { OnGeometry(topLevel); });
}

void WindowPlacement::Ask(QWidget* topLevel, DevicePlace place, QSize inside, const QMargins& margins) {
    // The request first: Qt may report the move before setGeometry returns.
    // Every dialog is centred (or about to be), the main frame never.
    const bool keepsCentre = dynamic_cast<FrameWidget*>(topLevel) == nullptr;
    Request request{topLevel, place, inside, margins, keepsCentre, PlacementRetries, {}};
    request.lastAsked.start();
    if (Request* known = RequestOf(topLevel)) {
        *known = request;
    } else {
        requests_.push_back(request);
    }
    if (!watcher_) watcher_ = std::make_unique<PlacementWatcher>(this);
    topLevel->installEventFilter(watcher_.get());
    // A window placed while it is being shown (a message box settles its
    // size only then) had its show before the watcher saw it.
    if (topLevel->isVisible() && !topLevel->testAttribute(Qt::WA_Mapped)) LookAfterShow(this, topLevel);
    // Placed by its inside, which Qt and the window manager take the same
    // way whether the window is shown yet or not; the frame goes around it.
    const LayerScreen screen = PrimaryScreen();
    topLevel->setGeometry(placement_arithmetic::InsideFor(place, inside, margins, screen.logical, screen.scale));
}

void WindowPlacement::Resize(QWidget* topLevel, LONG cx, LONG cy, const QMargins& margins) {
    // The inside is what the outer size leaves inside the manager's frame,
    // in device pixels, at least: a logical pixel less would lose a row or
    // a column of the picture at a fractional scale.
    const qreal scale = PrimaryScreen().scale;
    const QMargins device = DeviceMargins(topLevel, margins);
    const int width = placement_arithmetic::InsideLength(cx - device.left() - device.right(), 0, scale);
    const int height = placement_arithmetic::InsideLength(cy - device.top() - device.bottom(), 0, scale);
    if (auto* frame = dynamic_cast<FrameWidget*>(topLevel)) {
        frame->SetInnerSize(QSize(width, height));
    } else {
        topLevel->setFixedSize(width, height);
    }
}

void WindowPlacement::Place(QWidget* topLevel, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
    const QMargins margins = FrameMargins(topLevel);
    if ((flags & SWP_SIZE) && !(flags & SWP_MOVE) && topLevel->testAttribute(Qt::WA_Moved)) {
        // The layer counts a window's position from its lower-left corner,
        // so a change of size alone keeps that corner; Qt keeps the top-left.
        // A window never placed is left for the window manager to place.
        SWP now{};
        QueryTopLevel(topLevel, &now);
        x = now.x;
        y = now.y;
        flags |= SWP_MOVE;
    }
    if (flags & SWP_SIZE) Resize(topLevel, cx, cy, margins);
    if (flags & SWP_MOVE) Ask(topLevel, DevicePlace{x, y}, IntendedSize(topLevel), margins);
    if (flags & SWP_HIDE) topLevel->hide();
    if (flags & SWP_MINIMIZE) topLevel->showMinimized();
    if (flags & SWP_SHOW) topLevel->show();
    if (flags & SWP_ZORDER) topLevel->raise();  // HWND_TOP is the only place asked for
    if (flags & SWP_ACTIVATE) {
        topLevel->raise();
        topLevel->activateWindow();
    }
}

void WindowPlacement::CentreOnScreen(QWidget* topLevel, QSize inside) {
    const LayerScreen screen = PrimaryScreen();
    const QMargins margins = FrameMargins(topLevel);
    Ask(topLevel, placement_arithmetic::CentredPlace(inside, margins, screen.logical, screen.scale), inside, margins);
}

void WindowPlacement::QueryTopLevel(QWidget* topLevel, SWP* position) {
    const LayerScreen screen = PrimaryScreen();
    const QMargins margins = FrameMargins(topLevel);
    const QMargins device = DeviceMargins(topLevel, margins);
    const bool minimized = topLevel->isMinimized();
    const Request* request = minimized ? nullptr : RequestOf(topLevel);
    // The size the layer asked for: the server may still report one of before.
    const QSize inside = DeviceSize(IntendedSize(topLevel), screen.scale);
    position->cx = inside.width() + device.left() + device.right();
    position->cy = inside.height() + device.top() + device.bottom();
    const std::optional<QRect> server =
        minimized || !topLevel->isVisible() ? std::nullopt : ServerGeometry(topLevel->windowHandle());
    if (request != nullptr) {
        // Where the layer put it, until the window is seen there.
        position->x = request->place.x;
        position->y = request->place.y;
    } else if (server) {
        // Where the X server has it, to the device pixel.
        const LONG screenBottom = ToDevice(screen.logical.y() + screen.logical.height(), screen.scale);
        position->x = server->x() - device.left() - ToDevice(screen.logical.x(), screen.scale);
        position->y = screenBottom - (server->y() + inside.height() + device.bottom());
    } else {
        SWP outer{};
        ToLayer(topLevel->geometry().marginsAdded(margins), screen, &outer);
        position->x = outer.x;
        position->y = outer.y;
    }
    if (minimized) position->fl |= SWP_MINIMIZE;
}

void WindowPlacement::QueryChild(QWidget* child, SWP* position) {
    // A child is placed in its top-level's outer rectangle, from its
    // lower-left corner.
    const LayerScreen screen = PrimaryScreen();
    QWidget* top = child->window();
    const QMargins device = top == child ? QMargins() : DeviceMargins(top, FrameMargins(top));
    const QPoint inTop = child->mapTo(top, QPoint(0, 0));
    const LONG insideHeight = ToDevice(IntendedSize(top).height(), screen.scale);
    position->x = device.left() + ToDevice(inTop.x(), screen.scale);
    position->cx = ToDevice(child->width(), screen.scale);
    position->cy = ToDevice(child->height(), screen.scale);
    position->y = device.bottom() + insideHeight - ToDevice(inTop.y(), screen.scale) - position->cy;
}

void WindowPlacement::QueryRestore(QWidget* topLevel, SWP* position) {
    // Where the window returns to when it is restored; for a window that is
    // not minimized that is where it is.
    const QRect normal = topLevel->isMinimized() ? topLevel->normalGeometry() : topLevel->geometry();
    ToLayer(normal.marginsAdded(FrameMargins(topLevel)), PrimaryScreen(), position);
}
