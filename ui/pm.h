// The window-system operations the program relies on, under the names of the
// platform it was first written for. Each call forwards to the installed
// WindowSystem (window_system.h): the Qt face in the program, the in-memory
// face in unit tests; WinLoadString alone does not, as the strings are the
// compiled-in catalogue, the same for both faces. Coordinates are pixels with the origin at the lower-left
// corner of the screen (windows) or of the client (drawing).
#pragma once

#include <cstdint>

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using BOOL = int;
using MPARAM = std::intptr_t;
using MRESULT = std::intptr_t;

struct WindowObject;
using HWND = WindowObject*;
struct AnchorBlock;
using HAB = AnchorBlock*;
struct MessageQueue;
using HMQ = MessageQueue*;
struct DeviceContext;
using HDC = DeviceContext*;
struct PresentationSpace;
using HPS = PresentationSpace*;
using HINI = std::intptr_t;

using PFNWP = MRESULT (*)(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);

inline constexpr HWND HWND_DESKTOP = nullptr;
inline constexpr HWND HWND_TOP = nullptr;  // with SWP_ZORDER: in front of all
inline constexpr HINI HINI_USERPROFILE = -1;
inline constexpr BOOL TRUE_ = 1;

inline constexpr USHORT SHORT1FROMMP(MPARAM mp) {
    return static_cast<USHORT>(static_cast<std::uintptr_t>(mp) & 0xFFFFu);
}
inline constexpr USHORT SHORT2FROMMP(MPARAM mp) {
    return static_cast<USHORT>((static_cast<std::uintptr_t>(mp) >> 16) & 0xFFFFu);
}
inline constexpr MPARAM MPFROM2SHORT(USHORT low, USHORT high) {
    return static_cast<MPARAM>(static_cast<std::uintptr_t>(low) | (static_cast<std::uintptr_t>(high) << 16));
}
inline constexpr MPARAM MPFROMSHORT(USHORT value) {
    return static_cast<MPARAM>(value);
}

// Messages.
enum : ULONG {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0007,
    WM_COMMAND = 0x0020,
    WM_PAINT = 0x0023,
    WM_TIMER = 0x0024,
    WM_CLOSE = 0x0029,
    WM_QUIT = 0x002A,
    WM_CONTROL = 0x0030,
    WM_INITMENU = 0x0033,
    WM_INITDLG = 0x003B,
    WM_USER = 0x1000,
    FDM_FILTER = WM_USER + 40,
    FDM_VALIDATE = WM_USER + 41,
    // Our own: a file dropped on the client, posted; mp1 is a const char*
    // path that the face keeps until the message has been dispatched.
    WM_DROPFILE = WM_USER + 100,
    // Our own: a file that WinWatchFiles watches for the window has changed
    // on disk (written, replaced, created or removed). Posted; no parameters.
    WM_FILECHANGED = WM_USER + 101,
    MM_SETITEMATTR = 0x0192,
    BM_QUERYCHECK = 0x0124,
    BM_SETCHECK = 0x0125,
};

// WM_COMMAND sources (second parameter, low word).
enum : USHORT { CMDSRC_PUSHBUTTON = 1, CMDSRC_MENU = 2, CMDSRC_ACCELERATOR = 3 };

// Menu item attributes for MM_SETITEMATTR: mp1 = MPFROM2SHORT(id, TRUE to
// search submenus), mp2 = MPFROM2SHORT(attribute mask, attribute values).
enum : USHORT { MIA_CHECKED = 0x2000, MIA_DISABLED = 0x4000 };

// Dialog and push-button results.
enum : ULONG { DID_OK = 1, DID_CANCEL = 2, DID_ERROR = 0xFFFF };
enum : ULONG { DID_FILENAME_ED = 258, DID_FILTER_CB = 262 };
enum : USHORT { CBN_EFCHANGE = 1 };

// Message boxes.
enum : ULONG {
    MB_OK = 0x0000,
    MB_YESNO = 0x0004,
    MB_QUERY = 0x0010,
    MB_ERROR = 0x0040,
    MB_ICONHAND = 0x0040,
    MBID_OK = 1,
    MBID_CANCEL = 2,
    MBID_YES = 6,
    MBID_NO = 7,
    MBID_ERROR = 0xFFFF,
};

