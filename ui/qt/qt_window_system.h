// The Qt face of the window system: every operation of window_system.h
// carried out on Qt 6 Widgets.
//
// The program constructs one face with its own argc/argv and hands it to
// RunKalimbrosa:
//
//     QtWindowSystem face(argc, argv);      // QApplication gets a copy of argv
//     return RunKalimbrosa(argc, argv, face);
//
// Qt removes the arguments it recognises from the vector it is given, so the
// face gives QApplication a private copy; the process's own argv stays whole
// for the option parser. When a QApplication already exists (the Qt test
// program creates one in its main), the face uses it and owns nothing.
//
// Constructing a face installs it (InstallWindowSystem); destroying it puts
// the previous face back and destroys every window it still holds.
//
// Interface coordinates are device pixels with the origin at the lower-left
// corner of the primary screen (windows) or of the client (drawing), so that
// a picture drawn one image pixel to one device pixel exactly fills a client
// of its own size also on a high-DPI screen. The face converts to Qt's
// logical, top-left coordinates.
//
// Messages: paint, size, timer, menu and accelerator commands, menu opening
// and close requests reach the client's procedure as WM_PAINT, WM_SIZE,
// WM_TIMER, WM_COMMAND, WM_INITMENU and WM_CLOSE, sent from Qt's event
// handlers; a dropped file is posted as WM_DROPFILE, its path kept by the face
// until the message is dispatched, and a watched file's change
// (QFileSystemWatcher) as WM_FILECHANGED. WinPostMsg goes through Qt's event queue; WinGetMsg runs a
// QEventLoop until a posted message is due and WinDispatchMsg hands it to the
// procedure. A modal dialog (QDialog::exec) runs a nested loop in which timer,
// paint and posted messages keep reaching the main window. Qt holds back a
// timer while its own handler still runs, so the logic never opens a dialog
// from inside a timer beat; it opens them from commands and from creation.
//
// Tests reach a running modal window through modalWindowShown: it is called
// inside the window's own loop, once, right after the window is shown, with
// what names the window (QtModalShown). The driving of such a window, keys
// sent through Qt's own key handling and the Qt side of a handle are test
// machinery in ui/qt/testing (kal_ui_qt_testing, whose QtModalWindow is this
// face's friend); only the tests link it, never the program.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/resources.h"
#include "ui/window_system.h"

class QApplication;
class QDialog;
class QEventLoop;
class WrappingMenuBar;
class QWidget;
class ClientWidget;
class FileWatch;
class WindowPlacement;
class QtWindowSystem;
enum class QtWindowKind;

enum class QtModalKind { Dialog, MessageBox, FileDialog, ColourDialog };

// A modal window while its loop runs, as the face hands it to its hook.
struct QtModalShown {
    QtWindowSystem* face;
    QtModalKind kind;
    QDialog* dialog;  // built from a template, a QMessageBox or a QFileDialog
    HWND handle;      // what the dialog procedure receives; null for message boxes
    ULONG dialogId;   // the template's, 0 for others
};

using QtModalHook = std::function<void(const QtModalShown&)>;

class QtWindowSystem : public WindowSystem {
public:
    QtWindowSystem(int argc, char** argv);
    QtWindowSystem();  // for a process that already has its QApplication
    ~QtWindowSystem() override;
    QtWindowSystem(const QtWindowSystem&) = delete;
    QtWindowSystem& operator=(const QtWindowSystem&) = delete;

    // Called once for every modal dialog, message box, file and colour dialog,
    // inside its loop, right after it is shown.
    QtModalHook modalWindowShown;

