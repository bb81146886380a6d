// The settings read from a profile of arbitrary bytes, through the Qt face's
// real INI store: the input is the profile file in a configuration folder of
// the run's own. Whatever the file holds, the settings read are terminated
// and within their buffers, and what the settings write afterwards (as at
// exit) reads back as written, whenever the store reports it stored.
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "params/animation_parameters.h"
#include "ui/background.h"
#include "ui/placement.h"
#include "ui/qt/qt_window_system.h"
#include "ui/settings.h"

namespace {

using fuzz::Check;
using fuzz::WriteFile;

constexpr const char* ProfileFileName = "/KalimbrosaAnimation.ini";
constexpr std::int32_t ScreenWidth = 1920;
constexpr std::int32_t ScreenHeight = 1080;

std::string folder;
std::string profilePath;

// QApplication keeps a reference to its argument count.
int applicationArgc = 1;
char applicationName[] = "fuzz_profile";
char* applicationArgv[] = {applicationName, nullptr};

void RemoveScratch() {
    std::remove(profilePath.c_str());
    rmdir(folder.c_str());
}

bool Terminated(const char* buffer, std::size_t capacity) {
    return std::memchr(buffer, '\0', capacity) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Each run syncs the profile to disk twice; in memory (tmpfs) that costs
    // nothing, so the run's folder goes there where the system has one.
    char inMemory[] = "/dev/shm/kal-fuzz-profile-XXXXXX";
    char onDisk[] = "/tmp/kal-fuzz-profile-XXXXXX";
    char* pattern = mkdtemp(inMemory) != nullptr ? inMemory : mkdtemp(onDisk);
    if (pattern == nullptr) std::abort();
    folder = pattern;
    profilePath = folder + ProfileFileName;
    std::atexit(RemoveScratch);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QSettings says so on stderr for every file it cannot parse.
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    new QtWindowSystem(applicationArgc, applicationArgv);  // installed for the whole run
    ScreenSize = ScreenExtent{ScreenWidth, ScreenHeight};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteFile(profilePath, data, size)) std::abort();

    // Start-up's reading.
    AppSettings settings{};
    SetInitialSettings(settings);
    char loadPath[LoadPathCapacity] = "";
    LoadSettings(settings, loadPath, LoadPathCapacity);
    Check(Terminated(loadPath, sizeof loadPath));
    BackgroundChoice background{};
    SetInitialBackground(background);
    LoadBackground(background);
    Check(background.colour == CheckerboardBackground ||
          (background.colour >= 0 && background.colour <= MaxBackgroundColour));

    // Every entry through a buffer of each small size.
    for (const char* key :
         {"WindowPos", "Loadpath", "Language", "ShowSettings", "SearchForKLA", "AutoLoad", "Background"}) {
        char text[4] = {'x', 'x', 'x', 'x'};
        for (int capacity = 1; capacity <= 4; ++capacity) {
            SettingsReadText(key, text, capacity);
            Check(Terminated(text, static_cast<std::size_t>(capacity)));
        }
    }

    // Shut-down's writing, then the reading of the next start.
    const std::int32_t position[2] = {123, -45};
    const bool positionStored = SettingsWriteLongs("WindowPos", position, 2) == 2;
    const bool textStored = SettingsWriteText("Loadpath", "/tmp/film.jpg");
    std::int32_t readBack[2] = {0, 0};
    if (positionStored) {
        Check(SettingsReadLongs("WindowPos", readBack, 2) == 2);
        Check(readBack[0] == position[0] && readBack[1] == position[1]);
    }
    if (textStored) {
        char text[LoadPathCapacity] = "";
        Check(SettingsReadText("Loadpath", text, LoadPathCapacity));
        Check(std::strcmp(text, "/tmp/film.jpg") == 0);
    }
    return 0;
}
