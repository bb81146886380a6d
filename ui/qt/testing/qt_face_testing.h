// Test machinery of the Qt face: keys through Qt's own key handling, a
// running modal window driven through its controls, and the Qt side of a
// handle. Built as kal_ui_qt_testing, which only the tests and the
// benchmarks link; the program carries none of it.
#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

#include "ui/qt/qt_window_system.h"

class QWidget;
class WrappingMenuBar;

// A modal window while its loop runs, as a test hook drives it. Made from
// what the face hands its hook, so that a hook may take it by value:
//     face.modalWindowShown = [&](QtModalWindow window) { window.Click(DID_OK); };
class QtModalWindow {
public:
    QtModalWindow(const QtModalShown& shown) : shown_(shown) {}  // NOLINT: converts on purpose

    QtModalKind kind() const { return shown_.kind; }
    // The QDialog: built from a template, a QMessageBox or a QFileDialog.
    QDialog* dialog() const { return shown_.dialog; }
    // The layer's handle: what the dialog procedure receives as its window.
    // Null for message boxes.
    HWND handle() const { return shown_.handle; }
    ULONG dialogId() const { return shown_.dialogId; }  // the template's, 0 for others

    // A template dialog's control by identifier; for a file dialog
    // DID_FILENAME_ED is the file-name field, DID_FILTER_CB the type box;
    // for a message box MBID_OK, MBID_YES and MBID_NO its buttons.
    // Null when there is none.
    QWidget* Control(ULONG id) const;
    QString Text(ULONG id) const;                 // a control's text as it shows
    void SetText(ULONG id, const QString& text);  // as if the user typed it
    bool Checked(ULONG id) const;
    void Click(ULONG id);  // a real click on a button
    // A key as the keyboard delivers it: to the dialog's focus widget,
    // through Qt's key handling (shortcuts, Escape, Enter).
    void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

private:
    QtModalShown shown_;
};

// Sends a key press and release to a window through Qt's own key handling,
// so that shortcuts, focus and modality apply as they do for a real key.
void QtSendKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The Qt side of a handle, null when the handle is stale.
QWidget* QtWidgetOf(const QtWindowSystem& face, HWND window);  // frame, client or dialog
WrappingMenuBar* QtMenuBarOf(const QtWindowSystem& face, HWND frame);
const QImage* QtSurfaceOf(const QtWindowSystem& face, HWND client);  // the kept presentation space
QString QtLayerText(const char* text);                               // UTF-8 as Qt shows it
