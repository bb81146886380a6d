// Saving the film as it plays as an animated WebP: one loop of the tiles in
// playing order with their pauses, as the window shows them (turned,
// gamma-corrected, zoomed, transparent where they are), looping forever.
#pragma once

#include <string>

#include "ui/pm.h"

// The command: the save-as dialog beside the sheet, the question before an
// existing file is replaced, the encoding under a progress window that can
// cancel it, and the careful write of params/safe_file_write.h; a failure
// shows the save-error message.
// True when the file was written.
bool SaveFilmAsWebP(HWND client);

// The film of the animation on screen, encoded and written to path, with
// the progress window (no dialog, no question). A cancelled save leaves no
// file and nothing of one, and so does a failed one where a new file or a
// replacement was to be made.
enum class FilmSaveResult { Written, Cancelled, Failed };
FilmSaveResult WriteShownFilm(HWND owner, const std::string& path);
