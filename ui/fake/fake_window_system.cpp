/*
 * Simulates the window system in memory for tests, recording calls for them to inspect. The
 * constructor installs the object as the current window system and the destructor puts the
 * previous one back. A window handle is the address of a WindowObject owned by windows_, and calls
 * look it up there first. Posted messages wait in postedMessages until a message loop takes them,
 * while sent messages and fired timers call the window procedure directly. Dialogs run to their
 * end inside the call that opens them, with a queued script acting as the user.
 */
#include "ui/fake/fake_window_system.h"

#include <algorithm>
#include <cstring>

// The kind matters in two places: a Menu handles MM_SETITEMATTR itself in WinSendMsg, and a Client
// gets its position from its frame in WinQueryWindowPos.
enum class WindowKind { Frame, Client, Menu, Dialog, Plain };

// One structure serves all kinds of window; fields that do not apply keep their defaults. The
// frame, client and menu links do not own their targets, windows_ does.
struct WindowObject {
    WindowKind kind = WindowKind::Plain;
    PFNWP procedure = nullptr;
    std::string text;
    SWP pos{};
    bool visible = false;
    bool minimized = false;
    USHORT restore[5]{};  // indexed by QWS_*
    HWND frame = nullptr;
    HWND client = nullptr;
    HWND menu = nullptr;
    // Filled in on the menu window, not on the frame. An item that was never set counts as 0.
    std::map<int, USHORT> menuAttributes;
    // Dialogs.
    ULONG dialogId = 0;
    const DialogTemplate* dialogTemplate = nullptr;
    std::map<ULONG, std::string> itemTexts;
    std::map<ULONG, bool> itemChecks;
    // Set by WinDismissDlg. From then on FakeDialog::Send delivers nothing more to the procedure.
    bool dismissed = false;
    ULONG result = DID_ERROR;
    // The caller's own structure, not a copy, so what a dialog procedure changes through QWL_USER
    // reaches the caller of WinFileDlg.
    FILEDLG* fileDialog = nullptr;
    // A destroyed window stays in windows_, so a test can still query its handle.
    bool destroyed = false;
};

// The anchor and the queue carry no data; their handles merely need an address that is not null.
struct AnchorBlock {};
struct MessageQueue {};
struct DeviceContext {
    HWND window;
};
struct PresentationSpace {
    HWND window;
};

