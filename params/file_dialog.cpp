// Choosing a picture in the standard open-file dialog: it starts in the
// previous picture's folder and offers JPEG pictures, parameter files and
// PNG pictures.
#include "params/file_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ui/resources.h"

namespace {

constexpr int UiTextCapacity = 100;
constexpr std::size_t MaxDialogTextBytes = 90;
constexpr LONG TypeTextCapacity = 20;  // at most 19 characters of the type box
constexpr int NoType = -1;

// The file types in list order, null-terminated as the dialog wants them,
// with the file-name filter of each.
constexpr const char* FileTypes[] = {"JPEG", "KLA", "PNG", nullptr};
constexpr const char* TypeFilters[] = {"*.JPG", "*.KLA", "*.PNG"};
constexpr int FileTypeCount = static_cast<int>(std::size(TypeFilters));
constexpr const char* AllFilesFilter = "*.*";

constexpr char FolderSeparator = '/';  // a backslash is part of a name

// Cut to at most limit bytes, never inside a UTF-8 sequence.
std::string CutText(const char* text, std::size_t limit) {
    std::string cut = text != nullptr ? text : "";
    if (cut.size() <= limit) return cut;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    cut.resize(end);
    return cut;
}

void CopyCut(const std::string& text, char* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// The previous picture's folder: cut at the last slash, which stays, so
// that a picture in the root folder starts the dialog there.
std::string FolderOfPicture(const char* loadPath) {
    std::string folder = loadPath != nullptr ? loadPath : "";
    const std::size_t separator = folder.rfind(FolderSeparator);
    if (separator != std::string::npos) folder.resize(separator + 1);
    return folder;
}

// Folder and filter joined by one slash.
std::string StartText(const std::string& folder, const char* filter) {
    std::string text = folder;
    if (!text.empty() && text.back() != FolderSeparator) text += FolderSeparator;
    return text + filter;
}

int* TypeIndexOf(const FILEDLG* dialog) {
    return reinterpret_cast<int*>(dialog->ulUser);
}

}  // namespace

std::string FileDialogText(const char* text) {
    return CutText(text, MaxDialogTextBytes);
}

bool ChooseAnimationFile(HWND owner, char* loadPath, int loadPathCapacity) {
    // Start in the previous picture's folder.
    const std::string folder = FolderOfPicture(loadPath);
    // Title and button in the active language.
    char title[UiTextCapacity] = {};
    char okButton[UiTextCapacity] = {};
    LoadUiString(StringFileDialogTitle, title, sizeof title);
    LoadUiString(StringFileDialogButton, okButton, sizeof okButton);
    // JPEG pictures listed first.
    int typeIndex = 0;
    char chosen[FileDialogPathCapacity] = {};
    // Run the dialog; only a confirmed name replaces the load path.
    if (!RunFileDialog(owner, title, okButton, folder.c_str(), &typeIndex, chosen, sizeof chosen)) return false;
    CopyCut(chosen, loadPath, loadPathCapacity);
    return true;
}

bool RunFileDialog(HWND owner, const char* title, const char* okButton, const char* startFolder, int* typeIndex,
                   char* result, int resultCapacity) {
    // Cut the texts to the dialog's limit.
    const std::string shownTitle = FileDialogText(title);
    const std::string shownOkButton = FileDialogText(okButton);

    // Fill the record; an index beyond the list names no type.
    int localType = *typeIndex;
    FILEDLG dialog{};
    dialog.cbSize = sizeof(FILEDLG);
    dialog.fl = FDS_OPEN_DIALOG | FDS_CENTER | FDS_FILTERUNION;
    dialog.ulUser = reinterpret_cast<std::uintptr_t>(&localType);
    dialog.pszTitle = shownTitle.c_str();
    dialog.pszOKButton = shownOkButton.c_str();
    dialog.pfnDlgProc = FileDialogProc;
    dialog.pszIType = FileTypes[std::clamp(localType, 0, FileTypeCount)];
    dialog.papszITypeList = FileTypes;

    // Start text: folder and filter; any other index lists all files.
    const char* filter = AllFilesFilter;
    if (localType >= 0 && localType < FileTypeCount) {
        filter = TypeFilters[localType];
    } else {
        *typeIndex = NoType;
    }
    CopyCut(StartText(startFolder != nullptr ? startFolder : "", filter), dialog.szFullFile, sizeof dialog.szFullFile);

    // The procedure follows the type box in the local copy.
    localType = *typeIndex;

    // Nothing confirmed: the caller's buffer stays as it is.
    if (WinFileDlg(HWND_DESKTOP, owner, &dialog) == nullptr || dialog.lReturn != static_cast<LONG>(DID_OK)) {
        return false;
    }
    // Hand back the type the user chose last.
    *typeIndex = localType;
    // Redraw the owner after the dialog.
    WinInvalidateRect(owner, nullptr, TRUE_);
    // Hand back the full path.
    CopyCut(dialog.szFullFile, result, resultCapacity);
    return true;
}

MRESULT FileDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    if (message == WM_CONTROL && SHORT1FROMMP(mp1) == DID_FILTER_CB && SHORT2FROMMP(mp1) == CBN_EFCHANGE) {
        // The type box shows another type: list by its filter.
        const auto* record = reinterpret_cast<const FILEDLG*>(WinQueryWindowULong(dialog, QWL_USER));
        if (record != nullptr) {
            char text[TypeTextCapacity] = {};
            WinQueryDlgItemText(dialog, DID_FILTER_CB, TypeTextCapacity, text);
            int type = NoType;
            const char* filter = AllFilesFilter;
            for (int i = 0; record->papszITypeList != nullptr && record->papszITypeList[i] != nullptr; ++i) {
                if (std::strcmp(record->papszITypeList[i], text) == 0) {
                    type = i;
                    filter = i < FileTypeCount ? TypeFilters[i] : AllFilesFilter;
                    break;
                }
            }
            if (int* shared = TypeIndexOf(record); shared != nullptr) *shared = type;
            WinSetDlgItemText(dialog, DID_FILENAME_ED, filter);
        }
        return WinDefFileDlgProc(dialog, message, mp1, mp2);
    }
    if (message == FDM_VALIDATE) return 1;  // every confirmed name is taken as it is
    return WinDefFileDlgProc(dialog, message, mp1, mp2);
}
