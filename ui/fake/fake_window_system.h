// The in-memory face of the window system for unit tests. It records what the
// logic asks of the platform (timers, drawings, windows, dialogs, message
// boxes, the profile) and answers dialogs and message boxes as a test scripts
// them. Constructing one installs it; destroying it puts the previous face back.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/resources.h"
#include "ui/window_system.h"

class FakeWindowSystem;

// A dialog while it runs, as its script sees it.
class FakeDialog {
public:
    HWND handle() const { return window_; }
    ULONG dialogId() const { return dialogId_; }
    const DialogTemplate* dialogTemplate() const { return template_; }

    std::string Text(ULONG item) const;
    void SetText(ULONG item, const std::string& text);  // as the user types it
    bool Checked(ULONG item) const;
    // Clicks a control: a radio button is checked (and the rest of its group
    // cleared), a push button sends its WM_COMMAND to the procedure.
    void Click(ULONG item);
    // WM_COMMAND as the window system sends it; DID_CANCEL stands for Escape.
    MRESULT Command(ULONG command);
    MRESULT Send(ULONG message, MPARAM mp1, MPARAM mp2);

    bool dismissed() const;
    ULONG result() const;
    std::string title() const;
    FILEDLG* fileDialog() const { return fileDialog_; }

private:
    friend class FakeWindowSystem;
    FakeWindowSystem* face_ = nullptr;
    HWND window_ = nullptr;
    ULONG dialogId_ = 0;
    const DialogTemplate* template_ = nullptr;
    FILEDLG* fileDialog_ = nullptr;
};

using DialogScript = std::function<void(FakeDialog&)>;

class FakeWindowSystem : public WindowSystem {
public:
    FakeWindowSystem();
    ~FakeWindowSystem() override;
    FakeWindowSystem(const FakeWindowSystem&) = delete;
    FakeWindowSystem& operator=(const FakeWindowSystem&) = delete;

    // ---- What the test sets up ----
    LONG screenWidth = 1024;
    LONG screenHeight = 768;
    LONG borderWidth = 1;
    LONG borderHeight = 1;
    LONG titleBarHeight = 20;
    LONG menuBarHeight = 18;  // part of the frame that the first estimate of a fit leaves out

    // One script per modal dialog run, taken in order. Without one, a dialog
    // is answered by defaultDialogScript (press OK), a file dialog is cancelled.
    std::deque<DialogScript> dialogScripts;
    std::deque<DialogScript> fileDialogScripts;
    DialogScript defaultDialogScript;
    // Answers to message boxes, taken in order; without one: MBID_OK for an
    // OK box, MBID_NO for a question.
    std::deque<ULONG> messageBoxAnswers;
    // Answers to colour dialogs, taken in order: a colour, or nothing for a
    // cancel; without one the dialog is cancelled.
    std::deque<std::optional<ULONG>> colourDialogAnswers;
    // Profile entries, key -> text, under ProfileApplication.
    std::map<std::string, std::string> profile;
    bool profileWritesFail = false;
    // What the default window procedure answers (after WM_CLOSE's quit).
    MRESULT defaultProcedureAnswer = 0;

    // ---- What the logic did ----
    struct TimerEvent {
        HWND window;
        ULONG id;
        ULONG timeoutMs;  // 0 for a stop
        bool start;
    };
    std::vector<TimerEvent> timerEvents;

    struct Drawing {
        HPS space;
        const void* bits;
        LONG width;
        LONG height;
        std::vector<POINTL> points;
        LONG rop;
        ULONG options;
    };
    std::vector<Drawing> drawings;
    int eraseCount = 0;
    int beginPaintCount = 0;
    int endPaintCount = 0;
    int invalidateCount = 0;

    struct MessageBoxRecord {
        HWND parent;
        HWND owner;
        std::string text;
        std::string caption;  // empty when none was given
        bool hasCaption;
        ULONG style;
        ULONG answer;
    };
    std::vector<MessageBoxRecord> messageBoxes;

