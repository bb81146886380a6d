// Copies into memory that is written once and not read again soon (a tile
// being built): the bytes go past the cache, so that writing them neither
// reads the target's lines first nor evicts the rows still to be copied.
#pragma once

#include <cstddef>
#include <cstdint>

// Below this a row is copied as usual: too few whole lines to gain.
inline constexpr std::size_t PastCacheMinBytes = 256;

// to and from must not overlap. Other threads see the bytes in order with
// what this thread writes next only after FinishCopiesPastCache.
void CopyPastCache(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes);
void FinishCopiesPastCache();
