// A small fixture for tests of the Qt face: a face of its own, a window
// procedure that records what reaches it (and may answer through a test's
// handler), the main window created as the program creates it (also with a
// presentation space to draw through), and waiting on Qt's events with a
// deadline.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>
#include <vector>

#include "ui/placement.h"
#include "ui/qt/testing/qt_face_testing.h"

struct RecordedMessage {
    HWND window;
    ULONG message;
    MPARAM mp1;
    MPARAM mp2;
};

class QtFaceTest : public ::testing::Test {
public:
    // Runs Qt's events until the condition holds or the time is up.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 2000) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    static void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    // Runs the named test of this program in a child process with extra
    // environment; true when it passed (and did not merely skip).
    // With a launcher (such as setpriv and its arguments) the child runs
    // through it.
    static bool RunChildTest(const QString& filter, const QProcessEnvironment& extra,
                             const QStringList& launcher = {}) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(extra);
        environment.insert(QStringLiteral("KAL_QT_TEST_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        QStringList command = launcher;
        command << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + filter;
        child.start(command.takeFirst(), command);
        if (!child.waitForFinished(60000)) return false;
        const QByteArray output = child.readAll();
        const bool passed =
            child.exitCode() == 0 && output.contains("[  PASSED  ] 1 test") && !output.contains("[  SKIPPED ]");
        if (!passed) ADD_FAILURE() << output.constData();
        return passed;
    }
    static bool InChild() { return qEnvironmentVariableIsSet("KAL_QT_TEST_CHILD"); }

protected:
    static constexpr const char* TestClass = "QtFaceTestClient";
    static constexpr ULONG MainFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_BORDER | FCF_SHELLPOSITION |
                                            FCF_TASKLIST | FCF_ACCELTABLE | FCF_HIDEBUTTON;

    QtFaceTest() { current_ = this; }
    ~QtFaceTest() override { current_ = nullptr; }

    // What the client's procedure saw, in order.
    std::vector<RecordedMessage> messages;
    // Answers a message instead of WinDefWindowProc when set.
    std::function<MRESULT(HWND, ULONG, MPARAM, MPARAM)> handler;

    static MRESULT Procedure(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
        QtFaceTest* test = current_;
        if (test == nullptr) return 0;
        test->messages.push_back(RecordedMessage{window, message, mp1, mp2});
        if (test->handler) return test->handler(window, message, mp1, mp2);
        return message == WM_CLOSE ? 0 : WinDefWindowProc(window, message, mp1, mp2);
    }

    int Count(ULONG message) const {
        int count = 0;
        for (const RecordedMessage& recorded : messages)
            if (recorded.message == message) ++count;
        return count;
    }

    // The main window as start-up creates it, menu and accelerators of
    // resource 1 (or the German 10001) included.
    void CreateMainWindow(ULONG frameStyle = WS_VISIBLE, ULONG resourceId = MenuResourceIdForTests) {
        anchor = WinInitialize(0);
        WinRegisterClass(anchor, TestClass, Procedure, CS_SIZEREDRAW, 0);
        ULONG flags = MainFrameFlags;
        frame = WinCreateStdWindow(HWND_DESKTOP, frameStyle, &flags, TestClass, "Kalimbrosa Animation", 0, 0,
                                   resourceId, &client);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(client, nullptr);
    }

    static constexpr ULONG MenuResourceIdForTests = 1;

    QtWindowSystem face;
    HAB anchor = nullptr;
    HWND frame = nullptr;
    HWND client = nullptr;

private:
    static inline QtFaceTest* current_ = nullptr;
};

// A bitmap header of this size and depth, its palette left empty.
inline BITMAPINFO2 BitmapHeader(int width, int height, int bitCount) {
    BITMAPINFO2 bitmap{};
    bitmap.header.cbFix = sizeof(BITMAPINFOHEADER2);
    bitmap.header.cx = static_cast<ULONG>(width);
    bitmap.header.cy = static_cast<ULONG>(height);
    bitmap.header.cPlanes = 1;
    bitmap.header.cBitCount = static_cast<USHORT>(bitCount);
    return bitmap;
}

// The main window with a client of a given size and a presentation space on
// it, for tests that draw: the program's paint draws the picture again, but
// here the surface is the picture, so painting adds nothing.
class QtFaceDrawingTest : public QtFaceTest {
protected:
    void CreateDrawingWindow(LONG clientWidth, LONG clientHeight) {
        CreateMainWindow();
        handler = [](HWND, ULONG, MPARAM, MPARAM) -> MRESULT { return 0; };
        QueryScreenSize();
        FitFrameToClient(frame, client, clientWidth, clientHeight);
        const SIZEL page{0, 0};
        space = GpiCreatePS(anchor, WinOpenWindowDC(client), &page, PU_PELS | GPIF_LONG | GPIA_ASSOC);
        ASSERT_NE(space, nullptr);
        Settle();
    }

    // The widget as it shows, in device pixels.
    QImage Shown() const { return QtWidgetOf(face, client)->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    HPS space = nullptr;
    BITMAPINFO2 header{};
};
