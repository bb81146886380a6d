#include "app/command_dispatcher.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/background_menu.h"
#include "app/film_export.h"
#include "app/frame_title.h"
#include "app/live_reload.h"
#include "app/main_window.h"
#include "app/playback.h"
#include "app/stepping.h"
#include "app/zoom.h"
#include "image/load_animation.h"
#include "image/pixel_image.h"
#include "image/tile_operations.h"
#include "params/animation_parameters.h"
#include "params/file_dialog.h"
#include "params/parameter_file.h"
#include "ui/help_about.h"
#include "ui/placement.h"
#include "ui/preview_settings.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

int commandsRunning = 0;

constexpr std::int32_t IntervalStepMs = 10;
constexpr int IntervalPresetBase = 3000;  // a preset's command minus this is its interval in ms

void RestartFrameTimer(HWND client) {
    WinStopTimer(TheMainWindow.anchor, client, FrameTimerId);
    WinStartTimer(TheMainWindow.anchor, client, FrameTimerId, static_cast<ULONG>(CurrentParameters.intervalMs));
}

// What the open command does once LoadPath names the chosen file.
void LoadAndPlay(HWND client) {
    if (LoadAnimation()) {
        // The client is made as large as what painting will show.
        FitFrameToPicture(client, FirstShownPicture());
        StartPlayback(CurrentParameters.direction);
        WatchShownAnimation(client);
    }
    // Also after a failure: the old animation, if any, plays on.
    RestartFrameTimer(client);
}

// ---- The commands, one small function each ----

void OpenAnimation(HWND client, int) {
    if (!ChooseAnimationFile(client, LoadPath, LoadPathCapacity)) return;
    LoadAndPlay(client);
}

template <std::int32_t AppSettings::*Switch>
void FlipSwitch(HWND, int) {
    Settings.*Switch = Settings.*Switch == 0 ? 1 : 0;
}

void LiveReload(HWND client, int) {
    ToggleLiveReload(client);
}

void SaveParameters(HWND, int) {
    // Beside the animation on screen, not beside a chosen file that failed
    // to load; the file operation reports its own failures.
    SaveParameterFile(ShownAnimationPath.c_str(), CurrentParameters);
}

void Exit(HWND client, int) {
    WinPostMsg(client, WM_CLOSE, 0, 0);
}

template <std::int32_t Angle>
void Rotate(HWND client, int) {
    if (!RotateAllFrames(Angle)) return;
    FitFrameToPicture(client, FrameTable[0]);
    ClearWait();
}

void Stop(HWND, int) {
    ToggleHalt();
}

void IntervalPreset(HWND client, int command) {
    WinStopTimer(TheMainWindow.anchor, client, FrameTimerId);
    ResumePlayback();
    CurrentParameters.intervalMs = command - IntervalPresetBase;
    WinStartTimer(TheMainWindow.anchor, client, FrameTimerId, static_cast<ULONG>(CurrentParameters.intervalMs));
}

template <std::int32_t StepMs>
void ChangeInterval(HWND client, int) {
    const std::int64_t changed = std::int64_t{CurrentParameters.intervalMs} + StepMs;
    CurrentParameters.intervalMs =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(changed, MinIntervalMs, MaxIntervalMs));
    ResumePlayback();
    RestartFrameTimer(client);
}

constexpr int ZoomCommandBase = 3800;  // a zoom item's command minus this is its factor

void ZoomTo(HWND client, int command) {
    SetZoomFactor(client, command - ZoomCommandBase);
}

template <std::int32_t Step>
void ZoomBy(HWND client, int) {
    SetZoomFactor(client, Preview.zoomFactor + Step);
}

template <TileStep Step>
void StepTo(HWND, int) {
    StepShownTile(Step);
}

void SaveFilm(HWND client, int) {
    SaveFilmAsWebP(client);
}

void About(HWND client, int) {
    RunUiDialog(DialogAbout, client, AboutDialogProc);
}
void Help(HWND client, int) {
    RunUiDialog(DialogHelp, client, HelpDialogProc);
}
void ChooseLanguage(HWND, int) {
    RunUiDialog(DialogLanguage, HWND_DESKTOP, LanguageDialogProc);
}

struct Command {
    int id;
    void (*run)(HWND client, int command);
};

// The accelerators that send these identifiers live in the catalogue.
constexpr Command Commands[] = {
    {CmdOpen, OpenAnimation},
    {CmdShowParameters, FlipSwitch<&AppSettings::showSettings>},
    {CmdUseKlaFile, FlipSwitch<&AppSettings::searchForKLA>},
    {CmdAutoLoad, FlipSwitch<&AppSettings::autoLoad>},
    {CmdLiveReload, LiveReload},
    {CmdSaveParameters, SaveParameters},
    {CmdExit, Exit},
    {CmdRotateLeft, Rotate<RotationLeft>},
    {CmdRotateRight, Rotate<RotationRight>},
    {CmdStop, Stop},
    {CmdInterval100, IntervalPreset},
    {CmdInterval125, IntervalPreset},
    {CmdInterval150, IntervalPreset},
    {CmdInterval175, IntervalPreset},
    {CmdInterval200, IntervalPreset},
    {CmdInterval250, IntervalPreset},
    {CmdInterval300, IntervalPreset},
    {CmdInterval500, IntervalPreset},
    {CmdSlower, ChangeInterval<+IntervalStepMs>},
    {CmdFaster, ChangeInterval<-IntervalStepMs>},
    {CmdZoom1, ZoomTo},
    {CmdZoom2, ZoomTo},
    {CmdZoom3, ZoomTo},
    {CmdZoom4, ZoomTo},
    {CmdZoomIn, ZoomBy<+1>},
    {CmdZoomOut, ZoomBy<-1>},
    // Stepping through the tiles, and the film as a file.
    {CmdNextTile, StepTo<TileStep::Next>},
    {CmdPreviousTile, StepTo<TileStep::Previous>},
    {CmdFirstTile, StepTo<TileStep::First>},
    {CmdLastTile, StepTo<TileStep::Last>},
    {CmdSaveFilm, SaveFilm},
    // The background.
    {CmdBackgroundCheckerboard, ChooseBackground},
    {CmdBackgroundBlack, ChooseBackground},
    {CmdBackgroundWhite, ChooseBackground},
    {CmdBackgroundGrey, ChooseBackground},
    {CmdBackgroundOther, ChooseBackground},
    {CmdAbout, About},
    {CmdHelp, Help},
    {CmdLanguage, ChooseLanguage},
};

}  // namespace

CommandScope::CommandScope() {
    ++commandsRunning;
}
CommandScope::~CommandScope() {
    --commandsRunning;
}
bool CommandRunning() {
    return commandsRunning > 0;
}

MRESULT DispatchCommand(HWND client, int command) {
    const CommandScope running;
    const auto found = std::find_if(std::begin(Commands), std::end(Commands),
                                    [command](const Command& entry) { return entry.id == command; });
    if (found != std::end(Commands)) found->run(client, command);
    ShowPlaybackInTitle();
    return 1;  // also for identifiers the table does not know: they are ignored
}

MRESULT OpenDroppedFile(HWND client, const char* path) {
    // A path that does not fit is no file this platform could open; cutting
    // it could name another one.
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= static_cast<std::size_t>(LoadPathCapacity)) return 0;
    const CommandScope running;
    std::memcpy(LoadPath, path, std::strlen(path) + 1);
    LoadAndPlay(client);
    ShowPlaybackInTitle();
    return 0;
}
