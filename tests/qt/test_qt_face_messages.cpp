// How messages reach the procedures on the Qt face: timers, posting and the
// main loop, modal loops, closing, creation, and handles that no longer name
// a window.
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>
#include <array>
#include <cstring>

#include "test_qt_face_fixture.h"
#include "ui/resources.h"

namespace {

constexpr ULONG BeatTimer = 2;
// Short enough that several beats fit into a brief wait: the 60 ms wait after a stopped timer
// would cover twelve of them.
constexpr ULONG ShortBeatMs = 5;
constexpr ULONG WM_TEST = WM_USER + 1;

constexpr ControlTemplate OkOnlyControls[] = {
    {DID_OK, ControlKind::PushButton, "OK", 10, 4, 40, 14, CtlDefault},
};
constexpr DialogTemplate OkOnlyDialog{9100, "Waiting", true, 10, 10, 80, 30, OkOnlyControls};

// WM_COMMAND never reaches WinDefDlgProc, so pressing OK cannot end the dialog. The result of a
// run therefore shows which WinDismissDlg call closed it.
MRESULT IgnoringDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    if (message == WM_COMMAND) return 0;  // stays open whatever is pressed
    return WinDefDlgProc(dialog, message, mp1, mp2);
}

// Lets the client's handler reach a dialog that is still running. It outlives a single test, so
// tests that read it set it to null first; a handle left from an earlier dialog would otherwise
// look like a running one.
HWND runningDialog = nullptr;
MRESULT RememberingDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    if (message == WM_INITDLG) runningDialog = dialog;
    return IgnoringDialogProc(dialog, message, mp1, mp2);
}

}  // namespace

using QtFaceMessages = QtFaceTest;

TEST_F(QtFaceMessages, ClientReceivesCreateBeforeTheCallReturns) {
    // The value 1 is a marker that is neither null nor a real handle. Ending up with null proves
    // both that WM_CREATE reached the handler and that `client` was still unset then; without the
    // message the 1 would remain.
    HWND clientAtCreate = reinterpret_cast<HWND>(1);
    handler = [&](HWND window, ULONG message, MPARAM, MPARAM) -> MRESULT {
        if (message == WM_CREATE) clientAtCreate = client;  // the out-argument is not yet set
        (void)window;
        return 0;
    };
    CreateMainWindow();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().message, WM_CREATE);
    EXPECT_EQ(messages.front().window, client);
    EXPECT_EQ(clientAtCreate, nullptr);
}

TEST_F(QtFaceMessages, TimerBeatsReachTheProcedureUntilStopped) {
    CreateMainWindow();
    ASSERT_EQ(WinStartTimer(anchor, client, BeatTimer, ShortBeatMs), BeatTimer);
    ASSERT_TRUE(WaitFor([&] { return Count(WM_TIMER) >= 3; }));
    for (const RecordedMessage& recorded : messages) {
        // The record also holds the messages of creation, so other kinds are passed over. The
        // timer's id travels in the low half of mp1.
        if (recorded.message != WM_TIMER) continue;
        EXPECT_EQ(recorded.window, client);
        EXPECT_EQ(SHORT1FROMMP(recorded.mp1), BeatTimer);
    }
    EXPECT_TRUE(WinStopTimer(anchor, client, BeatTimer));
    EXPECT_FALSE(WinStopTimer(anchor, client, BeatTimer));  // no longer running
    const int beats = Count(WM_TIMER);
    // The condition never holds, so this simply lets events run for the whole time; the result is
    // of no interest. A timer still alive would raise the count above `beats`.
    WaitFor([] { return false; }, 60);
    EXPECT_EQ(Count(WM_TIMER), beats);
}

TEST_F(QtFaceMessages, BeatThatRearmsItsOwnTimerKeepsBeating) {
    // The frame timer's way: every beat stops the timer and starts it anew.
    CreateMainWindow();
    handler = [&](HWND window, ULONG message, MPARAM, MPARAM) -> MRESULT {
        if (message == WM_TIMER) {
            // Stop and start both happen while a beat of this same timer is being delivered.
            // Reaching five beats takes at least four successful restarts from inside the handler.
            WinStopTimer(anchor, window, BeatTimer);
            WinStartTimer(anchor, window, BeatTimer, ShortBeatMs);
        }
        return 0;
    };
    WinStartTimer(anchor, client, BeatTimer, ShortBeatMs);
    EXPECT_TRUE(WaitFor([&] { return Count(WM_TIMER) >= 5; }));
}

