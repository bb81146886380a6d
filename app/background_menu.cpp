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

}  // namespace

void ChooseBackground(HWND client, int command) {
    const BackgroundItem* item = FindItem(command);
    if (item == nullptr) return;
    Background.colour = item->colour;
    // The tiles as they are, drawn anew over the new background.
    WinInvalidateRect(client, nullptr, 0);
}

bool BackgroundChosen(int command) {
    const BackgroundItem* item = FindItem(command);
    return item != nullptr && item->colour == Background.colour;
}
