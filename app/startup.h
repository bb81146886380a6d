// Start-up, the main loop and shut-down, given the face of the window system.
#pragma once

class WindowSystem;

// Everything shared at its start-up value: parameter defaults, initial
// settings and playback state, empty load path, no frame table.
void SetInitialState();

int RunKalimbrosa(int argc, char** argv, WindowSystem& face);