namespace {
AnchorBlock theAnchor;
MessageQueue theQueue;

// The size includes the terminating zero: "abcdef" with size 4 leaves "abc". A null buffer or a
// size of 0 or less writes nothing.
void CopyCut(const std::string& text, char* buffer, LONG size) {
    if (buffer == nullptr || size <= 0) return;
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Returns a pointer into the template's own array, from which Click works out the control's
// position. The first control with the id wins.
const ControlTemplate* FindControl(const DialogTemplate* dialog, ULONG item) {
    if (dialog == nullptr) return nullptr;
    for (const ControlTemplate& control : dialog->controls)
        if (control.id == static_cast<int>(item)) return &control;
    return nullptr;
}
}  // namespace

// ---------------------------------------------------------------- FakeDialog

std::string FakeDialog::Text(ULONG item) const {
    // Looks the item up with find, since operator[] would add an empty entry for an unknown item.
    auto it = window_->itemTexts.find(item);
    return it == window_->itemTexts.end() ? std::string() : it->second;
}

void FakeDialog::SetText(ULONG item, const std::string& text) {
    window_->itemTexts[item] = text;
}

bool FakeDialog::Checked(ULONG item) const {
    auto it = window_->itemChecks.find(item);
    return it != window_->itemChecks.end() && it->second;
}

// A radio button changes the stored checks and sends no message. Any other item, even one the
// template does not have, reaches the dialog procedure as WM_COMMAND.
void FakeDialog::Click(ULONG item) {
    const ControlTemplate* control = FindControl(template_, item);
    if (control != nullptr && control->kind == ControlKind::RadioButton) {
        // Automatic radio buttons: the group runs from its first button to
        // the next control that starts a group or is no radio button.
        auto controls = template_->controls;
        // The subtraction gives the index, provided control points into the same array that
        // controls refers to.
        std::size_t at = static_cast<std::size_t>(control - controls.data());
        std::size_t first = at;
        while (first > 0 && !(controls[first].style & CtlGroupStart) &&
               controls[first - 1].kind == ControlKind::RadioButton)
            --first;
        // Example with radio buttons 10 (group start), 11, 12 (group start), 13: a click on 11
        // walks back to 10, clears 10 and 11, stops at 12 and then checks 11. The choice between
        // 12 and 13 is untouched.
        for (std::size_t i = first; i < controls.size(); ++i) {
            // The first button is exempt from the test because it normally carries CtlGroupStart
            // itself; otherwise the loop would stop before clearing anything.
            if (i != first && (controls[i].kind != ControlKind::RadioButton || (controls[i].style & CtlGroupStart)))
                break;
            window_->itemChecks[static_cast<ULONG>(controls[i].id)] = false;
        }
        window_->itemChecks[item] = true;
        return;
    }
    Command(item);
}

MRESULT FakeDialog::Command(ULONG command) {
    // Packs the message as a pressed push button would: the command in the low word of mp1, the
    // source in the low word of mp2.
    return Send(WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(command)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
}

MRESULT FakeDialog::Send(ULONG message, MPARAM mp1, MPARAM mp2) {
    // Once the dialog is dismissed, further commands from a script answer 0 and cannot reach the
    // procedure, though SetText still changes the stored texts.
    if (window_->dismissed || window_->procedure == nullptr) return 0;
    return window_->procedure(window_, message, mp1, mp2);
}

bool FakeDialog::dismissed() const {
    return window_->dismissed;
}
ULONG FakeDialog::result() const {
    return window_->result;
}
std::string FakeDialog::title() const {
    return window_->text;
}

// ---------------------------------------------------------- FakeWindowSystem

FakeWindowSystem::FakeWindowSystem() {
    // The previous system must be read before this one is installed. Nested instances have to be
    // destroyed in reverse order of construction for the right one to come back.
    previous_ = InstalledWindowSystem();
    InstallWindowSystem(this);
    // Dialogs without a queued script are answered with OK.
    defaultDialogScript = [](FakeDialog& dialog) { dialog.Command(DID_OK); };
}

FakeWindowSystem::~FakeWindowSystem() {
    InstallWindowSystem(previous_);
}

HWND FakeWindowSystem::NewWindow() {
    // Each object is allocated on its own, so its address, which is the handle, stays the same as
    // windows_ grows.
    windows_.push_back(std::make_unique<WindowObject>());
    return windows_.back().get();
}

// Compares addresses without following the handle, so a null or unknown handle simply gives null.
// Destroyed windows are still found.
WindowObject* FakeWindowSystem::Find(HWND window) const {
    for (const auto& w : windows_)
        if (w.get() == window) return w.get();
    return nullptr;
}

bool FakeWindowSystem::TimerRunning(HWND window, ULONG id) const {
    return timers_.count({window, id}) != 0;
}

ULONG FakeWindowSystem::TimerInterval(HWND window, ULONG id) const {
    auto it = timers_.find({window, id});
    return it == timers_.end() ? 0 : it->second;
}

// Calls the procedure at once, without going through the message queue. The timer keeps running
// afterwards, so it can fire again until WinStopTimer removes it.
bool FakeWindowSystem::FireTimer(HWND window, ULONG id) {
    if (!TimerRunning(window, id)) return false;
    WindowObject* w = Find(window);
    if (w == nullptr || w->procedure == nullptr) return false;
    w->procedure(window, WM_TIMER, MPFROMSHORT(static_cast<USHORT>(id)), 0);
    return true;
}

// Runs until the queue is empty or a WM_QUIT is taken. Messages that handlers post on the way are
// dispatched in the same run; those behind a WM_QUIT stay queued.
void FakeWindowSystem::DispatchPosted() {
    QMSG message;
    while (WinGetMsg(&theAnchor, &message, nullptr, 0, 0)) WinDispatchMsg(&theAnchor, &message);
}

USHORT FakeWindowSystem::MenuItemAttributes(HWND frame, int itemId) const {
    // Takes the frame and follows its link to the menu window, where WinSendMsg stored the
    // attributes.
    WindowObject* f = Find(frame);
    if (f == nullptr || f->menu == nullptr) return 0;
    auto it = f->menu->menuAttributes.find(itemId);
    return it == f->menu->menuAttributes.end() ? USHORT{0} : it->second;
}

void FakeWindowSystem::SetMinimized(HWND window, bool minimized, USHORT restoreX, USHORT restoreY, USHORT restoreCx,
                                    USHORT restoreCy) {
    WindowObject* w = Find(window);
    if (w == nullptr) return;
    // The restore values are stored whether or not the window is minimized, and pos is left alone.
    w->minimized = minimized;
    w->restore[QWS_XRESTORE] = restoreX;
    w->restore[QWS_YRESTORE] = restoreY;
    w->restore[QWS_CXRESTORE] = restoreCx;
    w->restore[QWS_CYRESTORE] = restoreCy;
}

SWP FakeWindowSystem::WindowPos(HWND window) const {
    SWP position{};
    // The query is not const but changes nothing. Going through it gives a client its computed
    // position; an unknown window leaves all fields zero.
    const_cast<FakeWindowSystem*>(this)->WinQueryWindowPos(window, &position);
    return position;
}

std::string FakeWindowSystem::WindowText(HWND window) const {
    WindowObject* w = Find(window);
    return w == nullptr ? std::string() : w->text;
}

bool FakeWindowSystem::IsVisible(HWND window) const {
    WindowObject* w = Find(window);
    return w != nullptr && w->visible;
}

// Sends no WM_CREATE and leaves the window invisible, so the procedure sees nothing until the test
// sends or posts something.
HWND FakeWindowSystem::CreateTestWindow(PFNWP procedure) {
    HWND window = NewWindow();
    window->kind = WindowKind::Plain;
    window->procedure = procedure;
    return window;
}

HAB FakeWindowSystem::WinInitialize(ULONG) {
    return &theAnchor;
}
HMQ FakeWindowSystem::WinCreateMsgQueue(HAB, LONG) {
    return &theQueue;
}

BOOL FakeWindowSystem::WinGetMsg(HAB, QMSG* message, HWND, ULONG, ULONG) {
    // An empty queue ends the loop too: a test has no user to wait for.
    if (postedMessages.empty()) {
        *message = QMSG{nullptr, WM_QUIT, 0, 0};
        // Zero ends the caller's loop, just as a queued WM_QUIT does below.
        return 0;
    }
    *message = postedMessages.front();
    postedMessages.pop_front();
    // The WM_QUIT has already been removed here, so a later loop starts with the message behind
    // it.
    return message->msg != WM_QUIT;
}

MRESULT FakeWindowSystem::WinDispatchMsg(HAB, const QMSG* message) {
    WindowObject* w = Find(message->hwnd);
    // A message whose window is null or unknown is dropped.
    if (w == nullptr || w->procedure == nullptr) return 0;
    return w->procedure(message->hwnd, message->msg, message->mp1, message->mp2);
}

BOOL FakeWindowSystem::WinDestroyWindow(HWND window) {
    WindowObject* w = Find(window);
    if (w == nullptr) return 0;
    // Marks this one window and sends it no message. A frame's client and menu are not touched.
    w->destroyed = true;
    w->visible = false;
    return 1;
}

BOOL FakeWindowSystem::WinDestroyMsgQueue(HMQ) {
    return 1;
}
BOOL FakeWindowSystem::WinTerminate(HAB) {
    ++terminated;
    return 1;
}

BOOL FakeWindowSystem::WinRegisterClass(HAB, const char* className, PFNWP procedure, ULONG, ULONG) {
    // Registering a name again replaces its procedure, while registeredClasses keeps a record of
    // both calls.
    classes_[className] = procedure;
    registeredClasses.emplace_back(className);
    return 1;
}

// Creates frame, menu and client and links them before WM_CREATE is sent, so the handler can
// already reach the menu through the frame.
HWND FakeWindowSystem::WinCreateStdWindow(HWND, ULONG frameStyle, ULONG* createFlags, const char* clientClass,
                                          const char* title, ULONG, ULONG, ULONG resourceId, HWND* client) {
    HWND frame = NewWindow();
    frame->kind = WindowKind::Frame;
    frame->text = title != nullptr ? title : "";
    frame->visible = (frameStyle & WS_VISIBLE) != 0;
    // The shell's first position: somewhere on the screen, a small default size.
    frame->pos = SWP{0, 200, 300, 100, 100, nullptr, frame};
    HWND menu = NewWindow();
    menu->kind = WindowKind::Menu;
    frame->menu = menu;
    HWND clientWindow = NewWindow();
    clientWindow->kind = WindowKind::Client;
    clientWindow->frame = frame;
    frame->client = clientWindow;
    auto it = classes_.find(clientClass != nullptr ? clientClass : "");
    // An unregistered class gives a client without a procedure, to which messages have no effect.
    clientWindow->procedure = it == classes_.end() ? nullptr : it->second;
    createdWindows.push_back(CreatedWindow{frame, clientWindow, frameStyle, createFlags ? *createFlags : 0,
                                           clientClass ? clientClass : "", frame->text, resourceId});
    // Runs before the client handle is stored for the caller and before the frame is returned, so
    // a handler must use the window it is passed.
    if (clientWindow->procedure != nullptr) clientWindow->procedure(clientWindow, WM_CREATE, 0, 0);
    if (client != nullptr) *client = clientWindow;
    return frame;
}

BOOL FakeWindowSystem::WinSetWindowText(HWND window, const char* text) {
    WindowObject* w = Find(window);
    if (w == nullptr) return 0;
    w->text = text != nullptr ? text : "";
    return 1;
}

BOOL FakeWindowSystem::WinSetWindowPos(HWND window, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
    // Recorded before the lookup, so the call shows up even when the window is unknown and 0 is
    // returned.
    setPosCalls.push_back(SetPosCall{window, behind, x, y, cx, cy, flags});
    WindowObject* w = Find(window);
    if (w == nullptr) return 0;
    // Coordinates count only when their flag is set; a call without SWP_MOVE leaves x and y as
    // they were. No size or move message is sent.
    if (flags & SWP_MOVE) {
        w->pos.x = x;
        w->pos.y = y;
    }
    if (flags & SWP_SIZE) {
        w->pos.cx = cx;
        w->pos.cy = cy;
    }
    if (flags & SWP_SHOW) w->visible = true;
    // Tested last, so hiding wins if both flags are given.
    if (flags & SWP_HIDE) w->visible = false;
    return 1;
}

BOOL FakeWindowSystem::WinShowWindow(HWND window, BOOL show) {
    WindowObject* w = Find(window);
    if (w == nullptr) return 0;
    w->visible = show != 0;
    return 1;
}

BOOL FakeWindowSystem::WinQueryWindowPos(HWND window, SWP* position) {
    WindowObject* w = Find(window);
    if (w == nullptr || position == nullptr) return 0;
    *position = w->pos;
    // The stored position may hold a null handle, as for a test window, so the handle is filled in
    // here.
    position->hwnd = window;
    position->fl = w->minimized ? ULONG{SWP_MINIMIZE} : ULONG{0};
    // Example: a 300 by 200 frame with borders of 4, a title bar of 20 and a menu bar of 20 gives
    // a client of 292 by 152 at (4, 4). The origin is the lower-left corner, so the bars reduce
    // the height without moving y. A frame too small for them gives 0, not a negative size.
    if (w->kind == WindowKind::Client && w->frame != nullptr) {
        // The client fills the frame inside its border, below title and menu bar.
        const SWP& f = w->frame->pos;
        position->x = borderWidth;
        position->y = borderHeight;
        position->cx = std::max<LONG>(0, f.cx - 2 * borderWidth);
        position->cy = std::max<LONG>(0, f.cy - 2 * borderHeight - titleBarHeight - menuBarHeight);
    }
    return 1;
}

USHORT FakeWindowSystem::WinQueryWindowUShort(HWND window, LONG index) {
    WindowObject* w = Find(window);
    // An index outside the restore range answers 0 and never reaches the array.
    if (w == nullptr || index < QWS_XRESTORE || index > QWS_CYRESTORE) return 0;
    return w->restore[index];
}

std::uintptr_t FakeWindowSystem::WinQueryWindowULong(HWND window, LONG index) {
    WindowObject* w = Find(window);
    // Gives a file dialog's procedure its FILEDLG; other windows and other indexes answer 0.
    if (w == nullptr || index != QWL_USER || w->fileDialog == nullptr) return 0;
    return reinterpret_cast<std::uintptr_t>(w->fileDialog);
}

LONG FakeWindowSystem::WinQuerySysValue(HWND, LONG index) {
    switch (index) {
        case SV_CXSCREEN:
            return screenWidth;
        case SV_CYSCREEN:
            return screenHeight;
        case SV_CXBORDER:
            return borderWidth;
        case SV_CYBORDER:
            return borderHeight;
        case SV_CYTITLEBAR:
            return titleBarHeight;
        default:
            return 0;
    }
}

HWND FakeWindowSystem::WinWindowFromID(HWND parent, ULONG id) {
    WindowObject* w = Find(parent);
    if (w == nullptr) return nullptr;
    // The links are set on frames alone, so asking any other kind of window gives null.
    if (id == FID_MENU) return w->menu;
    if (id == FID_CLIENT) return w->client;
    return nullptr;
}

MRESULT FakeWindowSystem::WinDefWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
    defaultProcedureCalls.push_back(QMSG{window, message, mp1, mp2});
    // Closing posts WM_QUIT instead of destroying the window, so messages queued earlier are still
    // handled before the loop ends.
    if (message == WM_CLOSE) WinPostMsg(window, WM_QUIT, 0, 0);
    return defaultProcedureAnswer;
}

BOOL FakeWindowSystem::WinPostMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
    postedMessages.push_back(QMSG{window, message, mp1, mp2});
    return 1;
}

