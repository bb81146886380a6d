// The compiled-in resource catalogue: menus, accelerators, dialog templates,
// strings and the icon, English under N and German under 10000 + N. Texts are
// UTF-8.
#pragma once

#include <cstdint>
#include <span>

#include "ui/pm.h"

inline constexpr int GermanResourceOffset = 10000;

struct MenuItemResource {
    int id;            // command identifier, submenu identifier, or 0 for a separator
    const char* text;  // "~" marks the mnemonic, "\t" starts the shortcut label; null for a separator
    bool submenu;      // true: a submenu title; the items that follow belong to it until the next title
};

struct MenuResource {
    int id;
    std::span<const MenuItemResource> items;
};

struct AcceleratorResource {
    char key;     // the lower-case character, taken together with Ctrl
    int command;  // sent as WM_COMMAND as if the menu item had been chosen
    // The kind: AF_CHAR with AF_CONTROL for the program's Ctrl keys, AF_CHAR
    // alone for a character pressed on its own, AF_VIRTUALKEY for a named key
    // (virtualKey, pressed alone; key is then '\0').
    USHORT flags = AF_CHAR | AF_CONTROL;
    USHORT virtualKey = 0;
};

struct AcceleratorTableResource {
    int id;
    std::span<const AcceleratorResource> entries;
};

enum class ControlKind { PushButton, RadioButton, GroupBox, Text, EntryField, MultiLineEntry };

// Control style bits.
enum : unsigned {
    CtlDefault = 1u << 0,     // the default push button
    CtlGroupStart = 1u << 1,  // the first radio button of a group of automatic radio buttons
    CtlRight = 1u << 2,       // right-aligned text
    CtlCentre = 1u << 3,      // centred text
    CtlWordWrap = 1u << 4,
    CtlReadOnly = 1u << 5,
    CtlBorder = 1u << 6,
    CtlVScroll = 1u << 7,
    CtlAutoScroll = 1u << 8,  // entry field scrolls horizontally as the user types
    CtlMargin = 1u << 9,
};

inline constexpr int NoControlId = -1;  // static texts that nothing addresses

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, cx, cy;  // dialog units, origin at the dialog's lower-left corner
    unsigned style;
};

struct DialogTemplate {
    int id;
    const char* title;
    bool systemMenu;   // false: title bar only
    int x, y, cx, cy;  // dialog units, screen lower-left origin (used only when centring fails)
    std::span<const ControlTemplate> controls;
};

struct IconResource {
    int size;                   // width and height in pixels
    const std::uint32_t* argb;  // size * size pixels, top row first, 0xAARRGGBB
};

const MenuResource* FindMenuResource(int id);
const AcceleratorTableResource* FindAcceleratorTable(int id);
const DialogTemplate* FindDialogTemplate(int id);
const char* FindStringResource(int id);
std::span<const IconResource> ApplicationIcons();

// The identifier rule: 10000 + id when the language is German, else id.
int LocalisedResourceId(int id);
// Loads string LocalisedResourceId(id), cut to capacity bytes with its terminator.
int LoadUiString(int id, char* buffer, int capacity);
// Runs template LocalisedResourceId(id) modally, parent the desktop.
int RunUiDialog(int id, HWND owner, PFNWP procedure);
MRESULT LanguageDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2);

// Identifiers of the catalogue.
enum : int {
    MenuResourceId = 1,
    DialogAbout = 100,
    DialogParameters = 501,
    DialogHelp = 600,
    DialogLanguage = 700,

    StringCreateKlaCaption = 101,
    StringKlaExistsQuestion = 102,
    StringKlaSaveError = 103,
    StringLanguageTag = 110,
    StringFileDialogTitle = 112,
    StringFileDialogButton = 113,
    // Saving the film as an animated picture.
    StringFilmCaption = 121,
    StringFilmExistsQuestion = 122,
    StringFilmSaveError = 123,
    StringFilmDialogTitle = 124,
    StringFilmDialogButton = 125,
    StringFilmProgress = 126,

    CmdOpen = 1010,
    CmdShowParameters = 1020,
    CmdUseKlaFile = 1030,
    CmdAutoLoad = 1040,
    CmdLiveReload = 1045,
    CmdSaveParameters = 1050,
    CmdSaveFilm = 1055,
    CmdExit = 1060,
    CmdRotateLeft = 2010,
    CmdRotateRight = 2020,
    CmdStop = 3000,
    CmdInterval100 = 3100,
    CmdInterval125 = 3125,
    CmdInterval150 = 3150,
    CmdInterval175 = 3175,
    CmdInterval200 = 3200,
    CmdInterval250 = 3250,
    CmdInterval300 = 3300,
    CmdInterval500 = 3500,
    CmdSlower = 3600,
    CmdFaster = 3700,
    // Stepping through the film tile by tile.
    CmdNextTile = 3710,
    CmdPreviousTile = 3720,
    CmdFirstTile = 3730,
    CmdLastTile = 3740,
    CmdZoom1 = 3801,  // a zoom item's factor is its identifier minus 3800
    CmdZoom2 = 3802,
    CmdZoom3 = 3803,
    CmdZoom4 = 3804,
    CmdZoomIn = 3810,
    CmdZoomOut = 3820,
    CmdBackgroundCheckerboard = 3901,
    CmdBackgroundBlack = 3902,
    CmdBackgroundWhite = 3903,
    CmdBackgroundGrey = 3904,
    CmdBackgroundOther = 3905,
    StringBackgroundColourTitle = 120,
    CmdAbout = 4010,
    CmdHelp = 4020,
    CmdLanguage = 4030,

    CtlLanguageGerman = 701,
    CtlLanguageEnglish = 702,
    CtlHelpText = 601,

    CtlDirectionForward = 503,
    CtlDirectionBackward = 504,
    CtlDirectionBoth = 505,
    CtlRotateNone = 513,
    CtlRotateLeft = 514,
    CtlRotateRight = 515,
    CtlInterval = 518,
    CtlColumns = 521,
    CtlRows = 523,
    CtlTileCount = 525,
    CtlWaitFirst = 527,
    CtlWaitLast = 529,
    CtlGamma = 531,
};
