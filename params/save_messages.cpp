#include "params/save_messages.h"

#include <sys/stat.h>

#include <vector>

#include "app/main_window.h"
#include "ui/pm.h"
#include "ui/resources.h"

namespace {

constexpr int CaptionCapacity = 100;
constexpr int ErrorTextCapacity = 1000;

// The part after the last slash, else all; a backslash is part of the name.
std::string FileNamePart(const std::string& path) {
    const std::size_t separator = path.rfind('/');
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The name goes in as plain text: a "%" in it is just a character.
std::string SubstituteName(const char* text, const std::string& name) {
    std::string result = text;
    const std::size_t slot = result.find("%s");
    if (slot != std::string::npos) result.replace(slot, 2, name);
    return result;
}

}  // namespace

bool SomethingAt(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

bool MayReplaceFile(const std::string& path, int questionId, int questionCapacity, int captionId) {
    std::vector<char> question(static_cast<std::size_t>(questionCapacity), '\0');
    char caption[CaptionCapacity] = {};
    LoadUiString(questionId, question.data(), questionCapacity);
    LoadUiString(captionId, caption, sizeof caption);
    const std::string text = SubstituteName(question.data(), FileNamePart(path));
    return WinMessageBox(HWND_DESKTOP, TheMainWindow.frame, text.c_str(), caption, 0, MB_YESNO | MB_QUERY) == MBID_YES;
}

void ShowSaveFailure(int textId) {
    char text[ErrorTextCapacity] = {};
    LoadUiString(textId, text, sizeof text);
    WinMessageBox(HWND_DESKTOP, TheMainWindow.frame, text, nullptr, 0, MB_OK | MB_ERROR);
}