// Window positioning.
enum : ULONG {
    SWP_SIZE = 0x0001,
    SWP_MOVE = 0x0002,
    SWP_ZORDER = 0x0004,
    SWP_SHOW = 0x0008,
    SWP_HIDE = 0x0010,
    SWP_ACTIVATE = 0x0080,
    SWP_MINIMIZE = 0x0400,
};

// Window words with the restore position and size of a minimized frame.
enum : LONG { QWS_XRESTORE = 1, QWS_YRESTORE = 2, QWS_CXRESTORE = 3, QWS_CYRESTORE = 4 };
enum : LONG { QWL_USER = 0 };

// System values.
enum : LONG { SV_CXSCREEN = 20, SV_CYSCREEN = 21, SV_CXBORDER = 4, SV_CYBORDER = 5, SV_CYTITLEBAR = 30 };

// Frame identifiers.
enum : ULONG { FID_MENU = 0x8005, FID_CLIENT = 0x8008 };

// Frame creation flags and styles.
enum : ULONG {
    FCF_TITLEBAR = 0x0001,
    FCF_SYSMENU = 0x0002,
    FCF_MENU = 0x0004,
    FCF_MINBUTTON = 0x0010,
    FCF_MAXBUTTON = 0x0020,
    FCF_BORDER = 0x0200,
    FCF_SHELLPOSITION = 0x0400,
    FCF_TASKLIST = 0x0800,
    FCF_ACCELTABLE = 0x8000,
    FCF_HIDEBUTTON = 0x01000000,
    WS_VISIBLE = 0x80000000,
    CS_SIZEREDRAW = 0x0004,
};

// Presentation space and drawing.
enum : ULONG { PU_PELS = 0x0008, GPIF_LONG = 0x0400, GPIA_ASSOC = 0x4000 };
enum : LONG { ROP_SRCCOPY = 0x00CC, BBO_IGNORE = 2 };

// File dialog.
// FDS_SAVEAS_DIALOG: a save-as dialog, in which the name may be new; the
// caller asks before an existing file is replaced.
enum : ULONG { FDS_CENTER = 0x0001, FDS_OPEN_DIALOG = 0x0100, FDS_FILTERUNION = 0x0004, FDS_SAVEAS_DIALOG = 0x0200 };

// Accelerator kinds and the virtual keys the stepping keys use.
enum : USHORT { AF_CHAR = 0x0001, AF_VIRTUALKEY = 0x0002, AF_CONTROL = 0x0010 };
enum : USHORT { VK_SPACE = 0x10, VK_END = 0x13, VK_HOME = 0x14, VK_LEFT = 0x15, VK_RIGHT = 0x17 };

struct POINTL {
    LONG x;
    LONG y;
};

struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};

struct SIZEL {
    LONG cx;
    LONG cy;
};

struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
};

struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
};

struct RGB2 {
    std::uint8_t bBlue;
    std::uint8_t bGreen;
    std::uint8_t bRed;
    std::uint8_t fcOptions;
};

// Bitmap header of a device-independent bitmap: the 64-byte fixed part
// followed by room for a 256-entry palette.
struct BITMAPINFOHEADER2 {
    ULONG cbFix;
    ULONG cx;
    ULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    ULONG ulCompression;
    ULONG cbImage;
    ULONG cxResolution;
    ULONG cyResolution;
    ULONG cclrUsed;
    ULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    ULONG cSize1;
    ULONG cSize2;
    ULONG ulColorEncoding;
    ULONG ulIdentifier;
};
static_assert(sizeof(BITMAPINFOHEADER2) == 64);

inline constexpr int BitmapPaletteEntries = 256;

struct BITMAPINFO2 {
    BITMAPINFOHEADER2 header;
    RGB2 argbColor[BitmapPaletteEntries];
};

inline constexpr int FileDialogPathCapacity = 4096;  // the platform's path limit (PATH_MAX)

struct FILEDLG {
    ULONG cbSize;
    ULONG fl;
    std::uintptr_t ulUser;
    LONG lReturn;
    const char* pszTitle;
    const char* pszOKButton;
    PFNWP pfnDlgProc;
    const char* pszIType;
    const char* const* papszITypeList;
    char szFullFile[FileDialogPathCapacity];
};

// Application.
HAB WinInitialize(ULONG options);
HMQ WinCreateMsgQueue(HAB anchor, LONG queueSize);
BOOL WinGetMsg(HAB anchor, QMSG* message, HWND filter, ULONG first, ULONG last);
MRESULT WinDispatchMsg(HAB anchor, const QMSG* message);
BOOL WinDestroyWindow(HWND window);
BOOL WinDestroyMsgQueue(HMQ queue);
BOOL WinTerminate(HAB anchor);

