// Modal dialogs from the catalogue's templates, on QDialog::exec(): its
// nested loop keeps timer, paint and posted messages flowing to the main
// window. The desktop is the dialog's parent (no QWidget parent); the owner's
// window is its transient parent, which keeps it above the owner.
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>

#include "ui/qt/dialog_builder.h"
#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_translation.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/window_geometry.h"
#include "ui/qt/window_placement.h"

namespace {

Qt::WindowFlags DialogFlags(bool systemMenu) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // Without a system menu the frame has a title bar only: no close button.
    if (systemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

}  // namespace

QString ControlText(const QWidget* control) {
    if (auto* field = qobject_cast<const QLineEdit*>(control)) return field->text();
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (auto* editor = qobject_cast<const QPlainTextEdit*>(control)) return editor->toPlainText();
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
    if (auto* box = qobject_cast<const QComboBox*>(control)) return box->currentText();
    return {};
}

bool SetControlText(QWidget* control, const QString& text) {
    if (auto* field = qobject_cast<QLineEdit*>(control)) {
        field->setText(text);
        field->setCursorPosition(0);  // a value wider than its field shows its first digits
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* editor = qobject_cast<QPlainTextEdit*>(control)) {
        editor->setPlainText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
    } else {
        return false;
    }
    return true;
}

namespace {

// An exclusive group keeps one button checked; the layer may clear all.
void SetChecked(QAbstractButton* button, bool checked) {
    QButtonGroup* group = button->group();
    if (!checked && group != nullptr && group->exclusive() && button->isChecked()) {
        group->setExclusive(false);
        button->setChecked(false);
        group->setExclusive(true);
        return;
    }
    button->setChecked(checked);
}

}  // namespace

// ---------------------------------------------------------- TemplateDialog

TemplateDialog::TemplateDialog(QtWindowSystem* face, WindowObject* object, Qt::WindowFlags flags)
    : QDialog(nullptr, flags), face_(face), object_(object) {}

void TemplateDialog::Dismiss(int result) {
    dismissing_ = true;
    done(result);
}

void TemplateDialog::GrowWithDialog(QWidget* control) {
    growing_ = control;
    builtSize_ = size();
    builtGeometry_.clear();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        builtGeometry_.emplace_back(child, child->geometry());
    setMinimumSize(builtSize_);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TemplateDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (growing_ == nullptr) return;
    const int extraWidth = width() - builtSize_.width();
    const int extraHeight = height() - builtSize_.height();
    QRect field;
    for (const auto& [child, built] : builtGeometry_)
        if (child == growing_) field = built;
    for (const auto& [child, built] : builtGeometry_) {
        if (child == nullptr) continue;
        if (child == growing_) {
            child->setGeometry(built.adjusted(0, 0, extraWidth, extraHeight));
        } else if (built.top() >= field.bottom()) {
            // Below the field (the buttons): down with the bottom, across in
            // proportion, so that a centred button stays centred.
            const int across = builtSize_.width() > 0 ? extraWidth * built.center().x() / builtSize_.width() : 0;
            child->setGeometry(built.translated(across, extraHeight));
        }
    }
}

void TemplateDialog::reject() {
    // Escape: the procedure decides; the dialog stays unless it dismisses.
    if (dismissing_ || object_ == nullptr) {
        QDialog::reject();
        return;
    }
    face_->Call(object_, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(DID_CANCEL)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
}

void TemplateDialog::closeEvent(QCloseEvent* event) {
    if (dismissing_ || object_ == nullptr) {
        event->accept();
        return;
    }
    // The title bar's close button asks as Escape does.
    event->ignore();
    reject();
}

// --------------------------------------------------------------- the face

QWidget* QtWindowSystem::ControlOf(const WindowObject* dialog, ULONG itemId) const {
    if (dialog == nullptr) return nullptr;
    if (dialog->kind == QtWindowKind::FileDialog) {
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog->widget.data());
        if (fileDialog == nullptr) return nullptr;
        // Qt's own dialog names its parts.
        if (itemId == DID_FILENAME_ED) return fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (itemId == DID_FILTER_CB) return fileDialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        return nullptr;
    }
    for (const auto& [id, control] : dialog->controls)
        if (id == itemId) return control.data();
    return nullptr;
}

void QtWindowSystem::SetOwner(QDialog* dialog, HWND owner) {
    WindowObject* object = Find(owner);
    QWidget* ownerWidget = object == nullptr ? nullptr : object->widget.data();
    if (ownerWidget == nullptr) return;
    QWidget* ownerWindow = ownerWidget->window();
    if (ownerWindow->windowHandle() == nullptr) return;
    dialog->winId();  // the native window, so that it can have a transient parent
    if (QWindow* window = dialog->windowHandle()) window->setTransientParent(ownerWindow->windowHandle());
}

int QtWindowSystem::RunModal(QDialog* dialog, QtModalKind kind, WindowObject* handle, HWND owner) {
    SetOwner(dialog, owner);
    if (modalWindowShown) {
        // A zero timer fires inside the dialog's loop, after it is shown.
        QTimer::singleShot(0, dialog, [this, dialog, kind, handle] {
            const QtModalShown shown{this, kind, dialog, handle, handle != nullptr ? handle->dialogId : 0};
            if (modalWindowShown) modalWindowShown(shown);
        });
    }
    ++modalDepth_;
    const int result = dialog->exec();
    --modalDepth_;
    return result;
}

ULONG QtWindowSystem::WinDlgBox(HWND, HWND owner, PFNWP procedure, ULONG, ULONG dialogId, void* createParams) {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(static_cast<int>(dialogId));
    if (dialogTemplate == nullptr) return DID_ERROR;
    return RunDialogTemplate(*dialogTemplate, owner, procedure, createParams);
}

ULONG QtWindowSystem::RunDialogTemplate(const DialogTemplate& dialogTemplate, HWND owner, PFNWP procedure,
                                        void* createParams) {
    if (procedure == nullptr) return DID_ERROR;
    WindowObject* object = NewWindow(QtWindowKind::Dialog);
    object->procedure = procedure;
    object->dialogId = static_cast<ULONG>(dialogTemplate.id);
    object->createParams = createParams;
    FollowInterfaceLanguage();
    auto* dialog = new TemplateDialog(this, object, DialogFlags(dialogTemplate.systemMenu));
    object->widget = dialog;
    dialog->setWindowTitle(FromLayerText(dialogTemplate.title));
    dialog->setFixedSize(BuildDialogControls(this, object, dialogTemplate, dialog));
    // A dialog around a multi-line field (the help) can be made larger to
    // read it; its template gives the least size.
    for (const auto& [id, control] : object->controls) {
        if (qobject_cast<QPlainTextEdit*>(control.data()) != nullptr) {
            dialog->GrowWithDialog(control);
            break;
        }
    }

    // Where the template puts it, until the procedure centres it.
    const DialogUnits units = DialogUnitsOf(dialog->font());
    const qreal scale = PrimaryScreen().scale;
    placement_->Place(dialog, ToDevice(dialogTemplate.x * units.x, scale), ToDevice(dialogTemplate.y * units.y, scale),
                      0, 0, SWP_MOVE);

    Call(object, WM_INITDLG, 0, reinterpret_cast<MPARAM>(createParams));
    // A procedure may dismiss the dialog before it is ever shown.
    if (object->alive && !object->dismissed) RunModal(dialog, QtModalKind::Dialog, object, owner);
    const ULONG result = object->dismissed ? object->result : DID_ERROR;
    // Its loop has ended, so none of its handlers still runs.
    Destroy(object, false);
    return result;
}

BOOL QtWindowSystem::WinDismissDlg(HWND dialog, ULONG result) {
    WindowObject* object = Find(dialog);
    if (object == nullptr || (object->kind != QtWindowKind::Dialog && object->kind != QtWindowKind::FileDialog))
        return 0;
    object->dismissed = true;
    object->result = result;
    if (auto* templateDialog = dynamic_cast<TemplateDialog*>(object->widget.data())) {
        templateDialog->Dismiss(static_cast<int>(result));
    } else if (auto* fileDialog = dynamic_cast<FaceFileDialog*>(object->widget.data())) {
        fileDialog->Dismiss();
    }
    return 1;
}

MRESULT QtWindowSystem::WinDefDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM) {
    // As the platform does: the OK and Cancel commands (Escape is Cancel)
    // dismiss the dialog with their own value.
    if (message == WM_COMMAND) {
        const ULONG command = SHORT1FROMMP(mp1);
        if (command == DID_OK || command == DID_CANCEL) WinDismissDlg(dialog, command);
    }
    return 0;
}

