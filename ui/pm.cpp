/*
 * Turns free Win, Gpi and Prf calls into virtual calls on one replaceable object, so window and
 * dialog code runs unchanged on the real platform or on a test's in-memory one. A face must be
 * installed before the first forwarded call; each forwarder fetches it anew through
 * CurrentWindowSystem, which ends the process when there is none. Arguments and results pass
 * through unaltered, so the installed face alone decides what a call does. WinLoadString is the
 * exception: it copies from the compiled-in string table and needs no face.
 */
#include "ui/pm.h"

#include <cstdio>
#include <cstdlib>

#include "ui/resources.h"
#include "ui/window_system.h"

namespace {
// Shared by all forwarders and not owned: nothing here deletes the face, so whoever installs one
// must keep it alive until another takes its place. There is no lock around it either. Being
// constant-initialised, it is already null before any constructor of a global object runs.
WindowSystem* installedFace = nullptr;
}

// Replaces the pointer without touching the former face. Null is accepted and brings back the
// state in which a forwarded call aborts.
void InstallWindowSystem(WindowSystem* face) {
    installedFace = face;
}

// Unlike CurrentWindowSystem this may return null, so a caller can remember the present face, or
// the lack of one, and reinstall it later.
WindowSystem* InstalledWindowSystem() {
    return installedFace;
}

WindowSystem& CurrentWindowSystem() {
    if (installedFace == nullptr) {
        // A call before start-up installed a face is a programming error, not
        // something to limp on from.
        std::fputs("kalimbrosa: no window system installed\n", stderr);
        // Ends the process without unwinding or running destructors; the message above still gets
        // out because stderr is not fully buffered.
        std::abort();
    }
    return *installedFace;
}