MRESULT FakeWindowSystem::WinSendMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
    WindowObject* w = Find(window);
    if (w == nullptr) return 0;
    if (w->kind == WindowKind::Menu && message == MM_SETITEMATTR) {
        // The item id is in the low word of mp1; mp2 carries the mask in its low word and the new
        // values in its high word.
        int item = SHORT1FROMMP(mp1);
        USHORT mask = SHORT1FROMMP(mp2);
        USHORT values = SHORT2FROMMP(mp2);
        USHORT& attributes = w->menuAttributes[item];
        // Changes just the bits in the mask: attributes 0x6000 with mask 0x2000 and values 0
        // become 0x4000.
        attributes = static_cast<USHORT>((attributes & ~mask) | (values & mask));
        return 1;
    }
    return w->procedure != nullptr ? w->procedure(window, message, mp1, mp2) : 0;
}

ULONG FakeWindowSystem::WinStartTimer(HAB, HWND window, ULONG timerId, ULONG timeoutMs) {
    timerEvents.push_back(TimerEvent{window, timerId, timeoutMs, true});
    // Starting a running timer again replaces its interval. No time passes here; a timer fires
    // when FireTimer is called.
    timers_[{window, timerId}] = timeoutMs;
    return timerId;
}

BOOL FakeWindowSystem::WinStopTimer(HAB, HWND window, ULONG timerId) {
    // The stop is recorded even if the timer was not running; the return value tells the two cases
    // apart.
    timerEvents.push_back(TimerEvent{window, timerId, 0, false});
    return timers_.erase({window, timerId}) != 0;
}

