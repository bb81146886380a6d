/*
 * Runs the client window: ClientWindowProc receives its messages and hands each to a handler here
 * or in the command, playback and reload modules. WM_CREATE has to come first, since it makes the
 * presentation space in TheMainWindow that later drawing uses. Timer beats and paint requests both
 * draw through DrawPicture, from the same frame table and playback state. Menu marks are not kept
 * up to date in between but worked out from the current settings as a menu opens.
 */
#include "app/main_window.h"

#include <cstdint>

#include "app/background_menu.h"
#include "app/command_dispatcher.h"
#include "app/frame_title.h"
#include "app/live_reload.h"
#include "app/playback.h"
#include "app/zoom.h"
#include "image/load_animation.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "ui/placement.h"
#include "ui/preview_settings.h"
#include "ui/resources.h"
#include "ui/settings.h"

// Starts with its members zeroed, so code that runs early can test a handle for null, as
// ShowPlaybackInTitle does with the frame.
MainWindow TheMainWindow{};

bool TilePresent(std::int32_t index) {
    // A negative index (an empty animation clamps to -1) names no tile, and
    // neither does one past the table, whatever the tile count says now.
    if (FrameTable == nullptr || index < 0 || index >= FrameTableTiles) return false;
    const FrameEntry& entry = FrameTable[index];
    // Both pointers are needed, because DrawPicture passes them on without a test.
    return entry.bits != nullptr && entry.header != nullptr;
}

// Looks at the first tile only; a later tile may still be missing, so whoever walks the table asks
// TilePresent for each one.
bool AnimationShown() {
    return FrameTable != nullptr && FrameTableTiles > 0 && FrameTable[0].bits != nullptr;
}

