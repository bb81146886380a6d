// The platform chosen before Qt starts: XWayland in a Wayland session that
// offers it, the user's own choice always.
#include <gtest/gtest.h>

#include <string>

#include "ui/qt/platform_choice.h"

namespace {

// Feeds PreferredPlatform a table of environments and compares the platform list it returns. Each
// case differs from the first, the only one to expect "xcb;wayland", so a failure points at the
// condition that was ignored. An empty platform string still counts as the user's choice, while an
// empty DISPLAY counts as no display.
TEST(PlatformChoice, XWaylandComesFirstOnlyWhereBothDisplaysAreThereAndTheUserChoseNothing) {
    struct Case {
        const char* name;
        PlatformEnvironment environment;
        const char* expected;  // null: Qt's own choice
    };
    const Case cases[] = {
        {"Wayland session with XWayland", {nullptr, false, "wayland-0", ":0"}, "xcb;wayland"},
        {"the user's platform", {"wayland", false, "wayland-0", ":0"}, nullptr},
        {"the user's empty platform", {"", false, "wayland-0", ":0"}, nullptr},
        {"-platform given", {nullptr, true, "wayland-0", ":0"}, nullptr},
        {"Wayland without XWayland", {nullptr, false, "wayland-0", nullptr}, nullptr},
        {"an empty DISPLAY", {nullptr, false, "wayland-0", ""}, nullptr},
        {"X11 session", {nullptr, false, nullptr, ":0"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* chosen = PreferredPlatform(c.environment);
        // Null becomes "(Qt's)" on both sides, since a std::string cannot be built from null, and
        // the contents are compared rather than the pointers.
        EXPECT_EQ(chosen == nullptr ? std::string("(Qt's)") : std::string(chosen),
                  c.expected == nullptr ? std::string("(Qt's)") : std::string(c.expected));
    }
}

}  // namespace