void FakeWindowSystem::RunDialog(FakeDialog& dialog, DialogScript script) {
    // WM_INITDLG comes first so that the script meets a dialog already set up. If the procedure
    // dismisses it there, the script is not run, though it has left the queue.
    dialog.Send(WM_INITDLG, 0, 0);
    if (!dialog.dismissed() && script) script(dialog);
}

// Runs the whole dialog before returning, as a modal call does. The window stays in windows_
// afterwards, hidden and marked destroyed.
ULONG FakeWindowSystem::WinDlgBox(HWND parent, HWND owner, PFNWP procedure, ULONG, ULONG dialogId, void*) {
    HWND window = NewWindow();
    window->kind = WindowKind::Dialog;
    window->procedure = procedure;
    window->dialogId = dialogId;
    window->dialogTemplate = FindDialogTemplate(static_cast<int>(dialogId));
    if (window->dialogTemplate != nullptr) {
        const DialogTemplate& t = *window->dialogTemplate;
        window->text = t.title != nullptr ? t.title : "";
        window->pos = SWP{0, t.cy, t.cx, t.y, t.x, nullptr, window};
        // Template texts are in place before WM_INITDLG, so the procedure can read or replace
        // them.
        for (const ControlTemplate& control : t.controls)
            if (control.id != NoControlId && control.text != nullptr)
                window->itemTexts[static_cast<ULONG>(control.id)] = control.text;
    }
    window->visible = true;
    DialogScript script;
    if (!dialogScripts.empty()) {
        // Taken off the queue before the dialog runs, so a dialog opened from inside this one gets
        // the next script.
        script = std::move(dialogScripts.front());
        dialogScripts.pop_front();
    } else {
        script = defaultDialogScript;
    }
    FakeDialog dialog;
    dialog.face_ = this;
    dialog.window_ = window;
    dialog.dialogId_ = dialogId;
    dialog.template_ = window->dialogTemplate;
    RunDialog(dialog, script);
    // A script that leaves the dialog open ends the run as a failure would,
    // so that no test hangs in a modal loop.
    ULONG result = window->dismissed ? window->result : DID_ERROR;
    window->visible = false;
    window->destroyed = true;
    // Recorded at the end, with the title as the run left it. A nested dialog therefore appears
    // before the one that opened it.
    dialogRuns.push_back(DialogRun{dialogId, parent, owner, result, window->text});
    return result;
}