namespace {

// Has no check of its own: the index must have passed TilePresent, which the beat is given
// alongside this action.
void DrawTile(std::int32_t index) {
    DrawPicture(FrameTable[index]);
}

// Built once: the beat must not construct (let alone allocate) anything.
const TilePresentTest TilePresentForBeat{TilePresent};
const DrawTileAction DrawTileForBeat{DrawTile};

// A running timer keeps the interval it was started with, so a new intervalMs takes effect only
// through this stop and start.
void RestartFrameTimer(HWND client) {
    WinStopTimer(TheMainWindow.anchor, client, FrameTimerId);
    WinStartTimer(TheMainWindow.anchor, client, FrameTimerId, static_cast<ULONG>(CurrentParameters.intervalMs));
}

MRESULT OnCreate(HWND client) {
    HDC context = WinOpenWindowDC(client);
    const SIZEL pageSize{0, 0};
    // PU_PELS makes drawing units pixels, which DrawPicture relies on, and GPIA_ASSOC ties the
    // space to this window's device context.
    TheMainWindow.space = GpiCreatePS(TheMainWindow.anchor, context, &pageSize, PU_PELS | GPIF_LONG | GPIA_ASSOC);

    // The frame is fitted by start-up once WinCreateStdWindow has returned
    // the handles that fitting needs.
    if (Settings.autoLoad != 0 && LoadAnimation()) {
        StartPlayback(CurrentParameters.direction);
        WatchShownAnimation(client);
    }

    // Started with or without a loaded animation, and after the load, so that the interval used is
    // the one in force by then.
    RestartFrameTimer(client);
    // Zero lets the creation go on; any other answer to WM_CREATE would stop it.
    return 0;
}

MRESULT OnPaint(HWND client) {
    const std::int32_t index = DisplayTileIndex(Playback, CurrentParameters);
    WinBeginPaint(client, TheMainWindow.space, nullptr);
    // With no tile at this index, for example -1 for an empty animation, the default picture is
    // shown instead.
    if (TilePresent(index)) {
        DrawPicture(FrameTable[index]);
    } else {
        // Has to come before DefaultPicture is read below.
        EnsureDefaultPicture();
        GpiErase(TheMainWindow.space);
        DrawPicture(DefaultPicture);
    }
    WinEndPaint(TheMainWindow.space);
    return 0;
}

MRESULT OnTimer(HWND client, MPARAM mp1) {
    // The two timers share this message and are told apart by the identifier in the low 16 bits of
    // mp1.
    if (SHORT1FROMMP(mp1) == FrameTimerId)
        OnFrameTimer(BeatTimer{TheMainWindow.anchor, client}, TilePresentForBeat, DrawTileForBeat);
    if (SHORT1FROMMP(mp1) == ReloadTimerId) OnReloadTimer(client);
    // A beat may have halted at a missing tile, a reload played anew.
    ShowPlaybackInTitle();
    return 0;
}

// Stops the beat before anything else, then saves the position while the frame still exists to be
// asked. The posted WM_QUIT ends the message loop later, after this handler has returned.
MRESULT OnClose(HWND client) {
    WinStopTimer(TheMainWindow.anchor, client, FrameTimerId);
    HaltPlayback();
    std::int32_t x = 0;
    std::int32_t y = 0;
    // If no restore position can be had, the one saved earlier stays untouched.
    if (QueryRestorePosition(TheMainWindow.frame, &x, &y)) SaveWindowPos(x, y);
    WinPostMsg(client, WM_QUIT, 0, 0);
    return 0;
}

// Besides a picture this needs the path it came from, since the parameter file is written beside
// it.
bool SaveParametersAllowed() {
    return FrameTable != nullptr && FrameTable[0].bits != nullptr && !ShownAnimationPath.empty();
}

// One row of the menu table: the attribute is set on the item when isSet returns true and cleared
// when it returns false. For MIA_DISABLED rows the test therefore asks when the command is not
// available.
struct MenuItemState {
    int item;
    USHORT attribute;
    bool (*isSet)();
};

// The value is a template argument because isSet is a plain function pointer without parameters.
// An interval between the presets, such as 110 after one slower step from 100, leaves every preset
// unchecked.
template <int Interval>
bool IntervalIs() {
    return CurrentParameters.intervalMs == Interval;
}

template <std::int32_t Factor>
bool ZoomIs() {
    return Preview.zoomFactor == Factor;
}

template <int Command>
bool BackgroundItemChecked() {
    return BackgroundChosen(Command);
}

// In the order the items are set each time a menu opens.
const MenuItemState MenuItemStates[] = {
    {CmdShowParameters, MIA_CHECKED, [] { return Settings.showSettings != 0; }},
    {CmdUseKlaFile, MIA_CHECKED, [] { return Settings.searchForKLA != 0; }},
    {CmdAutoLoad, MIA_CHECKED, [] { return Settings.autoLoad != 0; }},
    {CmdLiveReload, MIA_CHECKED, [] { return Preview.liveReload != 0; }},
    {CmdStop, MIA_CHECKED, [] { return CurrentParameters.intervalMs == 0 || Playback.halted; }},
    {CmdSaveParameters, MIA_DISABLED, [] { return !SaveParametersAllowed(); }},
    {CmdInterval100, MIA_CHECKED, IntervalIs<100>},
    {CmdInterval125, MIA_CHECKED, IntervalIs<125>},
    {CmdInterval150, MIA_CHECKED, IntervalIs<150>},
    {CmdInterval175, MIA_CHECKED, IntervalIs<175>},
    {CmdInterval200, MIA_CHECKED, IntervalIs<200>},
    {CmdInterval250, MIA_CHECKED, IntervalIs<250>},
    {CmdInterval300, MIA_CHECKED, IntervalIs<300>},
    {CmdInterval500, MIA_CHECKED, IntervalIs<500>},
    {CmdZoomIn, MIA_DISABLED, [] { return Preview.zoomFactor >= MaxZoomFactor; }},
    {CmdZoomOut, MIA_DISABLED, [] { return Preview.zoomFactor <= MinZoomFactor; }},
    {CmdZoom1, MIA_CHECKED, ZoomIs<1>},
    {CmdZoom2, MIA_CHECKED, ZoomIs<2>},
    {CmdZoom3, MIA_CHECKED, ZoomIs<3>},
    {CmdZoom4, MIA_CHECKED, ZoomIs<4>},
    // Stepping needs tiles; the film is saved from them.
    {CmdNextTile, MIA_DISABLED, [] { return !AnimationShown(); }},
    {CmdPreviousTile, MIA_DISABLED, [] { return !AnimationShown(); }},
    {CmdFirstTile, MIA_DISABLED, [] { return !AnimationShown(); }},
    {CmdLastTile, MIA_DISABLED, [] { return !AnimationShown(); }},
    {CmdSaveFilm, MIA_DISABLED, [] { return !AnimationShown(); }},
    // The background's choice is checked.
    {CmdBackgroundCheckerboard, MIA_CHECKED, BackgroundItemChecked<CmdBackgroundCheckerboard>},
    {CmdBackgroundBlack, MIA_CHECKED, BackgroundItemChecked<CmdBackgroundBlack>},
    {CmdBackgroundWhite, MIA_CHECKED, BackgroundItemChecked<CmdBackgroundWhite>},
    {CmdBackgroundGrey, MIA_CHECKED, BackgroundItemChecked<CmdBackgroundGrey>},
    {CmdBackgroundOther, MIA_CHECKED, BackgroundItemChecked<CmdBackgroundOther>},
};

// Recomputes every row at each opening, so commands that change a setting need not touch the menu
// themselves.
MRESULT OnInitMenu() {
    // Makes the menu look for the identifier in its submenus too, where a search of the top level
    // alone would miss it.
    constexpr USHORT SearchSubmenus = 1;
    HWND menu = WinWindowFromID(TheMainWindow.frame, FID_MENU);
    for (const MenuItemState& state : MenuItemStates) {
        // The message takes a mask and a value: at the largest zoom CmdZoomIn gets MIA_DISABLED
        // for both, below it the value 0 under the same mask, which enables the item again.
        const USHORT value = state.isSet() ? state.attribute : 0;
        WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(static_cast<USHORT>(state.item), SearchSubmenus),
                   MPFROM2SHORT(state.attribute, value));
    }
    return 0;
}

}  // namespace

