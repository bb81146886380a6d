// Qt's own texts (the file dialog's labels, the message boxes' buttons, the
// fields' context menus) in the interface language, as the program's own
// strings are: German from Qt's translation while the language is German,
// Qt's English otherwise. Every window that shows such texts calls it as it
// opens, so a language chosen during the run holds from the next window on.
#pragma once

void FollowInterfaceLanguage();
