// The Qt test program's entry: one QApplication for all tests, on the
// offscreen platform unless the environment names another.
//
// Tests of the Qt face go into tests/qt/test_*.cpp. Each constructs its own
// QtWindowSystem (ui/qt/qt_window_system.h), which installs itself for the
// logic's pm.h calls, and reaches running dialogs through
// QtWindowSystem::modalWindowShown, driven by ui/qt/testing/qt_face_testing.h.
// test_qt_face_fixture.h has a small
// fixture with a recording window procedure and a wait helper.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

// A child run that tests how the face makes its own QApplication sets this.
constexpr const char* OwnApplicationVariable = "KAL_QT_TEST_OWN_APPLICATION";

namespace {
// The offscreen platform says what it cannot do (size hints, raising,
// grabbing the keyboard) whenever it is asked; nothing here depends on it.
QtMessageHandler qtHandler = nullptr;
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (qtHandler != nullptr) qtHandler(type, context, message);
}
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(QuietHandler);
    if (qEnvironmentVariableIsSet(OwnApplicationVariable)) return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
