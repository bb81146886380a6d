// Waits for a top-level window of a given title to be mapped at least a given
// width wide, and prints the wall-clock time of that moment in microseconds
// (as bash's EPOCHREALTIME counts). It sleeps in the X connection until the
// server reports a change, so that it takes no processor from the program it
// watches, as a polling loop of xdotool processes did.
//
// Usage: kal_first_tile_watch TITLE MIN_WIDTH
// Prints "ready" once it listens (start the program after that line), then
// the time; exits 1 when the display cannot be opened or after TimeoutS.
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

namespace {

constexpr int TimeoutS = 60;
constexpr std::uint32_t NameLongs = 256;

struct Watched {
    bool mapped = false;
    int width = 0;
};

std::int64_t NowUs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

std::string Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, NameLongs), nullptr);
    std::string value;
    if (reply != nullptr)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TITLE MIN_WIDTH\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const int minWidth = std::atoi(argv[2]);

    // Listen to the root's children: their creation, mapping and sizes.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &rootEvents);
    const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
    std::printf("ready\n");
    std::fflush(stdout);

    // A window counts once it is mapped, wide enough and named so; its name
    // may come after the rest, so a change of it is looked at too.
    std::map<xcb_window_t, Watched> windows;
    const auto matches = [&](xcb_window_t window) {
        const Watched& watched = windows[window];
        if (!watched.mapped || watched.width < minWidth) return false;
        return Property(connection, window, netName) == title ||
               Property(connection, window, XCB_ATOM_WM_NAME) == title;
    };
    const std::int64_t deadline = NowUs() + std::int64_t{TimeoutS} * 1000000;
    pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (NowUs() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event == nullptr) {
            if (xcb_connection_has_error(connection) != 0) return 1;
            (void)poll(&wait, 1, 100);
            continue;
        }
        xcb_window_t window = XCB_WINDOW_NONE;
        switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
                window = created->window;
                windows[window].width = created->width;
                const std::uint32_t ownEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &ownEvents);
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                window = configured->window;
                windows[window].width = configured->width;
                break;
            }
            case XCB_MAP_NOTIFY:
                window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
                windows[window].mapped = true;
                break;
            case XCB_UNMAP_NOTIFY:
                window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
                windows[window].mapped = false;
                break;
            case XCB_PROPERTY_NOTIFY:
                window = reinterpret_cast<const xcb_property_notify_event_t*>(event)->window;
                break;
            default:
                break;
        }
        const std::int64_t at = NowUs();
        std::free(event);
        if (window != XCB_WINDOW_NONE && windows.count(window) != 0 && matches(window)) {
            std::printf("%lld\n", static_cast<long long>(at));
            return 0;
        }
    }
    return 1;
}
