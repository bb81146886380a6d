/*
 * Reads the environment and arguments, lets a pure function decide on a platform list, and passes
 * the result to Qt through QT_QPA_PLATFORM.
 */
#include "ui/qt/platform_choice.h"

#include <cstdlib>
#include <cstring>

namespace {

// XWayland first, Wayland itself should the X server not answer.
constexpr const char* XWaylandFirst = "xcb;wayland";

bool Given(const char* value) {
    return value != nullptr && value[0] != '\0';
}

}  // namespace

const char* PreferredPlatform(const PlatformEnvironment& environment) {
    // Even an empty QT_QPA_PLATFORM counts as a choice here, while an empty display variable below
    // counts as absent.
    if (environment.qpaPlatform != nullptr || environment.platformArgument) return nullptr;
    if (!Given(environment.waylandDisplay) || !Given(environment.x11Display)) return nullptr;
    return XWaylandFirst;
}

void ChoosePlatform(int argc, char** argv) {
    bool platformArgument = false;
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) platformArgument = true;
    const PlatformEnvironment environment{std::getenv("QT_QPA_PLATFORM"), platformArgument,
                                          std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY")};
    // The final 0 makes setenv keep a value that already exists.
    if (const char* platform = PreferredPlatform(environment)) setenv("QT_QPA_PLATFORM", platform, 0);
}