    struct DialogRun {
        ULONG dialogId;
        HWND parent;
        HWND owner;
        ULONG result;
        std::string title;  // as the dialog showed it when it closed
    };
    std::vector<DialogRun> dialogRuns;

    struct FileDialogRun {
        HWND parent;
        HWND owner;
        ULONG fl;
        std::string title;
        std::string okButton;
        std::string startText;
        std::string initialType;
        std::vector<std::string> typeList;
        LONG lReturn;
    };
    std::vector<FileDialogRun> fileDialogRuns;

    // Progress windows, each with the updates it was given.
    struct ProgressWindow {
        HWND window;
        HWND owner;
        std::string title;
        std::string text;
        std::vector<std::pair<ULONG, ULONG>> updates;  // done, total
        bool cancelled;
    };
    std::vector<ProgressWindow> progressWindows;
    // The user cancels a progress window at its first update with at least
    // this much done; negative: never.
    LONG cancelProgressAt = -1;
    // Runs at every progress update, as the window system would handle
    // pending input and timers there.
    std::function<void()> duringProgress;

    struct CreatedWindow {
        HWND frame;
        HWND client;
        ULONG frameStyle;
        ULONG createFlags;
        std::string clientClass;
        std::string title;
        ULONG resourceId;
    };
    std::vector<CreatedWindow> createdWindows;

    struct SetPosCall {
        HWND window;
        HWND behind;
        LONG x, y, cx, cy;
        ULONG flags;
    };
    std::vector<SetPosCall> setPosCalls;

    struct ColourDialogRun {
        HWND owner;
        std::string title;
        ULONG startColour;
    };
    std::vector<ColourDialogRun> colourDialogRuns;

    std::deque<QMSG> postedMessages;
    // The watch WinWatchFiles keeps: the window and the files, in order.
    HWND watchingWindow = nullptr;
    std::vector<std::string> watchedFiles;
    int watchCalls = 0;
    // Every message handed to the default window procedure, in order.
    std::vector<QMSG> defaultProcedureCalls;
    std::vector<std::string> registeredClasses;
    int terminated = 0;

    // ---- Helpers for tests ----
    bool TimerRunning(HWND window, ULONG id) const;
    ULONG TimerInterval(HWND window, ULONG id) const;  // 0 when not running
    // Sends WM_TIMER for a running timer, as the platform would at its time-out.
    // Returns false (and sends nothing) when that timer is not running.
    bool FireTimer(HWND window, ULONG id);
    // Dispatches posted messages until the queue is empty or WM_QUIT comes.
    void DispatchPosted();
    USHORT MenuItemAttributes(HWND frame, int itemId) const;
    void SetMinimized(HWND window, bool minimized, USHORT restoreX, USHORT restoreY, USHORT restoreCx,
                      USHORT restoreCy);
    SWP WindowPos(HWND window) const;
    std::string WindowText(HWND window) const;
    bool IsVisible(HWND window) const;
    // A watched file changed on disk: posts WM_FILECHANGED to the watching
    // window, as the platform does. False (nothing posted) while nothing is
    // watched.
    bool ChangeWatchedFile();
    // The progress window of a handle, null for any other.
    ProgressWindow* FindProgressWindow(HWND window);
    // Client-sized window without a frame, for tests of window procedures.
    HWND CreateTestWindow(PFNWP procedure);

