#include "ui/resources.h"
#include "ui/settings.h"

namespace {
// Strings and templates are compiled in, so neither needs a resource module
// nor the anchor block.
constexpr ULONG ExecutableModule = 0;
constexpr HAB AnyAnchor = nullptr;
}  // namespace

int LocalisedResourceId(int id) {
    return Settings.language == LanguageGerman ? GermanResourceOffset + id : id;
}

int LoadUiString(int id, char* buffer, int capacity) {
    return WinLoadString(AnyAnchor, ExecutableModule, static_cast<ULONG>(LocalisedResourceId(id)), capacity, buffer);
}

int RunUiDialog(int id, HWND owner, PFNWP procedure) {
    // Every dialog belongs to the desktop, so that it centres on the screen
    // rather than on its owner.
    return static_cast<int>(WinDlgBox(HWND_DESKTOP, owner, procedure, ExecutableModule,
                                      static_cast<ULONG>(LocalisedResourceId(id)), nullptr));
}
