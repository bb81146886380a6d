// The main frame's title: the program's name, and while playback is halted
// the tile shown and the tile count after it ("Kalimbrosa Animation - 5/12").
#pragma once

#include <cstddef>

inline constexpr const char* MainWindowTitle = "Kalimbrosa Animation";

// The title for the playback state of now, into buffer (cut to capacity).
void FrameTitleText(char* buffer, std::size_t capacity);

// Sets the frame's title when it differs from the one last set. Cheap enough
// for every beat: no allocation, and the window system is asked only on a
// change. While playback is held the title stays as it is.
void ShowPlaybackInTitle();

// The title is the plain one again, as the frame is created with it.
void ResetFrameTitle();
