#include "image/webp_film.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Lossless at the fastest effort: a 256-tile film of 128 x 128 tiles takes
// about 0.2 s on one core (bench/bench_film_export.cpp); effort 2 takes 1.3 s
// and makes the file 60 % smaller, effort 5 takes 3.7 s.
constexpr int LosslessPreset = 0;

std::uint32_t Argb(std::uint32_t alpha, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

// One source row (bottom-up memory) as ARGB, each pixel repeated zoom times.
void RowToArgb(const FrameEntry& tile, std::int32_t row, std::int32_t zoom, std::uint32_t* out) {
    const std::uint8_t* source = tile.bits + static_cast<std::ptrdiff_t>(tile.height - 1 - row) * tile.stride;
    for (std::int32_t x = 0; x < tile.width; ++x) {
        std::uint32_t pixel = 0;
        if (tile.bitsPerPixel == 32) {
            const std::uint8_t* p = source + 4 * x;
            pixel = Argb(p[3], p[2], p[1], p[0]);
        } else if (tile.bitsPerPixel == 24) {
            const std::uint8_t* p = source + 3 * x;
            pixel = Argb(0xFF, p[2], p[1], p[0]);
        } else {
            const std::uint8_t grey = source[x];
            if (tile.header != nullptr) {
                const RGB2& colour = tile.header->argbColor[grey];
                pixel = Argb(0xFF, colour.bRed, colour.bGreen, colour.bBlue);
            } else {
                pixel = Argb(0xFF, grey, grey, grey);
            }
        }
        std::fill_n(out + static_cast<std::ptrdiff_t>(x) * zoom, zoom, pixel);
    }
}

bool Encodable(const FrameEntry& tile, const FrameEntry& first) {
    const bool depth = tile.bitsPerPixel == 8 || tile.bitsPerPixel == 24 || tile.bitsPerPixel == 32;
    return tile.bits != nullptr && depth && tile.width == first.width && tile.height == first.height;
}

struct EncoderDeleter {
    void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};

struct Canvas {
    int width;
    int height;
};

std::unique_ptr<WebPAnimEncoder, EncoderDeleter> NewEncoder(Canvas canvas) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) return nullptr;
    options.anim_params.loop_count = 0;  // forever
    options.anim_params.bgcolor = 0;     // transparent
    // Every frame a key frame, whole on its own (and without blending), for
    // players that seek; sub-frames would save a third of the time and
    // grow the file by as much (bench/bench_film_export.cpp).
    options.kmin = 0;
    options.kmax = 1;
    return std::unique_ptr<WebPAnimEncoder, EncoderDeleter>(WebPAnimEncoderNew(canvas.width, canvas.height, &options));
}

bool LosslessConfig(WebPConfig& config) {
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, LosslessPreset)) return false;
    config.exact = 1;  // the colour under a transparent pixel stays as the tile has it
    return WebPValidateConfig(&config) != 0;
}

}  // namespace

void TileToArgb(const FrameEntry& tile, std::int32_t zoom, std::uint32_t* out) {
    const std::ptrdiff_t width = static_cast<std::ptrdiff_t>(tile.width) * zoom;
    for (std::int32_t row = 0; row < tile.height; ++row) {
        std::uint32_t* first = out + static_cast<std::ptrdiff_t>(row) * zoom * width;
        RowToArgb(tile, row, zoom, first);
        for (std::int32_t copy = 1; copy < zoom; ++copy) std::copy_n(first, width, first + copy * width);
    }
}

WebPFilmResult EncodeWebPFilm(std::span<const WebPFilmFrame> frames, std::int32_t zoom,
                              const WebPFilmProgress& progress, std::vector<std::uint8_t>& bytes) {
    // Frames of one size, a canvas the format can hold.
    if (frames.empty() || zoom < 1 || frames.front().tile == nullptr) return WebPFilmResult::Failed;
    const FrameEntry& first = *frames.front().tile;
    const std::int64_t width = std::int64_t{first.width} * zoom;
    const std::int64_t height = std::int64_t{first.height} * zoom;
    if (width <= 0 || height <= 0 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        return WebPFilmResult::Failed;
    for (const WebPFilmFrame& frame : frames)
        if (frame.tile == nullptr || !Encodable(*frame.tile, first)) return WebPFilmResult::Failed;

    WebPConfig config;
    if (!LosslessConfig(config)) return WebPFilmResult::Failed;
    auto encoder = NewEncoder(Canvas{static_cast<int>(width), static_cast<int>(height)});
    if (encoder == nullptr) return WebPFilmResult::Failed;
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return WebPFilmResult::Failed;
    picture.use_argb = 1;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    if (!WebPPictureAlloc(&picture)) return WebPFilmResult::Failed;
    const std::unique_ptr<WebPPicture, void (*)(WebPPicture*)> owned(&picture, WebPPictureFree);

    // Each frame at the time it comes, the end after the last.
    std::int64_t timestamp = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        TileToArgb(*frames[i].tile, zoom, picture.argb);
        if (!WebPAnimEncoderAdd(encoder.get(), &picture, static_cast<int>(timestamp), &config))
            return WebPFilmResult::Failed;
        timestamp += std::clamp<std::int64_t>(frames[i].durationMs, 1, MaxWebPFrameMs);
        if (timestamp > INT_MAX) return WebPFilmResult::Failed;
        if (progress && !progress(i + 1, frames.size())) return WebPFilmResult::Cancelled;
    }
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, static_cast<int>(timestamp), nullptr))
        return WebPFilmResult::Failed;

    WebPData assembled;
    WebPDataInit(&assembled);
    if (!WebPAnimEncoderAssemble(encoder.get(), &assembled)) return WebPFilmResult::Failed;
    bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return WebPFilmResult::Encoded;
}
