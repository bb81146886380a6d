#include "app/background_menu.h"

#include <algorithm>
#include <cstdint>

#include "ui/background.h"
#include "ui/resources.h"

namespace {

struct BackgroundItem {
    int command;
    std::int32_t colour;  // as BackgroundChoice holds it
};

constexpr BackgroundItem BackgroundItems[] = {
    {CmdBackgroundCheckerboard, CheckerboardBackground},
    {CmdBackgroundBlack, 0x000000},
    {CmdBackgroundWhite, 0xFFFFFF},
    {CmdBackgroundGrey, 0x808080},
};

const BackgroundItem* FindItem(int command) {
    const auto found = std::find_if(std::begin(BackgroundItems), std::end(BackgroundItems),
                                    [command](const BackgroundItem& item) { return item.command == command; });
    return found == std::end(BackgroundItems) ? nullptr : found;
}

// The tiles as they are, drawn anew over the new background.
void ShowBackground(HWND client, std::int32_t colour) {
    Background.colour = colour;
    WinInvalidateRect(client, nullptr, 0);
}

// Grey when the checkerboard is in use: the dialog needs one colour to start from.
constexpr ULONG OtherColourStart = 0x808080;
constexpr int TitleCapacity = 100;

void ChooseOtherColour(HWND client) {
    char title[TitleCapacity] = "";
    LoadUiString(StringBackgroundColourTitle, title, sizeof title);
    ULONG colour =
        Background.colour == CheckerboardBackground ? OtherColourStart : static_cast<ULONG>(Background.colour);
    // The animation plays on under the dialog; nothing it draws from changes.
    if (!WinColorDlg(client, title, &colour)) return;
    ShowBackground(client, static_cast<std::int32_t>(colour & static_cast<ULONG>(MaxBackgroundColour)));
}

}  // namespace

void ChooseBackground(HWND client, int command) {
    if (command == CmdBackgroundOther) {
        ChooseOtherColour(client);
        return;
    }
    const BackgroundItem* item = FindItem(command);
    if (item != nullptr) ShowBackground(client, item->colour);
}

bool BackgroundChosen(int command) {
    // The other colour's item stands for every colour that has no item.
    if (command == CmdBackgroundOther)
        return std::none_of(std::begin(BackgroundItems), std::end(BackgroundItems),
                            [](const BackgroundItem& item) { return item.colour == Background.colour; });
    const BackgroundItem* item = FindItem(command);
    return item != nullptr && item->colour == Background.colour;
}
