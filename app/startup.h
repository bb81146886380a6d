// Start-up, the main loop and shut-down, given the face of the window system.
#pragma once

class WindowSystem;

int RunKalimbrosa(int argc, char** argv, WindowSystem& face);
