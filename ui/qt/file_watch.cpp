// WinWatchFiles: QFileSystemWatcher on the files and on their folders. An
// editor that saves by writing a new file and renaming it over the old one
// takes the old file's watch with it; the folder's change shows the new file,
// which is then watched in its place. Every change that reaches a watched
// path is posted to the window as WM_FILECHANGED; settling a burst of them is
// the logic's affair.
#include <sys/stat.h>

#include <QtCore/QFile>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QString>
#include <memory>
#include <string>
#include <vector>

#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_window_system.h"

namespace {

constexpr std::int64_t NsPerSecond = 1000000000;

FileStamp StampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return FileStamp{true,
                     static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size),
                     info.st_mtim.tv_sec * NsPerSecond + info.st_mtim.tv_nsec,
                     info.st_ctim.tv_sec * NsPerSecond + info.st_ctim.tv_nsec};
}

QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

}  // namespace

FileWatch::FileWatch(QtWindowSystem* face, HWND window, const char* const* paths, ULONG count)
    : face_(face), window_(window) {
    for (ULONG i = 0; i < count; ++i) {
        if (paths[i] == nullptr || paths[i][0] == '\0') continue;
        entries_.push_back(Entry{paths[i], QFile::decodeName(paths[i])});
    }
    TakeStamps();
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { Look(); });
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Look(); });
    Rewatch();
}

FileWatch::~FileWatch() = default;

void FileWatch::TakeStamps() {
    stamps_.clear();
    for (const Entry& entry : entries_) stamps_.push_back(StampOf(entry.path));
}

// Files that exist and their folders; a file that is gone is seen again
// through its folder when it comes back.
void FileWatch::Rewatch() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (stamps_[i].exists && !watcher_.files().contains(entry.qtPath)) watcher_.addPath(entry.qtPath);
        const QString folder = FolderOf(entry.qtPath);
        if (!watcher_.directories().contains(folder)) watcher_.addPath(folder);
    }
}

void FileWatch::Look() {
    const std::vector<FileStamp> before = stamps_;
    TakeStamps();
    Rewatch();
    if (stamps_ != before) face_->WinPostMsg(window_, WM_FILECHANGED, 0, 0);
}

bool FileWatch::Watches(HWND window, const char* const* paths, ULONG count) const {
    if (window != window_ || paths == nullptr || count != entries_.size()) return false;
    for (ULONG i = 0; i < count; ++i)
        if (paths[i] == nullptr || entries_[i].path != paths[i]) return false;
    return true;
}

BOOL QtWindowSystem::WinWatchFiles(HWND window, const char* const* paths, ULONG count) {
    // The same watch again keeps what it has seen: a change made between the
    // two calls still counts.
    if (fileWatch_ != nullptr && fileWatch_->Watches(window, paths, count)) return 1;
    fileWatch_.reset();
    if (count == 0) return 1;
    if (Find(window) == nullptr || paths == nullptr) return 0;
    fileWatch_ = std::make_unique<FileWatch>(this, window, paths, count);
    return 1;
}
