// Live reload: while the switch is on, a change on disk of the file of the
// animation on screen (or of its parameter file) loads it again, once the
// changes have settled, without the parameters dialog and with the frame
// where it is. A file caught half-written fails like any that cannot be
// decoded; the animation plays on and the next change tries again.
#pragma once

#include "ui/pm.h"

inline constexpr ULONG ReloadTimerId = 4;
// A burst of changes (an editor writing, renaming, touching) reloads once,
// this long after the last of them.
inline constexpr ULONG ReloadSettleMs = 300;

// What a settled change leads to.
enum class ReloadDecision {
    Ignore,  // the switch is off, or nothing on screen came from a file
    Wait,    // a command (and the dialog it may show) runs: ask again later
    Reload,
};
ReloadDecision DecideReload(bool switchOn, bool shownFromFile, bool commandRunning);

// After every successful load: while the switch is on, the file of the
// animation on screen now (ShownAnimationPath) is watched, with its
// parameter file.
void WatchShownAnimation(HWND client);
// The File-menu switch.
void ToggleLiveReload(HWND client);

// WM_FILECHANGED and the reload timer's WM_TIMER.
MRESULT OnWatchedFileChanged(HWND client);
void OnReloadTimer(HWND client);

// Start-up state: no change pending.
void ResetLiveReload();