BOOL FakeWindowSystem::WinDismissDlg(HWND dialog, ULONG result) {
    WindowObject* w = Find(dialog);
    if (w == nullptr) return 0;
    // Ends nothing by itself: the procedure and script run on, and WinDlgBox reads the result when
    // they return.
    w->dismissed = true;
    w->result = result;
    return 1;
}

MRESULT FakeWindowSystem::WinDefDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM) {
    // As the platform does: OK and Cancel push buttons (and Escape) close.
    if (message == WM_COMMAND) {
        ULONG command = SHORT1FROMMP(mp1);
        // The command id becomes the dialog's result. Any other command leaves the dialog open.
        if (command == DID_OK || command == DID_CANCEL) WinDismissDlg(dialog, command);
    }
    return 0;
}

BOOL FakeWindowSystem::WinSetDlgItemText(HWND dialog, ULONG itemId, const char* text) {
    WindowObject* w = Find(dialog);
    if (w == nullptr) return 0;
    // The same map that FakeDialog reads and writes, so a script sees the program's texts and the
    // program sees what the script typed.
    w->itemTexts[itemId] = text != nullptr ? text : "";
    return 1;
}

ULONG FakeWindowSystem::WinQueryDlgItemText(HWND dialog, ULONG itemId, LONG bufferSize, char* buffer) {
    // Cleared first, so an unknown window or item leaves an empty string.
    if (buffer != nullptr && bufferSize > 0) buffer[0] = '\0';
    WindowObject* w = Find(dialog);
    if (w == nullptr) return 0;
    auto it = w->itemTexts.find(itemId);
    if (it == w->itemTexts.end()) return 0;
    CopyCut(it->second, buffer, bufferSize);
    // Counts the characters copied, without the terminating zero: "abcdef" with size 4 returns 3.
    return static_cast<ULONG>(std::strlen(buffer));
}

