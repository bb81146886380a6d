// A film of tiles as one lossless animated WebP that loops forever, through
// libwebp's animation encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "image/pixel_image.h"

struct WebPFilmFrame {
    const FrameEntry* tile;   // 8-bit grey (through its palette), 24-bit BGR or 32-bit BGRA straight alpha
    std::int64_t durationMs;  // how long it stays
};

enum class WebPFilmResult { Encoded, Cancelled, Failed };

// Told after each frame: frames done, frames in all; false cancels.
using WebPFilmProgress = std::function<bool(std::size_t done, std::size_t total)>;

// Encodes the frames in order, each tile's pixels zoom x zoom times (every
// tile as large as the first), into bytes.
WebPFilmResult EncodeWebPFilm(std::span<const WebPFilmFrame> frames, std::int32_t zoom,
                              const WebPFilmProgress& progress, std::vector<std::uint8_t>& bytes);

// One tile as the encoder takes it: 0xAARRGGBB, top row first, each pixel
// a zoom x zoom square. out holds (width * zoom) * (height * zoom) pixels.
void TileToArgb(const FrameEntry& tile, std::int32_t zoom, std::uint32_t* out);

// The longest a frame may stay: WebP keeps durations in 24 bits.
inline constexpr std::int64_t MaxWebPFrameMs = 0xFFFFFF;
