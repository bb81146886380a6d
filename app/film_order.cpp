#include "app/film_order.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/playback.h"

namespace {

bool AlwaysPresent(std::int32_t) {
    return true;
}

// The shortest repeat of the sequence: a loop of two equal halves is one
// half played twice.
std::vector<FilmFrame> ShortestPeriod(std::vector<FilmFrame> frames) {
    const std::size_t length = frames.size();
    for (std::size_t period = 1; period < length; ++period) {
        if (length % period != 0) continue;
        bool repeats = true;
        for (std::size_t i = period; i < length && repeats; ++i)
            repeats =
                frames[i].tile == frames[i - period].tile && frames[i].durationMs == frames[i - period].durationMs;
        if (repeats) {
            frames.resize(period);
            break;
        }
    }
    return frames;
}

}  // namespace

std::vector<FilmFrame> FilmLoop(const AnimationParameters& parameters) {
    if (parameters.tileCount <= 0) return {};
    const std::int64_t interval = std::max<std::int32_t>(parameters.intervalMs, 1);
    const TilePresentTest present{AlwaysPresent};

    // A load's start: before the first tile, leaving as StartPlayback does.
    PlaybackState state{-1, StartingStepDirection(parameters.direction), 0, false};
    // Where in the steps each state (tile and direction) came first: from
    // the first state that comes again on, the steps are the loop.
    const std::size_t tiles = static_cast<std::size_t>(parameters.tileCount);
    std::vector<std::int64_t> firstVisit(2 * tiles, -1);
    const auto slot = [](const PlaybackState& s) {
        return 2 * static_cast<std::size_t>(s.tileIndex) + (s.stepDirection == Descending ? 1 : 0);
    };
    std::vector<FilmFrame> shown;
    const std::int32_t firstTile = [&] {
        PlaybackState first = state;
        StepSequence(first, parameters, present);
        return first.tileIndex;
    }();
    for (;;) {
        // The beat steps once the pause has run out.
        state.waitTicks = 0;
        StepSequence(state, parameters, present);
        std::int64_t& visit = firstVisit[slot(state)];
        if (visit >= 0) {
            shown.erase(shown.begin(), shown.begin() + visit);
            break;
        }
        visit = static_cast<std::int64_t>(shown.size());
        // Shown for its own interval and the beats of its pause.
        shown.push_back(FilmFrame{state.tileIndex, interval * (1 + std::max<std::int32_t>(state.waitTicks, 0))});
    }
    // From the tile playback shows first (to and fro comes back to it only
    // from the other side).
    const auto start =
        std::find_if(shown.begin(), shown.end(), [&](const FilmFrame& f) { return f.tile == firstTile; });
    std::rotate(shown.begin(), start, shown.end());
    return ShortestPeriod(std::move(shown));
}
