// The parameter records, the load path and the defaults.
#include "params/animation_parameters.h"

AnimationParameters CurrentParameters{};
// All zero until the first load copies the current parameters into it.
AnimationParameters PendingParameters{};
char LoadPath[LoadPathCapacity]{};

namespace {
constexpr AnimationParameters DefaultParameters{
    .columns = 4,
    .rows = 4,
    .tileCount = 16,
    .intervalMs = 175,
    .waitFirst = 0,
    .waitLast = 0,
    .rotation = RotationNone,
    .gamma = 1.0f,
    .direction = Forward,
};
}  // namespace

void SetDefaultParameters(AnimationParameters& parameters) {
    parameters = DefaultParameters;
}
