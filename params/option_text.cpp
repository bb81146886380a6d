// The option-text parser of the command line, the embedded text and the
// parameter file.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "params/animation_parameters.h"

namespace {

// One bit per option group; a text is complete when all nine were seen.
enum OptionGroup : unsigned {
    GroupColumns = 1u << 0,
    GroupRows = 1u << 1,
    GroupTileCount = 1u << 2,
    GroupInterval = 1u << 3,
    GroupWaitFirst = 1u << 4,
    GroupWaitLast = 1u << 5,
    GroupRotation = 1u << 6,
    GroupGamma = 1u << 7,
    GroupDirection = 1u << 8,
};
constexpr unsigned AllGroups = (1u << 9) - 1;

std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high) {
    return std::clamp(value, low, high);
}

// value is the token after the keyword, or null for keywords without one.
using ApplyOption = void (*)(AnimationParameters& parameters, const char* value);

struct OptionKeyword {
    const char* keyword;
    bool takesValue;
    unsigned group;
    ApplyOption apply;
};

constexpr OptionKeyword OptionKeywords[] = {
    {"-CX", true, GroupColumns, [](AnimationParameters& p, const char* v) { p.columns = ReadLikeAtoi(v); }},
    {"-CY", true, GroupRows, [](AnimationParameters& p, const char* v) { p.rows = ReadLikeAtoi(v); }},
    {"-PICS", true, GroupTileCount, [](AnimationParameters& p, const char* v) { p.tileCount = ReadLikeAtoi(v); }},
    {"-TIMER", true, GroupInterval,
     [](AnimationParameters& p, const char* v) {
         p.intervalMs = Clamp(ReadLikeAtoi(v), MinIntervalMs, MaxIntervalMs);
     }},
    {"-WAITFIRST", true, GroupWaitFirst,
     [](AnimationParameters& p, const char* v) { p.waitFirst = Clamp(ReadLikeAtoi(v), 0, MaxWaitTicks); }},
    {"-WAITLAST", true, GroupWaitLast,
     [](AnimationParameters& p, const char* v) { p.waitLast = Clamp(ReadLikeAtoi(v), 0, MaxWaitTicks); }},
    {"-ROTATELEFT", false, GroupRotation, [](AnimationParameters& p, const char*) { p.rotation = RotationLeft; }},
    {"-ROTATERIGHT", false, GroupRotation, [](AnimationParameters& p, const char*) { p.rotation = RotationRight; }},
    {"-ROTATENONE", false, GroupRotation, [](AnimationParameters& p, const char*) { p.rotation = RotationNone; }},
    // ReadLikeStrtod keeps within the float range, so the narrowing is exact.
    {"-GAMMA", true, GroupGamma,
     [](AnimationParameters& p, const char* v) { p.gamma = static_cast<float>(ReadLikeStrtod(v)); }},
    {"-PLAY_FORWARD", false, GroupDirection, [](AnimationParameters& p, const char*) { p.direction |= Forward; }},
    {"-PLAY_BACKWARD", false, GroupDirection, [](AnimationParameters& p, const char*) { p.direction |= Backward; }},
};

// A relative path goes from the working folder, so that the stored
// "Loadpath" names the same file when the program next starts elsewhere.
// Links stay as they are: the path is the one the user named. Without a
// working folder, or when the whole would not fit, it stays as typed.
std::string FromWorkingFolder(const char* path) {
    if (path[0] == '/') return path;
    char folder[LoadPathCapacity];
    if (getcwd(folder, sizeof folder) == nullptr) return path;
    std::string absolute = folder;
    if (absolute.back() != '/') absolute += '/';
    absolute += path;
    if (absolute.size() >= static_cast<std::size_t>(LoadPathCapacity)) return path;
    return absolute;
}

// The last token that is no option decides: a picture (JPEG or PNG) becomes
// the load path, anything else empties it.
void TakeCandidatePath(const char* token) {
    if (!IsPictureFile(token)) {
        LoadPath[0] = '\0';
        return;
    }
    const std::string path = FromWorkingFolder(token);
    const std::size_t length = std::min(path.size(), static_cast<std::size_t>(LoadPathCapacity - 1));
    std::memcpy(LoadPath, path.data(), length);
    LoadPath[length] = '\0';
}

}  // namespace

bool ParseOptionText(const char* const* tokens, int count, AnimationParameters& parameters, bool fromCommandLine) {
    // 1. Nothing to read.
    if (tokens == nullptr || count < 1) return false;
    // 2. Text from a picture or a file must be signed.
    if (!fromCommandLine && !KeywordEquals(tokens[0], ParameterSignature)) return false;
    // 3. The direction reflects this text alone.
    parameters.direction = 0;
    unsigned seen = 0;
    // 4. Walk the options.
    for (int i = 1; i < count; ++i) {
        const char* token = tokens[i];
        const OptionKeyword* match = nullptr;
        for (const OptionKeyword& option : OptionKeywords) {
            if (KeywordEquals(token, option.keyword) && (!option.takesValue || i + 1 < count)) {
                match = &option;
                break;
            }
        }
        if (match != nullptr) {
            const char* value = match->takesValue ? tokens[++i] : nullptr;
            match->apply(parameters, value);
            seen |= match->group;
        } else if (fromCommandLine) {
            // 5. A token that is no option may name the picture to open.
            TakeCandidatePath(token);
        }
    }
    // 6. Text without a direction plays forward.
    if (parameters.direction == 0) parameters.direction = Forward;
    // 7. Complete only with every group.
    return seen == AllGroups;
}
