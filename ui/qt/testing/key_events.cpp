// Keys for tests, delivered as the window system delivers them.
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include "ui/qt/testing/qt_face_testing.h"

// QtGui's entry for simulated keys (the one Qt's own test library uses): the
// key goes through shortcut matching, modality and focus like a real one.
void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                       const QString& text, bool autoRepeat, ushort count);

namespace {
QString TextOfKey(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
    if (key == Qt::Key_Escape) return QStringLiteral("\x1b");
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return QStringLiteral("\r");
    if (key < Qt::Key_Space || key > Qt::Key_AsciiTilde) return {};
    const QChar character(key);
    return (modifiers & Qt::ShiftModifier) ? QString(character) : QString(character.toLower());
}
}  // namespace

void QtSendKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
    if (window == nullptr) return;
    QWindow* handle = window->window()->windowHandle();
    if (handle == nullptr) return;
    const QString text = TextOfKey(key, modifiers);
    qt_handleKeyEvent(handle, QEvent::KeyPress, key, modifiers, text, false, 1);
    qt_handleKeyEvent(handle, QEvent::KeyRelease, key, modifiers, text, false, 1);
}
