// Choosing where the film goes: the standard file dialog as a save-as
// dialog, in the style of the open-file dialog, starting beside the sheet
// with the sheet's name and ".webp".
#pragma once

#include <string>

#include "ui/pm.h"

// The start text for a sheet: its folder, its name without the extension,
// ".webp". "/pics/walk.jpg" gives "/pics/walk.webp".
std::string FilmStartText(const std::string& sheetPath);

// True when the user confirmed a name; it is then in path.
bool ChooseFilmFile(HWND owner, const std::string& sheetPath, std::string& path);
