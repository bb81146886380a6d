// Writing a whole file that the user saves, the careful way, in a folder
// other users may share: a symbolic link followed only as the kernel's rule
// for protected links would, an atomic replacement through a temporary no
// one can foresee, an in-place write that never leaves less than the
// shorter of the old and new contents, the user's own leftovers of killed
// saves cleaned. Every save of the program goes through here.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The call that puts bytes into the open file: write(2), or in tests one
// that fails or stops short.
using FileBytesWriter = ssize_t (*)(int descriptor, const void* bytes, std::size_t count);

enum class PieceWrites {
    // One call per piece, which counts only when the call took all of its
    // bytes; after the first failure nothing more is attempted.
    OneCallEach,
    // As many calls as a piece needs; an interrupted call is tried again.
    UntilWhole,
};

struct SafeWriteOptions {
    FileBytesWriter writer = ::write;
    PieceWrites pieces = PieceWrites::UntilWhole;
};

// The pieces one after the other as the file at path. What is there decides
// how it is written:
// - nothing: a new file (mode 0666 under the umask), made whole beside it
//   and renamed into place;
// - a symbolic link the kernel's rule would not follow, or one to nowhere:
//   nothing is written;
// - a file the user may not write, or no regular file (a folder, a FIFO, a
//   device): nothing is written, as a plain write would fail or block;
// - a file reached through an allowed link, a file with more than one name,
//   or one in a folder the user cannot write: written in place;
// - any other file: replaced atomically, keeping its permissions.
// False when the file could not be written; an atomic replacement then
// leaves the old file as it was, an in-place write what it wrote.
bool WriteFileSafely(const std::string& path, const std::vector<std::string_view>& pieces,
                     const SafeWriteOptions& options = {});
