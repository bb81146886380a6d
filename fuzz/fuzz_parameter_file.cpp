// A parameter file of arbitrary bytes, read beside a picture path in a folder
// of its own.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "params/parameter_file.h"

namespace {

using fuzz::Check;

std::string folder;
std::string picture;
std::string parameterFile;

// Runs at exit; the file has to go before the folder, because rmdir removes only an empty one.
void RemoveFolder() {
    if (folder.empty()) return;
    std::remove(parameterFile.c_str());
    rmdir(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/kal-fuzz-kla-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    picture = folder + "/walk.jpg";  // the picture itself need not exist
    // ReadParameterFile is later given the picture's path, not this one, so both must lead to the
    // same file or the fuzzed bytes are never read.
    parameterFile = ParameterFilePath(picture.c_str());
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Mode "wb" truncates, so a short input leaves no tail of a longer one before it.
    std::FILE* file = std::fopen(parameterFile.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    AnimationParameters record{};
    SetDefaultParameters(record);
    const bool found = ReadParameterFile(picture.c_str(), record);
    // The result and the column count must agree: true with zero columns fails, and so does false
    // with columns set.
    Check(found == (record.columns != 0));
    // These ranges are checked even when nothing was found, so the defaults must satisfy them too.
    Check(record.intervalMs >= MinIntervalMs && record.intervalMs <= MaxIntervalMs);
    Check(record.waitFirst >= 0 && record.waitFirst <= MaxWaitTicks);
    Check(record.waitLast >= 0 && record.waitLast <= MaxWaitTicks);
    Check(record.direction >= Forward && record.direction <= ForwardBackward);
    Check(std::isfinite(record.gamma));
    return 0;
}
