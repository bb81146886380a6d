#include "ui/qt/window_placement.h"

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

// Moves of a window whose outside is not yet where it was asked for.
constexpr int PlacementRetries = 3;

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
    // Qt's xcb measures an unframed window against the size it last heard
    // of: while a resize is under way it reports the difference as a frame,
    // which would place the window off by that much.
    const QMargins margins = window->frameMargins();
    return margins.isNull() || HasFrame(window) ? margins : QMargins();
}

bool IsFixedSize(const QWidget* topLevel) {
    return topLevel->minimumSize() == topLevel->maximumSize();
}

QSize IntendedSize(const QWidget* topLevel) {
    // Qt may report the size of before until the server has confirmed the
    // new one; a fixed size is known at once.
    return IsFixedSize(topLevel) ? topLevel->minimumSize() : topLevel->size();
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
                // A manager may frame the window without moving its inside,
                // and then nothing else tells.
                for (const int delayMs : SettleChecksMs)
                    QTimer::singleShot(delayMs, topLevel,
                                       [placement = placement_, topLevel] { placement->OnGeometry(topLevel); });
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
    static constexpr int SettleChecksMs[] = {50, 250};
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
    // Not shown yet: the decoration that the last shown window had, or, for
    // the first window of a run, what the window manager says it will give.
    if (knownMargins_.isNull() && !extentsAsked_ && topLevel != nullptr) {
        extentsAsked_ = true;
        if (const std::optional<QMargins> asked = AskFrameExtents(topLevel)) knownMargins_ = *asked;
    }
    return knownMargins_;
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
    // Without a decoration there is nothing to learn: no window manager, or
    // none that has framed the window yet.
    const QMargins real = ShownMargins(topLevel);
    if (real.isNull()) return;
    const LayerScreen screen = PrimaryScreen();
    // A dialog keeps the centre of the place it was given: it was placed (or
    // centred) by an outer size that the first placement of a run can only
    // guess. The main frame keeps its lower-left corner.
    if (request->keepsCentre && real != request->placedWith)
        request->place =
            placement_arithmetic::SameCentre(request->place, request->inside, request->placedWith, real, screen.scale);
    // Qt's own idea of the size may lag behind (the server reports sizes of
    // before), so the size that was asked for counts.
    const QRect wanted =
        placement_arithmetic::InsideFor(request->place, request->inside, real, screen.logical, screen.scale);
    // A size refused without a word is asked for again.
    const QSize device(ToDevice(request->inside.width(), screen.scale),
                       ToDevice(request->inside.height(), screen.scale));
    const std::optional<QSize> server = ServerSize(topLevel->windowHandle());
    if (IsFixedSize(topLevel) && server && *server != device && request->retries-- > 0) {
        AskSize(topLevel->windowHandle(), device);
        return;
    }
    // A window the user may resize has the size the user gives it.
    const bool sized = IsFixedSize(topLevel) ? topLevel->geometry().size() == wanted.size() : true;
    if (real == request->placedWith && topLevel->geometry().topLeft() == wanted.topLeft() && sized) {
        Forget(request);  // where it was asked for, with the frame it really has
        return;
    }
    // The window manager has told its frame's parts: the outer rectangle is
    // placed anew by them. A manager may also let pass a change of size asked
    // for while it maps the window. One that insists on a place or size of
    // its own keeps it after a few tries.
    if (request->retries-- <= 0) {
        Forget(request);
        return;
    }
    knownMargins_ = real;
    request->placedWith = real;
    topLevel->setGeometry(wanted);  // may come back here, and end the request
}

void WindowPlacement::Ask(QWidget* topLevel, DevicePlace place, QSize inside, const QMargins& margins) {
    // The request first: Qt may report the move before setGeometry returns.
    // Every dialog is centred (or about to be), the main frame never.
    const bool keepsCentre = dynamic_cast<FrameWidget*>(topLevel) == nullptr;
    const Request request{topLevel, place, inside, margins, keepsCentre, PlacementRetries};
    if (Request* known = RequestOf(topLevel)) {
        *known = request;
    } else {
        requests_.push_back(request);
    }
    if (!watcher_) watcher_ = std::make_unique<PlacementWatcher>(this);
    topLevel->installEventFilter(watcher_.get());
    // Placed by its inside, which Qt and the window manager take the same
    // way whether the window is shown yet or not; the frame goes around it.
    const LayerScreen screen = PrimaryScreen();
    topLevel->setGeometry(placement_arithmetic::InsideFor(place, inside, margins, screen.logical, screen.scale));
}

void WindowPlacement::Resize(QWidget* topLevel, LONG cx, LONG cy, const QMargins& margins) {
    const qreal scale = PrimaryScreen().scale;
    const int width = placement_arithmetic::InsideLength(cx, margins.left() + margins.right(), scale);
    const int height = placement_arithmetic::InsideLength(cy, margins.top() + margins.bottom(), scale);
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
    const Request* request = topLevel->isMinimized() ? nullptr : RequestOf(topLevel);
    if (request != nullptr) {
        // Where the layer put it, until the window is seen there: the
        // server may still report places and sizes of before.
        ToLayer(QRect(QPoint(), request->inside).marginsAdded(margins), screen, position);
        position->x = request->place.x;
        position->y = request->place.y;
    } else {
        ToLayer(topLevel->geometry().marginsAdded(margins), screen, position);
    }
    if (topLevel->isMinimized()) position->fl |= SWP_MINIMIZE;
}

void WindowPlacement::QueryChild(QWidget* child, SWP* position) {
    // A child is placed in its top-level's outer rectangle, from its
    // lower-left corner.
    const LayerScreen screen = PrimaryScreen();
    QWidget* top = child->window();
    const QMargins margins = top == child ? QMargins() : FrameMargins(top);
    const QPoint inTop = child->mapTo(top, QPoint(0, 0));
    const int outerHeight = IntendedSize(top).height() + margins.top() + margins.bottom();
    position->x = ToDevice(margins.left() + inTop.x(), screen.scale);
    position->y = ToDevice(outerHeight - (margins.top() + inTop.y() + child->height()), screen.scale);
    position->cx = ToDevice(child->width(), screen.scale);
    position->cy = ToDevice(child->height(), screen.scale);
}

void WindowPlacement::QueryRestore(QWidget* topLevel, SWP* position) {
    // Where the window returns to when it is restored; for a window that is
    // not minimized that is where it is.
    const QRect normal = topLevel->isMinimized() ? topLevel->normalGeometry() : topLevel->geometry();
    ToLayer(normal.marginsAdded(FrameMargins(topLevel)), PrimaryScreen(), position);
}
