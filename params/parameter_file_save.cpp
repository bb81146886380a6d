// Saving the parameter file: the parameters shown in the dialog, a question
// before an existing file is replaced, and a replacement that never leaves a
// half-written file in place of the old one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>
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

// Temporaries are named for the file they replace, with a part no one can
// foresee, so that names planted in a shared folder never block a save, and
// a save that was killed halfway leaves a name the next save beside the
// same file recognises and removes: ".walk.KLA.kalimbrosa-<random>.tmp".
constexpr const char* TemporaryMark = ".kalimbrosa-";
constexpr std::size_t TemporaryRandomChars = 12;  // about 71 bits
constexpr int TemporaryNameAttempts = 100;
constexpr const char* TemporaryEnd = ".tmp";
// What of the file's name goes into its temporaries' names, so that mark,
// random part and end still fit in the longest name (NAME_MAX 255).
constexpr std::size_t MaxNameInTemporary = 200;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TemporaryPrefix(const std::string& target) {
    std::string prefix = ".";
    prefix.append(NameOf(target), 0, MaxNameInTemporary);
    prefix.append(TemporaryMark);
    return prefix;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Anything at the path counts, a link that points nowhere included;
// whether it can be opened does not matter.
bool SomethingAt(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// As the effective user: what a plain open for writing would be allowed.
bool UserMayWrite(const std::string& path) {
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The kernel's rule for protected symbolic links, kept whether or not the
// system has it switched on: in a sticky folder that everyone may write, a
// link is followed only when it belongs to the user or to the folder's
// owner, so that no one else can point a name there at a file of ours.
bool MayFollowLink(const std::string& link, const struct stat& linkStatus) {
    struct stat folder;
    if (stat(FolderOf(link).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || linkStatus.st_uid == geteuid() || linkStatus.st_uid == folder.st_uid;
}

// Temporaries of ours for this file that a killed save left behind: regular
// files of this user only, never what someone else put there.
void RemoveLeftoverTemporaries(const std::string& target) {
    DIR* folder = opendir(FolderOf(target).c_str());
    if (folder == nullptr) return;
    const std::string prefix = TemporaryPrefix(target);
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || !EndsWith(name, TemporaryEnd)) continue;
        struct stat status;
        if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == geteuid())
            unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

// Letters and digits no one can foresee, from the system's random source.
std::string UnforeseenPart() {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Alphabet - 2);
    std::string part;
    for (std::size_t i = 0; i < TemporaryRandomChars; ++i) part += Alphabet[pick(source)];
    return part;
}

// A new file in the target's folder, so that renaming it over the target
// stays on one file system and is atomic. O_EXCL never opens what is there;
// a name that is taken is tried anew with another random part.
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
    const std::string start = FolderOf(target) + "/" + TemporaryPrefix(target);
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        temporary = start + UnforeseenPart() + TemporaryEnd;
        const int descriptor =
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
        if (descriptor >= 0) return descriptor;
        if (errno != EEXIST) break;
    }
    temporary.clear();
    return -1;
}

std::size_t TotalBytes(const std::vector<std::string>& lines) {
    std::size_t total = 0;
    for (const std::string& line : lines) total += line.size();
    return total;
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
// Replacing keeps the old file's permissions.
bool ReplaceAtomically(const std::string& target, const std::vector<std::string>& lines, const struct stat* old) {
    std::string temporary;
    const int descriptor = CreateTemporaryBeside(target, temporary);
    if (descriptor < 0) return false;
    bool ok = old == nullptr || fchmod(descriptor, old->st_mode & 07777) == 0;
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

// The file itself written, so that every name of it sees the new text. The
// new bytes go over the old ones first and the file is cut to their length
// only then: a write killed at any moment leaves at least as many bytes as
// the shorter of the two texts. A short write leaves what was written.
bool WriteInPlace(const std::string& path, const std::vector<std::string>& lines, const struct stat& expected,
                  bool throughLink) {
    // Never waits: the file was a regular one a moment ago. A file swapped
    // in for it since is not written.
    const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (throughLink ? 0 : O_NOFOLLOW);
    const int descriptor = open(path.c_str(), flags);
    if (descriptor < 0) return false;
    struct stat opened;
    bool ok = fstat(descriptor, &opened) == 0 && opened.st_dev == expected.st_dev && opened.st_ino == expected.st_ino;
    ok = ok && WriteLines(descriptor, lines);
    ok = ok && ftruncate(descriptor, static_cast<off_t>(TotalBytes(lines))) == 0;
    ok = ok && fsync(descriptor) == 0;
    return close(descriptor) == 0 && ok;
}

// How the file is written depends on what is there:
// - nothing: a new file, made whole beside it and renamed into place;
// - a symbolic link the kernel's rule would not follow: nothing is written;
// - a file the user may not write, or no regular file at all (a folder, a
//   FIFO, a device): nothing is written, as a plain write would fail or
//   block;
// - a file reached through a symbolic link, a file with more than one name,
//   or one in a folder the user cannot write (where no temporary can be
//   made): written in place, through the link as a plain write would;
// - any other file: replaced atomically, as a new one.
bool WriteParameterFile(const std::string& path, const std::vector<std::string>& lines) {
    RemoveLeftoverTemporaries(path);
    struct stat entry;
    if (lstat(path.c_str(), &entry) != 0) return ReplaceAtomically(path, lines, nullptr);
    const bool link = S_ISLNK(entry.st_mode);
    if (link && !MayFollowLink(path, entry)) return false;
    struct stat existing;
    if (stat(path.c_str(), &existing) != 0) return link ? false : ReplaceAtomically(path, lines, nullptr);
    if (!S_ISREG(existing.st_mode) || !UserMayWrite(path)) return false;
    if (link || existing.st_nlink > 1 || !UserMayWrite(FolderOf(path)))
        return WriteInPlace(path, lines, existing, link);
    return ReplaceAtomically(path, lines, &existing);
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
    // Only beside a picture.
    if (jpegPath == nullptr || jpegPath[0] == '\0') return false;
    // The running animation keeps its parameters and stands still meanwhile.
    const AnimationParameters running = CurrentParameters;
    const bool wasHalted = HoldPlayback();
    // The user checks the values for the file.
    ShowParametersDialog();
    // Replace an existing file only when the user says so; the question
    // names the file as the user sees it, a link by its own name.
    const std::string path = ParameterFilePath(jpegPath);
    bool saved = false;
    if (!SomethingAt(path) || MayReplace(path)) {
        // Write the lines, or tell the user that they could not be saved.
        saved = WriteParameterFile(path, ParameterFileLines(parameters));
        if (!saved) ShowSaveError();
    }
    // The edits reach only the file.
    CurrentParameters = running;
    ReleasePlayback(wasHalted);
    return saved;
}
