#include "app/startup.h"

#include <cstring>

#include "app/frame_title.h"
#include "app/live_reload.h"
#include "app/main_window.h"
#include "app/playback.h"
#include "app/zoom.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "ui/background.h"
#include "ui/placement.h"
#include "ui/preview_settings.h"
#include "ui/resources.h"
#include "ui/settings.h"
#include "ui/window_system.h"

namespace {

constexpr ULONG MainFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_BORDER | FCF_SHELLPOSITION | FCF_TASKLIST |
                                 FCF_ACCELTABLE | FCF_HIDEBUTTON;
constexpr ULONG FirstBeatAfterLoadMs = 200;
constexpr ULONG PlacementFlags = SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE;

// Puts the given face in place for one run and the previous one back after.
class InstalledFace {
public:
    explicit InstalledFace(WindowSystem& face) : previous_(InstalledWindowSystem()) { InstallWindowSystem(&face); }
    ~InstalledFace() { InstallWindowSystem(previous_); }
    InstalledFace(const InstalledFace&) = delete;
    InstalledFace& operator=(const InstalledFace&) = delete;

private:
    WindowSystem* previous_;
};

bool AnimationLoaded() {
    return FrameTable != nullptr && FrameTable[0].bits != nullptr;
}

// The stored place, but never with the title bar above the screen: a place
// stored for a smaller frame (a smaller sheet, a lower zoom) would leave the
// title bar and the menu out of reach. Sideways the frame stays where it was
// stored.
void PlaceAtStoredPosition() {
    WinSetWindowPos(TheMainWindow.frame, HWND_TOP, Settings.windowPosX,
                    TitleBarOnScreen(TheMainWindow.frame, Settings.windowPosY), 0, 0, PlacementFlags);
}

void PlaceFirstTime() {
    if (AnimationLoaded()) {
        FitFrameToPicture(TheMainWindow.client, FrameTable[0]);
        PlaceAtStoredPosition();
        // Whatever the interval, the first tile comes soon after the window.
        WinStartTimer(TheMainWindow.anchor, TheMainWindow.client, FrameTimerId, FirstBeatAfterLoadMs);
    } else {
        EnsureDefaultPicture();
        FitFrameToPicture(TheMainWindow.client, DefaultPicture);
        PlaceAtStoredPosition();
        WinShowWindow(TheMainWindow.frame, TRUE_);
    }
}

}  // namespace

void SetInitialState() {
    CurrentParameters = AnimationParameters{};
    SetDefaultParameters(CurrentParameters);
    PendingParameters = AnimationParameters{};
    SetInitialSettings(Settings);
    SetInitialPreviewSettings(Preview);
    SetInitialBackground(Background);
    std::memset(LoadPath, 0, sizeof LoadPath);
    FreeFrames();
    SetInitialPlaybackState(Playback);
    ResetLiveReload();
    ResetFrameTitle();
    TheMainWindow = MainWindow{};
}

int RunKalimbrosa(int argc, char** argv, WindowSystem& face) {
    InstalledFace installed(face);

    // Start-up.
    SetInitialState();
    TheMainWindow.anchor = WinInitialize(0);
    HMQ queue = WinCreateMsgQueue(TheMainWindow.anchor, 0);
    ParseOptionText(argv, argc, CurrentParameters, true);
    WinRegisterClass(TheMainWindow.anchor, ClientClassName, ClientWindowProc, CS_SIZEREDRAW, 0);
    QueryScreenSize();
    LoadSettings(Settings, LoadPath, LoadPathCapacity);
    LoadPreviewSettings(Preview);
    LoadBackground(Background);
    if (Settings.language == LanguageNotChosen) RunUiDialog(DialogLanguage, HWND_DESKTOP, LanguageDialogProc);

    ULONG frameFlags = MainFrameFlags;
    HWND client = nullptr;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &frameFlags, ClientClassName, MainWindowTitle, 0, 0,
                                    static_cast<ULONG>(LocalisedResourceId(MenuResourceId)), &client);
    TheMainWindow.frame = frame;
    TheMainWindow.client = client;
    PlaceFirstTime();

    // Main loop, until the closing of the main window posts WM_QUIT.
    QMSG message{};
    while (WinGetMsg(TheMainWindow.anchor, &message, nullptr, 0, 0)) WinDispatchMsg(TheMainWindow.anchor, &message);

    // Shut-down. The frames, the default picture and the presentation space
    // live until the process ends.
    SaveSettings(Settings, LoadPath);
    SavePreviewSettings(Preview);
    SaveBackground(Background);
    WinDestroyWindow(TheMainWindow.frame);
    WinDestroyMsgQueue(queue);
    WinTerminate(TheMainWindow.anchor);
    return 0;
}