BOOL QtWindowSystem::WinSetDlgItemText(HWND dialog, ULONG itemId, const char* text) {
    WindowObject* object = Find(dialog);
    QWidget* control = ControlOf(object, itemId);
    if (control == nullptr) return 0;
    return SetControlText(control, FromLayerText(text)) ? 1 : 0;
}

ULONG QtWindowSystem::WinQueryDlgItemText(HWND dialog, ULONG itemId, LONG bufferSize, char* buffer) {
    if (buffer != nullptr && bufferSize > 0) buffer[0] = '\0';
    WindowObject* object = Find(dialog);
    QWidget* control = ControlOf(object, itemId);
    if (control == nullptr) return 0;
    QString text = ControlText(control);
    // The type box answers with the type's name, not its filter text.
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        const int index = box->currentIndex();
        if (index >= 0 && static_cast<std::size_t>(index) < object->typeNames.size())
            text = object->typeNames[static_cast<std::size_t>(index)];
    }
    return CopyCut(text.toUtf8(), buffer, bufferSize);
}

MRESULT QtWindowSystem::WinSendDlgItemMsg(HWND dialog, ULONG itemId, ULONG message, MPARAM mp1, MPARAM) {
    auto* button = qobject_cast<QAbstractButton*>(ControlOf(Find(dialog), itemId));
    if (button == nullptr) return 0;
    switch (message) {
        case BM_SETCHECK: {
            const MRESULT previous = button->isChecked() ? 1 : 0;
            SetChecked(button, SHORT1FROMMP(mp1) != 0);
            return previous;
        }
        case BM_QUERYCHECK:
            return button->isChecked() ? 1 : 0;
        default:
            return 0;
    }
}
