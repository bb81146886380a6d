// Which Qt platform the program runs on. In a Wayland session that offers
// XWayland the program runs as an X11 client: a Wayland client cannot place
// its windows, so "WindowPos" and the centring of dialogs would be lost.
// The user's own choice (QT_QPA_PLATFORM, or -platform on the command line)
// always stands.
#pragma once

struct PlatformEnvironment {
    const char* qpaPlatform;     // QT_QPA_PLATFORM, null when unset
    bool platformArgument;       // -platform among the arguments
    const char* waylandDisplay;  // WAYLAND_DISPLAY
    const char* x11Display;      // DISPLAY
};

// The platform list to ask Qt for, or null to leave Qt's own choice.
const char* PreferredPlatform(const PlatformEnvironment& environment);

// Sets QT_QPA_PLATFORM as PreferredPlatform says, before Qt starts.
void ChoosePlatform(int argc, char** argv);
