// WinWatchFiles on the Qt face: a watched file written in place, replaced by
// a rename, removed and made again, or made where none was, is posted as
// WM_FILECHANGED; other files in the folder are not; a count of 0 ends it.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <string>

#include "test_qt_face_fixture.h"

namespace {

// The watcher reports within milliseconds; this is only an upper bound.
constexpr int NoticeMs = 400;
constexpr ULONG Marker = WM_USER + 77;

class QtFaceFileWatch : public QtFaceTest {
protected:
    void SetUp() override {
        CreateMainWindow();
        ASSERT_TRUE(folder.isValid());
        sheet = folder.filePath(QStringLiteral("walk.jpg"));
        parameters = folder.filePath(QStringLiteral("walk.KLA"));
        Write(sheet, "first");
        sheetPath = QFile::encodeName(sheet).toStdString();
        parameterPath = QFile::encodeName(parameters).toStdString();
        ASSERT_TRUE(WatchBoth());
    }

    BOOL WatchBoth() {
        const char* const paths[] = {sheetPath.c_str(), parameterPath.c_str()};
        return WinWatchFiles(client, paths, 2);
    }

    static void Write(const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // The WM_FILECHANGED that reach the queue while Qt runs for a while
    // after the action.
    int ChangesPostedAfter(const std::function<void()>& action) {
        action();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < NoticeMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        WinPostMsg(client, Marker, 0, 0);
        int changes = 0;
        QMSG message{};
        while (WinGetMsg(anchor, &message, nullptr, 0, 0) && message.msg != Marker) {
            if (message.msg == WM_FILECHANGED) {
                EXPECT_EQ(message.hwnd, client);
                ++changes;
            }
        }
        return changes;
    }

    QTemporaryDir folder;
    QString sheet, parameters;
    std::string sheetPath, parameterPath;
};

TEST_F(QtFaceFileWatch, EveryWayAnEditorSavesIsSeenAndTheWatchFollowsTheFile) {
    struct Case {
        const char* name;
        std::function<void()> action;
    };
    const QString renamed = folder.filePath(QStringLiteral(".walk.jpg.tmp"));
    const Case cases[] = {
        {"written in place", [&] { Write(sheet, "second"); }},
        {"replaced by a rename",
         [&] {
             Write(renamed, "third, written aside");
             ASSERT_EQ(::rename(QFile::encodeName(renamed).constData(), QFile::encodeName(sheet).constData()), 0);
         }},
        {"the renamed file written in place", [&] { Write(sheet, "fourth"); }},
        {"removed", [&] { QFile::remove(sheet); }},
        {"made again", [&] { Write(sheet, "fifth"); }},
        {"a parameter file made where none was", [&] { Write(parameters, "Kalimbrosa_Animation\n"); }},
        // As the logic does after every load: what happened just before
        // still counts.
        {"written just before the same watch is asked for again",
         [&] {
             Write(sheet, "sixth");
             ASSERT_TRUE(WatchBoth());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(ChangesPostedAfter(c.action), 1);
    }
}

TEST_F(QtFaceFileWatch, OtherFilesInTheFolderAreNotReported) {
    EXPECT_EQ(ChangesPostedAfter([&] { Write(folder.filePath(QStringLiteral("other.jpg")), "x"); }), 0);
    EXPECT_EQ(ChangesPostedAfter([&] { QFile::remove(folder.filePath(QStringLiteral("other.jpg"))); }), 0);
}

TEST_F(QtFaceFileWatch, ACountOfZeroEndsTheWatch) {
    ASSERT_TRUE(WinWatchFiles(client, nullptr, 0));
    EXPECT_EQ(ChangesPostedAfter([&] { Write(sheet, "unseen"); }), 0);
    // A stale window is refused.
    const char* const paths[] = {"/tmp/x.jpg"};
    EXPECT_FALSE(WinWatchFiles(reinterpret_cast<HWND>(&anchor), paths, 1));
}

}  // namespace
