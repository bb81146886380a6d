// The whole program natively on Wayland, driven from inside: it comes up
// with its first tile after the parameters dialog of an auto-load, plays,
// opens and closes every dialog, and ends with the profile as it should be.
// Only tests/e2e/test_wayland.sh runs it, with a compositor of its own and
// the sheet and profile folder it made; elsewhere it skips.
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "test_qt_face_fixture.h"
#include "ui/resources.h"

namespace {

constexpr const char* SheetVariable = "KAL_WAYLAND_SHEET";
constexpr int StepMs = 300;

// The commands that open a window of their own, in menu order.
constexpr int DialogCommands[] = {CmdOpen, CmdSaveParameters, CmdAbout, CmdHelp, CmdLanguage};

// The sheet's tiles are 64 px squares, drawn at the client's lower-left
// corner; the frame may be wider (its title, its menu).
constexpr int TileSide = 64;

QRgb ShownInTile(const QImage* surface) {
    if (surface == nullptr || surface->width() < TileSide || surface->height() < TileSide) return 0;
    return surface->pixel(TileSide / 2, surface->height() - TileSide / 2) & 0xFFFFFFu;
}

TEST(WaylandRun, TheProgramPlaysOpensEveryDialogAndKeepsTheProfile) {
    if (QGuiApplication::platformName() != QLatin1String("wayland") || !qEnvironmentVariableIsSet(SheetVariable))
        GTEST_SKIP() << "run by tests/e2e/test_wayland.sh under a Wayland compositor";
    QtWindowSystem face;
    std::vector<ULONG> dialogs;  // as they came, by template (0: file dialog, message box)
    face.modalWindowShown = [&](QtModalWindow window) {
        dialogs.push_back(window.dialogId());
        // The parameters of the auto-load are taken; everything else is
        // cancelled, so that nothing is written but the profile.
        const bool first = dialogs.size() == 1;
        QTimer::singleShot(StepMs, window.dialog(), [&face, handle = window.handle(), dialog = window.dialog(), first] {
            if (handle != nullptr) {
                face.WinDismissDlg(handle, first ? DID_OK : DID_CANCEL);
            } else {
                dialog->reject();
            }
        });
    };

    // The script, one step a beat of its own once no dialog is open.
    std::set<QRgb> colours;
    QRgb first = 0;
    std::size_t next = 0;
    int beats = 0;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (TheMainWindow.client == nullptr || QApplication::activeModalWidget() != nullptr) return;
        if (const QRgb shown = ShownInTile(QtSurfaceOf(face, TheMainWindow.client))) {
            if (colours.empty()) first = shown;
            colours.insert(shown);
        }
        if (++beats < 8) return;  // the tiles play meanwhile
        const int command = next < std::size(DialogCommands) ? DialogCommands[next++] : CmdExit;
        WinPostMsg(TheMainWindow.client, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(command)), 0);
        if (command == CmdExit) script.stop();
    });
    script.start(StepMs / 2);

    char name[] = "kalimbrosa";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(RunKalimbrosa(1, argv, face), 0);

    // The parameters at start, then every dialog of the menus once.
    EXPECT_EQ(dialogs,
              (std::vector<ULONG>{DialogParameters, 0, DialogParameters, DialogAbout, DialogHelp, DialogLanguage}));
    // The first tile is red (the sheet's first colour, 220 30 30), then others.
    EXPECT_GT(qRed(first), 150);
    EXPECT_LT(qGreen(first), 80);
    EXPECT_GE(colours.size(), 3u) << "the tiles did not play";
    QFile profile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/KalimbrosaAnimation.ini"));
    ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
    const QString stored = QString::fromUtf8(profile.readAll());
    EXPECT_TRUE(stored.contains(QStringLiteral("Language=2|"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("AutoLoad=1|"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("Loadpath=") + qEnvironmentVariable(SheetVariable)))
        << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("WindowPos="))) << stored.toStdString();
}

}  // namespace
