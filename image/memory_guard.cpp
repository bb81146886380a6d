#include "image/memory_guard.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr std::uint64_t NoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t BytesPerKiB = 1024;
constexpr std::size_t ReadChunkBytes = 4096;
constexpr std::size_t MaxCountChars = 24;
// The older hierarchy writes "no limit" as a number near 2^63.
constexpr std::uint64_t UnlimitedAbove = std::uint64_t{1} << 60;

AvailableMemoryReader reader = nullptr;

// The files are small and read at every check, so plainly.
bool ReadText(const std::string& path, std::string& text) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    text.clear();
    char buffer[ReadChunkBytes];
    ssize_t got = 0;
    while ((got = read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    (void)close(descriptor);
    return got == 0;
}

// A decimal count at the start of text; false for anything else ("max").
bool ReadCount(const std::string& text, std::uint64_t& count) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    count = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

bool ReadCountFile(const std::string& path, std::uint64_t& count) {
    std::string text;
    return ReadText(path, text) && ReadCount(text, count);
}

// The count after "key" at the start of a line of a "key value" file such as
// /proc/meminfo or memory.stat.
bool ReadKey(const std::string& text, const std::string& key, std::uint64_t& count) {
    std::size_t at = text.compare(0, key.size(), key) == 0 ? 0 : text.find("\n" + key);
    if (at == std::string::npos) return false;
    if (at != 0 || text[0] == '\n') ++at;
    const std::size_t value = text.find_first_not_of(" \t", at + key.size());
    return value != std::string::npos && ReadCount(text.substr(value, MaxCountChars), count);
}

std::uint64_t RoomUnder(std::uint64_t limit, std::uint64_t used) {
    return limit > used ? limit - used : 0;
}

std::uint64_t SystemAvailable(const std::string& root) {
    std::string meminfo;
    std::uint64_t kib = 0;
    if (!ReadText(root + "/proc/meminfo", meminfo) || !ReadKey(meminfo, "MemAvailable:", kib)) return NoLimit;
    return kib * BytesPerKiB;
}

// The files of one control group hierarchy's memory controller.
struct CgroupFiles {
    const char* limit;
    const char* usage;
    const char* reclaimable;  // the key in memory.stat of page cache it can drop
};
constexpr CgroupFiles CgroupV2{"memory.max", "memory.current", "inactive_file"};
constexpr CgroupFiles CgroupV1{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};

// The room in one group. The cache of files read lately counts as used, but
// the group drops it before it runs out.
std::uint64_t GroupRoom(const std::string& folder, const CgroupFiles& files) {
    std::uint64_t limit = 0;
    std::uint64_t usage = 0;
    if (!ReadCountFile(folder + "/" + files.limit, limit) || limit > UnlimitedAbove ||
        !ReadCountFile(folder + "/" + files.usage, usage))
        return NoLimit;
    std::string stat;
    std::uint64_t reclaimable = 0;
    if (ReadText(folder + "/memory.stat", stat) && ReadKey(stat, std::string(files.reclaimable) + " ", reclaimable))
        usage -= std::min(usage, reclaimable);
    return RoomUnder(limit, usage);
}

// Every group from the process's own up to the hierarchy's root limits it.
// In a container the path may name the host's view of a group that is
// mounted as the root here; the levels that are not there are skipped.
std::uint64_t HierarchyRoom(const std::string& mount, std::string path, const CgroupFiles& files) {
    std::uint64_t room = NoLimit;
    while (true) {
        room = std::min(room, GroupRoom(mount + path, files));
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || path.empty()) break;
        path.erase(slash);
    }
    return room;
}

// /proc/self/cgroup: "0::/path" for the unified hierarchy, "N:memory:/path"
// (the controller among others) for the older one.
std::uint64_t CgroupRoom(const std::string& root) {
    std::string text;
    if (!ReadText(root + "/proc/self/cgroup", text)) return NoLimit;
    std::uint64_t room = NoLimit;
    // Split by hand: a string stream's first use in a process cost more
    // (0.13 ms) than the whole reading of the files after it.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        // Built by appending: g++ 12 warns of a false overlap in "," + substr + ",".
        std::string controllers(1, ',');
        controllers.append(line, first + 1, second - first - 1).push_back(',');
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers == ",,")
            room = std::min(room, HierarchyRoom(root + "/sys/fs/cgroup", path, CgroupV2));
        else if (controllers.find(",memory,") != std::string::npos)
            room = std::min(room, HierarchyRoom(root + "/sys/fs/cgroup/memory", path, CgroupV1));
    }
    return room;
}

// RLIMIT_AS counts every mapping of the process, so what is mapped already
// comes off it.
std::uint64_t AddressSpaceRoom(const std::string& root) {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return NoLimit;
    std::uint64_t pages = 0;
    (void)ReadCountFile(root + "/proc/self/statm", pages);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    return RoomUnder(limit.rlim_cur, pages * static_cast<std::uint64_t>(pageBytes > 0 ? pageBytes : 0));
}

}  // namespace

std::uint64_t AvailableMemoryUnder(const std::string& root) {
    return std::min({SystemAvailable(root), CgroupRoom(root), AddressSpaceRoom(root)});
}

std::uint64_t AvailableMemoryBytes() {
    return reader != nullptr ? reader() : AvailableMemoryUnder("");
}

bool MemoryFits(std::uint64_t bytes) {
    return bytes <= AvailableMemoryBytes();
}

void SetAvailableMemoryReader(AvailableMemoryReader newReader) {
    reader = newReader;
}
