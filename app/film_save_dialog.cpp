/*
 * Turns the path of the animation's picture into a suggested ".webp" name and lets the user change
 * or confirm it in a save-as dialog. ChooseFilmFile reads the language's texts, fills the dialog
 * structure with pointers to them and the start path, and writes the caller's path only after OK.
 * Nothing is created on disk here.
 */
#include "app/film_save_dialog.h"

#include <cstdio>
#include <cstring>

#include "params/file_dialog.h"
#include "ui/resources.h"

namespace {

constexpr int UiTextCapacity = 100;
constexpr const char* FilmExtension = ".webp";
// The null entry ends the list for the dialog; the first entry is also the type selected at the
// start.
constexpr const char* FilmTypes[] = {"WebP", nullptr};

MRESULT FilmDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    return WinDefFileDlgProc(dialog, message, mp1, mp2);
}

}  // namespace

std::string FilmStartText(const std::string& sheetPath) {
    // The sheet's name loses its extension (a dot in a folder's name stays).
    const std::size_t slash = sheetPath.rfind('/');
    const std::size_t dot = sheetPath.rfind('.');
    std::string base = sheetPath;
    // The dot must lie at least one character into the name: "/pics/.walk" has slash 5 and dot 6,
    // so nothing is cut and ".webp" is appended whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) base.resize(dot);
    return base + FilmExtension;
}

bool ChooseFilmFile(HWND owner, const std::string& sheetPath, std::string& path) {
    // The texts of the active language.
    char title[UiTextCapacity] = {};
    char okButton[UiTextCapacity] = {};
    LoadUiString(StringFilmDialogTitle, title, sizeof title);
    LoadUiString(StringFilmDialogButton, okButton, sizeof okButton);
    // Named locals, because the dialog structure keeps only their c_str pointers and they must
    // live until WinFileDlg returns.
    const std::string shownTitle = FileDialogText(title);
    const std::string shownOkButton = FileDialogText(okButton);

    // A save-as dialog, centred, with the one type.
    FILEDLG dialog{};
    dialog.cbSize = sizeof(FILEDLG);
    dialog.fl = FDS_SAVEAS_DIALOG | FDS_CENTER;
    dialog.pszTitle = shownTitle.c_str();
    dialog.pszOKButton = shownOkButton.c_str();
    dialog.pfnDlgProc = FilmDialogProc;
    dialog.pszIType = FilmTypes[0];
    dialog.papszITypeList = FilmTypes;
    const std::string start = FilmStartText(sheetPath);
    // The ">=" leaves room for the terminating zero; a longer path ends the save before any dialog
    // appears.
    if (start.size() >= sizeof dialog.szFullFile) return false;
    std::memcpy(dialog.szFullFile, start.c_str(), start.size() + 1);

    // Nothing confirmed: nothing changes.
    if (WinFileDlg(HWND_DESKTOP, owner, &dialog) == nullptr || dialog.lReturn != static_cast<LONG>(DID_OK))
        return false;
    WinInvalidateRect(owner, nullptr, TRUE_);
    dialog.szFullFile[sizeof dialog.szFullFile - 1] = '\0';
    path = dialog.szFullFile;
    return !path.empty();
}
