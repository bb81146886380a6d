// The interface behind every call of pm.h. The program installs the Qt face
// (ui/qt), unit tests the in-memory face (ui/fake); the logic never sees either.
#pragma once

#include "ui/pm.h"

// Turns window, message, dialog, painting and profile calls into virtual functions, so the code
// that makes them does not depend on who carries them out. A face derives from this class and is
// handed to InstallWindowSystem; calls then reach it through the reference from
// CurrentWindowSystem. The handles tie the functions together: the anchor from WinInitialize goes
// into queue, message and timer calls, and window handles go into most of the rest. Every function
// except the destructor is pure, so a face that lacks one cannot be instantiated.
class WindowSystem {
public:
    // Virtual so that deleting a face through a WindowSystem pointer runs the derived destructor.
    virtual ~WindowSystem() = default;

    virtual HAB WinInitialize(ULONG options) = 0;
    virtual HMQ WinCreateMsgQueue(HAB anchor, LONG queueSize) = 0;
    // Returns FALSE once WM_QUIT is fetched, which ends the message loop; other messages go on to
    // WinDispatchMsg.
    virtual BOOL WinGetMsg(HAB anchor, QMSG* message, HWND filter, ULONG first, ULONG last) = 0;
    virtual MRESULT WinDispatchMsg(HAB anchor, const QMSG* message) = 0;
    // Shutdown runs in reverse order of creation: the window, then its queue, then the anchor.
    virtual BOOL WinDestroyWindow(HWND window) = 0;
    virtual BOOL WinDestroyMsgQueue(HMQ queue) = 0;
    virtual BOOL WinTerminate(HAB anchor) = 0;
    virtual BOOL WinRegisterClass(HAB anchor, const char* className, PFNWP procedure, ULONG style,
                                  ULONG windowWords) = 0;
    virtual HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, const char* clientClass,
                                    const char* title, ULONG clientStyle, ULONG resourceModule, ULONG resourceId,
                                    HWND* client) = 0;
    virtual BOOL WinSetWindowText(HWND window, const char* text) = 0;
    virtual BOOL WinSetWindowPos(HWND window, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) = 0;
    virtual BOOL WinShowWindow(HWND window, BOOL show) = 0;
    virtual BOOL WinQueryWindowPos(HWND window, SWP* position) = 0;
    virtual USHORT WinQueryWindowUShort(HWND window, LONG index) = 0;
    // The result is as wide as a pointer, so an address kept in the window words is not cut on a
    // 64-bit build.
    virtual std::uintptr_t WinQueryWindowULong(HWND window, LONG index) = 0;
    virtual LONG WinQuerySysValue(HWND desktop, LONG index) = 0;
    virtual HWND WinWindowFromID(HWND parent, ULONG id) = 0;
    virtual MRESULT WinDefWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) = 0;
    // Queues the message and returns at once, whereas WinSendMsg returns only after the window
    // procedure has handled it.
    virtual BOOL WinPostMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) = 0;
    virtual MRESULT WinSendMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) = 0;
    virtual ULONG WinStartTimer(HAB anchor, HWND window, ULONG timerId, ULONG timeoutMs) = 0;
    virtual BOOL WinStopTimer(HAB anchor, HWND window, ULONG timerId) = 0;
    // Runs the dialog modally and returns the result its procedure passes to WinDismissDlg.
    virtual ULONG WinDlgBox(HWND parent, HWND owner, PFNWP procedure, ULONG resourceModule, ULONG dialogId,
                            void* createParams) = 0;
    virtual BOOL WinDismissDlg(HWND dialog, ULONG result) = 0;
    virtual MRESULT WinDefDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) = 0;
    virtual BOOL WinSetDlgItemText(HWND dialog, ULONG itemId, const char* text) = 0;
    virtual ULONG WinQueryDlgItemText(HWND dialog, ULONG itemId, LONG bufferSize, char* buffer) = 0;
    virtual MRESULT WinSendDlgItemMsg(HWND dialog, ULONG itemId, ULONG message, MPARAM mp1, MPARAM mp2) = 0;
    virtual ULONG WinMessageBox(HWND parent, HWND owner, const char* text, const char* caption, ULONG windowId,
                                ULONG style) = 0;
    virtual HDC WinOpenWindowDC(HWND window) = 0;
    virtual HPS GpiCreatePS(HAB anchor, HDC context, const SIZEL* pageSize, ULONG options) = 0;
    virtual HPS WinBeginPaint(HWND window, HPS space, RECTL* update) = 0;
    virtual BOOL WinEndPaint(HPS space) = 0;
    virtual BOOL GpiErase(HPS space) = 0;
    virtual LONG GpiDrawBits(HPS space, const void* bits, const BITMAPINFO2* header, LONG pointCount,
                             const POINTL* points, LONG rop, ULONG options) = 0;
    virtual BOOL WinInvalidateRect(HWND window, const RECTL* rect, BOOL includeChildren) = 0;
    // SettingsReadText passes a null default and ignores the returned length: it judges success by
    // whether the buffer holds text.
    virtual ULONG PrfQueryProfileString(HINI profile, const char* application, const char* key, const char* defaultText,
                                        char* buffer, ULONG bufferSize) = 0;
    // SettingsWriteText takes any nonzero result as success; SaveSettings may pass an empty text.
    virtual BOOL PrfWriteProfileString(HINI profile, const char* application, const char* key, const char* text) = 0;
    virtual BOOL WinWatchFiles(HWND window, const char* const* paths, ULONG count) = 0;
    virtual HWND WinFileDlg(HWND parent, HWND owner, FILEDLG* dialog) = 0;
    virtual MRESULT WinDefFileDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) = 0;
    virtual HWND WinCreateProgressWindow(HWND owner, const char* title, const char* text) = 0;
    virtual BOOL WinUpdateProgressWindow(HWND progress, ULONG done, ULONG total) = 0;
    virtual BOOL WinColorDlg(HWND owner, const char* title, ULONG* colour) = 0;
};

// The face that pm.h forwards to; there is always exactly one.
void InstallWindowSystem(WindowSystem* face);
WindowSystem& CurrentWindowSystem();
// Returns a pointer so that absence can be tested, which the reference from CurrentWindowSystem
// cannot express.
WindowSystem* InstalledWindowSystem();  // null when none is installed
