// Saving the film as it plays as an animated WebP: one loop of the tiles in
// playing order with their pauses, as the window shows them (turned,
// gamma-corrected, zoomed, transparent where they are), looping forever.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/pm.h"

// The command: the save-as dialog beside the sheet, the question before an
// existing file is replaced, the encoding under a progress window that can
// cancel it, and an atomic write; a failure shows the save-error message.
// True when the file was written.
bool SaveFilmAsWebP(HWND client);

// The film of the animation on screen, encoded and written to path, with
// the progress window (no dialog, no question). A cancelled or failed save
// leaves no file and nothing of one.
enum class FilmSaveResult { Written, Cancelled, Failed };
FilmSaveResult WriteShownFilm(HWND owner, const std::string& path);

// The whole file at path, or nothing: written beside it under a temporary
// name, synced and renamed over it. An existing file keeps its permissions;
// a symbolic link is replaced where it points.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);
