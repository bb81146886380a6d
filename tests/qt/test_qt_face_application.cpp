// The face makes the QApplication from a copy of the command line: Qt takes
// out the options it knows, the option parser still sees every argument.
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <cstring>

#include "test_qt_face_fixture.h"

namespace {
constexpr const char* OwnApplicationVariable = "KAL_QT_TEST_OWN_APPLICATION";
}

TEST(QtFaceApplication, QtTakesItsOptionsFromACopyOfTheCommandLine) {
    if (!qEnvironmentVariableIsSet(OwnApplicationVariable)) {
        // This program already has its application; a child has none yet.
        QProcessEnvironment own;
        own.insert(QLatin1String(OwnApplicationVariable), QStringLiteral("1"));
        EXPECT_TRUE(QtFaceTest::RunChildTest(QStringLiteral("QtFaceApplication.*"), own));
        return;
    }
    char name[] = "kalimbrosa", reverse[] = "-reverse", option[] = "-CX", value[] = "4", file[] = "walk.jpg";
    char* argv[] = {name, reverse, option, value, file, nullptr};
    int argc = 5;
    const std::vector<std::string> before(argv, argv + argc);
    {
        QtWindowSystem face(argc, argv);
        ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);  // Qt read -reverse...
        EXPECT_EQ(argc, 5);                                              // ...from its own copy
        EXPECT_EQ(std::vector<std::string>(argv, argv + argc), before);
        EXPECT_EQ(argv[5], nullptr);
        EXPECT_EQ(InstalledWindowSystem(), &face);
    }
    // The application was the face's and went with it.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(InstalledWindowSystem(), nullptr);
}
