// The image pipeline stage by stage on generated sheets of 16 x 16 tiles at
// 1, 4, 16 and 64 MP (the table of stages), the decoder and the whole-picture
// cut against the bare library decode paired run by run, a turn against a
// plain copy, and the peak memory of decode plus cut.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/playback.h"
#include "bench/bench_sheets.h"
#include "image/jpeg_decoder.h"
#include "image/load_animation.h"
#include "image/pixel_image.h"
#include "image/tile_operations.h"
#include "params/animation_parameters.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"

namespace {

constexpr int Pairs = 5;
constexpr int StageRuns = 5;
constexpr int Grid = 16;
constexpr int QuarterTurnLeft = 90;
constexpr double Gamma = 2.2;
const char* const TurnAndGamma = "-ROTATELEFT -GAMMA 2.20";

double Ms(double seconds) {
    return seconds * 1e3;
}

PixelImage Decode(const std::string& path) {
    PixelImage picture{};
    if (!DecodeJpegFile(path.c_str(), picture)) std::abort();
    return picture;
}

std::vector<PixelImage> CutAll(const PixelImage& picture) {
    std::vector<PixelImage> tiles;
    tiles.reserve(static_cast<std::size_t>(Grid * Grid));
    for (int i = 0; i < Grid * Grid; ++i) tiles.push_back(CutTile(picture, i, Grid, Grid));
    return tiles;
}

void TurnAll(std::vector<PixelImage>& tiles) {
    for (PixelImage& tile : tiles) RotateImage(tile, QuarterTurnLeft);
}

void GammaAll(std::vector<PixelImage>& tiles) {
    for (PixelImage& tile : tiles) ApplyGamma(Gamma, tile);
}

void Load(const std::string& path) {
    if (!bench::LoadAsTheProgramDoes(path)) std::abort();
}

// Medians of single runs in fresh children.
double MedianSeconds(const std::function<void()>& work) {
    std::vector<double> runs;
    for (int i = 0; i < StageRuns; ++i) runs.push_back(bench::ChildSeconds(0.0, work));
    return bench::Median(runs);
}

struct Size {
    const char* name;
    int edge;
};
const Size Sizes[] = {{"1mp", 1024}, {"4mp", 2048}, {"16mp", 4096}, {"64mp", 8192}};

// One column of the table of stages: warm medians in ms. cut, turn and gamma
// run one after the other on every tile of an untimed decode; floor, decode
// and the loads each on their own.
void Stages(benchmark::State& state) {
    const Size& size = Sizes[state.range(0)];
    const std::string& plain = bench::SheetPath({size.edge, size.edge, Grid, Grid});
    const std::string& turned = bench::SheetPath({size.edge, size.edge, Grid, Grid, TurnAndGamma});
    FakeWindowSystem face;
    for (auto _ : state) {
        std::vector<std::vector<double>> steps;
        for (int i = 0; i < StageRuns; ++i) {
            std::vector<double> answer = bench::InChild([&] {
                const PixelImage picture = Decode(plain);
                double start = bench::Now();
                std::vector<PixelImage> tiles = CutAll(picture);
                const double cut = bench::Now() - start;
                start = bench::Now();
                TurnAll(tiles);
                const double turn = bench::Now() - start;
                start = bench::Now();
                GammaAll(tiles);
                const double gamma = bench::Now() - start;
                return std::vector<double>{cut, turn, gamma};
            });
            if (answer.size() != 3) state.SkipWithError("a stage run failed");
            answer.resize(3, std::numeric_limits<double>::quiet_NaN());
            steps.push_back(answer);
        }
        auto step = [&](std::size_t k) {
            std::vector<double> values;
            for (const auto& run : steps) values.push_back(run[k]);
            return bench::Median(values);
        };
        const double floor = MedianSeconds([&] { bench::FloorDecode(plain); });
        const double decode = MedianSeconds([&] { Decode(plain); });
        const double load = MedianSeconds([&] { Load(plain); });
        const double loadTurnGamma = MedianSeconds([&] { Load(turned); });
        const std::string s = std::string("_") + size.name + "_ms";
        state.counters["stage_floor" + s] = Ms(floor);
        state.counters["stage_decode" + s] = Ms(decode);
        state.counters["stage_cut" + s] = Ms(step(0));
        state.counters["stage_turn" + s] = Ms(step(1));
        state.counters["stage_gamma" + s] = Ms(step(2));
        state.counters["stage_load" + s] = Ms(load);
        state.counters["stage_load_turn_gamma" + s] = Ms(loadTurnGamma);
        for (double v : {floor, decode, load, loadTurnGamma})
            if (std::isnan(v)) state.SkipWithError("a stage run failed");
    }
}
BENCHMARK(Stages)->DenseRange(0, 3)->ArgName("size")->Iterations(1)->Unit(benchmark::kMillisecond);

// The decoder into a whole picture, and the whole-picture cut after it (as a
// load that shows the dialog makes its tiles), each paired with the floor.
void DecodeAgainstFloor(benchmark::State& state) {
    const std::string& path = bench::SheetPath({8192, 8192, Grid, Grid});
    FakeWindowSystem face;
    const auto floor = [&] { bench::FloorDecode(path); };
    for (auto _ : state) {
        const bench::PairedTimes decode = bench::Paired(Pairs, 0.0, floor, [&] { Decode(path); });
        const bench::PairedTimes decodeCut = bench::Paired(Pairs, 0.0, floor, [&] {
            const PixelImage picture = Decode(path);
            CutAll(picture);
        });
        const bench::PairedTimes decodeCutTurn = bench::Paired(Pairs, 0.0, floor, [&] {
            const PixelImage picture = Decode(path);
            for (int i = 0; i < Grid * Grid; ++i) BuildTile(picture, i, Grid, Grid, QuarterTurnLeft, nullptr);
        });
        const bench::PairedTimes decodeCutThenTurn = bench::Paired(Pairs, 0.0, floor, [&] {
            const PixelImage picture = Decode(path);
            for (int i = 0; i < Grid * Grid; ++i) {
                PixelImage tile = CutTile(picture, i, Grid, Grid);
                RotateImage(tile, QuarterTurnLeft);
            }
        });
        state.counters["decode_floor_ratio"] = decode.ratio;
        state.counters["decode_cut_ratio"] = decodeCut.ratio;
        state.counters["decode_cut_turn_ratio"] = decodeCutTurn.ratio;
        state.counters["decode_cut_then_turn_ratio"] = decodeCutThenTurn.ratio;
        if (!decode.ok || !decodeCut.ok || !decodeCutTurn.ok || !decodeCutThenTurn.ok)
            state.SkipWithError("a run failed");
    }
}
BENCHMARK(DecodeAgainstFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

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

    // Alternating batches, the ratio of each pair of batches, the median.
    auto batch = [](const auto& round) {
        const double start = bench::Now();
        for (int i = 0; i < Rounds; ++i) round();
        return (bench::Now() - start) / Rounds;
    };
    const auto turn = [&] { RotateImage(tile, QuarterTurnLeft); };
    const auto copy = [&] {
        std::uint8_t* fresh = AllocateRaster(bytes);
        std::memcpy(fresh, tile.bits, bytes);
        benchmark::DoNotOptimize(fresh);
        ReleaseRaster(tile.bits);
        tile.bits = fresh;
    };
    for (auto _ : state) {
        std::vector<double> turns, copies, ratios;
        for (int i = 0; i < Pairs; ++i) {
            turns.push_back(batch(turn));
            copies.push_back(batch(copy));
            ratios.push_back(turns.back() / copies.back());
        }
        state.counters["turn_tile_ms"] = Ms(bench::Median(turns));
        state.counters["copy_tile_ms"] = Ms(bench::Median(copies));
        state.counters["turn_vs_memcpy_ratio"] = bench::Median(ratios);
    }
    ReleaseRaster(tile.bits);
}
BENCHMARK(TurnAgainstCopy)->Iterations(1)->Unit(benchmark::kMillisecond);

// Decode plus a whole-picture cut, as a load that shows the dialog holds it.
void PeakMemory(benchmark::State& state) {
    const std::string& path = bench::SheetPath({8192, 8192, Grid, Grid});
    FakeWindowSystem face;
    const double raster = bench::RasterBytes(8192, 8192);
    for (auto _ : state) {
        const double peak = bench::PeakResidentGrowth([&] {
            PixelImage picture = Decode(path);
            std::vector<PixelImage> tiles = CutAll(picture);
            ReleaseRaster(picture.bits);
            for (PixelImage& tile : tiles) ReleaseRaster(tile.bits);
        });
        if (std::isnan(peak)) state.SkipWithError("the run failed");
        state.counters["raster_mib"] = raster / bench::MiB;
        state.counters["decode_cut_peak_memory_mib"] = peak / bench::MiB;
        state.counters["decode_cut_peak_memory_ratio"] = peak / raster;
    }
}
BENCHMARK(PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
