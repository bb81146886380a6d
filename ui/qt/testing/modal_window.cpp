// Driving a modal window as a user would: through its controls and keys.
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>

#include "ui/qt/qt_objects.h"
#include "ui/qt/testing/qt_face_testing.h"

// Maps an identifier to a widget of the running modal window, then reads or drives that widget.
// The lookup is repeated on each call, so with an unknown identifier reads give empty or unchecked
// and actions do nothing; keys bypass it and go to the dialog.
QWidget* QtModalWindow::Control(ULONG id) const {
    if (shown_.kind == QtModalKind::MessageBox) {
        auto* box = qobject_cast<QMessageBox*>(shown_.dialog);
        if (box == nullptr) return nullptr;
        struct Answer {
            ULONG id;
            QMessageBox::StandardButton button;
        };
        static const Answer Answers[] = {
            {MBID_OK, QMessageBox::Ok}, {MBID_YES, QMessageBox::Yes}, {MBID_NO, QMessageBox::No}};
        // button() is null for an answer the box was built without: MBID_YES on an OK-only box
        // gives null.
        for (const Answer& answer : Answers)
            if (answer.id == id) return box->button(answer.button);
        return nullptr;
    }
    return shown_.face->ControlOf(shown_.face->Find(shown_.handle), id);
}

QString QtModalWindow::Text(ULONG id) const {
    const QWidget* control = Control(id);
    return control == nullptr ? QString() : ControlText(control);
}

void QtModalWindow::SetText(ULONG id, const QString& text) {
    QWidget* control = Control(id);
    if (auto* field = qobject_cast<QLineEdit*>(control)) {
        // As typed: replaces the text and tells the field's listeners so.
        field->setFocus();
        // With everything selected, insert() replaces the old text; otherwise it would add to it
        // at the cursor.
        field->selectAll();
        field->insert(text);
        return;
    }
    if (control != nullptr) SetControlText(control, text);
}

bool QtModalWindow::Checked(ULONG id) const {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    return button != nullptr && button->isChecked();
}

void QtModalWindow::Click(ULONG id) {
    // click() has no effect on a disabled button.
    if (auto* button = qobject_cast<QAbstractButton*>(Control(id))) button->click();
}

void QtModalWindow::PressKey(int key, Qt::KeyboardModifiers modifiers) {
    QtSendKey(shown_.dialog, key, modifiers);
}