// Expects a picture whose bits and header are there, and draws into the shared space. A picture of
// 100 by 50 at zoom 3 has the target corner 300, 150 and the source corner 100, 50.
void DrawPicture(const FrameEntry& picture) {
    // The window system stretches the source to the target: at a zoom of n
    // every image pixel becomes an n x n square.
    const POINTL points[4] = {
        {0, 0},
        {ZoomedLength(picture.width), ZoomedLength(picture.height)},  // target
        {0, 0},
        {picture.width, picture.height},  // source
    };
    GpiDrawBits(TheMainWindow.space, picture.bits, picture.header, 4, points, ROP_SRCCOPY, BBO_IGNORE);
}

MRESULT ClientWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(window);
        case WM_SIZE:
            return 0;
        case WM_COMMAND:
            // The command identifier is the low half of mp1; menu items and accelerators both
            // arrive this way.
            return DispatchCommand(window, SHORT1FROMMP(mp1));
        case WM_PAINT:
            return OnPaint(window);
        case WM_TIMER:
            return OnTimer(window, mp1);
        case WM_CLOSE:
            return OnClose(window);
        case WM_INITMENU:
            return OnInitMenu();
        case WM_DROPFILE:
            // Here mp1 carries a pointer to the path, which OpenDroppedFile copies before it
            // loads.
            return OpenDroppedFile(window, reinterpret_cast<const char*>(mp1));
        case WM_FILECHANGED:
            return OnWatchedFileChanged(window);
        default:
            // Whatever is not handled above must reach the default procedure, or the window would
            // lose its standard behaviour.
            return WinDefWindowProc(window, message, mp1, mp2);
    }
}
