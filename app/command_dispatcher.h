// Menu and accelerator commands.
#pragma once

#include "ui/pm.h"

MRESULT DispatchCommand(HWND client, int command);

// A file dropped on the client: opened as the open command opens the file
// chosen in its dialog. The path is copied; it need not outlive the call.
MRESULT OpenDroppedFile(HWND client, const char* path);

// While a command (or a dropped file's load) runs, its dialogs may run
// nested message loops; work started from a timer waits for it to end.
class CommandScope {
public:
    CommandScope();
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;
};
bool CommandRunning();
