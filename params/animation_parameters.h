// The nine playing parameters, their defaults, and the one option-text parser
// that the command line, the embedded text and the parameter file share.
#pragma once

#include <climits>
#include <cstdint>

enum PlayDirection : std::int32_t { Forward = 1, Backward = 2, ForwardBackward = 3 };

enum TileRotation : std::int32_t { RotationNone = 0, RotationLeft = 90, RotationRight = -90 };

struct AnimationParameters {
    std::int32_t columns;
    std::int32_t rows;
    std::int32_t tileCount;
    std::int32_t intervalMs;
    std::int32_t waitFirst;
    std::int32_t waitLast;
    std::int32_t rotation;  // a TileRotation, degrees counter-clockwise
    float gamma;
    std::int32_t direction;  // a PlayDirection bit set
};

inline constexpr std::int32_t MinIntervalMs = 10;
inline constexpr std::int32_t MaxIntervalMs = 20000;
inline constexpr std::int32_t MaxWaitTicks = 100;

inline constexpr const char* ParameterSignature = "Kalimbrosa_Animation";

// The parameters of the running animation, and the working copy of a load.
extern AnimationParameters CurrentParameters;
extern AnimationParameters PendingParameters;

// The full path of the current JPEG. Sized for the longest path the platform
// accepts, terminator included.
inline constexpr int LoadPathCapacity = PATH_MAX;
extern char LoadPath[LoadPathCapacity];

void SetDefaultParameters(AnimationParameters& parameters);

// Applies tokens 1 to count - 1; true when all nine option groups were seen.
// In command-line mode a token that is no option and names a picture (JPEG
// or PNG) becomes LoadPath (any other such token empties it).
bool ParseOptionText(const char* const* tokens, int count, AnimationParameters& parameters, bool fromCommandLine);

bool IsJpegFile(const char* path);
// The PNG signature (89 50 4E 47 0D 0A 1A 0A), and either of the two: a
// picture the load takes.
bool IsPngFile(const char* path);
bool IsPictureFile(const char* path);

// Number readers shared by every source of text: like atoi (wrapping at 32
// bits) and like strtod (decimal only, saturating at the float range).
std::int32_t ReadLikeAtoi(const char* text);
double ReadLikeStrtod(const char* text);
// Keyword comparison: ASCII letters without regard to case, all else exact.
bool KeywordEquals(const char* token, const char* keyword);
