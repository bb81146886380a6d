// Saving the parameter file: the parameters shown in the dialog, a question
// before an existing file is replaced, and a replacement that never leaves a
// half-written file in place of the old one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/playback.h"
#include "params/parameter_file.h"
#include "params/parameters_dialog.h"
#include "ui/pm.h"
#include "ui/resources.h"

ParameterFileWriter WriteParameterFileBytes = ::write;

namespace {

constexpr int QuestionTextCapacity = 100;
constexpr int CaptionCapacity = 100;
constexpr int ErrorTextCapacity = 1000;
constexpr int TemporaryNameAttempts = 100;
constexpr mode_t NewFileMode = 0666;  // narrowed by the umask, as any new file

// ---- The file's lines.

std::string KeywordLine(const char* keyword) {
    return std::string(keyword) + '\n';
}

std::string NumberLine(const char* keyword, std::int32_t value) {
    return std::string(keyword) + ' ' + std::to_string(value) + '\n';
}

// Two decimals and a point whatever the locale; printf would follow LC_NUMERIC.
std::string GammaLine(const char* keyword, float gamma) {
    char digits[64];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, static_cast<double>(gamma), std::chars_format::fixed, 2);
    const std::string value = error == std::errc() ? std::string(digits, end) : std::string("1.00");
    return std::string(keyword) + ' ' + value + '\n';
}

const char* RotationKeyword(std::int32_t rotation) {
    if (rotation == RotationLeft) return "-ROTATELEFT";
    if (rotation == RotationRight) return "-ROTATERIGHT";
    return "-ROTATENONE";
}

std::vector<std::string> ParameterFileLines(const AnimationParameters& p) {
    std::vector<std::string> lines = {
        KeywordLine(ParameterSignature),
        NumberLine("-CX", p.columns),
        NumberLine("-CY", p.rows),
        NumberLine("-PICS", p.tileCount),
        NumberLine("-TIMER", p.intervalMs),
        KeywordLine(RotationKeyword(p.rotation)),
        NumberLine("-WAITFIRST", p.waitFirst),
        NumberLine("-WAITLAST", p.waitLast),
        GammaLine("-GAMMA", p.gamma),
    };
    if (p.direction == 0 || (p.direction & Forward) != 0) lines.push_back(KeywordLine("-PLAY_FORWARD"));
    if ((p.direction & Backward) != 0) lines.push_back(KeywordLine("-PLAY_BACKWARD"));
    return lines;
}

// ---- Replacing the file.

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A parameter file that is a symbolic link is replaced where it points, as
// writing through it would.
std::string ResolvedTarget(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

// A new file in the target's folder, so that renaming it over the target
// stays on one file system and is atomic.
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        temporary = folder + "/.kla-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode);
        if (descriptor >= 0) return descriptor;
        if (errno != EEXIST) break;
    }
    temporary.clear();
    return -1;
}

// Each line with one write call; a line counts only when all of its bytes
// were written, and after the first failure nothing more is attempted.
bool WriteLines(int descriptor, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const ssize_t written = WriteParameterFileBytes(descriptor, line.data(), line.size());
        if (written < 0 || static_cast<std::size_t>(written) != line.size()) return false;
    }
    return true;
}

void SyncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

// The old file stays as it was unless the new one is complete on disk.
bool ReplaceFile(const std::string& path, const std::vector<std::string>& lines) {
    const std::string target = ResolvedTarget(path);
    std::string temporary;
    const int descriptor = CreateTemporaryBeside(target, temporary);
    if (descriptor < 0) return false;

    // Replacing keeps the old file's permissions.
    struct stat old;
    bool ok = true;
    if (stat(target.c_str(), &old) == 0) ok = fchmod(descriptor, old.st_mode & 07777) == 0;
    ok = ok && WriteLines(descriptor, lines);
    ok = ok && fsync(descriptor) == 0;
    ok = close(descriptor) == 0 && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    SyncFolder(FolderOf(target));
    return true;
}

// ---- The messages.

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

bool MayReplace(const std::string& path) {
    char question[QuestionTextCapacity] = {};
    char caption[CaptionCapacity] = {};
    LoadUiString(StringKlaExistsQuestion, question, sizeof question);
    LoadUiString(StringCreateKlaCaption, caption, sizeof caption);
    const std::string text = SubstituteName(question, FileNamePart(path));
    return WinMessageBox(HWND_DESKTOP, TheMainWindow.frame, text.c_str(), caption, 0, MB_YESNO | MB_QUERY) == MBID_YES;
}

void ShowSaveError() {
    char text[ErrorTextCapacity] = {};
    LoadUiString(StringKlaSaveError, text, sizeof text);
    WinMessageBox(HWND_DESKTOP, TheMainWindow.frame, text, nullptr, 0, MB_OK | MB_ERROR);
}

}  // namespace

bool SaveParameterFile(const char* jpegPath, AnimationParameters& parameters) {
    // 1. Only beside a picture.
    if (jpegPath == nullptr || jpegPath[0] == '\0') return false;
    // 2. The running animation keeps its parameters and stands still meanwhile.
    const AnimationParameters running = CurrentParameters;
    const bool wasHalted = HoldPlayback();
    // 3. The user checks the values for the file.
    ShowParametersDialog();
    // 4. and 5. Replace an existing file only when the user says so.
    const std::string path = ParameterFilePath(jpegPath);
    bool saved = false;
    if (!CanOpenForReading(path.c_str()) || MayReplace(path)) {
        // 6. and 7.
        saved = ReplaceFile(path, ParameterFileLines(parameters));
        if (!saved) ShowSaveError();
    }
    // 8. The edits reach only the file.
    CurrentParameters = running;
    ReleasePlayback(wasHalted);
    return saved;
}
