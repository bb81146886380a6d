/*
 * Runs the help and about dialogs against a fake window system and checks the two help texts
 * against the program's own menu, accelerator and parameter data. A dialog test queues a script
 * that plays the user, calls RunUiDialog, and then reads the recorded run: its dialog number,
 * title and result. The text tests need no window; they split the text into lines or search
 * forward through it, so that a search also proves the order. Settings, ScreenSize and
 * CurrentParameters are globals, which the fixtures save before a test and put back after it. One
 * test writes a real parameter file into a temporary folder and looks for its contents in the
 * help.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "params/animation_parameters.h"
#include "params/parameter_file.h"
#include "ui/fake/fake_window_system.h"
#include "ui/help_about.h"
#include "ui/placement.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

// ------------------------------------------------------------------ Dialogs

class HelpAboutDialogTest : public ::testing::Test {
protected:
    // The initialiser list copies both globals before the body overwrites them. The fixed 1024 x
    // 768 is what the centring test below calculates with.
    HelpAboutDialogTest() : savedSettings_(Settings), savedScreen_(ScreenSize) {
        SetInitialSettings(Settings);
        ScreenSize = ScreenExtent{1024, 768};
    }
    // Runs even when an ASSERT has ended the test early, so a language or screen size set by one
    // test can't reach the next.
    ~HelpAboutDialogTest() override {
        Settings = savedSettings_;
        ScreenSize = savedScreen_;
    }

    // Opens the help dialog as the Help command does and returns what field
    // 601 held while it was open.
    std::string ShowHelp() {
        std::string shown;
        // The script captures the local by reference, so it has to run inside RunUiDialog, before
        // this function returns. It reads the field first and sends OK last, because OK closes the
        // dialog.
        face.dialogScripts.push_back([&](FakeDialog& d) {
            shown = d.Text(CtlHelpText);
            d.Command(DID_OK);
        });
        RunUiDialog(DialogHelp, HWND_DESKTOP, HelpDialogProc);
        return shown;
    }

    FakeWindowSystem face;

private:
    AppSettings savedSettings_;
    ScreenExtent savedScreen_;
};

// Comparing the texts whole, but reporting only which one was shown.
std::string NameOf(const std::string& text) {
    // A mismatch would otherwise print two texts of more than ten thousand characters. Any other
    // text is described by its size in bytes, so an empty field reads "other text of 0 bytes".
    if (text == HelpTextGerman) return "the German help";
    if (text == HelpTextEnglish) return "the English help";
    return "other text of " + std::to_string(text.size()) + " bytes";
}

// A language setting with the dialog and the text it has to lead to; dialogId is the localised
// number, as the fake records it.
struct HelpLanguageCase {
    std::int32_t language;
    ULONG dialogId;
    const char* expected;
};

// German alone adds 10000 to the number, so 600 becomes 10600. A language not chosen yet and the
// unknown value 7 both fall back to English.
const HelpLanguageCase HelpLanguageCases[] = {
    {LanguageGerman, 10600, HelpTextGerman},
    {LanguageEnglish, 600, HelpTextEnglish},
    {LanguageNotChosen, 600, HelpTextEnglish},
    {7, 600, HelpTextEnglish},
};

TEST_F(HelpAboutDialogTest, TheHelpShowsTheWholeTextOfTheLanguageOfString110) {
    for (const HelpLanguageCase& c : HelpLanguageCases) {
        SCOPED_TRACE("language " + std::to_string(c.language));
        Settings.language = c.language;
        // The list grows with each run, and the size check below expects exactly the run of this
        // pass.
        face.dialogRuns.clear();
        const std::string shown = ShowHelp();
        EXPECT_EQ(NameOf(shown), NameOf(c.expected));
        // An ASSERT, because the next lines index the first element.
        ASSERT_EQ(face.dialogRuns.size(), 1u);
        EXPECT_EQ(face.dialogRuns[0].dialogId, c.dialogId);
        EXPECT_EQ(face.dialogRuns[0].result, 1u);
    }
}

// The language is changed through the language dialog and not by assignment, between two openings
// of the help. The second opening must look the language up again instead of keeping the first
// text.
TEST_F(HelpAboutDialogTest, TheHelpFollowsALanguageChosenDuringTheRun) {
    Settings.language = LanguageEnglish;
    EXPECT_EQ(NameOf(ShowHelp()), "the English help");

    // The click both chooses and closes, so the script needs no further command.
    face.dialogScripts.push_back([](FakeDialog& d) { d.Click(CtlLanguageGerman); });
    RunUiDialog(DialogLanguage, HWND_DESKTOP, LanguageDialogProc);
    EXPECT_EQ(NameOf(ShowHelp()), "the German help");
}

// Pairs a template with its procedure, so that the same checks can run over both dialogs. The
// templateId is the English number; RunUiDialog works out the localised one.
struct DialogCase {
    const char* name;
    int templateId;
    PFNWP procedure;
};

const DialogCase DialogCases[] = {
    {"help", DialogHelp, HelpDialogProc},
    {"about", DialogAbout, AboutDialogProc},
};

TEST_F(HelpAboutDialogTest, BothDialogsCentreThemselvesAndSetTheFocusThemselves) {
    for (const DialogCase& c : DialogCases) {
        SCOPED_TRACE(c.name);
        SWP placed{};
        // Starts at 0 because the expected answer is 1; a script that never ran would fail the
        // check.
        MRESULT initResult = 0;
        face.dialogScripts.push_back([&](FakeDialog& d) {
            // Read before the script sends anything, so the position can only come from the
            // dialog's own opening.
            placed = face.WindowPos(d.handle());
            // Sent once more by hand to see the procedure's answer. For WM_INITDLG a result of 1
            // (TRUE) tells the window system that the procedure has set the focus itself and the
            // default focus must be left alone.
            initResult = d.Send(WM_INITDLG, 0, 0);
            d.Command(DID_OK);
        });
        RunUiDialog(c.templateId, HWND_DESKTOP, c.procedure);
        // The English template serves for either language, since the German twins have the same cx
        // and cy.
        const DialogTemplate* dialog = FindDialogTemplate(c.templateId);
        ASSERT_NE(dialog, nullptr);
        // The fake gives a dialog its template size in pixels.
        EXPECT_EQ(placed.x, (1024 - dialog->cx) / 2);
        // The same integer halving as in the horizontal check: a dialog 200 high would stand at
        // (768 - 200) / 2 = 284.
        EXPECT_EQ(placed.y, (768 - dialog->cy) / 2);
        EXPECT_EQ(initResult, 1);
    }
}

// A command sent to the open dialog, and whether it has to close it.
struct CommandCase {
    ULONG command;
    bool dismisses;
};

// Escape closes with 1 as Ok does, not with its own command; nothing else
// closes the dialogs.
const CommandCase CommandCases[] = {
    {DID_OK, true}, {DID_CANCEL, true}, {0, false}, {CtlHelpText, false}, {CmdHelp, false}, {CmdAbout, false},
};

TEST_F(HelpAboutDialogTest, OkAndEscapeCloseWithOneAndOtherCommandsKeepTheDialogOpen) {
    for (const DialogCase& dialog : DialogCases) {
        for (const CommandCase& c : CommandCases) {
            SCOPED_TRACE(std::string(dialog.name) + ", command " + std::to_string(c.command));
            // Starts at -1 so that the expected 0 must come from the dialog's answer and not from
            // the initial value.
            MRESULT commandResult = -1;
            bool dismissed = false;
            face.dialogScripts.push_back([&](FakeDialog& d) {
                commandResult = d.Command(c.command);
                // Noted before the OK below, which would close the dialog in any case and hide the
                // difference.
                dismissed = d.dismissed();
                // A dialog that stayed open still has to be ended. This also makes the result 1 in
                // both branches, so one check of RunUiDialog's value serves all commands.
                if (!dismissed) d.Command(DID_OK);
            });
            EXPECT_EQ(RunUiDialog(dialog.templateId, HWND_DESKTOP, dialog.procedure), 1);
            EXPECT_EQ(commandResult, 0);
            EXPECT_EQ(dismissed, c.dismisses);
        }
    }
}

TEST_F(HelpAboutDialogTest, TheAboutTitleIsTheVersionInBothLanguages) {
    // The about dialog's number follows the same rule as the help's: 100 in English, 100 + 10000 =
    // 10100 in German.
    const struct {
        std::int32_t language;
        ULONG dialogId;
    } cases[] = {{LanguageEnglish, 100}, {LanguageGerman, 10100}};
    for (const auto& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language));
        Settings.language = c.language;
        face.dialogRuns.clear();
        // No script is queued here; the title is taken from the record of the run, so nothing has
        // to be done while the dialog is open.
        RunUiDialog(DialogAbout, HWND_DESKTOP, AboutDialogProc);
        ASSERT_EQ(face.dialogRuns.size(), 1u);
        EXPECT_EQ(face.dialogRuns[0].dialogId, c.dialogId);
        // Written out instead of taken from VersionText, so a change of the version has to be made
        // here as well.
        EXPECT_EQ(face.dialogRuns[0].title, "Kalimbrosa Animation 1.01 Rev.20010326");
    }
}

// -------------------------------------------------------------------- Texts

struct HelpTextCase {
    // Goes into the trace, so a failure names the language.
    const char* name;
    const char* text;
    // Compared with the third line as a whole, so punctuation counts.
    const char* titleLine;
    // Selects both the menu and the accelerator table of that language.
    int menuId;
    const char* shortcutPrefix;  // as the menus of that language label Ctrl
    // Must appear in the text, and so must the parameter file path derived from it.
    const char* examplePicture;
    bool acknowledgementLeadIn;  // a sentence of its own language before the English one
};

// The German menu number is 10000 + 1 = 10001, the same offset as for dialogs.
const HelpTextCase HelpTextCases[] = {
    {"English", HelpTextEnglish, "Kalimbrosa Animation - The digital flip-book.", MenuResourceId, "Ctrl+",
     "/home/anna/Animations/Birthday.jpg", false},
    {"German", HelpTextGerman, "Kalimbrosa Animation - Das digitale Daumenkino", GermanResourceOffset + MenuResourceId,
     "Strg+", "/home/anna/Animationen/Geburtstag.jpg", true},
};

// Looked for word for word in both texts; the German one carries it in English too.
constexpr std::string_view Acknowledgement =
    "This software is based in part on the work of the Independent JPEG Group.";
constexpr std::string_view HyphenLine = "------------------------";
// Lines are compared with HyphenLine as a whole, so a miscounted hyphen would make the search find
// nothing. This stops it at compile time.
static_assert(HyphenLine.size() == 24);

// Splits at '\n' into views of the caller's text, which must outlive the result. Empty lines are
// kept, so an index is a true line number.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // With <= instead of <, a final newline yields one more empty line: "a\nb\n" has size 4 and
    // gives "a", "b" and, at start 4, "". An empty text gives one empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Code points of well-formed UTF-8; -1 when the text is not UTF-8 (as a text
// in code page 850 would not be).
long Utf8Length(std::string_view text) {
    long count = 0;
    // The header counts characters, while the body moves i by the whole length of each sequence.
    for (std::size_t i = 0; i < text.size(); ++count) {
        // Plain char may be signed; without the cast a byte such as 0xC3 could be negative and
        // pass the < 0x80 test.
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the number of bytes that follow: 0xC3 & 0xE0 is
        // 0xC0, so one follows. The value 99 marks a byte that can't start a character, such as
        // 0x84, the "ä" of code page 850.
        const std::size_t extra = lead < 0x80             ? 0
                                  : (lead & 0xE0) == 0xC0 ? 1
                                  : (lead & 0xF0) == 0xE0 ? 2
                                  : (lead & 0xF8) == 0xF0 ? 3
                                                          : 99;
        // Lead bytes 0xC0 and 0xC1 would encode ASCII in two bytes, which UTF-8 forbids. The size
        // check comes before the inner loop reads ahead: a text that ends right after 0xC3 has i +
        // 1 equal to its size and gives -1.
        if (extra == 99 || (extra == 1 && lead < 0xC2) || i + extra >= text.size()) return -1;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return -1;
        i += extra + 1;
    }
    return count;
}

TEST(HelpTexts, BeginWithTheVersionAnEmptyLineAndTheTitle) {
    for (const HelpTextCase& c : HelpTextCases) {
        SCOPED_TRACE(c.name);
        const auto lines = Lines(c.text);
        // Guards the three indexed reads below.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], VersionText);
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], c.titleLine);
    }
}

TEST(HelpTexts, ArePlainUtf8TextOfTenToTwelveThousandCharacters) {
    for (const HelpTextCase& c : HelpTextCases) {
        SCOPED_TRACE(c.name);
        const std::string_view text = c.text;
        EXPECT_EQ(text.find('\r'), std::string_view::npos);
        EXPECT_EQ(text.find('\t'), std::string_view::npos);
        // Counted in code points, so an umlaut is one. Text that isn't UTF-8 gives -1 and fails
        // the lower bound, which makes this the encoding check too.
        const long length = Utf8Length(text);
        EXPECT_GE(length, 10000);
        // About twelve thousand: the zoom, the live reload, the stepping, the
        // film, PNG sheets and the background add a few hundred each.
        EXPECT_LE(length, 15500);
        // This newline makes Lines return an empty last line, which the loop below must pass over
        // before it calls back().
        EXPECT_EQ(text.back(), '\n');
        // Paragraphs are joined from several literals: a doubled blank or one
        // left at the end of a line shows a join that went wrong.
        EXPECT_EQ(text.find("  "), std::string_view::npos);
        for (std::string_view line : Lines(text)) EXPECT_FALSE(!line.empty() && line.back() == ' ') << line;
    }
}

TEST(HelpTexts, TheGermanTextHasItsUmlautsAndSharpS) {
    // Each letter takes two bytes in UTF-8, hence strings and not single chars.
    for (const char* letter : {"ä", "ö", "ü", "ß"})
        EXPECT_NE(std::string_view(HelpTextGerman).find(letter), std::string_view::npos) << letter;
}

TEST(HelpTexts, CarryTheAcknowledgementAndTheNoteOnTheHtmlDocument) {
    for (const HelpTextCase& c : HelpTextCases) {
        SCOPED_TRACE(c.name);
        const auto lines = Lines(c.text);
        std::vector<std::size_t> hyphens;
        std::size_t acknowledgementLine = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == HyphenLine) hyphens.push_back(i);
            if (lines[i].find(Acknowledgement) != std::string_view::npos) acknowledgementLine = i;
        }
        ASSERT_NE(acknowledgementLine, 0u) << "no acknowledgement";
        const std::string_view line = lines[acknowledgementLine];
        // Without a lead-in the first mention of the group is the one inside the sentence, 50
        // characters after its start, so the comparison is false. In the German line an earlier
        // mention comes before the sentence and makes it true.
        EXPECT_EQ(line.find("Independent JPEG Group") < line.find(Acknowledgement), c.acknowledgementLeadIn) << line;
        EXPECT_TRUE(line.ends_with(Acknowledgement)) << line;

        // The note is what stands between the two hyphen lines; with any other count the indices
        // below would be meaningless.
        ASSERT_EQ(hyphens.size(), 2u);
        EXPECT_GT(hyphens[0], acknowledgementLine);
        std::string note;
        // Lines has removed the newlines and none is put back, so a file name broken across two
        // lines would still be found.
        for (std::size_t i = hyphens[0] + 1; i < hyphens[1]; ++i) note += lines[i];
        EXPECT_NE(note.find("docs/help-en.html"), std::string::npos) << note;
        EXPECT_NE(note.find("docs/help-de.html"), std::string::npos) << note;
        EXPECT_NE(note.find("HTML"), std::string::npos) << note;
    }
}

// "~Open...\tCtrl O" -> "Open...": the label as the user reads it.
std::string MenuLabel(const char* text) {
    // Copies up to the tab, drops the tilde that marks the mnemonic letter, then trims blanks left
    // before the tab. The text must not be null; the caller skips separators first.
    std::string label;
    for (const char* p = text; *p != '\0' && *p != '\t'; ++p)
        if (*p != '~') label += *p;
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label;
}

// Returns the key of the first entry for the command, or '\0' when there is none. Entries for
// virtual keys hold '\0' as their key, so Next tile, whose first entry is the right arrow, counts
// as having no shortcut to print.
char ShortcutKey(int menuId, int command) {
    const AcceleratorTableResource* table = FindAcceleratorTable(menuId);
    if (table == nullptr) return '\0';
    for (const AcceleratorResource& entry : table->entries)
        if (entry.command == command) return entry.key;
    return '\0';
}

TEST(HelpTexts, ExplainEveryMenuItemWithItsShortcutInMenuOrder) {
    for (const HelpTextCase& c : HelpTextCases) {
        SCOPED_TRACE(c.name);
        const MenuResource* menu = FindMenuResource(c.menuId);
        ASSERT_NE(menu, nullptr);
        const std::string_view text = c.text;
        // Where the next search starts. It moves behind each hit, so an item explained too early
        // is not found again and the order is tested as well.
        std::size_t at = 0;
        for (const MenuItemResource& item : menu->items) {
            // Separators have no text.
            if (item.text == nullptr) continue;
            std::string needle = MenuLabel(item.text);
            const char key = item.submenu ? '\0' : ShortcutKey(c.menuId, item.id);
            // The needle is the label with the shortcut in brackets: the German
            // "~Öffnen...\tStrg+O" becomes "Öffnen... (Strg+O)". The table keeps its keys in lower
            // case, hence toupper.
            if (key != '\0') {
                needle += " (";
                needle += c.shortcutPrefix;
                needle += static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
                needle += ")";
            }
            const std::size_t found = text.find(needle, at);
            EXPECT_NE(found, std::string_view::npos) << "\"" << needle << "\" after offset " << at;
            // After a miss the position stays, so the remaining items are still checked from the
            // last hit.
            if (found != std::string_view::npos) at = found + needle.size();
        }
    }
}

TEST(HelpTexts, DescribeTheParametersInTheirOrderWithTheirOptions) {
    // Each parameter paragraph ends with its options: "Option: -GAMMA.",
    // "Optionen: -ROTATENONE, ...".
    const char* const options[] = {": -ROTATENONE", ": -GAMMA", ": -TIMER", ": -WAITFIRST",   ": -WAITLAST",
                                   ": -CY",         ": -CX",    ": -PICS",  ": -PLAY_FORWARD"};
    for (const HelpTextCase& c : HelpTextCases) {
        SCOPED_TRACE(c.name);
        const std::string_view text = c.text;
        std::size_t at = 0;
        for (const char* option : options) {
            const std::size_t found = text.find(option, at);
            EXPECT_NE(found, std::string_view::npos) << option << " after offset " << at;
            // The position may stay on the hit itself, because the next option is a different
            // string and can't match there.
            if (found != std::string_view::npos) at = found;
        }
    }
}

// Gives a test a temporary folder of its own and removes it afterwards, and restores the two
// globals that saving a parameter file depends on or changes.
class HelpTextFiles : public ::testing::Test {
protected:
    HelpTextFiles() : savedSettings_(Settings), savedParameters_(CurrentParameters) {
        SetInitialSettings(Settings);
        // A writable array, because mkdtemp replaces the X's in place; afterwards it holds the
        // folder's name.
        char pattern[] = "/tmp/kal_help_XXXXXX";
        // On failure the name stays empty, which the test asserts against and the destructor
        // checks.
        folder_ = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~HelpTextFiles() override {
        Settings = savedSettings_;
        CurrentParameters = savedParameters_;
        // The files go first, since rmdir removes nothing but an empty folder.
        for (const std::string& file : written_) std::remove(file.c_str());
        if (!folder_.empty()) rmdir(folder_.c_str());
    }

    std::string folder_;
    // A test must add each file it creates, or the folder stays behind.
    std::vector<std::string> written_;
    FakeWindowSystem face;

private:
    AppSettings savedSettings_;
    AnimationParameters savedParameters_;
};

TEST_F(HelpTextFiles, TheExampleParameterFileIsWhatTheProgramWritesAndFindsBesideThePicture) {
    ASSERT_FALSE(folder_.empty());
    AnimationParameters defaults{};
    SetDefaultParameters(defaults);
    CurrentParameters = defaults;
    // No picture is created; its name is enough to derive the parameter file's path.
    const std::string picture = folder_ + "/Birthday.jpg";
    ASSERT_TRUE(SaveParameterFile(picture.c_str(), CurrentParameters));  // the dialog is answered with OK
    const std::string written = ParameterFilePath(picture.c_str());
    written_.push_back(written);
    std::ifstream in(written, std::ios::binary);
    const std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An empty string is found in any text, so an empty file would pass the comparison below.
    ASSERT_FALSE(contents.empty());

    for (const HelpTextCase& c : HelpTextCases) {
        SCOPED_TRACE(c.name);
        const std::string_view text = c.text;
        // The listing must appear in one piece, with the same line breaks as the file.
        EXPECT_NE(text.find(contents), std::string_view::npos) << "the listing differs from\n" << contents;
        EXPECT_NE(text.find(c.examplePicture), std::string_view::npos);
        // The path is derived by the program's own rule, so the help can't name a file the program
        // wouldn't look for.
        EXPECT_NE(text.find(ParameterFilePath(c.examplePicture)), std::string_view::npos)
            << ParameterFilePath(c.examplePicture);
    }
}

}  // namespace
