// The catalogue itself: every menu, accelerator table, dialog template and
// string, English under N and German under 10000 + N, as plain tables.
#include <algorithm>

#include "ui/help_about.h"
#include "ui/resources.h"

namespace {

// The tables below pair each resource id with its content, the German twin under the id this
// function returns, and the four Find functions at the end look a record up by that id. They take
// the id as it stands: they neither add the offset nor fall back to English, so the caller settles
// the language before asking. All tables are constant and last as long as the program, so a
// pointer handed out stays valid and nobody frees it. It must stay constexpr, because the
// constexpr tables call it in their initialisers.
constexpr int German(int id) {
    return GermanResourceOffset + id;
}

// ------------------------------------------------------------------ Menus

constexpr MenuItemResource Separator{0, nullptr, false};

// The list is flat: a row with true as its third value is a menu title, and the rows after it, up
// to the next such row, belong to it. Moving a row past a title therefore moves it into another
// menu. The text after the tab only shows the key; the key itself is bound in Accelerators, so a
// change of key touches both tables and the German menu as well. Separator rows have id 0 and a
// null text, so whoever walks the list must test for that before reading the text.
constexpr MenuItemResource MenuEnglish[] = {
    {100, "~File", true},
    {CmdOpen, "~Open...\tCtrl O", false},
    Separator,
    {CmdShowParameters, "~Show animation parameters after loading\tCtrl+D", false},
    {CmdUseKlaFile, "~Use animation parameters from KLA file\tCtrl+P", false},
    {CmdAutoLoad, "~Load recent shown animation on program start", false},
    {CmdLiveReload, "~Reload animation when its file changes", false},
    Separator,
    {CmdSaveParameters, "Save ~animation parameters in KLA file...", false},
    {CmdSaveFilm, "Save the ~film as animated WebP...", false},
    Separator,
    {CmdExit, "E~xit\tCtrl+Q", false},

    {101, "~Modify", true},
    {CmdRotateLeft, "Rotate Left\tCtrl+L", false},
    {CmdRotateRight, "Rotate Right\tCtrl+R", false},
    // What shows under transparent pixels and beside a narrow tile.
    Separator,
    {CmdBackgroundCheckerboard, "~Checkerboard background", false},
    {CmdBackgroundBlack, "~Black background", false},
    {CmdBackgroundWhite, "~White background", false},
    {CmdBackgroundGrey, "~Grey background", false},
    {CmdBackgroundOther, "~Other background colour...", false},

    {102, "~Animate", true},
    {CmdFaster, "Faster (-10ms)\tCtrl+F", false},
    {CmdInterval100, "100 ms\tCtrl+1", false},
    {CmdInterval125, "125 ms\tCtrl+2", false},
    {CmdInterval150, "150 ms\tCtrl+3", false},
    {CmdInterval175, "175 ms\tCtrl+4", false},
    {CmdInterval200, "200 ms\tCtrl+5", false},
    {CmdInterval250, "250 ms\tCtrl+6", false},
    {CmdInterval300, "300 ms\tCtrl+7", false},
    {CmdInterval500, "500 ms\tCtrl+8", false},
    {CmdSlower, "Slower (+10ms)\tCtrl+S", false},
    {CmdStop, "Stop\tCtrl+0", false},
    Separator,
    {CmdNextTile, "Next tile\tRight", false},
    {CmdPreviousTile, "Previous tile\tLeft", false},
    {CmdFirstTile, "First tile\tHome", false},
    {CmdLastTile, "Last tile\tEnd", false},
    Separator,
    {CmdZoomIn, "Zoom in\tCtrl++", false},
    {CmdZoomOut, "Zoom out\tCtrl+-", false},
    {CmdZoom1, "Zoom 1 ×", false},
    {CmdZoom2, "Zoom 2 ×", false},
    {CmdZoom3, "Zoom 3 ×", false},
    {CmdZoom4, "Zoom 4 ×", false},

    {103, "~Help", true},
    {CmdAbout, "~About Kalimbrosa Animation...\tCtrl+A", false},
    {CmdHelp, "~Help... \tCtrl+H", false},
    {CmdLanguage, "~Program language...", false},
};

// Row for row this has the same ids, titles and separators as MenuEnglish, and a new item belongs
// in both at the same place. The command ids carry no German offset; only the menu as a whole
// does, in Menus. A command thus reaches the program under one id in either language. Within a
// menu the letter after "~" has to be picked with its neighbours in mind: "S~chwarzer Hintergrund"
// marks its c, for "~Schachbrett-Hintergrund" already holds the S.
constexpr MenuItemResource MenuGerman[] = {
    {100, "~Datei", true},
    {CmdOpen, "~Öffnen...\tStrg+O", false},
    Separator,
    {CmdShowParameters, "~Zeige Animationsparameter nach dem Laden\tStrg+D", false},
    {CmdUseKlaFile, "~Animationsparameter aus KLA-Datei verwenden\tStrg+P", false},
    {CmdAutoLoad, "~Zuletzt angezeigte Animation beim Programmstart laden", false},
    {CmdLiveReload, "Animation bei Dateiänderung ~neu laden", false},
    Separator,
    {CmdSaveParameters, "Animationsparameter in KLA-Datei sichern...", false},
    {CmdSaveFilm, "~Film als animiertes WebP sichern...", false},
    Separator,
    {CmdExit, "Beenden\tStrg+Q", false},

    {101, "~Bearbeiten", true},
    {CmdRotateLeft, "Drehen links\tStrg+L", false},
    {CmdRotateRight, "Drehen rechts\tStrg+R", false},
    Separator,
    {CmdBackgroundCheckerboard, "~Schachbrett-Hintergrund", false},
    {CmdBackgroundBlack, "S~chwarzer Hintergrund", false},
    {CmdBackgroundWhite, "~Weißer Hintergrund", false},
    {CmdBackgroundGrey, "~Grauer Hintergrund", false},
    {CmdBackgroundOther, "~Andere Hintergrundfarbe...", false},

    {102, "~Animieren", true},
    {CmdFaster, "Schneller (-10ms)\tStrg+F", false},
    {CmdInterval100, "100 ms\tStrg+1", false},
    {CmdInterval125, "125 ms\tStrg+2", false},
    {CmdInterval150, "150 ms\tStrg+3", false},
    {CmdInterval175, "175 ms\tStrg+4", false},
    {CmdInterval200, "200 ms\tStrg+5", false},
    {CmdInterval250, "250 ms\tStrg+6", false},
    {CmdInterval300, "300 ms\tStrg+7", false},
    {CmdInterval500, "500 ms\tStrg+8", false},
    {CmdSlower, "Langsamer (+10ms)\tStrg+S", false},
    {CmdStop, "Halt\tStrg+0", false},
    Separator,
    {CmdNextTile, "Nächste Kachel\tRechts", false},
    {CmdPreviousTile, "Vorige Kachel\tLinks", false},
    {CmdFirstTile, "Erste Kachel\tPos1", false},
    {CmdLastTile, "Letzte Kachel\tEnde", false},
    Separator,
    {CmdZoomIn, "Vergrößern\tStrg++", false},
    {CmdZoomOut, "Verkleinern\tStrg+-", false},
    {CmdZoom1, "Vergrößerung 1 ×", false},
    {CmdZoom2, "Vergrößerung 2 ×", false},
    {CmdZoom3, "Vergrößerung 3 ×", false},
    {CmdZoom4, "Vergrößerung 4 ×", false},

    {103, "~Hilfe", true},
    {CmdAbout, "~Über Kalimbrosa Animation...\tStrg+A", false},
    {CmdHelp, "~Hilfe...\tStrg+H", false},
    {CmdLanguage, "~Programmsprache...", false},
};

// The menu and the accelerator table share MenuResourceId. That is no clash, since each kind of
// resource has its own table and its own lookup; ids need to be unique only within one table.
constexpr MenuResource Menus[] = {
    {MenuResourceId, MenuEnglish},
    {German(MenuResourceId), MenuGerman},
};

// ----------------------------------------------------------- Accelerators

// The same keys in both languages: Ctrl with the lower-case character.
// clang-format off
constexpr AcceleratorResource Accelerators[] = {
    {'o', CmdOpen},        {'d', CmdShowParameters}, {'p', CmdUseKlaFile},   {'q', CmdExit},
    {'l', CmdRotateLeft},  {'r', CmdRotateRight},    {'f', CmdFaster},       {'1', CmdInterval100},
    {'2', CmdInterval125}, {'3', CmdInterval150},    {'4', CmdInterval175},  {'5', CmdInterval200},
    {'6', CmdInterval250}, {'7', CmdInterval300},    {'8', CmdInterval500},  {'s', CmdSlower},
    {'0', CmdStop},        {'a', CmdAbout},          {'h', CmdHelp},
    // The zoom keys, beyond the nineteen: Ctrl++ also as Ctrl+=, for the
    // plus sits on the equals key of most keyboards.
    {'+', CmdZoomIn},      {'=', CmdZoomIn},         {'-', CmdZoomOut},
    // The stepping keys, pressed alone as in other frame-by-frame viewers:
    // the arrows (and "." and ","), Home and End; Space halts and resumes
    // as Ctrl+0 does.
    {'\0', CmdNextTile, AF_VIRTUALKEY, VK_RIGHT},    {'.', CmdNextTile, AF_CHAR},
    {'\0', CmdPreviousTile, AF_VIRTUALKEY, VK_LEFT}, {',', CmdPreviousTile, AF_CHAR},
    {'\0', CmdFirstTile, AF_VIRTUALKEY, VK_HOME},    {'\0', CmdLastTile, AF_VIRTUALKEY, VK_END},
    {'\0', CmdStop, AF_VIRTUALKEY, VK_SPACE},
};
// clang-format on

constexpr AcceleratorTableResource AcceleratorTables[] = {
    {MenuResourceId, Accelerators},
    {German(MenuResourceId), Accelerators},
};

// ------------------------------------------------------- Dialog templates

constexpr unsigned EntryStyle = CtlAutoScroll | CtlMargin;

// The about box looks the same in both languages; its procedure replaces the
// title with the version.
constexpr ControlTemplate AboutControls[] = {
    {NoControlId, ControlKind::Text, "This software is based in part on the work of the Independent JPEG Group.", 0, 18,
     180, 27, CtlCentre | CtlWordWrap},
    {DID_OK, ControlKind::PushButton, "Ok", 46, 2, 92, 14, 0},
};

// Template order is tab order.
constexpr ControlTemplate ParametersControlsEnglish[] = {
    {DID_OK, ControlKind::PushButton, "OK", 45, 4, 145, 14, CtlDefault},
    {532, ControlKind::GroupBox, "Modify Tiles", 1, 45, 80, 59, 0},
    {519, ControlKind::GroupBox, "Tiles", 80, 45, 170, 59, 0},
    {CtlRotateNone, ControlKind::RadioButton, "Do not rotate", 3, 84, 75, 10, CtlGroupStart},
    {CtlRotateLeft, ControlKind::RadioButton, "Rotate left", 3, 73, 76, 10, 0},
    {CtlRotateRight, ControlKind::RadioButton, "Rotate right", 3, 62, 76, 10, 0},
    {CtlGamma, ControlKind::EntryField, "", 53, 49, 19, 8, EntryStyle},
    {530, ControlKind::Text, "Gamma:", 4, 49, 47, 8, CtlRight},
    {CtlInterval, ControlKind::EntryField, "", 190, 86, 21, 8, EntryStyle},
    {517, ControlKind::Text, "ms", 214, 86, 14, 8, 0},
    {516, ControlKind::Text, "Animation speed:", 85, 86, 103, 8, CtlRight},
    {CtlWaitLast, ControlKind::EntryField, "", 223, 73, 21, 8, EntryStyle},
    {528, ControlKind::Text, "Last:", 184, 73, 37, 8, CtlRight},
    {CtlWaitFirst, ControlKind::EntryField, "", 151, 72, 21, 8, EntryStyle},
    {526, ControlKind::Text, "Wait First:", 82, 72, 67, 8, CtlRight},
    {CtlRows, ControlKind::EntryField, "", 223, 61, 21, 8, EntryStyle},
    {522, ControlKind::Text, "Lines:", 184, 61, 37, 8, CtlRight},
    {CtlColumns, ControlKind::EntryField, "", 151, 60, 21, 8, EntryStyle},
    {520, ControlKind::Text, "Count Columns:", 82, 60, 67, 8, CtlRight},
    {CtlTileCount, ControlKind::EntryField, "", 223, 49, 21, 8, EntryStyle},
    {524, ControlKind::Text, "Count Tiles (<= Col. * Lines):", 82, 49, 139, 8, CtlRight},
    {502, ControlKind::GroupBox, "Playing Direction", 1, 24, 249, 20, 0},
    {CtlDirectionForward, ControlKind::RadioButton, "Forward", 6, 26, 71, 10, CtlGroupStart},
    {CtlDirectionBackward, ControlKind::RadioButton, "Backward", 78, 26, 71, 10, 0},
    {CtlDirectionBoth, ControlKind::RadioButton, "Forward/Backward", 151, 26, 97, 10, 0},
};

// The German layout sits one unit lower (the button also one unit left);
// the direction box three units lower, its buttons also two units left.
constexpr ControlTemplate ParametersControlsGerman[] = {
    {DID_OK, ControlKind::PushButton, "OK", 44, 3, 145, 14, CtlDefault},
    {532, ControlKind::GroupBox, "Bearbeiten", 1, 44, 80, 59, 0},
    {519, ControlKind::GroupBox, "Kacheln (Einzelbilder)", 80, 44, 170, 59, 0},
    {CtlRotateNone, ControlKind::RadioButton, "Nicht drehen", 3, 83, 75, 10, CtlGroupStart},
    {CtlRotateLeft, ControlKind::RadioButton, "Drehen links", 3, 72, 76, 10, 0},
    {CtlRotateRight, ControlKind::RadioButton, "Drehen rechts", 3, 61, 76, 10, 0},
    {CtlGamma, ControlKind::EntryField, "", 53, 48, 19, 8, EntryStyle},
    {530, ControlKind::Text, "Gamma:", 4, 48, 47, 8, CtlRight},
    {CtlInterval, ControlKind::EntryField, "", 190, 85, 21, 8, EntryStyle},
    {517, ControlKind::Text, "ms", 214, 85, 14, 8, 0},
    {516, ControlKind::Text, "Geschwindigkeit:", 85, 85, 103, 8, CtlRight},
    {CtlWaitLast, ControlKind::EntryField, "", 223, 72, 21, 8, EntryStyle},
    {528, ControlKind::Text, "Letzte:", 184, 72, 37, 8, CtlRight},
    {CtlWaitFirst, ControlKind::EntryField, "", 151, 71, 21, 8, EntryStyle},
    {526, ControlKind::Text, "Warten Erste:", 82, 71, 67, 8, CtlRight},
    {CtlRows, ControlKind::EntryField, "", 223, 60, 21, 8, EntryStyle},
    {522, ControlKind::Text, "Zeilen:", 184, 60, 37, 8, CtlRight},
    {CtlColumns, ControlKind::EntryField, "", 151, 59, 21, 8, EntryStyle},
    {520, ControlKind::Text, "Anzahl Spalten:", 82, 59, 67, 8, CtlRight},
    {CtlTileCount, ControlKind::EntryField, "", 223, 48, 21, 8, EntryStyle},
    {524, ControlKind::Text, "Anzahl Kacheln:", 82, 48, 139, 8, CtlRight},
    {502, ControlKind::GroupBox, "Abspielrichtung", 1, 21, 249, 20, 0},
    {CtlDirectionForward, ControlKind::RadioButton, "Vorwärts", 4, 23, 71, 10, CtlGroupStart},
    {CtlDirectionBackward, ControlKind::RadioButton, "Rückwärts", 76, 23, 71, 10, 0},
    {CtlDirectionBoth, ControlKind::RadioButton, "Vorwärts/Rückwärts", 149, 23, 97, 10, 0},
};

// The procedure fills the field with the whole help text.
constexpr ControlTemplate HelpControls[] = {
    {DID_OK, ControlKind::PushButton, "Ok", 117, 0, 79, 14, 0},
    {CtlHelpText, ControlKind::MultiLineEntry, "", 3, 17, 307, 64, CtlReadOnly | CtlWordWrap | CtlBorder | CtlVScroll},
};

// Bilingual, because it is shown before anyone has chosen a language.
constexpr ControlTemplate LanguageControls[] = {
    {1401, ControlKind::GroupBox, "Language Setup", 0, 1, 110, 62, 0},
    {1402, ControlKind::Text, "Choose the language, you want to use in Kalimbrosa:", 2, 25, 105, 25, CtlWordWrap},
    {CtlLanguageEnglish, ControlKind::PushButton, "English", 28, 5, 50, 14, 0},
    {1404, ControlKind::GroupBox, "Verwendete Sprache", 112, 1, 110, 62, 0},
    {1405, ControlKind::Text, "Wählen Sie die Sprache, in der Sie mit Kalimbrosa arbeiten wollen:", 115, 25, 105, 25,
     CtlWordWrap},
    {CtlLanguageGerman, ControlKind::PushButton, "Deutsch", 141, 5, 50, 14, 0},
};

// Both rows of the language dialog use this title and the same LanguageControls, so the dialog
// looks alike whichever of its two ids is asked for.
constexpr const char* LanguageDialogTitle = "Kalimbrosa Animation";

// Each dialog has two rows, but only the parameters dialog has a control table per language; an
// edit to AboutControls, HelpControls or LanguageControls shows under both ids. The four numbers
// are x, y, width and height, with y counted upwards from the bottom: the English OK button at y 4
// and the German one at 3 differ by one unit down. Controls have to fit the size given here: in
// the parameters dialog the box "Tiles" starts at 80 and is 170 wide, so it ends at 250 of 253,
// and its top is at 45 + 59 = 104 of 107.
constexpr DialogTemplate Dialogs[] = {
    {DialogAbout, VersionText, true, 82, 1, 180, 94, AboutControls},
    {German(DialogAbout), VersionText, true, 82, 1, 180, 94, AboutControls},
    {DialogParameters, "Animation Parameters", true, 9, 43, 253, 107, ParametersControlsEnglish},
    {German(DialogParameters), "Animations Parameter", true, 9, 43, 253, 107, ParametersControlsGerman},
    {DialogHelp, "Hilfe", true, 38, 29, 312, 84, HelpControls},
    {German(DialogHelp), "Hilfe", true, 38, 29, 312, 84, HelpControls},
    {DialogLanguage, LanguageDialogTitle, false, 41, 31, 223, 66, LanguageControls},
    {German(DialogLanguage), LanguageDialogTitle, false, 41, 31, 223, 66, LanguageControls},
};

// ---------------------------------------------------------------- Strings

struct StringResource {
    // Has to be unique within Strings: the search stops at the first match, so a second row with
    // the same id would compile but never be found.
    int id;
    // Points to a literal, so it is never to be freed or written to. The two questions about an
    // existing file hold exactly one "%s" in each language and the other texts hold none; a
    // translation must keep that, because the code that fills in the name cannot tell which
    // language it was given.
    const char* text;
};

// The texts stand as the program has always shown them, spelling included;
// "%s" takes the file name.
constexpr StringResource Strings[] = {
    {StringCreateKlaCaption, "Create KLA file"},
    {StringKlaExistsQuestion, "The KLA file: %sallready exists. Replace existing file?"},
    {StringKlaSaveError, "Error on saving animation parameters (KLA file). Animation parameters could not be saved."},
    {StringLanguageTag, "ENGLISH"},
    {StringFileDialogTitle, "Load JPEG Animation"},
    {StringFileDialogButton, "Load"},
    // Saving the film; "%s" takes the file name.
    {StringFilmCaption, "Create WebP file"},
    {StringFilmExistsQuestion, "The WebP file: %s already exists. Replace existing file?"},
    {StringFilmSaveError, "Error on saving the film as animated WebP. The film could not be saved."},
    {StringFilmDialogTitle, "Save the film as animated WebP"},
    {StringFilmDialogButton, "Save"},
    {StringFilmProgress, "Saving the film..."},
    // The background colour dialog's title.
    {StringBackgroundColourTitle, "Background colour"},

    {German(StringCreateKlaCaption), "KLA-Datei erzeugen"},
    {German(StringKlaExistsQuestion), "Die KLA-Datei: %sexistiert bereits. Datei überschreiben?"},
    {German(StringKlaSaveError),
     "Fehler beim Speichern der Animationsparameter als KLA-Datei. Animationsparameter wurden nicht gesichert."},
    {German(StringLanguageTag), "GERMAN"},
    {German(StringFileDialogTitle), "JPEG-Animation Laden"},
    {German(StringFileDialogButton), "Laden"},
    {German(StringFilmCaption), "WebP-Datei erzeugen"},
    {German(StringFilmExistsQuestion), "Die WebP-Datei: %s existiert bereits. Datei überschreiben?"},
    {German(StringFilmSaveError),
     "Fehler beim Speichern des Films als animierte WebP-Datei. Der Film wurde nicht gesichert."},
    {German(StringFilmDialogTitle), "Film als animiertes WebP sichern"},
    {German(StringFilmDialogButton), "Sichern"},
    {German(StringFilmProgress), "Film wird gesichert..."},
    {German(StringBackgroundColourTitle), "Hintergrundfarbe"},
};

// Serves all four kinds of table, as it needs nothing of a record but a member named id that
// compares with an int. Taking the array by reference lets the compiler deduce N, so a table can
// grow without a count to maintain; a bare pointer would not compile here. The records need no
// order, since the search runs from front to back.
template <typename Record, std::size_t N>
const Record* FindById(const Record (&table)[N], int id) {
    // When nothing matches, find_if returns table + N, one past the last record. For Menus, with
    // two records, that is table + 2, an address that may be compared but not read.
    const Record* found = std::find_if(table, table + N, [id](const Record& record) { return record.id == id; });
    // Turns the past-the-end address into null, so callers have one plain test for an unknown id
    // and never see a pointer outside the table.
    return found == table + N ? nullptr : found;
}

}  // namespace

