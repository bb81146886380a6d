// Choosing a picture in the standard open-file dialog.
#pragma once

#include <string>

#include "ui/pm.h"

bool ChooseAnimationFile(HWND owner, char* loadPath, int loadPathCapacity);
bool RunFileDialog(HWND owner, const char* title, const char* okButton, const char* startFolder, int* typeIndex,
                   char* result, int resultCapacity);
MRESULT FileDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2);
// A title or button text cut to what the file dialog shows, never inside a
// UTF-8 sequence.
std::string FileDialogText(const char* text);
