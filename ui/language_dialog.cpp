#include "ui/placement.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

struct LanguageButton {
    ULONG button;
    UiLanguage language;
};
constexpr LanguageButton LanguageButtons[] = {
    {CtlLanguageGerman, LanguageGerman},
    {CtlLanguageEnglish, LanguageEnglish},
};

constexpr ULONG LanguageChosen = 1;

}  // namespace

MRESULT LanguageDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    switch (message) {
        case WM_INITDLG:
            // 1. Place it, then let the platform set the focus as usual.
            CentreDialogOnScreen(dialog);
            break;
        case WM_COMMAND:
            // 2. A language button chooses and closes.
            for (const LanguageButton& choice : LanguageButtons) {
                if (SHORT1FROMMP(mp1) == choice.button) {
                    Settings.language = choice.language;
                    WinDismissDlg(dialog, LanguageChosen);
                    return 0;
                }
            }
            break;
        default:
            break;
    }
    // 3. Everything else, Escape included, is the platform's; a cancel closes
    //    without a choice.
    return WinDefDlgProc(dialog, message, mp1, mp2);
}
