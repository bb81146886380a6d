// The careful write's two ways of putting pieces into the file, with a
// writer that stops short, is interrupted or stalls: a piece written with
// one call counts only whole, one written until whole is finished by more
// calls, and a failed replacement leaves the old file as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "params/safe_file_write.h"
#include "temp_folder.h"

namespace {

int calls;

// At most three bytes a call.
ssize_t ThreeBytesAtATime(int descriptor, const void* bytes, std::size_t count) {
    ++calls;
    return ::write(descriptor, bytes, std::min<std::size_t>(count, 3));
}

// Every other call interrupted before it wrote anything.
ssize_t InterruptedEveryOtherCall(int descriptor, const void* bytes, std::size_t count) {
    if (++calls % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    return ::write(descriptor, bytes, count);
}

// Takes nothing, and says so without an error.
ssize_t Stalled(int, const void*, std::size_t) {
    ++calls;
    return 0;
}

TEST(SafeFileWrite, PiecesGoOutWholeOrTheOldFileStays) {
    const std::vector<std::string_view> pieces = {"Kalimbrosa_Animation\n", "-CX 4\n", "", "-CY 4\n"};
    const std::string whole = "Kalimbrosa_Animation\n-CX 4\n-CY 4\n";
    const std::string old = "old";
    struct Case {
        const char* name;
        FileBytesWriter writer;
        PieceWrites pieces;
        bool written;       // else the old file stays
        int expectedCalls;  // -1: not counted
    };
    const Case cases[] = {
        {"one call each", ::write, PieceWrites::OneCallEach, true, -1},
        {"one call each, stopped short", ThreeBytesAtATime, PieceWrites::OneCallEach, false, 1},
        {"until whole, three bytes a call", ThreeBytesAtATime, PieceWrites::UntilWhole, true, 7 + 2 + 2},
        {"until whole, interrupted calls tried again", InterruptedEveryOtherCall, PieceWrites::UntilWhole, true, 6},
        {"until whole, a writer that takes nothing", Stalled, PieceWrites::UntilWhole, false, 1},
    };
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder.Write("saved.bin", old);
        calls = 0;
        EXPECT_EQ(WriteFileSafely(file, pieces, SafeWriteOptions{c.writer, c.pieces}), c.written);
        if (c.expectedCalls >= 0) EXPECT_EQ(calls, c.expectedCalls);
        EXPECT_EQ(TempFolder::Read(file), c.written ? whole : old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "a temporary was left";
    }
}

}  // namespace
