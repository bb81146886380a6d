// The desktop conventions let a client ask the window manager, before it
// maps a window, for the frame it will get: the client sends
// _NET_REQUEST_FRAME_EXTENTS and the manager sets _NET_FRAME_EXTENTS on the
// window. Qt itself learns the frame only once the window is shown, and
// without a manager may take a resize under way for one.
#include "ui/qt/frame_extents.h"

#include <QtGui/qtguiglobal.h>

// The build takes frame_extents_stub.cpp instead where Qt has no xcb.
#if QT_CONFIG(xcb)

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace {

// A manager that supports the request answers within a few round trips;
// one that says it does but does not answer costs no more than this.
constexpr int AnswerTimeoutMs = 250;
constexpr unsigned long PollIntervalUs = 1000;
constexpr std::uint32_t ExtentValues = 4;  // left, right, top, bottom

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// An atom stays what it is while the connection lasts, and placing a window
// asks for the frame many times: each name costs one round trip, once.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    static xcb_connection_t* askedOn = nullptr;
    static std::map<std::string, xcb_atom_t, std::less<>> known;
    if (connection != askedOn) {
        known.clear();
        askedOn = connection;
    }
    if (const auto found = known.find(std::string_view(name)); found != known.end()) return found->second;
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    if (atom != XCB_ATOM_NONE) known.emplace(name, atom);
    return atom;
}

ReplyPtr<xcb_get_property_reply_t> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                            std::uint32_t longs) {
    return ReplyPtr<xcb_get_property_reply_t>(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, longs), nullptr));
}

bool ManagerAnswers(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t request) {
    constexpr std::uint32_t SupportedLimit = 4096;
    const auto supported = Property(connection, root, Atom(connection, "_NET_SUPPORTED"), SupportedLimit);
    if (!supported || supported->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    const int count = xcb_get_property_value_length(supported.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == request) return true;
    return false;
}

// _NET_FRAME_EXTENTS as the manager has set it, in device pixels.
std::optional<QMargins> ExtentsProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t extents) {
    const auto answer = Property(connection, window, extents, ExtentValues);
    if (!answer || answer->format != 32 ||
        xcb_get_property_value_length(answer.get()) != static_cast<int>(ExtentValues * 4))
        return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(answer.get()));
    return QMargins(static_cast<int>(values[0]), static_cast<int>(values[2]), static_cast<int>(values[1]),
                    static_cast<int>(values[3]));
}

xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

bool HasFrame(const QWindow* window) {
    xcb_connection_t* connection = X11Connection();
    if (window == nullptr || connection == nullptr) return true;  // the platform's word stands
    const auto id = static_cast<xcb_window_t>(window->winId());
    const auto extents = Property(connection, id, Atom(connection, "_NET_FRAME_EXTENTS"), ExtentValues);
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) > 0) return true;
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr));
    return !tree || tree->parent != tree->root;
}

std::optional<QMargins> AskFrameExtents(QWidget* topLevel) {
    xcb_connection_t* connection = X11Connection();
    if (topLevel == nullptr || connection == nullptr) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) return std::nullopt;
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || !ManagerAnswers(connection, screen->root, request))
        return std::nullopt;

    // The window as Qt will map it, with the kind and decoration hints Qt
    // gives it: a dialog may get another frame than a main window.
    const auto window = static_cast<xcb_window_t>(topLevel->winId());
    OfferResizeOnlyWhenSizable(topLevel);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < AnswerTimeoutMs) {
        if (const std::optional<QMargins> device = ExtentsProperty(connection, window, extents)) {
            const qreal scale = topLevel->devicePixelRatioF();
            const auto logical = [scale](int pixels) { return static_cast<int>(std::lround(pixels / scale)); };
            return QMargins(logical(device->left()), logical(device->top()), logical(device->right()),
                            logical(device->bottom()));
        }
        QThread::usleep(PollIntervalUs);
    }
    return std::nullopt;
}

