// The image pipeline stage by stage on generated sheets: the decoder against
// the bare library decode, cutting, turning and gamma of every tile, a turn
// against a plain copy, and the peak memory of decode plus cut.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_sheets.h"
#include "image/jpeg_decoder.h"
#include "image/pixel_image.h"
#include "image/tile_operations.h"
#include "ui/fake/fake_window_system.h"

namespace {

constexpr int Repeats = 5;
constexpr int QuarterTurnLeft = 90;
constexpr double Gamma = 2.2;

struct Sheet {
    const char* suffix;  // "" for the 64 MP sheet, whose ratios carry the plain names
    const char* size;
    bench::SheetShape shape;
};

const Sheet Sheets[] = {
    {"_4mp", "4mp", {2048, 2048, 8, 8}},
    {"", "64mp", {8192, 8192, 16, 16}},
};

double Ms(double seconds) { return seconds * 1e3; }

PixelImage Decode(const std::string& path) {
    PixelImage picture{};
    if (!DecodeJpegFile(path.c_str(), picture)) std::abort();
    return picture;
}

std::vector<PixelImage> CutAll(const PixelImage& picture, const bench::SheetShape& shape) {
    std::vector<PixelImage> tiles;
    tiles.reserve(static_cast<std::size_t>(shape.columns * shape.rows));
    for (int i = 0; i < shape.columns * shape.rows; ++i) tiles.push_back(CutTile(picture, i, shape.columns, shape.rows));
    return tiles;
}

void TurnAll(std::vector<PixelImage>& tiles) {
    for (PixelImage& tile : tiles) RotateImage(tile, QuarterTurnLeft);
}

void GammaAll(std::vector<PixelImage>& tiles) {
    for (PixelImage& tile : tiles) ApplyGamma(Gamma, tile);
}

void Pipeline(benchmark::State& state) {
    const Sheet& sheet = Sheets[state.range(0)];
    const std::string& path = bench::SheetPath(sheet.shape);
    FakeWindowSystem face;
    const double megaPixels = sheet.shape.width * static_cast<double>(sheet.shape.height) / bench::MegaPixel;

    for (auto _ : state) {
        const double floor = bench::BestSeconds(Repeats, [&] { bench::FloorDecode(path); });
        const double decode = bench::BestSeconds(Repeats, [&] { Decode(path); });
        const double decodeCut = bench::BestSeconds(Repeats, [&] {
            const PixelImage picture = Decode(path);
            CutAll(picture, sheet.shape);
        });
        // Cut and turn in one pass per tile, as the load builds its tiles...
        const double decodeCutTurn = bench::BestSeconds(Repeats, [&] {
            const PixelImage picture = Decode(path);
            for (int i = 0; i < sheet.shape.columns * sheet.shape.rows; ++i)
                BuildTile(picture, i, sheet.shape.columns, sheet.shape.rows, QuarterTurnLeft, nullptr);
        });
        // ...and as two steps, a cut tile turned afterwards.
        const double decodeCutThenTurn = bench::BestSeconds(Repeats, [&] {
            const PixelImage picture = Decode(path);
            for (int i = 0; i < sheet.shape.columns * sheet.shape.rows; ++i) {
                PixelImage tile = CutTile(picture, i, sheet.shape.columns, sheet.shape.rows);
                RotateImage(tile, QuarterTurnLeft);
            }
        });
        // Each stage on its own, after an untimed decode.
        std::vector<double> stages = bench::InChild([&] {
            const PixelImage picture = Decode(path);
            double start = bench::Now();
            std::vector<PixelImage> tiles = CutAll(picture, sheet.shape);
            const double cut = bench::Now() - start;
            start = bench::Now();
            TurnAll(tiles);
            const double turn = bench::Now() - start;
            start = bench::Now();
            GammaAll(tiles);
            const double gamma = bench::Now() - start;
            return std::vector<double>{cut, turn, gamma};
        });
        stages.resize(3, 0.0);

        const std::string s = sheet.size;
        state.counters["floor_" + s + "_ms"] = Ms(floor);
        state.counters["floor_" + s + "_mp_per_s"] = megaPixels / floor;
        state.counters["decode_" + s + "_ms"] = Ms(decode);
        state.counters["decode_" + s + "_mp_per_s"] = megaPixels / decode;
        state.counters["decode_cut_" + s + "_ms"] = Ms(decodeCut);
        state.counters["decode_cut_turn_" + s + "_ms"] = Ms(decodeCutTurn);
        state.counters["cut_" + s + "_ms"] = Ms(stages[0]);
        state.counters["turn_" + s + "_ms"] = Ms(stages[1]);
        state.counters["gamma_" + s + "_ms"] = Ms(stages[2]);
        state.counters["decode_floor" + std::string(sheet.suffix) + "_ratio"] = decode / floor;
        state.counters["decode_cut" + std::string(sheet.suffix) + "_ratio"] = decodeCut / floor;
        state.counters["decode_cut_turn" + std::string(sheet.suffix) + "_ratio"] = decodeCutTurn / floor;
        state.counters["decode_cut_then_turn" + std::string(sheet.suffix) + "_ratio"] = decodeCutThenTurn / floor;
    }
}
BENCHMARK(Pipeline)->Arg(0)->Arg(1)->ArgName("sheet")->Iterations(1)->Unit(benchmark::kMillisecond);

// One 512 x 512 tile at 24 bits, turned, against a copy of the same bytes
// with the same allocation pattern: a fresh buffer each time, the old one
// released. Both run warm, many times over.
void TurnAgainstCopy(benchmark::State& state) {
    constexpr int Edge = 512;
    constexpr int Rounds = 64;
    PixelImage tile{nullptr, Edge, Edge, RowStride(24, Edge), 24, nullptr};
    const std::size_t bytes = static_cast<std::size_t>(tile.stride) * Edge;
    tile.bits = AllocateRaster(bytes);
    for (std::size_t i = 0; i < bytes; ++i) tile.bits[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);

    auto best = [](const auto& round) {
        double shortest = 1e30;
        for (int batch = 0; batch < 3; ++batch) {
            const double start = bench::Now();
            for (int i = 0; i < Rounds; ++i) round();
            shortest = std::min(shortest, (bench::Now() - start) / Rounds);
        }
        return shortest;
    };
    for (auto _ : state) {
        const double turn = best([&] { RotateImage(tile, QuarterTurnLeft); });
        const double copy = best([&] {
            std::uint8_t* fresh = AllocateRaster(bytes);
            std::memcpy(fresh, tile.bits, bytes);
            benchmark::DoNotOptimize(fresh);
            ReleaseRaster(tile.bits);
            tile.bits = fresh;
        });
        state.counters["turn_tile_ms"] = Ms(turn);
        state.counters["copy_tile_ms"] = Ms(copy);
        state.counters["turn_vs_memcpy_ratio"] = turn / copy;
    }
    ReleaseRaster(tile.bits);
}
BENCHMARK(TurnAgainstCopy)->Iterations(1)->Unit(benchmark::kMillisecond);

void PeakMemory(benchmark::State& state) {
    const Sheet& sheet = Sheets[1];
    const std::string& path = bench::SheetPath(sheet.shape);
    FakeWindowSystem face;
    const double raster = bench::RasterBytes(sheet.shape.width, sheet.shape.height);
    for (auto _ : state) {
        const double peak = bench::PeakResidentGrowth([&] {
            PixelImage picture = Decode(path);
            std::vector<PixelImage> tiles = CutAll(picture, sheet.shape);
            ReleaseRaster(picture.bits);
            for (PixelImage& tile : tiles) ReleaseRaster(tile.bits);
        });
        state.counters["raster_mib"] = raster / bench::MiB;
        state.counters["peak_memory_mib"] = peak / bench::MiB;
        state.counters["peak_memory_ratio"] = peak / raster;
    }
}
BENCHMARK(PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