// Null for an id that has no row in Menus; the caller has to test for it before reading the items.
const MenuResource* FindMenuResource(int id) {
    return FindById(Menus, id);
}

// Both ids lead to the same Accelerators array, so the caller can use one id, already shifted for
// the language, for the menu and its keys alike. In the rows marked AF_VIRTUALKEY the '\0' is only
// a filler and the VK_ constant names the key. Several keys may lead to one command, as '+' and
// '=' both do to CmdZoomIn, so a search from command to key can meet more than one row.
const AcceleratorTableResource* FindAcceleratorTable(int id) {
    return FindById(AcceleratorTables, id);
}

// The English and German parameters templates list the same control ids in the same order, so code
// that reaches a control by its id works with either. A control added to one has to be added to
// the other at the same place, which also keeps the tab order equal. Null for an unknown id.
const DialogTemplate* FindDialogTemplate(int id) {
    return FindById(Dialogs, id);
}

// Hands out the bare text instead of the record: StringFilmDialogButton gives "Save", and
// German(StringFilmDialogButton) gives "Sichern".
const char* FindStringResource(int id) {
    const StringResource* found = FindById(Strings, id);
    // The test must come before text is read, since FindById returns null for an unknown id. That
    // null is passed on, not replaced by an empty string or the English text, so a caller that
    // formats or shows the result has to check it first.
    return found == nullptr ? nullptr : found->text;
}
