// Saving the film: a 256-tile film of 128 x 128 tiles encoded as a lossless
// animated WebP on one thread, as the program does it. Figures: the time of
// the whole film, megabytes of tile pixels (24-bit) a second, and the share
// the encoder takes (the rest is turning the tiles into its pixel format).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/pixel_image.h"
#include "image/webp_film.h"

namespace {

constexpr int FilmTiles = 256;
constexpr int TileSide = 128;
constexpr int TileBytesPerPixel = 3;

// Sprite-like tiles: a flat background with a soft band and a disc that
// moves from tile to tile, as a walk or a turning coin.
struct Film {
    std::vector<std::vector<std::uint8_t>> pixels;
    std::vector<FrameEntry> tiles;
    std::vector<WebPFilmFrame> frames;
};

Film MakeFilm() {
    Film film;
    const int stride = RowStride(24, TileSide);
    film.pixels.resize(FilmTiles);
    film.tiles.resize(FilmTiles);
    for (int t = 0; t < FilmTiles; ++t) {
        std::vector<std::uint8_t>& bits = film.pixels[static_cast<std::size_t>(t)];
        bits.assign(static_cast<std::size_t>(stride) * TileSide, 0);
        const double angle = 2 * 3.14159265358979 * t / FilmTiles;
        const int cx = TileSide / 2 + static_cast<int>(40 * std::cos(angle));
        const int cy = TileSide / 2 + static_cast<int>(40 * std::sin(angle));
        for (int y = 0; y < TileSide; ++y) {
            for (int x = 0; x < TileSide; ++x) {
                std::uint8_t* p = bits.data() + static_cast<std::size_t>(y) * stride + x * TileBytesPerPixel;
                const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 20 * 20;
                p[0] = disc ? 30 : static_cast<std::uint8_t>(160 + y / 8);
                p[1] = disc ? 200 : static_cast<std::uint8_t>(120 + (x + t) % 16);
                p[2] = disc ? 240 : 60;
            }
        }
        film.tiles[static_cast<std::size_t>(t)] = FrameEntry{bits.data(), TileSide, TileSide, stride, 24, nullptr};
        film.frames.push_back(WebPFilmFrame{&film.tiles[static_cast<std::size_t>(t)], 100});
    }
    return film;
}

void BM_FilmExport(benchmark::State& state) {
    const Film film = MakeFilm();
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(TileSide) * TileSide);
    double totalSeconds = 0;
    double convertSeconds = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        std::vector<std::uint8_t> file;
        if (EncodeWebPFilm(film.frames, 1, nullptr, file) != WebPFilmResult::Encoded) {
            state.SkipWithError("the film was not encoded");
            return;
        }
        const auto encoded = Clock::now();
        // The conversion alone, as the encoding does it frame by frame.
        for (const WebPFilmFrame& frame : film.frames) TileToArgb(*frame.tile, 1, argb.data());
        benchmark::DoNotOptimize(argb.data());
        const auto converted = Clock::now();
        totalSeconds += std::chrono::duration<double>(encoded - start).count();
        convertSeconds += std::chrono::duration<double>(converted - encoded).count();
        bytes = file.size();
    }
    const double runs = static_cast<double>(state.iterations());
    const double pixelBytes = double{FilmTiles} * TileSide * TileSide * TileBytesPerPixel;
    state.counters["film_export_256x128px_ms"] = 1000 * totalSeconds / runs;
    state.counters["film_export_mb_per_s"] = pixelBytes / 1e6 / (totalSeconds / runs);
    state.counters["film_export_encoder_share_ratio"] = 1 - convertSeconds / totalSeconds;
    state.counters["film_export_file_mib"] = static_cast<double>(bytes) / (1024 * 1024);
}
BENCHMARK(BM_FilmExport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
