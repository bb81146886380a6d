// How the memory guard reads what this process can still get: the system's
// available memory and the control group's room, from /proc and /sys files
// laid out under a scratch root.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "image/memory_guard.h"
#include "test_load_animation_files.h"

namespace {

// Checks the memory guard in two ways. The first test lays out small sets of /proc and /sys files
// under a scratch root and compares the bytes reported with worked-out figures. The second swaps
// in a fixed reader, checks the answers built on it, then removes it and reads the real machine.
constexpr std::uint64_t MiB = 1024 * 1024;
// Expected when no file gives a figure, so a missing source never lowers the least of the others.
constexpr std::uint64_t NoLimit = UINT64_MAX;

// The file counts in kB, so 3000 MiB is written as 3072000 kB. MemFree holds a different figure,
// so taking the wrong line would show.
std::string Meminfo(std::uint64_t availableMiB) {
    return "MemTotal:       24678064 kB\nMemFree:        20000000 kB\nMemAvailable:   " +
           std::to_string(availableMiB * 1024) + " kB\nBuffers:           1000 kB\n";
}

// A machine of files: path under the root, and its text.
using Machine = std::map<std::string, std::string>;

std::uint64_t AvailableOn(const Machine& machine) {
    loadtest::TempFolder root;
    for (const auto& [path, text] : machine) {
        const std::string file = root.File(path);
        // An output stream creates no folders; without this the file would be silently absent and
        // the case would test something else.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the guard reads it.
        std::ofstream(file, std::ios::binary) << text;
    }
    return AvailableMemoryUnder(root.File(""));
}

// A group's room is its limit less its usage, plus the inactive file cache: 1024 - 600 + 200 gives
// 624 MiB. With nested groups the least room counts: the parent leaves 500 - 300 = 200 MiB, the
// child 1900. Usage of 101 MiB against a limit of 100 must give 0, not an unsigned wrap to a huge
// number.
TEST(MemoryGuard, TakesTheLeastOfTheSystemsMemoryAndEveryControlGroupLimitAbove) {
    const std::string v2 = "sys/fs/cgroup";
    const std::string v1 = "sys/fs/cgroup/memory";
    struct {
        const char* name;
        Machine machine;
        std::uint64_t expected;
    } cases[] = {
        {"nothing readable", {}, NoLimit},
        {"system only", {{"proc/meminfo", Meminfo(3000)}}, 3000 * MiB},
        {"unified group without a limit",
         {{"proc/meminfo", Meminfo(3000)},
          {"proc/self/cgroup", "0::/user.slice/session\n"},
          {v2 + "/user.slice/session/memory.max", "max\n"},
          {v2 + "/user.slice/session/memory.current", "104857600\n"}},
         3000 * MiB},
        // The cache of files read counts as used but is given back first.
        {"unified group with a limit and file cache",
         {{"proc/meminfo", Meminfo(3000)},
          {"proc/self/cgroup", "0::/app\n"},
          {v2 + "/app/memory.max", std::to_string(1024 * MiB) + "\n"},
          {v2 + "/app/memory.current", std::to_string(600 * MiB) + "\n"},
          {v2 + "/app/memory.stat", "anon 1\nfile 2\ninactive_file " + std::to_string(200 * MiB) + "\n"}},
         624 * MiB},
        {"a parent's lower limit",
         {{"proc/meminfo", Meminfo(3000)},
          {"proc/self/cgroup", "0::/outer/inner\n"},
          {v2 + "/outer/memory.max", std::to_string(500 * MiB) + "\n"},
          {v2 + "/outer/memory.current", std::to_string(300 * MiB) + "\n"},
          {v2 + "/outer/inner/memory.max", std::to_string(2000 * MiB) + "\n"},
          {v2 + "/outer/inner/memory.current", std::to_string(100 * MiB) + "\n"}},
         200 * MiB},
        {"older hierarchy, memory among other controllers",
         {{"proc/meminfo", Meminfo(3000)},
          {"proc/self/cgroup", "5:cpuset:/\n4:cpu,memory:/job\n0::/\n"},
          {v1 + "/job/memory.limit_in_bytes", std::to_string(800 * MiB) + "\n"},
          {v1 + "/job/memory.usage_in_bytes", std::to_string(500 * MiB) + "\n"},
          {v1 + "/job/memory.stat",
           "cache 5\ninactive_file 1\ntotal_inactive_file " + std::to_string(100 * MiB) + "\n"}},
         400 * MiB},
        {"the memory line last, after an empty one, without a line end",
         {{"proc/meminfo", Meminfo(3000)},
          {"proc/self/cgroup", "5:cpuset:/\n\n4:memory:/job"},
          {v1 + "/job/memory.limit_in_bytes", std::to_string(800 * MiB) + "\n"},
          {v1 + "/job/memory.usage_in_bytes", std::to_string(500 * MiB) + "\n"}},
         300 * MiB},
        // A container sees the host's path of its group, mounted as the root.
        {"older hierarchy in a container",
         {{"proc/meminfo", Meminfo(3000)},
          {"proc/self/cgroup", "4:memory:/docker/0123abcd\n"},
          {v1 + "/memory.limit_in_bytes", std::to_string(700 * MiB) + "\n"},
          {v1 + "/memory.usage_in_bytes", std::to_string(200 * MiB) + "\n"}},
         500 * MiB},
        {"a group over its limit",
         {{"proc/meminfo", Meminfo(3000)},
          {"proc/self/cgroup", "0::/full\n"},
          {v2 + "/full/memory.max", std::to_string(100 * MiB) + "\n"},
          {v2 + "/full/memory.current", std::to_string(101 * MiB) + "\n"}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed expectation does not stop the loop, so the remaining cases still run, each
        // under its own name.
        EXPECT_EQ(AvailableOn(c.machine), c.expected);
    }
}

std::uint64_t Said() {
    return 12345;
}

TEST(MemoryGuard, AnswersWhatTheReaderSaysWhileOneIsSet) {
    SetAvailableMemoryReader(Said);
    EXPECT_EQ(AvailableMemoryBytes(), 12345u);
    // The bound is inclusive: a request for exactly what is available fits, one byte more does
    // not.
    EXPECT_TRUE(MemoryFits(12345));
    EXPECT_FALSE(MemoryFits(12346));
    // The reader outlasts this test unless cleared, and the checks below need the real figures.
    SetAvailableMemoryReader(nullptr);
    // This machine has some memory, and no more than its address space.
    EXPECT_GT(AvailableMemoryBytes(), 0u);
    // NoLimit here would mean that no source on this machine could be read.
    EXPECT_LT(AvailableMemoryBytes(), NoLimit);
}

}  // namespace