TEST_F(QtFaceMessages, PostedMessagesArriveThroughGetAndDispatchInOrder) {
    CreateMainWindow();
    // True only around WinDispatchMsg. A message delivered straight from WinPostMsg or from within
    // WinGetMsg would find it false and fail the expectation in the handler.
    bool dispatching = false;
    std::vector<ULONG> dispatched;
    handler = [&](HWND, ULONG message, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (message == WM_TEST) {
            EXPECT_TRUE(dispatching);
            EXPECT_EQ(mp1, 7);
            EXPECT_EQ(mp2, 8);
        }
        if (dispatching) dispatched.push_back(message);
        return 0;
    };
    ASSERT_TRUE(WinPostMsg(client, WM_TEST, 7, 8));
    ASSERT_TRUE(WinPostMsg(client, WM_TEST + 1, 0, 0));
    ASSERT_TRUE(WinPostMsg(client, WM_QUIT, 0, 0));
    QMSG message{};
    int loops = 0;
    // WinGetMsg answers false for WM_QUIT but still fills in the message. Three posts therefore
    // give two rounds, and the quit is seen in `message` without being dispatched.
    while (WinGetMsg(anchor, &message, nullptr, 0, 0)) {
        dispatching = true;
        WinDispatchMsg(anchor, &message);
        dispatching = false;
        ++loops;
    }
    EXPECT_EQ(message.msg, WM_QUIT);
    EXPECT_EQ(loops, 2);
    EXPECT_EQ(dispatched, (std::vector<ULONG>{WM_TEST, WM_TEST + 1}));
}

TEST_F(QtFaceMessages, MainLoopWaitsForTimersUntilQuitIsPosted) {
    // WinGetMsg keeps Qt running while it waits: the beats arrive, and the
    // quit that the third one posts ends the loop.
    CreateMainWindow();
    handler = [&](HWND window, ULONG message, MPARAM, MPARAM) -> MRESULT {
        // Comparing with == instead of >= keeps later beats from posting further quits if they
        // arrive before the loop has taken the first one.
        if (message == WM_TIMER && Count(WM_TIMER) == 3) WinPostMsg(window, WM_QUIT, 0, 0);
        return 0;
    };
    WinStartTimer(anchor, client, BeatTimer, ShortBeatMs);
    QMSG message{};
    while (WinGetMsg(anchor, &message, nullptr, 0, 0)) WinDispatchMsg(anchor, &message);
    EXPECT_GE(Count(WM_TIMER), 3);
}

TEST_F(QtFaceMessages, ModalDialogKeepsTimersFlowingToTheMainWindow) {
    CreateMainWindow();
    // The handler takes a non-null handle as the sign that the dialog is running, so a leftover
    // value would make it dismiss a dead dialog.
    runningDialog = nullptr;
    handler = [&](HWND, ULONG message, MPARAM, MPARAM) -> MRESULT {
        // Only a beat that arrives while the dialog runs can close it.
        if (message == WM_TIMER && runningDialog != nullptr && Count(WM_TIMER) >= 3) WinDismissDlg(runningDialog, 5);
        return 0;
    };
    WinStartTimer(anchor, client, BeatTimer, ShortBeatMs);
    // The dialog procedure ignores its button, so the 5 can only come from the timer branch of the
    // client's handler, reached from inside the modal loop.
    EXPECT_EQ(face.RunDialogTemplate(OkOnlyDialog, frame, RememberingDialogProc, nullptr), 5u);
}

TEST_F(QtFaceMessages, ModalLoopDispatchesPostedMessagesItself) {
    CreateMainWindow();
    runningDialog = nullptr;
    handler = [&](HWND, ULONG message, MPARAM, MPARAM) -> MRESULT {
        if (message == WM_TEST) WinDismissDlg(runningDialog, 6);
        return 0;
    };
    // Posted only once the dialog is up. The test runs no WinGetMsg loop of its own, so the modal
    // loop has to fetch and dispatch the message for the call to return 6.
    face.modalWindowShown = [&](QtModalWindow) { WinPostMsg(client, WM_TEST, 0, 0); };
    EXPECT_EQ(face.RunDialogTemplate(OkOnlyDialog, frame, RememberingDialogProc, nullptr), 6u);
}

TEST_F(QtFaceMessages, ClosingTheFrameAsksTheClientAndDestroysNothing) {
    CreateMainWindow();
    QWidget* frameWidget = QtWidgetOf(face, frame);
    ASSERT_NE(frameWidget, nullptr);
    Settle();
    EXPECT_FALSE(frameWidget->close());  // the close request is refused...
    EXPECT_EQ(Count(WM_CLOSE), 1);       // ...and handed to the client
    EXPECT_TRUE(frameWidget->isVisible());
    EXPECT_NE(QtWidgetOf(face, client), nullptr);

    // Destroying the frame takes the client with it: both handles lose their widgets, and the
    // client's procedure hears WM_DESTROY once.
    EXPECT_TRUE(WinDestroyWindow(frame));
    EXPECT_EQ(QtWidgetOf(face, frame), nullptr);
    EXPECT_EQ(QtWidgetOf(face, client), nullptr);
    EXPECT_EQ(Count(WM_DESTROY), 1);
}

TEST_F(QtFaceMessages, DefaultWindowProcedureEndsTheLoopOnClose) {
    CreateMainWindow();
    handler = [&](HWND window, ULONG message, MPARAM mp1, MPARAM mp2) -> MRESULT {
        return WinDefWindowProc(window, message, mp1, mp2);
    };
    // No timer or post is involved here: the close reaches the client as WM_CLOSE, the default
    // procedure turns that into WM_QUIT, and the first WinGetMsg already finds it.
    QtWidgetOf(face, frame)->close();
    QMSG message{};
    EXPECT_FALSE(WinGetMsg(anchor, &message, nullptr, 0, 0));
    EXPECT_EQ(message.msg, WM_QUIT);
}

