#include "params/outside_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsRegularFile(const struct stat& status) {
    return S_ISREG(status.st_mode);
}

}  // namespace

std::FILE* OpenOutsideFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    // A FIFO blocks an open until a writer comes, and opening a device may act
    // on it; neither is opened at all when it can be seen beforehand.
    struct stat status {};
    if (stat(path, &status) != 0 || !IsRegularFile(status)) return nullptr;
    // The name may be replaced by a FIFO between the look and the open: the
    // open does not wait, and what was opened is looked at again.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    const int flags = fcntl(descriptor, F_GETFL);
    if (fstat(descriptor, &status) != 0 || !IsRegularFile(status) || flags < 0 ||
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Closing a descriptor that was only opened for reading loses nothing.
        (void)close(descriptor);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) (void)close(descriptor);
    return file;
}
