// The standard open-file dialog on Qt's own QFileDialog (not the desktop's:
// Qt's type box can be followed, and its name filters ignore case). The
// dialog procedure of the FILEDLG record learns of a change of type and is
// asked before a name is accepted; it can read the type box and fill the
// file-name field through the usual dialog-item calls.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include "ui/qt/file_dialog_size.h"
#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_translation.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/window_placement.h"

namespace {

// The platform filters by a file-type attribute; here a type stands for its
// extensions, which match in any letter case (the model's name filters
// ignore case unless told otherwise, and the dialog never tells it).
struct FileType {
    const char* name;
    const char* patterns;
};
constexpr FileType FileTypes[] = {
    {"JPEG", "*.jpg *.jpeg"},
    {"KLA", "*.kla"},
    {"PNG", "*.png"},
    {"WebP", "*.webp"},
};
constexpr const char* AllFilesName = "<All Files>";
constexpr const char* AllFilesPattern = "*";

QString PatternsOf(const QString& typeName) {
    for (const FileType& type : FileTypes)
        if (typeName == QLatin1String(type.name)) return QLatin1String(type.patterns);
    return QLatin1String(AllFilesPattern);  // a type without known extensions lists everything
}

QString FilterText(const QString& name, const QString& patterns) {
    return name + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

// The start text: a folder, a separator and a name or a pattern.
struct StartText {
    QString folder;
    QString name;
};

StartText SplitStartText(const char* fullFile) {
    const QString text = QFile::decodeName(QByteArray(fullFile));
    // A backslash is part of a name here.
    const qsizetype cut = text.lastIndexOf(u'/');
    if (cut < 0) return StartText{QString(), text};
    // "/x" keeps the root as its folder.
    return StartText{cut == 0 ? text.left(1) : text.left(cut), text.mid(cut + 1)};
}

bool IsPattern(const QString& text) {
    return text.contains(u'*') || text.contains(u'?') || text.contains(u'[');
}

}  // namespace

FaceFileDialog::FaceFileDialog(QtWindowSystem* face, WindowObject* object)
    : QFileDialog(nullptr), face_(face), object_(object) {}

void FaceFileDialog::accept() {
    if (object_ == nullptr || face_->Find(object_) == nullptr) {
        QFileDialog::accept();
        return;
    }
    auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = nameField != nullptr ? nameField->text().trimmed() : QString();
    // A pattern in the name field (the type filter that the procedure put
    // there, or one the user typed) names no file: it lists by it.
    if (IsPattern(typed)) {
        // The type box keeps its entries; the list follows the pattern until
        // the type changes again.
        if (auto* model = findChild<QFileSystemModel*>()) model->setNameFilters(QStringList{typed});
        return;
    }
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return;
    const QFileInfo chosen(files.first());
    if (chosen.isDir()) {
        QFileDialog::accept();  // enters the folder
        return;
    }
    const QByteArray path = QFile::encodeName(chosen.absoluteFilePath());
    const MRESULT accepted = object_->procedure != nullptr
                                 ? face_->Call(object_, FDM_VALIDATE, reinterpret_cast<MPARAM>(path.constData()), 0)
                                 : face_->WinDefFileDlgProc(object_, FDM_VALIDATE, 0, 0);
    if (accepted != 0) QFileDialog::accept();
}

HWND QtWindowSystem::WinFileDlg(HWND, HWND owner, FILEDLG* record) {
    if (record == nullptr) return nullptr;
    WindowObject* object = NewWindow(QtWindowKind::FileDialog);
    object->procedure = record->pfnDlgProc;
    object->fileDialog = record;
    record->lReturn = DID_CANCEL;

    FollowInterfaceLanguage();
    auto* dialog = new FaceFileDialog(this, object);
    object->widget = dialog;
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    // A save-as dialog takes new names; whether an existing file may be
    // replaced is the caller's question, not Qt's.
    const bool saving = (record->fl & FDS_SAVEAS_DIALOG) != 0;
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (saving) dialog->setOption(QFileDialog::DontConfirmOverwrite);
    // Any name is returned as confirmed: a file that is not a picture, or
    // none at all, is the loading sequence's to reject.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowTitle(FromLayerText(record->pszTitle));
    if (record->pszOKButton != nullptr) dialog->setLabelText(QFileDialog::Accept, FromLayerText(record->pszOKButton));

    QStringList filters;
    for (const char* const* type = record->papszITypeList; type != nullptr && *type != nullptr; ++type) {
        object->typeNames.push_back(FromLayerText(*type));
        filters.push_back(FilterText(object->typeNames.back(), PatternsOf(object->typeNames.back())));
    }
    object->typeNames.push_back(QLatin1String(AllFilesName));
    filters.push_back(FilterText(QLatin1String(AllFilesName), QLatin1String(AllFilesPattern)));
    dialog->setNameFilters(filters);
    const QString initialType = record->pszIType != nullptr ? FromLayerText(record->pszIType) : QString();
    std::size_t initial = object->typeNames.size() - 1;
    for (std::size_t i = 0; i + 1 < object->typeNames.size(); ++i)
        if (object->typeNames[i] == initialType) initial = i;
    dialog->selectNameFilter(filters[static_cast<qsizetype>(initial)]);

    const StartText start = SplitStartText(record->szFullFile);
    dialog->setDirectory(start.folder.isEmpty() ? QDir::currentPath() : start.folder);
    if (auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) nameField->setText(start.name);

    // Only the user's (or the procedure's) changes of type are news.
    if (auto* typeBox = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        QObject::connect(typeBox, &QComboBox::currentIndexChanged, dialog, [this, object] {
            Call(object, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(DID_FILTER_CB), CBN_EFCHANGE), 0);
        });
    }

    // The platform centres the dialog on the screen when its record asks,
    // also once it has grown to show its columns; Qt would put it over the
    // owner.
    const bool centred = (record->fl & FDS_CENTER) != 0;
    FitFileDialogToItsColumns(dialog, [this, dialog, centred](QSize size) {
        if (centred) placement_->CentreOnScreen(dialog, size);
    });
    if (centred) placement_->CentreOnScreen(dialog, dialog->size());

    Call(object, WM_INITDLG, 0, reinterpret_cast<MPARAM>(record));
    int outcome = QDialog::Rejected;
    if (object->alive && !object->dismissed) outcome = RunModal(dialog, QtModalKind::FileDialog, object, owner);
    if (outcome == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        const QByteArray path = QFile::encodeName(QFileInfo(dialog->selectedFiles().first()).absoluteFilePath());
        CopyCut(path, record->szFullFile, FileDialogPathCapacity);
        record->lReturn = DID_OK;
    } else if (object->dismissed) {
        record->lReturn = static_cast<LONG>(object->result);
    }
    Destroy(object, false);
    return object;
}

MRESULT QtWindowSystem::WinDefFileDlgProc(HWND, ULONG message, MPARAM, MPARAM) {
    // Every confirmed name is accepted as it is.
    return message == FDM_VALIDATE ? 1 : 0;
}