TEST_F(QtFaceMessages, StaleAndNullHandlesAreAnsweredWithNothing) {
    CreateMainWindow();
    // Fetched while the frame lives, so that the handle of a child control can be tried after its
    // parent is gone.
    HWND menu = WinWindowFromID(frame, FID_MENU);
    ASSERT_NE(menu, nullptr);
    // Left running on purpose; the end of the test checks that it went with its window.
    WinStartTimer(anchor, client, BeatTimer, ShortBeatMs);
    HWND staleFrame = frame;
    HWND staleClient = client;
    ASSERT_TRUE(WinDestroyWindow(frame));
    // Drops what creation and destruction recorded, so that an empty list at the end speaks only
    // of the calls below.
    messages.clear();

    const std::array<HWND, 4> handles{staleFrame, staleClient, menu, nullptr};
    for (HWND window : handles) {
        SCOPED_TRACE(window == nullptr ? "null" : "stale");
        SWP position{};
        // Starts as "x" so that the later comparison with "" shows the failed query wrote an empty
        // text and did not just leave the buffer alone.
        char text[8] = "x";
        EXPECT_EQ(WinStartTimer(anchor, window, BeatTimer, ShortBeatMs), 0u);
        EXPECT_FALSE(WinStopTimer(anchor, window, BeatTimer));
        EXPECT_FALSE(WinQueryWindowPos(window, &position));
        EXPECT_FALSE(WinSetWindowPos(window, HWND_TOP, 1, 2, 3, 4, SWP_MOVE | SWP_SIZE | SWP_SHOW));
        EXPECT_FALSE(WinShowWindow(window, TRUE_));
        EXPECT_FALSE(WinSetWindowText(window, "t"));
        EXPECT_EQ(WinSendMsg(window, MM_SETITEMATTR, MPFROM2SHORT(CmdStop, 1), MPFROM2SHORT(MIA_CHECKED, 0)), 0);
        EXPECT_EQ(WinWindowFromID(window, FID_MENU), nullptr);
        EXPECT_EQ(WinQueryWindowUShort(window, QWS_XRESTORE), 0);
        EXPECT_EQ(WinQueryWindowULong(window, QWL_USER), 0u);
        EXPECT_FALSE(WinDismissDlg(window, 1));
        EXPECT_EQ(WinQueryDlgItemText(window, DID_OK, sizeof text, text), 0u);
        EXPECT_STREQ(text, "");
        EXPECT_FALSE(WinSetDlgItemText(window, DID_OK, "t"));
        EXPECT_EQ(WinSendDlgItemMsg(window, DID_OK, BM_QUERYCHECK, 0, 0), 0);
        EXPECT_EQ(WinOpenWindowDC(window), nullptr);
        EXPECT_EQ(WinBeginPaint(window, nullptr, nullptr), nullptr);
        EXPECT_FALSE(WinDestroyWindow(window));
        // Null is not tried with this call; that round uses the stale client a second time.
        EXPECT_FALSE(WinInvalidateRect(window == nullptr ? staleClient : window, nullptr, TRUE_));
    }
    EXPECT_FALSE(WinPostMsg(staleClient, WM_TEST, 0, 0));
    EXPECT_EQ(GpiDrawBits(nullptr, nullptr, nullptr, 0, nullptr, ROP_SRCCOPY, BBO_IGNORE), 0);
    EXPECT_FALSE(GpiErase(nullptr));
    // Six periods of the timer started before the destruction, enough for a surviving one to show
    // itself.
    WaitFor([] { return false; }, 30);
    EXPECT_TRUE(messages.empty());  // the dead window's timer died with it
}

TEST_F(QtFaceMessages, DialogIsDismissedBeforeItIsShownWhenInitialisationSaysSo) {
    int shown = 0;
    face.modalWindowShown = [&](QtModalWindow) { ++shown; };
    // The message still goes on to WinDefDlgProc after the dismissal, so the result 9 also has to
    // survive the default handling of WM_INITDLG.
    auto dismissAtOnce = [](HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (message == WM_INITDLG) WinDismissDlg(dialog, 9);
        return WinDefDlgProc(dialog, message, mp1, mp2);
    };
    EXPECT_EQ(face.RunDialogTemplate(OkOnlyDialog, HWND_DESKTOP, dismissAtOnce, nullptr), 9u);
    // A dialog dismissed during WM_INITDLG never gets as far as the hook, though its result is
    // returned as usual.
    EXPECT_EQ(shown, 0);
}

TEST_F(QtFaceMessages, DialogOfAnUnknownTemplateFails) {
    // No template goes by this number, so the call has to answer DID_ERROR without running a
    // dialog.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, IgnoringDialogProc, 0, 987654, nullptr), DID_ERROR);
}