std::optional<QRect> ServerGeometry(const QWindow* window) {
    xcb_connection_t* connection = X11Connection();
    if (window == nullptr || connection == nullptr) return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (!geometry) return std::nullopt;
    // A reparenting manager puts the window into its frame: the position
    // that counts is on the root.
    const ReplyPtr<xcb_translate_coordinates_reply_t> onRoot(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
    if (!onRoot) return std::nullopt;
    return QRect(onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height);
}

void AskGeometry(const QWindow* window, const QRect& device, bool withSize) {
    xcb_connection_t* connection = X11Connection();
    if (window == nullptr || connection == nullptr || device.isEmpty()) return;
    // The values in the order of their mask bits: x, y, width, height.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(device.x()), static_cast<std::uint32_t>(device.y()),
                                    static_cast<std::uint32_t>(device.width()),
                                    static_cast<std::uint32_t>(device.height())};
    std::uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
    if (withSize) mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    xcb_configure_window(connection, static_cast<xcb_window_t>(window->winId()), mask, values);
    xcb_flush(connection);
}

std::optional<QMargins> DeviceFrameExtents(const QWindow* window) {
    xcb_connection_t* connection = X11Connection();
    if (window == nullptr || connection == nullptr) return std::nullopt;
    return ExtentsProperty(connection, static_cast<xcb_window_t>(window->winId()),
                           Atom(connection, "_NET_FRAME_EXTENTS"));
}

bool WindowManagerRunning() {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) return true;  // not ours to say
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) return true;
    const auto check = Property(connection, screen->root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"), 1);
    return check && check->format == 32 && xcb_get_property_value_length(check.get()) == 4;
}

void AllowEveryDeviceSize(const QWindow* window) {
    xcb_connection_t* connection = X11Connection();
    if (window == nullptr || connection == nullptr) return;
    // WM_SIZE_HINTS: flags, then 17 values; the resize increments are the
    // 9th and 10th.
    constexpr std::uint32_t HintValues = 18;
    constexpr std::uint32_t ResizeIncrementFlag = 1u << 6;
    constexpr int WidthIncrement = 9;
    constexpr int HeightIncrement = 10;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const auto hints = Property(connection, id, XCB_ATOM_WM_NORMAL_HINTS, HintValues);
    if (!hints || hints->format != 32 || xcb_get_property_value_length(hints.get()) != static_cast<int>(HintValues * 4))
        return;
    std::uint32_t values[HintValues];
    std::memcpy(values, xcb_get_property_value(hints.get()), sizeof values);
    if (!(values[0] & ResizeIncrementFlag) || (values[WidthIncrement] <= 1 && values[HeightIncrement] <= 1)) return;
    values[WidthIncrement] = 1;
    values[HeightIncrement] = 1;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        HintValues, values);
    xcb_flush(connection);
}

void OfferResizeOnlyWhenSizable(QWidget* topLevel) {
    xcb_connection_t* connection = X11Connection();
    if (topLevel == nullptr || connection == nullptr || topLevel->minimumSize() != topLevel->maximumSize()) return;
    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status. A
    // set "all" bit turns the other bits into the ones left out.
    constexpr std::uint32_t HintValues = 5;
    constexpr int Functions = 1;
    constexpr int Decorations = 2;
    constexpr std::uint32_t All = 1u << 0;
    constexpr std::uint32_t ResizeFunction = 1u << 1;
    constexpr std::uint32_t ResizeHandles = 1u << 2;
    const xcb_atom_t motif = Atom(connection, "_MOTIF_WM_HINTS");
    const auto id = static_cast<xcb_window_t>(topLevel->winId());
    const auto hints = Property(connection, id, motif, HintValues);
    if (!hints || hints->format != 32 || xcb_get_property_value_length(hints.get()) != static_cast<int>(HintValues * 4))
        return;
    std::uint32_t values[HintValues];
    std::memcpy(values, xcb_get_property_value(hints.get()), sizeof values);
    const auto withoutResizing = [](std::uint32_t bits, std::uint32_t resize) {
        return (bits & All) ? bits | resize : bits & ~resize;
    };
    const std::uint32_t functions = withoutResizing(values[Functions], ResizeFunction);
    const std::uint32_t decorations = withoutResizing(values[Decorations], ResizeHandles);
    if (functions == values[Functions] && decorations == values[Decorations]) return;
    values[Functions] = functions;
    values[Decorations] = decorations;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, HintValues, values);
    xcb_flush(connection);
}

#else
#error "frame_extents.cpp needs a Qt with xcb; the build takes frame_extents_stub.cpp"
#endif  // QT_CONFIG(xcb)
