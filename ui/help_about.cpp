#include "ui/help_about.h"

#include <cstring>

#include "ui/placement.h"
#include "ui/resources.h"

namespace {

// Tells the platform that the procedure has set the focus itself.
constexpr MRESULT FocusSetByProcedure = 1;
constexpr ULONG DismissedResult = 1;

// String 110 names the language of the strings loaded right now; this tag
// picks the German help, every other one the English.
constexpr const char* GermanLanguageTag = "GERMAN";
constexpr int LanguageTagCapacity = 20;  // bytes, with the terminator

const char* HelpTextForCurrentLanguage() {
    char tag[LanguageTagCapacity] = {};
    LoadUiString(StringLanguageTag, tag, LanguageTagCapacity);
    return std::strcmp(tag, GermanLanguageTag) == 0 ? HelpTextGerman : HelpTextEnglish;
}

// Both dialogs close with 1 through Ok and through Escape alike, and no command
// reaches the platform's default handling, which would close with the command.
MRESULT DismissOnOkOrCancel(HWND dialog, MPARAM mp1) {
    const ULONG command = SHORT1FROMMP(mp1);
    if (command == DID_OK || command == DID_CANCEL) WinDismissDlg(dialog, DismissedResult);
    return 0;
}

}  // namespace

MRESULT HelpDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    switch (message) {
        case WM_INITDLG:
            CentreDialogOnScreen(dialog);
            WinSetDlgItemText(dialog, CtlHelpText, HelpTextForCurrentLanguage());
            return FocusSetByProcedure;
        case WM_COMMAND:
            return DismissOnOkOrCancel(dialog, mp1);
        default:
            return WinDefDlgProc(dialog, message, mp1, mp2);
    }
}

MRESULT AboutDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    switch (message) {
        case WM_INITDLG:
            CentreDialogOnScreen(dialog);
            // The template's own title never shows.
            WinSetWindowText(dialog, VersionText);
            return FocusSetByProcedure;
        case WM_COMMAND:
            return DismissOnOkOrCancel(dialog, mp1);
        default:
            return WinDefDlgProc(dialog, message, mp1, mp2);
    }
}