// The call goes to the member of the same name through the object, so it does not recurse. The
// forwarders below all follow this pattern.
HAB WinInitialize(ULONG options) {
    return CurrentWindowSystem().WinInitialize(options);
}
HMQ WinCreateMsgQueue(HAB anchor, LONG queueSize) {
    return CurrentWindowSystem().WinCreateMsgQueue(anchor, queueSize);
}
BOOL WinGetMsg(HAB anchor, QMSG* message, HWND filter, ULONG first, ULONG last) {
    return CurrentWindowSystem().WinGetMsg(anchor, message, filter, first, last);
}
MRESULT WinDispatchMsg(HAB anchor, const QMSG* message) {
    return CurrentWindowSystem().WinDispatchMsg(anchor, message);
}
BOOL WinDestroyWindow(HWND window) {
    return CurrentWindowSystem().WinDestroyWindow(window);
}
BOOL WinDestroyMsgQueue(HMQ queue) {
    return CurrentWindowSystem().WinDestroyMsgQueue(queue);
}
BOOL WinTerminate(HAB anchor) {
    return CurrentWindowSystem().WinTerminate(anchor);
}
BOOL WinRegisterClass(HAB anchor, const char* className, PFNWP procedure, ULONG style, ULONG windowWords) {
    return CurrentWindowSystem().WinRegisterClass(anchor, className, procedure, style, windowWords);
}
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, const char* clientClass, const char* title,
                        ULONG clientStyle, ULONG resourceModule, ULONG resourceId, HWND* client) {
    return CurrentWindowSystem().WinCreateStdWindow(parent, frameStyle, createFlags, clientClass, title, clientStyle,
                                                    resourceModule, resourceId, client);
}
BOOL WinSetWindowText(HWND window, const char* text) {
    return CurrentWindowSystem().WinSetWindowText(window, text);
}
// The flags say which numbers count: FitFrameToClient first passes SWP_SIZE alone, and its zero x
// and y then move nothing.
BOOL WinSetWindowPos(HWND window, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
    return CurrentWindowSystem().WinSetWindowPos(window, behind, x, y, cx, cy, flags);
}
BOOL WinShowWindow(HWND window, BOOL show) {
    return CurrentWindowSystem().WinShowWindow(window, show);
}
BOOL WinQueryWindowPos(HWND window, SWP* position) {
    return CurrentWindowSystem().WinQueryWindowPos(window, position);
}
// The word comes back unsigned; a caller expecting a signed position must convert it, as placement
// does, where 65436 reads as -100.
USHORT WinQueryWindowUShort(HWND window, LONG index) {
    return CurrentWindowSystem().WinQueryWindowUShort(window, index);
}
std::uintptr_t WinQueryWindowULong(HWND window, LONG index) {
    return CurrentWindowSystem().WinQueryWindowULong(window, index);
}
LONG WinQuerySysValue(HWND desktop, LONG index) {
    return CurrentWindowSystem().WinQuerySysValue(desktop, index);
}
HWND WinWindowFromID(HWND parent, ULONG id) {
    return CurrentWindowSystem().WinWindowFromID(parent, id);
}
MRESULT WinDefWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
    return CurrentWindowSystem().WinDefWindowProc(window, message, mp1, mp2);
}
BOOL WinPostMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
    return CurrentWindowSystem().WinPostMsg(window, message, mp1, mp2);
}
MRESULT WinSendMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
    return CurrentWindowSystem().WinSendMsg(window, message, mp1, mp2);
}
ULONG WinStartTimer(HAB anchor, HWND window, ULONG timerId, ULONG timeoutMs) {
    return CurrentWindowSystem().WinStartTimer(anchor, window, timerId, timeoutMs);
}
BOOL WinStopTimer(HAB anchor, HWND window, ULONG timerId) {
    return CurrentWindowSystem().WinStopTimer(anchor, window, timerId);
}
// The dialog procedure runs inside this call and comes back through the forwarders, for instance
// to WinDismissDlg, so the face must stay installed until it returns.
ULONG WinDlgBox(HWND parent, HWND owner, PFNWP procedure, ULONG resourceModule, ULONG dialogId, void* createParams) {
    return CurrentWindowSystem().WinDlgBox(parent, owner, procedure, resourceModule, dialogId, createParams);
}
BOOL WinDismissDlg(HWND dialog, ULONG result) {
    return CurrentWindowSystem().WinDismissDlg(dialog, result);
}
MRESULT WinDefDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    return CurrentWindowSystem().WinDefDlgProc(dialog, message, mp1, mp2);
}
BOOL WinSetDlgItemText(HWND dialog, ULONG itemId, const char* text) {
    return CurrentWindowSystem().WinSetDlgItemText(dialog, itemId, text);
}
ULONG WinQueryDlgItemText(HWND dialog, ULONG itemId, LONG bufferSize, char* buffer) {
    return CurrentWindowSystem().WinQueryDlgItemText(dialog, itemId, bufferSize, buffer);
}
MRESULT WinSendDlgItemMsg(HWND dialog, ULONG itemId, ULONG message, MPARAM mp1, MPARAM mp2) {
    return CurrentWindowSystem().WinSendDlgItemMsg(dialog, itemId, message, mp1, mp2);
}
ULONG WinMessageBox(HWND parent, HWND owner, const char* text, const char* caption, ULONG windowId, ULONG style) {
    return CurrentWindowSystem().WinMessageBox(parent, owner, text, caption, windowId, style);
}
HDC WinOpenWindowDC(HWND window) {
    return CurrentWindowSystem().WinOpenWindowDC(window);
}
HPS GpiCreatePS(HAB anchor, HDC context, const SIZEL* pageSize, ULONG options) {
    return CurrentWindowSystem().GpiCreatePS(anchor, context, pageSize, options);
}
HPS WinBeginPaint(HWND window, HPS space, RECTL* update) {
    return CurrentWindowSystem().WinBeginPaint(window, space, update);
}
BOOL WinEndPaint(HPS space) {
    return CurrentWindowSystem().WinEndPaint(space);
}
BOOL GpiErase(HPS space) {
    return CurrentWindowSystem().GpiErase(space);
}
LONG GpiDrawBits(HPS space, const void* bits, const BITMAPINFO2* header, LONG pointCount, const POINTL* points,
                 LONG rop, ULONG options) {
    return CurrentWindowSystem().GpiDrawBits(space, bits, header, pointCount, points, rop, options);
}
BOOL WinInvalidateRect(HWND window, const RECTL* rect, BOOL includeChildren) {
    return CurrentWindowSystem().WinInvalidateRect(window, rect, includeChildren);
}
ULONG PrfQueryProfileString(HINI profile, const char* application, const char* key, const char* defaultText,
                            char* buffer, ULONG bufferSize) {
    return CurrentWindowSystem().PrfQueryProfileString(profile, application, key, defaultText, buffer, bufferSize);
}
BOOL PrfWriteProfileString(HINI profile, const char* application, const char* key, const char* text) {
    return CurrentWindowSystem().PrfWriteProfileString(profile, application, key, text);
}
BOOL WinWatchFiles(HWND window, const char* const* paths, ULONG count) {
    return CurrentWindowSystem().WinWatchFiles(window, paths, count);
}
HWND WinFileDlg(HWND parent, HWND owner, FILEDLG* dialog) {
    return CurrentWindowSystem().WinFileDlg(parent, owner, dialog);
}
MRESULT WinDefFileDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    return CurrentWindowSystem().WinDefFileDlgProc(dialog, message, mp1, mp2);
}
HWND WinCreateProgressWindow(HWND owner, const char* title, const char* text) {
    return CurrentWindowSystem().WinCreateProgressWindow(owner, title, text);
}
// Pending input and timers may be handled in here, so window procedures can run before the call
// returns.
BOOL WinUpdateProgressWindow(HWND progress, ULONG done, ULONG total) {
    return CurrentWindowSystem().WinUpdateProgressWindow(progress, done, total);
}
BOOL WinColorDlg(HWND owner, const char* title, ULONG* colour) {
    return CurrentWindowSystem().WinColorDlg(owner, title, colour);
}

// Strings are compiled-in tables, the same for both faces.
LONG WinLoadString(HAB, ULONG, ULONG stringId, LONG bufferSize, char* buffer) {
    // Without room for even the terminator nothing is written. This also keeps bufferSize - 1
    // below from going negative.
    if (buffer == nullptr || bufferSize <= 0) return 0;
    // The id is looked up as given; LocalisedResourceId has already added the offset for German,
    // so no language is chosen here.
    const char* text = FindStringResource(static_cast<int>(stringId));
    // An unknown id reads as an empty string: the buffer still gets its terminator and the result
    // is 0.
    if (text == nullptr) text = "";
    LONG length = 0;
    // One byte stays reserved for the terminator. With a buffer of 20, "GERMAN" stops at its end
    // with length 6, while a text of 30 characters is cut after 19.
    while (length < bufferSize - 1 && text[length] != '\0') {
        buffer[length] = text[length];
        ++length;
    }
    // length is at most bufferSize - 1 here, so this write stays inside the buffer; with a
    // bufferSize of 1 it is the only one.
    buffer[length] = '\0';
    // Counts the characters copied, without the terminator. A result of bufferSize - 1 can mean an
    // exact fit or a cut text.
    return length;
}
