/*
 * Checks the resource tables that hold the program's menus, accelerators, strings, dialog
 * templates and icons, and the functions that pick the entry for the current language. A German
 * resource has the number of its English twin plus 10000, and most tests walk both twins side by
 * side to prove that they agree in structure. Others compare a table with a list written out here,
 * so a new command, key or string must be added in both places. Settings.language steers the
 * lookup through LocalisedResourceId, while the Find functions take the final number; the fixture
 * restores Settings after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/fake/fake_window_system.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

class ResourcesTest : public ::testing::Test {
protected:
    // Only saves; a test that depends on the language sets it itself.
    ResourcesTest() : saved_(Settings) {}
    ~ResourcesTest() override { Settings = saved_; }

    FakeWindowSystem face;

private:
    AppSettings saved_;
};

// English numbers only; the loops below add 10000 for the German twins. A new dialog or string has
// to be listed here to be covered by them.
constexpr int EnglishDialogs[] = {DialogAbout, DialogParameters, DialogHelp, DialogLanguage};
constexpr int EnglishStrings[] = {StringCreateKlaCaption, StringKlaExistsQuestion, StringKlaSaveError,
                                  StringLanguageTag,      StringFileDialogTitle,   StringFileDialogButton};

// ------------------------------------------------------ the identifier rule

TEST_F(ResourcesTest, OnlyGermanSelectsTheGermanIdentifiers) {
    struct RuleCase {
        std::int32_t language;
        int offset;
    };
    // Plain numbers instead of the Language constants, which pins the stored values. Just 1 adds
    // the offset; the unknown values 7 and -1 behave like English.
    const RuleCase cases[] = {{0, 0}, {1, 10000}, {2, 0}, {7, 0}, {-1, 0}};
    // The rule is tried on menu, dialog and string numbers alike: in German 600 becomes 10600 and
    // the menu's 1 becomes 10001.
    std::vector<int> ids = {MenuResourceId};
    ids.insert(ids.end(), std::begin(EnglishDialogs), std::end(EnglishDialogs));
    ids.insert(ids.end(), std::begin(EnglishStrings), std::end(EnglishStrings));
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.language);
        Settings.language = c.language;
        for (int id : ids) EXPECT_EQ(LocalisedResourceId(id), id + c.offset) << id;
    }
}

TEST_F(ResourcesTest, LoadUiStringFollowsTheLanguageAndCutsToCapacity) {
    char buffer[20];
    Settings.language = LanguageGerman;
    // The result is the length without the terminator, so "GERMAN" gives 6.
    EXPECT_EQ(LoadUiString(StringLanguageTag, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "GERMAN");
    Settings.language = LanguageEnglish;
    EXPECT_EQ(LoadUiString(StringLanguageTag, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "ENGLISH");
    // The capacity includes the terminator: with 4 bytes there is room for three letters, and the
    // cut text is still terminated.
    EXPECT_EQ(LoadUiString(StringLanguageTag, buffer, 4), 3);
    EXPECT_STREQ(buffer, "ENG");
}

// Leaves everything to the default procedure, so the run's result is the command that closed it
// and no dialog code of the program takes part.
MRESULT PlainDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
    return WinDefDlgProc(dialog, message, mp1, mp2);
}

TEST_F(ResourcesTest, RunUiDialogRunsTheLocalisedTemplateOnTheDesktop) {
    HWND owner = face.CreateTestWindow(nullptr);
    // Serves the first run only. The second has no script and ends with DID_OK.
    face.dialogScripts.push_back([](FakeDialog& dialog) { dialog.Command(DID_CANCEL); });
    Settings.language = LanguageGerman;
    EXPECT_EQ(RunUiDialog(DialogHelp, owner, PlainDialogProc), int{DID_CANCEL});
    Settings.language = LanguageEnglish;
    EXPECT_EQ(RunUiDialog(DialogParameters, owner, PlainDialogProc), int{DID_OK});

    ASSERT_EQ(face.dialogRuns.size(), 2u);
    EXPECT_EQ(face.dialogRuns[0].dialogId, 10600u);
    // The English number of the parameters dialog, without an offset.
    EXPECT_EQ(face.dialogRuns[1].dialogId, 501u);
    for (const auto& run : face.dialogRuns) {
        // Parent and owner differ: the desktop is the parent even though another window is passed
        // as the owner.
        EXPECT_EQ(run.parent, HWND_DESKTOP);
        EXPECT_EQ(run.owner, owner);
    }
}

// -------------------------------------------------------------- strings

TEST_F(ResourcesTest, EveryStringExistsInBothLanguages) {
    // Compared byte for byte, including the %s and what follows it. Each English entry has its
    // German one under the number plus 10000.
    const std::map<int, std::string> expected = {
        {101, "Create KLA file"},
        {102, "The KLA file: %sallready exists. Replace existing file?"},
        {103, "Error on saving animation parameters (KLA file). Animation parameters could not be saved."},
        {110, "ENGLISH"},
        {112, "Load JPEG Animation"},
        {113, "Load"},
        {10101, "KLA-Datei erzeugen"},
        {10102, "Die KLA-Datei: %sexistiert bereits. Datei überschreiben?"},
        {10103,
         "Fehler beim Speichern der Animationsparameter als KLA-Datei. Animationsparameter wurden nicht "
         "gesichert."},
        {10110, "GERMAN"},
        {10112, "JPEG-Animation Laden"},
        {10113, "Laden"},
        // The colour dialog's title, for the background.
        {120, "Background colour"},
        {10120, "Hintergrundfarbe"},
    };
    for (const auto& [id, text] : expected) {
        const char* found = FindStringResource(id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(std::string(found), text) << id;
    }
    // A number without a string must give null in either language, and not a neighbour's text.
    EXPECT_EQ(FindStringResource(111), nullptr);
    EXPECT_EQ(FindStringResource(10111), nullptr);
}

// ------------------------------------------------- menus and accelerators

// The shortcut label after the tab, its last character taken as the key.
char ShortcutKey(const char* text) {
    // "\tCtrl+O" gives 'o'. For a key named by a word the result would be its last letter, 't' for
    // "\tRight", so callers first check that the label begins with Ctrl or Strg.
    const char* tab = std::strchr(text, '\t');
    // A label without a tab, or with nothing after it, has no shortcut.
    if (tab == nullptr || tab[1] == '\0') return '\0';
    return static_cast<char>(std::tolower(static_cast<unsigned char>(tab[std::strlen(tab) - 1])));
}

TEST_F(ResourcesTest, BothMenusHaveTheSameItemsInTheSameOrder) {
    const MenuResource* english = FindMenuResource(1);
    const MenuResource* german = FindMenuResource(10001);
    ASSERT_NE(english, nullptr);
    ASSERT_NE(german, nullptr);
    // The loop indexes both lists with the same i, so unequal sizes must stop the test here.
    ASSERT_EQ(english->items.size(), german->items.size());
    std::vector<int> submenus;
    int separators = 0;
    for (std::size_t i = 0; i < english->items.size(); ++i) {
        const MenuItemResource& e = english->items[i];
        const MenuItemResource& g = german->items[i];
        SCOPED_TRACE(e.id);
        // Commands have one number for both languages; only the menu itself has the offset.
        EXPECT_EQ(e.id, g.id);
        EXPECT_EQ(e.submenu, g.submenu);
        // Text is missing exactly where the number is 0, which is how separators are marked.
        EXPECT_EQ(e.text == nullptr, e.id == 0);
        EXPECT_EQ(g.text == nullptr, g.id == 0);
        if (e.submenu) submenus.push_back(e.id);
        if (e.id == 0) ++separators;
        // The Ctrl shortcut labels name the same key in both languages (the
        // keys pressed alone have their names in each language).
        if (e.text != nullptr && g.text != nullptr && std::strstr(e.text, "\tCtrl") != nullptr) {
            EXPECT_EQ(ShortcutKey(e.text), ShortcutKey(g.text));
        }
    }
    // The order counts too, since the vector is filled in menu order.
    EXPECT_EQ(submenus, (std::vector<int>{100, 101, 102, 103}));
    EXPECT_EQ(separators, 6);  // the last three set the background, the stepping and the zoom items apart
    EXPECT_TRUE(english->items.front().submenu);
    EXPECT_EQ(FindMenuResource(2), nullptr);
}

// Builds one map from the labels and one from the accelerator table and compares them, so a label
// without a key fails as well as a key without a label.
TEST_F(ResourcesTest, EveryShortcutShownInTheMenuHasItsAccelerator) {
    for (int id : {1, 10001}) {
        SCOPED_TRACE(id);
        const MenuResource* menu = FindMenuResource(id);
        const AcceleratorTableResource* table = FindAcceleratorTable(id);
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(table, nullptr);
        std::map<int, char> fromMenu;  // command -> key shown in its label
        for (const MenuItemResource& item : menu->items)
            if (!item.submenu && item.text != nullptr && ShortcutKey(item.text) != '\0' &&
                (std::strstr(item.text, "\tCtrl") != nullptr || std::strstr(item.text, "\tStrg") != nullptr))
                fromMenu[item.id] = ShortcutKey(item.text);
        std::map<int, char> fromTable;
        std::set<char> keys;
        std::size_t ctrlKeys = 0;
        for (const AcceleratorResource& entry : table->entries) {
            // Keys pressed alone have a test of their own below.
            if (entry.flags != (AF_CHAR | AF_CONTROL)) continue;
            ++ctrlKeys;
            // Insert reports false for a key already in the set; two commands on one key would
            // leave one of them out of reach.
            EXPECT_TRUE(keys.insert(entry.key).second) << "key used twice: " << entry.key;
            // The table holds lower case, the same form that ShortcutKey makes from the labels.
            EXPECT_EQ(entry.key, std::tolower(static_cast<unsigned char>(entry.key)));
            // Ctrl+= is Ctrl++ without the shift; the label shows the plus.
            if (entry.key != '=') fromTable[entry.command] = entry.key;
        }
        // The nineteen of the program and the three zoom keys.
        EXPECT_EQ(ctrlKeys, 22u);
        EXPECT_EQ(fromMenu, fromTable);
        const auto equals = std::find_if(table->entries.begin(), table->entries.end(),
                                         [](const AcceleratorResource& entry) { return entry.key == '='; });
        ASSERT_NE(equals, table->entries.end());
        EXPECT_EQ(equals->command, CmdZoomIn);
        // These three have no Ctrl key, and the maps being equal would not show it if both had
        // gained one.
        for (int without : {CmdAutoLoad, CmdSaveParameters, CmdLanguage}) EXPECT_EQ(fromTable.count(without), 0u);
    }
}

TEST_F(ResourcesTest, TheSteppingKeysArePressedAloneAndNamedInTheirItems) {
    struct KeyCase {
        // Decides which of the next two fields counts: virtualKey with AF_VIRTUALKEY, key with
        // AF_CHAR. The other one must be 0.
        USHORT flags;
        USHORT virtualKey;
        char key;
        int command;
        const char* english;  // the label's shortcut part, or null for a key no item shows
        const char* german;
    };
    // In table order, because the loop compares by index; moving an accelerator entry means moving
    // its row here.
    const KeyCase cases[] = {
        {AF_VIRTUALKEY, VK_RIGHT, '\0', CmdNextTile, "Right", "Rechts"},
        {AF_CHAR, 0, '.', CmdNextTile, nullptr, nullptr},
        {AF_VIRTUALKEY, VK_LEFT, '\0', CmdPreviousTile, "Left", "Links"},
        {AF_CHAR, 0, ',', CmdPreviousTile, nullptr, nullptr},
        {AF_VIRTUALKEY, VK_HOME, '\0', CmdFirstTile, "Home", "Pos1"},
        {AF_VIRTUALKEY, VK_END, '\0', CmdLastTile, "End", "Ende"},
        {AF_VIRTUALKEY, VK_SPACE, '\0', CmdStop, nullptr, nullptr},
    };
    // Gives the part of the label after the tab, or an empty string if the item has none.
    const auto label = [](int menuId, int command) -> std::string {
        for (const MenuItemResource& item : FindMenuResource(menuId)->items)
            if (item.id == command && item.text != nullptr && std::strchr(item.text, '\t') != nullptr)
                return std::strchr(item.text, '\t') + 1;
        return {};
    };
    for (int id : {1, 10001}) {
        // Points into the resource table itself; nothing is copied.
        std::vector<const AcceleratorResource*> alone;
        for (const AcceleratorResource& entry : FindAcceleratorTable(id)->entries)
            if ((entry.flags & AF_CONTROL) == 0) alone.push_back(&entry);
        // Stops before the loop could run past the end of cases.
        ASSERT_EQ(alone.size(), std::size(cases)) << id;
        for (std::size_t i = 0; i < alone.size(); ++i) {
            const KeyCase& c = cases[i];
            SCOPED_TRACE(c.command);
            EXPECT_EQ(alone[i]->flags, c.flags);
            EXPECT_EQ(alone[i]->virtualKey, c.virtualKey);
            EXPECT_EQ(alone[i]->key, c.key);
            EXPECT_EQ(alone[i]->command, c.command);
            // A command with two keys, such as Next tile with the right arrow and '.', names only
            // the first in its label, so the second row has null here.
            if (c.english != nullptr) EXPECT_EQ(label(id, c.command), id == 1 ? c.english : c.german);
        }
    }
}

TEST_F(ResourcesTest, TheMenuCarriesEveryCommandOfTheProgram) {
    // Compared as a whole, so a command without an item fails, and so does an item without a
    // command in this list.
    const std::set<int> commands = {
        CmdOpen, CmdShowParameters, CmdUseKlaFile, CmdAutoLoad, CmdSaveParameters, CmdExit, CmdRotateLeft,
        CmdRotateRight, CmdStop, CmdInterval100, CmdInterval125, CmdInterval150, CmdInterval175, CmdInterval200,
        CmdInterval250, CmdInterval300, CmdInterval500, CmdSlower, CmdFaster, CmdAbout, CmdHelp, CmdLanguage,
        CmdLiveReload, CmdZoomIn, CmdZoomOut, CmdZoom1, CmdZoom2, CmdZoom3, CmdZoom4, CmdNextTile, CmdPreviousTile,
        CmdFirstTile, CmdLastTile, CmdSaveFilm,
        // The background items.
        CmdBackgroundCheckerboard, CmdBackgroundBlack, CmdBackgroundWhite, CmdBackgroundGrey, CmdBackgroundOther};
    std::set<int> items;
    // The English menu is enough, since another test requires the German one to have the same
    // numbers. Submenu titles and separators aren't commands.
    for (const MenuItemResource& item : FindMenuResource(1)->items)
        if (!item.submenu && item.id != 0) items.insert(item.id);
    EXPECT_EQ(items, commands);
}

// ----------------------------------------------------------- templates

struct ControlKey {
    // These three must agree between the language twins. Text and position are left out, because
    // they may differ.
    int id;
    ControlKind kind;
    unsigned style;
    // Compares member by member, which is what lets whole vectors of keys be compared.
    bool operator==(const ControlKey&) const = default;
};

// Keeps the template's order, so swapped controls count as a difference.
std::vector<ControlKey> Keys(const DialogTemplate& dialog) {
    std::vector<ControlKey> keys;
    for (const ControlTemplate& control : dialog.controls) keys.push_back({control.id, control.kind, control.style});
    return keys;
}

TEST_F(ResourcesTest, EveryDialogHasAGermanTwinWithTheSameControls) {
    for (int id : EnglishDialogs) {
        SCOPED_TRACE(id);
        const DialogTemplate* english = FindDialogTemplate(id);
        // The offset is added by hand, so the test doesn't depend on Settings.language.
        const DialogTemplate* german = FindDialogTemplate(10000 + id);
        ASSERT_NE(english, nullptr);
        ASSERT_NE(german, nullptr);
        EXPECT_EQ(english->id, id);
        EXPECT_EQ(german->id, 10000 + id);
        EXPECT_EQ(Keys(*english), Keys(*german));
        EXPECT_EQ(english->systemMenu, german->systemMenu);
        // The language dialog is the one without a system menu.
        EXPECT_EQ(english->systemMenu, id != DialogLanguage);
        EXPECT_EQ(english->cx, german->cx);
        EXPECT_EQ(english->cy, german->cy);
    }
}

TEST_F(ResourcesTest, EveryControlLiesInsideItsDialog) {
    for (int id : EnglishDialogs) {
        for (int twin : {id, 10000 + id}) {
            const DialogTemplate* dialog = FindDialogTemplate(twin);
            ASSERT_NE(dialog, nullptr);
            // New for each template: a number may occur again in another dialog, but not twice in
            // the same one.
            std::set<int> ids;
            for (const ControlTemplate& c : dialog->controls) {
                SCOPED_TRACE(std::to_string(twin) + "/" + std::to_string(c.id));
                EXPECT_GE(c.x, 0);
                EXPECT_GE(c.y, 0);
                EXPECT_GT(c.cx, 0);
                EXPECT_GT(c.cy, 0);
                // Touching the edge is allowed: a control at x = 10 with cx = 90 just fits a
                // dialog 100 wide.
                EXPECT_LE(c.x + c.cx, dialog->cx);
                EXPECT_LE(c.y + c.cy, dialog->cy);
                EXPECT_NE(c.text, nullptr);
                // Controls that nobody addresses share NoControlId, so repeats of it are no clash.
                if (c.id != NoControlId) {
                    EXPECT_TRUE(ids.insert(c.id).second) << "identifier used twice";
                }
            }
        }
    }
}

// Collects the group starts, default buttons and entry fields in template order, so the checks
// below cover their number and their order.
TEST_F(ResourcesTest, TheParametersDialogHasItsGroupsDefaultButtonAndEntryFields) {
    const DialogTemplate* dialog = FindDialogTemplate(DialogParameters);
    ASSERT_NE(dialog, nullptr);
    std::vector<int> groupStarts, defaults, entries;
    for (const ControlTemplate& c : dialog->controls) {
        if (c.style & CtlGroupStart) groupStarts.push_back(c.id);
        if (c.style & CtlDefault) defaults.push_back(c.id);
        if (c.kind == ControlKind::EntryField) {
            entries.push_back(c.id);
            // Compared as a whole, so one more style bit fails too.
            EXPECT_EQ(c.style, CtlAutoScroll | CtlMargin) << c.id;
        }
    }
    EXPECT_EQ(groupStarts, (std::vector<int>{CtlRotateNone, CtlDirectionForward}));
    EXPECT_EQ(defaults, (std::vector<int>{DID_OK}));
    EXPECT_EQ(entries,
              (std::vector<int>{CtlGamma, CtlInterval, CtlWaitLast, CtlWaitFirst, CtlRows, CtlColumns, CtlTileCount}));
    // Each group is a run of radio buttons, so the two sets stay apart.
    std::vector<int> order;
    for (const ControlTemplate& c : dialog->controls) order.push_back(c.id);
    // Gives a control's position in the template. A control that is missing gives the size of the
    // list, one past the last position.
    auto at = [&](int id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    // The radio buttons must follow their group start directly: a group runs until the next
    // control with a group mark, and the positions + 1 and + 2 show that nothing stands between
    // them.
    EXPECT_EQ(at(CtlRotateLeft), at(CtlRotateNone) + 1);
    EXPECT_EQ(at(CtlRotateRight), at(CtlRotateNone) + 2);
    EXPECT_EQ(at(CtlDirectionBackward), at(CtlDirectionForward) + 1);
    EXPECT_EQ(at(CtlDirectionBoth), at(CtlDirectionForward) + 2);
}

TEST_F(ResourcesTest, TheGermanParametersLayoutIsShiftedAsDesigned) {
    const DialogTemplate* english = FindDialogTemplate(DialogParameters);
    const DialogTemplate* german = FindDialogTemplate(10000 + DialogParameters);
    ASSERT_NE(english, nullptr);
    ASSERT_NE(german, nullptr);
    // One unit lower; the button also one left; the direction box three
    // lower, its buttons three lower and two left.
    const std::map<int, std::pair<int, int>> exceptions = {
        {DID_OK, {-1, -1}},           {502, {0, -3}}, {CtlDirectionForward, {-2, -3}}, {CtlDirectionBackward, {-2, -3}},
        {CtlDirectionBoth, {-2, -3}},
    };
    // Twins are matched by index below.
    ASSERT_EQ(english->controls.size(), german->controls.size());
    for (std::size_t i = 0; i < english->controls.size(); ++i) {
        const ControlTemplate& e = english->controls[i];
        const ControlTemplate& g = german->controls[i];
        SCOPED_TRACE(e.id);
        auto it = exceptions.find(e.id);
        // Controls without an exception are shifted by (0, -1). A negative y means lower, as
        // dialog coordinates start at the bottom left; an English control at y = 50 is expected at
        // 49, and the direction box at 47.
        const std::pair<int, int> shift = it == exceptions.end() ? std::pair{0, -1} : it->second;
        EXPECT_EQ(g.x, e.x + shift.first);
        EXPECT_EQ(g.y, e.y + shift.second);
        EXPECT_EQ(g.cx, e.cx);
        EXPECT_EQ(g.cy, e.cy);
    }
}

TEST_F(ResourcesTest, TheHelpFieldScrollsWrapsAndCannotBeEdited) {
    // The int{} gives both elements the same type, which the braced list needs.
    for (int id : {int{DialogHelp}, 10000 + DialogHelp}) {
        const DialogTemplate* dialog = FindDialogTemplate(id);
        ASSERT_NE(dialog, nullptr);
        const auto field = std::find_if(dialog->controls.begin(), dialog->controls.end(),
                                        [](const ControlTemplate& c) { return c.id == CtlHelpText; });
        // The iterator is read right after this, so a missing field must stop the test.
        ASSERT_NE(field, dialog->controls.end());
        EXPECT_EQ(field->kind, ControlKind::MultiLineEntry);
        // The exact set of styles: without CtlReadOnly the user could type into the text, and
        // without CtlWordWrap long paragraphs would run out of view.
        EXPECT_EQ(field->style, CtlReadOnly | CtlWordWrap | CtlBorder | CtlVScroll);
        // Both language versions have the German title, so it is checked for each.
        EXPECT_STREQ(dialog->title, "Hilfe");
    }
}

// Well-formed UTF-8 only, so that no text arrives as a stray byte of another
// code page.
bool IsUtf8(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        // The shifts leave just the marker bits of the first byte: 0xC3 >> 5 is 0x6, so one byte
        // follows, and 0xE2 >> 4 is 0xE, so two follow. A byte such as 0x84 fits none of the
        // patterns and gives -1.
        int more = *p < 0x80 ? 0 : (*p >> 5) == 0x6 ? 1 : (*p >> 4) == 0xE ? 2 : (*p >> 3) == 0x1E ? 3 : -1;
        if (more < 0) return false;
        ++p;
        // The terminator fails the mask test as well (0 & 0xC0 is not 0x80), so a text cut off
        // inside a character returns false before p can pass its end.
        for (; more > 0; --more, ++p)
            if ((*p & 0xC0) != 0x80) return false;
    }
    return true;
}

TEST_F(ResourcesTest, EveryTextOfTheCatalogueIsUtf8) {
    // Gathers the texts first and checks them in one loop. Separators are left out while
    // gathering, so a null in the list is a real gap.
    std::vector<const char*> texts;
    for (int id : {1, 10001})
        for (const MenuItemResource& item : FindMenuResource(id)->items)
            if (item.text != nullptr) texts.push_back(item.text);
    for (int id : EnglishDialogs)
        for (int twin : {id, 10000 + id}) {
            const DialogTemplate* dialog = FindDialogTemplate(twin);
            texts.push_back(dialog->title);
            for (const ControlTemplate& c : dialog->controls) texts.push_back(c.text);
        }
    // Includes the strings of both languages, found by number and not through the current setting.
    for (int id : EnglishStrings)
        for (int twin : {id, 10000 + id}) texts.push_back(FindStringResource(twin));
    for (const char* text : texts) {
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(IsUtf8(text)) << text;
    }
    // The German letters are there as UTF-8.
    EXPECT_STREQ(FindMenuResource(10001)->items[1].text,
                 "~\xC3\x96"
                 "ffnen...\tStrg+O");
}

TEST_F(ResourcesTest, TheIconComesInBothSizesOnLightBlue) {
    const auto icons = ApplicationIcons();
    // Two sizes are expected in this order, and the next lines index them.
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].size, 32);
    EXPECT_EQ(icons[1].size, 40);
    for (const IconResource& icon : icons) {
        SCOPED_TRACE(icon.size);
        ASSERT_NE(icon.argb, nullptr);
        const int pixels = icon.size * icon.size;
        // A set keeps one of each colour, so its size is the number of different colours in the
        // square of size x size pixels.
        std::set<std::uint32_t> colours(icon.argb, icon.argb + pixels);
        EXPECT_GE(colours.size(), 3u);  // a picture, not a plain square
        // The top byte is alpha; 0xFF means the pixel is fully opaque.
        EXPECT_TRUE(std::all_of(icon.argb, icon.argb + pixels, [](std::uint32_t p) { return p >> 24 == 0xFF; }));
        // The first pixel lies in a corner and is taken as the background. Its blue must be above
        // 200 and stronger than its red, with green above 150, which allows for any light blue and
        // not just one exact value.
        const std::uint32_t corner = icon.argb[0];
        const int red = (corner >> 16) & 0xFF, green = (corner >> 8) & 0xFF, blue = corner & 0xFF;
        EXPECT_GT(blue, red);
        EXPECT_GT(blue, 200);
        EXPECT_GT(green, 150);
    }
}

}  // namespace