// Windows.
BOOL WinRegisterClass(HAB anchor, const char* className, PFNWP procedure, ULONG style, ULONG windowWords);
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, const char* clientClass, const char* title,
                        ULONG clientStyle, ULONG resourceModule, ULONG resourceId, HWND* client);
BOOL WinSetWindowText(HWND window, const char* text);
BOOL WinSetWindowPos(HWND window, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags);
BOOL WinShowWindow(HWND window, BOOL show);
BOOL WinQueryWindowPos(HWND window, SWP* position);
USHORT WinQueryWindowUShort(HWND window, LONG index);
std::uintptr_t WinQueryWindowULong(HWND window, LONG index);
LONG WinQuerySysValue(HWND desktop, LONG index);
HWND WinWindowFromID(HWND parent, ULONG id);
MRESULT WinDefWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);

// Messages and the timer.
BOOL WinPostMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);
ULONG WinStartTimer(HAB anchor, HWND window, ULONG timerId, ULONG timeoutMs);
BOOL WinStopTimer(HAB anchor, HWND window, ULONG timerId);

// Dialogs, strings and message boxes.
ULONG WinDlgBox(HWND parent, HWND owner, PFNWP procedure, ULONG resourceModule, ULONG dialogId, void* createParams);
BOOL WinDismissDlg(HWND dialog, ULONG result);
MRESULT WinDefDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2);
BOOL WinSetDlgItemText(HWND dialog, ULONG itemId, const char* text);
ULONG WinQueryDlgItemText(HWND dialog, ULONG itemId, LONG bufferSize, char* buffer);
MRESULT WinSendDlgItemMsg(HWND dialog, ULONG itemId, ULONG message, MPARAM mp1, MPARAM mp2);
LONG WinLoadString(HAB anchor, ULONG resourceModule, ULONG stringId, LONG bufferSize, char* buffer);
ULONG WinMessageBox(HWND parent, HWND owner, const char* text, const char* caption, ULONG windowId, ULONG style);

// Painting.
HDC WinOpenWindowDC(HWND window);
HPS GpiCreatePS(HAB anchor, HDC context, const SIZEL* pageSize, ULONG options);
HPS WinBeginPaint(HWND window, HPS space, RECTL* update);
BOOL WinEndPaint(HPS space);
BOOL GpiErase(HPS space);
LONG GpiDrawBits(HPS space, const void* bits, const BITMAPINFO2* header, LONG pointCount, const POINTL* points,
                 LONG rop, ULONG options);
BOOL WinInvalidateRect(HWND window, const RECTL* rect, BOOL includeChildren);

// Profile. The query copies the entry (or the default text, when given) cut
// to the buffer and returns the bytes copied including the terminator, 0 when
// there is nothing.
ULONG PrfQueryProfileString(HINI profile, const char* application, const char* key, const char* defaultText,
                            char* buffer, ULONG bufferSize);
BOOL PrfWriteProfileString(HINI profile, const char* application, const char* key, const char* text);

// Our own: watch these files (and the folders that hold them, so that a file
// replaced by a rename is seen) for the window, which receives WM_FILECHANGED
// for every change; the paths are copied. Each call replaces the previous
// watch; a count of 0 ends it.
BOOL WinWatchFiles(HWND window, const char* const* paths, ULONG count);

// Standard file dialog.
HWND WinFileDlg(HWND parent, HWND owner, FILEDLG* dialog);
MRESULT WinDefFileDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2);

// Our own: a progress window over the owner for long work on this thread,
// with a button that cancels it. It shows only once the work takes a while;
// each update moves it on and lets the window system handle pending input
// (the owner's input stays blocked while it shows) and answers FALSE once
// the user has cancelled. WinDestroyWindow closes it.
HWND WinCreateProgressWindow(HWND owner, const char* title, const char* text);
BOOL WinUpdateProgressWindow(HWND progress, ULONG done, ULONG total);
// Our own: the platform's colour dialog, modal, parent the desktop, opened on
// *colour (0xRRGGBB). True with the chosen colour in *colour; false, *colour
// untouched, when the user cancels.
BOOL WinColorDlg(HWND owner, const char* title, ULONG* colour);
