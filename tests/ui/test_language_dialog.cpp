/*
 * Runs the language dialog with scripted users and checks what it leaves behind in
 * Settings.language, its result, its position and its effect on later strings and dialogs. The
 * fixture saves Settings and ScreenSize, sets known values and puts the old ones back. Each test
 * queues its script before RunUiDialog and then reads the fake's record of the run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/fake/fake_window_system.h"
#include "ui/placement.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

class LanguageDialogTest : public ::testing::Test {
protected:
    // The old values are copied before the body changes them; 1024 x 768 is the size the centring
    // test uses.
    LanguageDialogTest() : savedSettings_(Settings), savedScreen_(ScreenSize) {
        SetInitialSettings(Settings);
        ScreenSize = ScreenExtent{1024, 768};
    }
    ~LanguageDialogTest() override {
        Settings = savedSettings_;
        ScreenSize = savedScreen_;
    }

    FakeWindowSystem face;

private:
    AppSettings savedSettings_;
    ScreenExtent savedScreen_;
};

// One start language, one user action, and the language and result expected afterwards.
struct ChoiceCase {
    const char* name;
    std::int32_t languageBefore;
    // Plays the user while the dialog is open.
    std::function<void(FakeDialog&)> user;
    std::int32_t languageAfter;
    ULONG result;  // DID_ERROR: the dialog stayed open
};

const ChoiceCase ChoiceCases[] = {
    {"Deutsch", LanguageNotChosen, [](FakeDialog& d) { d.Click(CtlLanguageGerman); }, LanguageGerman, 1},
    {"English", LanguageNotChosen, [](FakeDialog& d) { d.Click(CtlLanguageEnglish); }, LanguageEnglish, 1},
    {"Deutsch in an English run", LanguageEnglish, [](FakeDialog& d) { d.Click(CtlLanguageGerman); }, LanguageGerman,
     1},
    {"Escape at the first start", LanguageNotChosen, [](FakeDialog& d) { d.Command(DID_CANCEL); }, LanguageNotChosen,
     DID_CANCEL},
    {"Escape keeps a chosen language", LanguageGerman, [](FakeDialog& d) { d.Command(DID_CANCEL); }, LanguageGerman,
     DID_CANCEL},
    {"another command neither chooses nor closes", LanguageNotChosen, [](FakeDialog& d) { d.Command(1402); },
     LanguageNotChosen, DID_ERROR},
};

TEST_F(LanguageDialogTest, TheTwoButtonsChooseAndEscapeClosesWithoutAChoice) {
    for (const ChoiceCase& c : ChoiceCases) {
        SCOPED_TRACE(c.name);
        Settings.language = c.languageBefore;
        // Cleared in each pass so that the size check below counts a single run.
        face.dialogRuns.clear();
        face.dialogScripts.push_back(c.user);
        // In the last case the script leaves the dialog open, and the run reports DID_ERROR.
        EXPECT_EQ(RunUiDialog(DialogLanguage, HWND_DESKTOP, LanguageDialogProc), static_cast<int>(c.result));
        EXPECT_EQ(Settings.language, c.languageAfter);
        ASSERT_EQ(face.dialogRuns.size(), 1u);
        // The dialog that ran is the one of the language before the choice.
        EXPECT_EQ(face.dialogRuns[0].dialogId, c.languageBefore == LanguageGerman ? 10700u : 700u);
        EXPECT_EQ(face.dialogRuns[0].owner, HWND_DESKTOP);
    }
}

TEST_F(LanguageDialogTest, TheDialogCentresItselfOnTheScreenWhenItOpens) {
    SWP placed{};
    face.dialogScripts.push_back([&](FakeDialog& d) {
        // Read before the click, which closes the dialog.
        placed = face.WindowPos(d.handle());
        d.Click(CtlLanguageEnglish);
    });
    RunUiDialog(DialogLanguage, HWND_DESKTOP, LanguageDialogProc);
    const DialogTemplate* language = FindDialogTemplate(DialogLanguage);
    ASSERT_NE(language, nullptr);
    // The fake gives the dialog its template size in pixels.
    EXPECT_EQ(placed.x, (1024 - language->cx) / 2);
    EXPECT_EQ(placed.y, (768 - language->cy) / 2);
    // Centring must move the dialog without resizing it.
    EXPECT_EQ(placed.cx, language->cx);
}

TEST_F(LanguageDialogTest, AChoiceAppliesAtOnceToStringsAndDialogs) {
    // The run starts in English, so "GERMAN" and 10600 can come only from the click.
    Settings.language = LanguageEnglish;
    face.dialogScripts.push_back([](FakeDialog& d) { d.Click(CtlLanguageGerman); });
    RunUiDialog(DialogLanguage, HWND_DESKTOP, LanguageDialogProc);

    char tag[20];
    LoadUiString(StringLanguageTag, tag, sizeof tag);
    EXPECT_STREQ(tag, "GERMAN");
    face.dialogScripts.push_back([](FakeDialog& d) { d.Command(DID_CANCEL); });
    // The default procedure stands in for the help's own, so this checks just which template is
    // chosen.
    RunUiDialog(DialogHelp, HWND_DESKTOP, [](HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
        return WinDefDlgProc(dialog, message, mp1, mp2);
    });
    // The last entry, because the language dialog's own run is recorded before it.
    EXPECT_EQ(face.dialogRuns.back().dialogId, 10600u);
}

}  // namespace
