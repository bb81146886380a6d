// Menu and accelerator commands.
#pragma once

#include "ui/pm.h"

MRESULT DispatchCommand(HWND client, int command);
