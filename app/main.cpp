// The program: the Qt face of the window system and the application on it.
#include "app/startup.h"
#include "ui/qt/qt_window_system.h"

int main(int argc, char** argv) {
    // The face hands Qt a copy of the arguments; the option parser sees the
    // process's own, untouched.
    QtWindowSystem face(argc, argv);
    return RunKalimbrosa(argc, argv, face);
}