MRESULT FakeWindowSystem::WinSendDlgItemMsg(HWND dialog, ULONG itemId, ULONG message, MPARAM mp1, MPARAM) {
    WindowObject* w = Find(dialog);
    if (w == nullptr) return 0;
    if (message == BM_SETCHECK) {
        // Sets this one item and leaves the rest of its radio group alone; clearing the group is
        // done in Click.
        w->itemChecks[itemId] = SHORT1FROMMP(mp1) != 0;
        return 1;
    }
    if (message == BM_QUERYCHECK) {
        auto it = w->itemChecks.find(itemId);
        return it != w->itemChecks.end() && it->second ? 1 : 0;
    }
    return 0;
}

ULONG FakeWindowSystem::WinMessageBox(HWND parent, HWND owner, const char* text, const char* caption, ULONG,
                                      ULONG style) {
    ULONG answer;
    if (!messageBoxAnswers.empty()) {
        answer = messageBoxAnswers.front();
        messageBoxAnswers.pop_front();
    } else {
        // With no answer queued, a yes/no question is declined and other boxes are answered with
        // OK.
        answer = (style & MB_YESNO) ? ULONG{MBID_NO} : ULONG{MBID_OK};
    }
    // A null caption is stored as empty text, so a separate flag keeps the two apart.
    messageBoxes.push_back(MessageBoxRecord{parent, owner, text != nullptr ? text : "",
                                            caption != nullptr ? caption : "", caption != nullptr, style, answer});
    return answer;
}

