#include "app/live_reload.h"

#include <string>

#include "app/command_dispatcher.h"
#include "app/main_window.h"
#include "app/playback.h"
#include "app/zoom.h"
#include "image/load_animation.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "params/parameter_file.h"
#include "ui/preview_settings.h"

namespace {

// A change was seen and the settle timer runs for it.
bool changePending = false;

void StartSettling(HWND client) {
    WinStopTimer(TheMainWindow.anchor, client, ReloadTimerId);
    WinStartTimer(TheMainWindow.anchor, client, ReloadTimerId, ReloadSettleMs);
}

void StopSettling(HWND client) {
    if (changePending) WinStopTimer(TheMainWindow.anchor, client, ReloadTimerId);
    changePending = false;
}

// The picture and its parameter file; an editor may write either.
void Watch(HWND client) {
    if (Preview.liveReload == 0 || ShownAnimationPath.empty()) {
        WinWatchFiles(client, nullptr, 0);
        return;
    }
    const std::string parameterFile = ParameterFilePath(ShownAnimationPath.c_str());
    const char* const paths[] = {ShownAnimationPath.c_str(), parameterFile.c_str()};
    WinWatchFiles(client, paths, 2);
}

// As the open command plays a loaded file, from the file on screen.
void ReloadShownAnimation(HWND client) {
    const CommandScope running;  // a message box of the load must not start another
    // The load replaces the path it reads from: it goes in as a copy.
    const std::string path = ShownAnimationPath;
    if (ReloadAnimation(path.c_str())) {
        FitFrameToPicture(client, FirstShownPicture());
        StartPlayback(CurrentParameters.direction);
        WinStopTimer(TheMainWindow.anchor, client, FrameTimerId);
        WinStartTimer(TheMainWindow.anchor, client, FrameTimerId, static_cast<ULONG>(CurrentParameters.intervalMs));
    }
    // A file replaced by a rename is another file: watch the one there now.
    Watch(client);
}

}  // namespace

ReloadDecision DecideReload(bool switchOn, bool shownFromFile, bool commandRunning) {
    if (!switchOn || !shownFromFile) return ReloadDecision::Ignore;
    return commandRunning ? ReloadDecision::Wait : ReloadDecision::Reload;
}

void WatchShownAnimation(HWND client) {
    // A change of the file shown before no longer matters. With the switch
    // off nothing is asked of the window system at all.
    StopSettling(client);
    if (Preview.liveReload != 0) Watch(client);
}

void ToggleLiveReload(HWND client) {
    Preview.liveReload = Preview.liveReload == 0 ? 1 : 0;
    if (Preview.liveReload == 0) StopSettling(client);
    Watch(client);
}

MRESULT OnWatchedFileChanged(HWND client) {
    if (DecideReload(Preview.liveReload != 0, !ShownAnimationPath.empty(), false) == ReloadDecision::Ignore) return 0;
    // Every change starts the wait anew, so a burst ends in one reload.
    changePending = true;
    StartSettling(client);
    return 0;
}

void OnReloadTimer(HWND client) {
    if (!changePending) return;
    WinStopTimer(TheMainWindow.anchor, client, ReloadTimerId);
    switch (DecideReload(Preview.liveReload != 0, !ShownAnimationPath.empty(), CommandRunning())) {
        case ReloadDecision::Ignore:
            changePending = false;
            break;
        case ReloadDecision::Wait:
            WinStartTimer(TheMainWindow.anchor, client, ReloadTimerId, ReloadSettleMs);
            break;
        case ReloadDecision::Reload:
            changePending = false;
            ReloadShownAnimation(client);
            break;
    }
}

void ResetLiveReload() {
    changePending = false;
}
