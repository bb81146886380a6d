// Whole loads of generated sheets with complete embedded parameters (no
// dialog), against the bare library decode of the same file, and the cost of
// a load as the picture grows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "app/playback.h"
#include "bench/bench_sheets.h"
#include "image/load_animation.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"

namespace {

constexpr int Repeats = 5;
constexpr int SheetEdge64 = 8192;
constexpr int Grid = 16;
const char* const TurnAndGamma = "-ROTATELEFT -GAMMA 2.20";

double Ms(double seconds) { return seconds * 1e3; }

// One load as the open command runs it, with the window system in memory.
void Load(const std::string& path) {
    FakeWindowSystem face;
    SetDefaultParameters(CurrentParameters);
    SetInitialPlaybackState(Playback);
    SetInitialSettings(Settings);
    Settings.showSettings = 0;
    Settings.searchForKLA = 1;  // looked for, not there
    std::memcpy(LoadPath, path.c_str(), path.size() + 1);
    if (!LoadAnimation()) std::abort();
}

void LoadAgainstFloor(benchmark::State& state) {
    const std::string& plain = bench::SheetPath({SheetEdge64, SheetEdge64, Grid, Grid});
    const std::string& turned = bench::SheetPath({SheetEdge64, SheetEdge64, Grid, Grid, TurnAndGamma});
    const double raster = bench::RasterBytes(SheetEdge64, SheetEdge64);
    for (auto _ : state) {
        const double floor = bench::BestSeconds(Repeats, [&] { bench::FloorDecode(plain); });
        const double load = bench::BestSeconds(Repeats, [&] { Load(plain); });
        const double loadTurnGamma = bench::BestSeconds(Repeats, [&] { Load(turned); });
        const double peak = bench::PeakResidentGrowth([&] {
            Load(plain);
            FreeFrames();
        });
        state.counters["load_floor_64mp_ms"] = Ms(floor);
        state.counters["load_animation_64mp_ms"] = Ms(load);
        state.counters["load_animation_turn_gamma_64mp_ms"] = Ms(loadTurnGamma);
        state.counters["load_animation_ratio"] = load / floor;
        state.counters["load_animation_turn_gamma_ratio"] = loadTurnGamma / floor;
        state.counters["load_peak_memory_mib"] = peak / bench::MiB;
        state.counters["load_peak_memory_ratio"] = peak / raster;
    }
}
BENCHMARK(LoadAgainstFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

// 1, 4, 16 and 64 MP, the same 16 x 16 grid: the cost per megapixel should
// stay about the same.
void LoadGrowth(benchmark::State& state) {
    struct Size {
        const char* name;
        int edge;
    };
    const Size sizes[] = {{"1mp", 1024}, {"4mp", 2048}, {"16mp", 4096}, {"64mp", SheetEdge64}};
    for (auto _ : state) {
        double perMegaPixelSmallest = 0.0;
        double perMegaPixelLargest = 0.0;
        for (const Size& size : sizes) {
            const std::string& path = bench::SheetPath({size.edge, size.edge, Grid, Grid});
            const double seconds = bench::BestSeconds(Repeats, [&] { Load(path); });
            const double megaPixels = size.edge * static_cast<double>(size.edge) / bench::MegaPixel;
            state.counters[std::string("load_") + size.name + "_ms"] = Ms(seconds);
            state.counters[std::string("load_") + size.name + "_mp_per_s"] = megaPixels / seconds;
            if (perMegaPixelSmallest == 0.0) perMegaPixelSmallest = seconds / megaPixels;
            perMegaPixelLargest = seconds / megaPixels;
        }
        state.counters["load_growth_64mp_vs_1mp_per_mp_ratio"] = perMegaPixelLargest / perMegaPixelSmallest;
    }
}
BENCHMARK(LoadGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