    // ---- The platform ----
    HAB WinInitialize(ULONG options) override;
    HMQ WinCreateMsgQueue(HAB anchor, LONG queueSize) override;
    BOOL WinGetMsg(HAB anchor, QMSG* message, HWND filter, ULONG first, ULONG last) override;
    MRESULT WinDispatchMsg(HAB anchor, const QMSG* message) override;
    BOOL WinDestroyWindow(HWND window) override;
    BOOL WinDestroyMsgQueue(HMQ queue) override;
    BOOL WinTerminate(HAB anchor) override;
    BOOL WinRegisterClass(HAB anchor, const char* className, PFNWP procedure, ULONG style, ULONG windowWords) override;
    HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, const char* clientClass,
                            const char* title, ULONG clientStyle, ULONG resourceModule, ULONG resourceId,
                            HWND* client) override;
    BOOL WinSetWindowText(HWND window, const char* text) override;
    BOOL WinSetWindowPos(HWND window, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) override;
    BOOL WinShowWindow(HWND window, BOOL show) override;
    BOOL WinQueryWindowPos(HWND window, SWP* position) override;
    USHORT WinQueryWindowUShort(HWND window, LONG index) override;
    std::uintptr_t WinQueryWindowULong(HWND window, LONG index) override;
    LONG WinQuerySysValue(HWND desktop, LONG index) override;
    HWND WinWindowFromID(HWND parent, ULONG id) override;
    MRESULT WinDefWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) override;
    BOOL WinPostMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) override;
    MRESULT WinSendMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) override;
    ULONG WinStartTimer(HAB anchor, HWND window, ULONG timerId, ULONG timeoutMs) override;
    BOOL WinStopTimer(HAB anchor, HWND window, ULONG timerId) override;
    ULONG WinDlgBox(HWND parent, HWND owner, PFNWP procedure, ULONG resourceModule, ULONG dialogId,
                    void* createParams) override;
    BOOL WinDismissDlg(HWND dialog, ULONG result) override;
    MRESULT WinDefDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) override;
    BOOL WinSetDlgItemText(HWND dialog, ULONG itemId, const char* text) override;
    ULONG WinQueryDlgItemText(HWND dialog, ULONG itemId, LONG bufferSize, char* buffer) override;
    MRESULT WinSendDlgItemMsg(HWND dialog, ULONG itemId, ULONG message, MPARAM mp1, MPARAM mp2) override;
    ULONG WinMessageBox(HWND parent, HWND owner, const char* text, const char* caption, ULONG windowId,
                        ULONG style) override;
    HDC WinOpenWindowDC(HWND window) override;
    HPS GpiCreatePS(HAB anchor, HDC context, const SIZEL* pageSize, ULONG options) override;
    HPS WinBeginPaint(HWND window, HPS space, RECTL* update) override;
    BOOL WinEndPaint(HPS space) override;
    BOOL GpiErase(HPS space) override;
    LONG GpiDrawBits(HPS space, const void* bits, const BITMAPINFO2* header, LONG pointCount, const POINTL* points,
                     LONG rop, ULONG options) override;
    BOOL WinInvalidateRect(HWND window, const RECTL* rect, BOOL includeChildren) override;
    ULONG PrfQueryProfileString(HINI profileHandle, const char* application, const char* key, const char* defaultText,
                                char* buffer, ULONG bufferSize) override;
    BOOL PrfWriteProfileString(HINI profileHandle, const char* application, const char* key, const char* text) override;
    BOOL WinWatchFiles(HWND window, const char* const* paths, ULONG count) override;
    HWND WinFileDlg(HWND parent, HWND owner, FILEDLG* dialog) override;
    BOOL WinColorDlg(HWND owner, const char* title, ULONG* colour) override;
    MRESULT WinDefFileDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) override;
    HWND WinCreateProgressWindow(HWND owner, const char* title, const char* text) override;
    BOOL WinUpdateProgressWindow(HWND progress, ULONG done, ULONG total) override;

private:
    friend class FakeDialog;
    HWND NewWindow();
    WindowObject* Find(HWND window) const;
    void RunDialog(FakeDialog& dialog, DialogScript script);

    WindowSystem* previous_ = nullptr;
    std::vector<std::unique_ptr<WindowObject>> windows_;
    std::vector<std::unique_ptr<PresentationSpace>> spaces_;
    std::map<std::string, PFNWP> classes_;
    std::map<std::pair<HWND, ULONG>, ULONG> timers_;
};
