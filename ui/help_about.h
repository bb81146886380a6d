// The help and about dialogs of the Help menu and the texts they show.
#pragma once

#include "ui/pm.h"

inline constexpr const char* VersionText = "Kalimbrosa Animation 1.01 Rev.20010326";

extern const char* const HelpTextEnglish;
extern const char* const HelpTextGerman;

MRESULT HelpDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2);
MRESULT AboutDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2);
