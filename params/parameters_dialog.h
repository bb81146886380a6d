// The modal dialog that shows and edits the current parameters.
#pragma once

#include "ui/pm.h"

int ShowParametersDialog();
MRESULT ParametersDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2);