HDC FakeWindowSystem::WinOpenWindowDC(HWND window) {
    // One context serves all windows and names the window of the latest call, so GpiCreatePS
    // copies that window straight away.
    static DeviceContext context;
    context.window = window;
    return &context;
}

HPS FakeWindowSystem::GpiCreatePS(HAB, HDC context, const SIZEL*, ULONG) {
    spaces_.push_back(std::make_unique<PresentationSpace>());
    spaces_.back()->window = context != nullptr ? context->window : nullptr;
    return spaces_.back().get();
}

HPS FakeWindowSystem::WinBeginPaint(HWND, HPS space, RECTL*) {
    ++beginPaintCount;
    // Returns the caller's own space and leaves the rectangle unset.
    return space;
}

BOOL FakeWindowSystem::WinEndPaint(HPS) {
    ++endPaintCount;
    return 1;
}

BOOL FakeWindowSystem::GpiErase(HPS) {
    ++eraseCount;
    return 1;
}

LONG FakeWindowSystem::GpiDrawBits(HPS space, const void* bits, const BITMAPINFO2* header, LONG pointCount,
                                   const POINTL* points, LONG rop, ULONG options) {
    // Nothing is painted. The bits are kept as a bare pointer, so a test may follow it only while
    // the caller's pixels exist; the points are copied.
    Drawing drawing{space, bits, 0, 0, {}, rop, options};
    if (header != nullptr) {
        drawing.width = static_cast<LONG>(header->header.cx);
        drawing.height = static_cast<LONG>(header->header.cy);
    }
    // A negative count is treated as no points.
    if (points != nullptr) drawing.points.assign(points, points + std::max<LONG>(0, pointCount));
    drawings.push_back(std::move(drawing));
    return 1;
}

BOOL FakeWindowSystem::WinInvalidateRect(HWND, const RECTL*, BOOL) {
    // Counted only; no WM_PAINT is posted, so a test has to send one itself.
    ++invalidateCount;
    return 1;
}

ULONG FakeWindowSystem::PrfQueryProfileString(HINI, const char*, const char* key, const char* defaultText, char* buffer,
                                              ULONG bufferSize) {
    if (buffer != nullptr && bufferSize > 0) buffer[0] = '\0';
    // The application name is ignored: all keys share one map.
    auto it = profile.find(key != nullptr ? key : "");
    std::string text;
    if (it != profile.end()) {
        text = it->second;
    } else if (defaultText != nullptr) {
        text = defaultText;
    } else {
        // A missing key without a default returns 0, unlike a stored empty text, which returns 1.
        return 0;
    }
    if (buffer == nullptr || bufferSize == 0) return 0;
    CopyCut(text, buffer, static_cast<LONG>(bufferSize));
    // Counts the terminating zero, unlike WinQueryDlgItemText: a stored "12" returns 3.
    return static_cast<ULONG>(std::strlen(buffer) + 1);
}

BOOL FakeWindowSystem::PrfWriteProfileString(HINI, const char*, const char* key, const char* text) {
    // A simulated failure leaves the profile as it was.
    if (profileWritesFail) return 0;
    // A null text removes the entry, so the next query falls back to its default.
    if (text == nullptr) {
        profile.erase(key);
    } else {
        profile[key] = text;
    }
    return 1;
}

BOOL FakeWindowSystem::WinWatchFiles(HWND window, const char* const* paths, ULONG count) {
    ++watchCalls;
    // The old list is dropped before the arguments are tested, so a failed call ends the earlier
    // watch too. A count of 0 is the normal way to stop.
    watchedFiles.clear();
    watchingWindow = nullptr;
    if (count == 0) return 1;
    if (Find(window) == nullptr || paths == nullptr) return 0;
    watchingWindow = window;
    for (ULONG i = 0; i < count; ++i)
        if (paths[i] != nullptr) watchedFiles.emplace_back(paths[i]);
    return 1;
}

bool FakeWindowSystem::ChangeWatchedFile() {
    if (watchingWindow == nullptr || watchedFiles.empty()) return false;
    // Posted, not sent, so the window hears of the change when the queue is next dispatched.
    return WinPostMsg(watchingWindow, WM_FILECHANGED, 0, 0) != 0;
}

