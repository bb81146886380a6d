// Option text from arbitrary bytes: the input cut at zero bytes into tokens,
// parsed as signed text and as a command line. The command line names files,
// so it runs in a folder of its own with one JPEG and one text file, and its
// tokens cannot leave that folder. The fuzzer's own folder is back in place
// around each parse, for the corpus paths it was given.
#include <fcntl.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "params/animation_parameters.h"

namespace {

using fuzz::Check;

constexpr std::size_t MaxTokens = 64;

std::string folder;
int startFolder = -1;

void RemoveFolder() {
    if (folder.empty()) return;
    std::remove((folder + "/a.jpg").c_str());
    std::remove((folder + "/t.txt").c_str());
    rmdir(folder.c_str());
}

void WriteFile(const std::string& path, const char* bytes, std::size_t size) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes, 1, size, file);
        std::fclose(file);
    }
}

void CheckRecord(const AnimationParameters& p) {
    Check(p.intervalMs >= MinIntervalMs && p.intervalMs <= MaxIntervalMs);
    Check(p.waitFirst >= 0 && p.waitFirst <= MaxWaitTicks);
    Check(p.waitLast >= 0 && p.waitLast <= MaxWaitTicks);
    Check(p.rotation == RotationNone || p.rotation == RotationLeft || p.rotation == RotationRight);
    Check(p.direction >= Forward && p.direction <= ForwardBackward);
    Check(std::isfinite(p.gamma));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/kal-fuzz-option-XXXXXX";
    startFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (startFolder < 0 || mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    WriteFile(folder + "/a.jpg", "\xFF\xD8\xFF\xE0", 4);
    WriteFile(folder + "/t.txt", "text", 4);
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> tokens(1);
    for (std::size_t i = 0; i < size && tokens.size() <= MaxTokens; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0') {
            tokens.emplace_back();
        } else {
            // No slash: every path is a name in the fuzzing folder.
            tokens.back() += c == '/' ? '_' : c;
        }
    }
    std::vector<const char*> list;
    for (const std::string& token : tokens) list.push_back(token.c_str());
    const int count = static_cast<int>(list.size());

    AnimationParameters record{};
    SetDefaultParameters(record);
    ParseOptionText(list.data(), count, record, false);
    CheckRecord(record);

    SetDefaultParameters(record);
    if (chdir(folder.c_str()) != 0) std::abort();
    ParseOptionText(list.data(), count, record, true);
    if (fchdir(startFolder) != 0) std::abort();
    CheckRecord(record);
    Check(std::memchr(LoadPath, '\0', LoadPathCapacity) != nullptr);

    for (const std::string& token : tokens) {
        const double value = ReadLikeStrtod(token.c_str());
        Check(std::isfinite(value) && std::fabs(value) <= FLT_MAX);
        ReadLikeAtoi(token.c_str());
    }
    return 0;
}
