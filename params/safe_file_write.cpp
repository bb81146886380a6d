// The careful write: the link rule, the temporaries, the two ways of
// writing and the syncs that make a save last.
#include "params/safe_file_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>

namespace {

constexpr mode_t NewFileMode = 0666;  // narrowed by the umask, as any new file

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

// ---- The temporaries.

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

std::string TemporaryPrefix(const std::string& target) {
    std::string prefix = ".";
    prefix.append(NameOf(target), 0, MaxNameInTemporary);
    prefix.append(TemporaryMark);
    return prefix;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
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

// ---- What is there.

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

// ---- Writing.

std::size_t TotalBytes(const std::vector<std::string_view>& pieces) {
    std::size_t total = 0;
    for (const std::string_view piece : pieces) total += piece.size();
    return total;
}

bool WritePiece(int descriptor, std::string_view piece, const SafeWriteOptions& options) {
    if (options.pieces == PieceWrites::OneCallEach) {
        const ssize_t written = options.writer(descriptor, piece.data(), piece.size());
        return written >= 0 && static_cast<std::size_t>(written) == piece.size();
    }
    while (!piece.empty()) {
        const ssize_t written = options.writer(descriptor, piece.data(), piece.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        piece.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// After the first failure nothing more is attempted.
bool WritePieces(int descriptor, const std::vector<std::string_view>& pieces, const SafeWriteOptions& options) {
    for (const std::string_view piece : pieces)
        if (!WritePiece(descriptor, piece, options)) return false;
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
bool ReplaceAtomically(const std::string& target, const std::vector<std::string_view>& pieces,
                       const SafeWriteOptions& options, const struct stat* old) {
    std::string temporary;
    const int descriptor = CreateTemporaryBeside(target, temporary);
    if (descriptor < 0) return false;
    bool ok = old == nullptr || fchmod(descriptor, old->st_mode & 07777) == 0;
    ok = ok && WritePieces(descriptor, pieces, options);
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

// The file itself written, so that every name of it sees the new contents.
// The new bytes go over the old ones first and the file is cut to their
// length only then: a write killed at any moment leaves at least as many
// bytes as the shorter of the two. A short write leaves what was written.
bool WriteInPlace(const std::string& path, const std::vector<std::string_view>& pieces, const SafeWriteOptions& options,
                  const struct stat& expected, bool throughLink) {
    // Never waits: the file was a regular one a moment ago. A file swapped
    // in for it since is not written.
    const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (throughLink ? 0 : O_NOFOLLOW);
    const int descriptor = open(path.c_str(), flags);
    if (descriptor < 0) return false;
    struct stat opened;
    bool ok = fstat(descriptor, &opened) == 0 && opened.st_dev == expected.st_dev && opened.st_ino == expected.st_ino;
    ok = ok && WritePieces(descriptor, pieces, options);
    ok = ok && ftruncate(descriptor, static_cast<off_t>(TotalBytes(pieces))) == 0;
    ok = ok && fsync(descriptor) == 0;
    return close(descriptor) == 0 && ok;
}

}  // namespace

bool WriteFileSafely(const std::string& path, const std::vector<std::string_view>& pieces,
                     const SafeWriteOptions& options) {
    RemoveLeftoverTemporaries(path);
    struct stat entry;
    if (lstat(path.c_str(), &entry) != 0) return ReplaceAtomically(path, pieces, options, nullptr);
    const bool link = S_ISLNK(entry.st_mode);
    if (link && !MayFollowLink(path, entry)) return false;
    struct stat existing;
    if (stat(path.c_str(), &existing) != 0) return link ? false : ReplaceAtomically(path, pieces, options, nullptr);
    if (!S_ISREG(existing.st_mode) || !UserMayWrite(path)) return false;
    if (link || existing.st_nlink > 1 || !UserMayWrite(FolderOf(path)))
        return WriteInPlace(path, pieces, options, existing, link);
    return ReplaceAtomically(path, pieces, options, &existing);
}
