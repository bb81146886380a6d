// The progress window on the Qt face: it shows only once the work takes a
// while, over the owner, with the title and text given; its cancel button
// makes the next update answer FALSE; WinDestroyWindow closes it.
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>

#include "test_qt_face_fixture.h"

namespace {

QProgressDialog* ShownProgress() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(widget); progress != nullptr && progress->isVisible())
            return progress;
    return nullptr;
}

class QtFaceProgress : public QtFaceTest {};

TEST_F(QtFaceProgress, ShowsAfterAWhileAndCancels) {
    CreateMainWindow();
    HWND progress = WinCreateProgressWindow(client, "Kalimbrosa Animation", "Film wird gesichert...");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(WinUpdateProgressWindow(progress, 0, 100), 1);
    EXPECT_EQ(WinUpdateProgressWindow(progress, 1, 100), 1);
    EXPECT_EQ(ShownProgress(), nullptr);  // short work shows nothing
    // Work that goes on shows the window, modal over the program.
    QProgressDialog* shown = nullptr;
    for (ULONG done = 2; done < 100 && shown == nullptr; ++done) {
        QThread::msleep(20);
        EXPECT_EQ(WinUpdateProgressWindow(progress, done, 100), 1);
        shown = ShownProgress();
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Kalimbrosa Animation"));
    EXPECT_EQ(shown->labelText(), QStringLiteral("Film wird gesichert..."));
    EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(shown->maximum(), 100);
    // The user cancels.
    auto* cancel = shown->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_EQ(WinUpdateProgressWindow(progress, 99, 100), 0);
    EXPECT_EQ(WinDestroyWindow(progress), 1);
    Settle();
    EXPECT_EQ(ShownProgress(), nullptr);
    EXPECT_EQ(WinUpdateProgressWindow(progress, 99, 100), 0);  // a stale handle
}

}  // namespace
