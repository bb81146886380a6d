// The background items of the menu: each chooses what shows under the
// transparent pixels and beside the picture, and the client shows it at once,
// without loading anything again.
#pragma once

#include "ui/pm.h"

void ChooseBackground(HWND client, int command);
// The item of the background in use, for its check mark.
bool BackgroundChosen(int command);