HWND FakeWindowSystem::WinFileDlg(HWND parent, HWND owner, FILEDLG* dialog) {
    if (dialog == nullptr) return nullptr;
    HWND window = NewWindow();
    window->kind = WindowKind::Dialog;
    window->procedure = dialog->pfnDlgProc != nullptr ? dialog->pfnDlgProc : nullptr;
    window->fileDialog = dialog;
    window->text = dialog->pszTitle != nullptr ? dialog->pszTitle : "";
    window->itemTexts[DID_FILENAME_ED] = dialog->szFullFile;
    window->itemTexts[DID_FILTER_CB] = dialog->pszIType != nullptr ? dialog->pszIType : "";
    // Records the request before the procedure or script can change it; lReturn alone is added
    // after the run.
    FileDialogRun run{parent,
                      owner,
                      dialog->fl,
                      dialog->pszTitle ? dialog->pszTitle : "",
                      dialog->pszOKButton ? dialog->pszOKButton : "",
                      dialog->szFullFile,
                      dialog->pszIType ? dialog->pszIType : "",
                      {},
                      0};
    for (const char* const* type = dialog->papszITypeList; type != nullptr && *type != nullptr; ++type)
        run.typeList.emplace_back(*type);
    // Without a script the dialog counts as cancelled, unless its procedure sets another result.
    dialog->lReturn = DID_CANCEL;
    FakeDialog fake;
    fake.face_ = this;
    fake.window_ = window;
    fake.fileDialog_ = dialog;
    fake.Send(WM_INITDLG, 0, 0);
    if (!fileDialogScripts.empty()) {
        DialogScript script = std::move(fileDialogScripts.front());
        fileDialogScripts.pop_front();
        // The script confirms by setting szFullFile and lReturn = DID_OK.
        script(fake);
    }
    window->destroyed = true;
    run.lReturn = dialog->lReturn;
    fileDialogRuns.push_back(std::move(run));
    return window;
}

MRESULT FakeWindowSystem::WinDefFileDlgProc(HWND, ULONG message, MPARAM, MPARAM) {
    // Answering 1 to FDM_VALIDATE accepts the chosen file name.
    return message == FDM_VALIDATE ? 1 : 0;
}

// ---------------------------------------------------------- progress windows

HWND FakeWindowSystem::WinCreateProgressWindow(HWND owner, const char* title, const char* text) {
    HWND window = NewWindow();
    window->text = title != nullptr ? title : "";
    window->visible = true;
    progressWindows.push_back(ProgressWindow{window, owner, window->text, text != nullptr ? text : "", {}, false});
    return window;
}

FakeWindowSystem::ProgressWindow* FakeWindowSystem::FindProgressWindow(HWND window) {
    for (ProgressWindow& progress : progressWindows)
        if (progress.window == window) return &progress;
    return nullptr;
}

BOOL FakeWindowSystem::WinUpdateProgressWindow(HWND window, ULONG done, ULONG total) {
    ProgressWindow* progress = FindProgressWindow(window);
    WindowObject* object = Find(window);
    // A destroyed progress window refuses updates and answers 0, the same as a cancelled one.
    if (progress == nullptr || object == nullptr || object->destroyed) return 0;
    progress->updates.emplace_back(done, total);
    // A negative cancelProgressAt never cancels. With 3, updates to 1 and 2 answer 1, and the
    // update to 3 answers 0. The cancellation sticks, even if a later update reports a smaller
    // number.
    if (cancelProgressAt >= 0 && done >= static_cast<ULONG>(cancelProgressAt)) progress->cancelled = true;
    if (duringProgress) duringProgress();
    return progress->cancelled ? 0 : 1;
}

// ---------------------------------------------------------- colour dialog

BOOL FakeWindowSystem::WinColorDlg(HWND owner, const char* title, ULONG* colour) {
    if (colour == nullptr) return 0;
    // Takes the colour the caller passed in before an answer can overwrite it.
    colourDialogRuns.push_back(ColourDialogRun{owner, title != nullptr ? title : "", *colour});
    // No queued answer means the user cancelled.
    if (colourDialogAnswers.empty()) return 0;
    const std::optional<ULONG> answer = colourDialogAnswers.front();
    colourDialogAnswers.pop_front();
    // An empty answer also cancels and leaves the colour alone, but it uses up its place in the
    // queue, so a test can cancel one dialog and answer the next.
    if (!answer) return 0;
    *colour = *answer;
    return 1;
}