    // Runs a dialog from a template that is not (yet) in the catalogue, as
    // WinDlgBox runs a catalogue template.
    ULONG RunDialogTemplate(const DialogTemplate& dialogTemplate, HWND owner, PFNWP procedure, void* createParams);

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
    ULONG PrfQueryProfileString(HINI profile, const char* application, const char* key, const char* defaultText,
                                char* buffer, ULONG bufferSize) override;
    BOOL PrfWriteProfileString(HINI profile, const char* application, const char* key, const char* text) override;
    BOOL WinWatchFiles(HWND window, const char* const* paths, ULONG count) override;
    HWND WinFileDlg(HWND parent, HWND owner, FILEDLG* dialog) override;
    BOOL WinColorDlg(HWND owner, const char* title, ULONG* colour) override;
    MRESULT WinDefFileDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) override;
    HWND WinCreateProgressWindow(HWND owner, const char* title, const char* text) override;
    BOOL WinUpdateProgressWindow(HWND progress, ULONG done, ULONG total) override;

    // ---- Inside the face (called by its widgets) ----
    WindowObject* Find(HWND window) const;  // null for a null, stale or foreign handle
    MRESULT Call(WindowObject* window, ULONG message, MPARAM mp1, MPARAM mp2);
    void OnTimerEvent(int qtTimerId);
    void OnPostedMessage(const QMSG& message);
    void PostDroppedFile(WindowObject* client, const QByteArray& path);

private:
    void Start(bool ownApplication, int argc, char** argv);
    WindowObject* NewWindow(QtWindowKind kind);
    // busy: an event handler of the window may still be running.
    void Destroy(WindowObject* window, bool busy = true);
    void StopTimersOf(const WindowObject* window);
    QWidget* ControlOf(const WindowObject* dialog, ULONG itemId) const;
    MRESULT ForwardFromFrame(WindowObject* frame, ULONG message, MPARAM mp1, MPARAM mp2);
    MRESULT SendToMenu(WindowObject* menu, ULONG message, MPARAM mp1, MPARAM mp2);
    void SetOwner(QDialog* dialog, HWND owner);
    ClientWidget* SpaceClient(HPS space) const;
    int RunModal(QDialog* dialog, QtModalKind kind, WindowObject* handle, HWND owner);

    WindowSystem* previous_ = nullptr;
    // QApplication keeps references to argc and argv: both live as long as it.
    int argc_ = 0;
    std::vector<std::string> argumentCopies_;
    std::vector<char*> argv_;
    std::unique_ptr<QApplication> application_;  // only when the face made it

    std::unique_ptr<AnchorBlock> anchor_;
    std::unique_ptr<MessageQueue> queue_;
    std::unique_ptr<QObject> pump_;         // receives posted messages
    std::unique_ptr<QObject> timerHost_;    // receives every timer
    std::unique_ptr<FileWatch> fileWatch_;  // WinWatchFiles, while one is kept

    // Windows are kept until the face goes, so that a stale handle never
    // names another window; a destroyed one is only marked dead.
    std::vector<std::unique_ptr<WindowObject>> windows_;
    std::unordered_set<const WindowObject*> live_;
    std::vector<std::unique_ptr<DeviceContext>> contexts_;
    std::vector<std::unique_ptr<PresentationSpace>> spaces_;

    struct ClassEntry {
        std::string name;
        PFNWP procedure;
    };
    std::vector<ClassEntry> classes_;

    struct TimerEntry {
        WindowObject* window;
        ULONG id;
        int qtTimer;  // 0 while stopped
    };
    std::vector<TimerEntry> timers_;

    // Messages due to WinGetMsg, in posting order.
    std::deque<QMSG> due_;
    std::list<QByteArray> droppedPaths_;          // of WM_DROPFILE not yet dispatched
    QEventLoop* waitingLoop_ = nullptr;           // the loop of a WinGetMsg that waits
    int waitingLevel_ = 0;                        // modal depth at which it waits
    int modalDepth_ = 0;                          // modal loops running now
    int callDepth_ = 0;                           // procedures running now
    std::unique_ptr<WindowPlacement> placement_;  // of every top-level

    friend class QtModalWindow;
};
