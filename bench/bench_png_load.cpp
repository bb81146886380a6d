// A PNG sheet's load as the open command runs it (tiles built while libspng
// decodes), paired with libspng's bare decode of the same file to RGBA rows,
// at 1, 4, 16 and 64 MP, RGBA and palette, warm and cold; and the growth of
// the resident set over a load, against the 32-bit raster.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/playback.h"
#include "bench/bench_png_sheets.h"
#include "bench/bench_sheets.h"
#include "image/load_animation.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"

namespace {

constexpr int Grid = 16;
constexpr int WarmPairs = 11;
constexpr int LargeWarmPairs = 5;
constexpr int ColdPairs = 3;
constexpr int Edges[] = {1024, 2048, 4096, 8192};  // 1, 4, 16 and 64 MP
constexpr int LargestEdge = 8192;

void Load(const std::string& path) {
    FakeWindowSystem face;
    SetDefaultParameters(CurrentParameters);
    SetInitialPlaybackState(Playback);
    SetInitialSettings(Settings);
    Settings.showSettings = 0;
    Settings.searchForKLA = 1;  // looked for, not there
    std::memcpy(LoadPath, path.c_str(), path.size() + 1);
    if (!LoadAnimation() || FrameTable == nullptr || FrameTable[Grid * Grid - 1].bits == nullptr ||
        FrameTable[0].bitsPerPixel != 32)
        std::abort();
}

std::string KindName(bench::PngKind kind) {
    return kind == bench::PngKind::Rgba ? "rgba" : "palette";
}

// Case n: kind n / 8, size (n / 2) % 4, cold when odd.
void PngLoadAgainstFloor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bench::PngKind kind = n / 8 == 0 ? bench::PngKind::Rgba : bench::PngKind::Palette;
    const int edge = Edges[(n / 2) % 4];
    const bool cold = n % 2 == 1;
    const std::string name =
        "png_load_" + KindName(kind) + "_" + std::to_string(edge / 1024 * (edge / 1024)) + "mp" + (cold ? "_cold" : "");
    const std::string& path = bench::PngSheetPath(kind, edge, Grid);
    const int pairs = cold ? ColdPairs : edge == LargestEdge ? LargeWarmPairs : WarmPairs;
    for (auto _ : state) {
        const bench::PairedTimes times = bench::Paired(
            pairs, cold ? bench::ColdIdleSeconds : 0.0, [&] { bench::PngFloorDecode(path); }, [&] { Load(path); });
        state.counters[name + "_ratio"] = times.ratio;
        state.counters[name + "_ms"] = times.variantSeconds * 1e3;
        state.counters[name + "_floor_ms"] = times.floorSeconds * 1e3;
        if (!times.ok) state.SkipWithError((name + ": a run failed").c_str());
    }
}
BENCHMARK(PngLoadAgainstFloor)->DenseRange(0, 15)->ArgName("case")->Iterations(1)->Unit(benchmark::kMillisecond);

void PngLoadPeakMemory(benchmark::State& state) {
    const double raster = bench::RgbaRasterBytes(LargestEdge, LargestEdge);
    for (auto _ : state) {
        for (const bench::PngKind kind : {bench::PngKind::Rgba, bench::PngKind::Palette}) {
            const std::string& path = bench::PngSheetPath(kind, LargestEdge, Grid);
            const double peak = bench::PeakResidentGrowth([&] {
                Load(path);
                FreeFrames();
            });
            if (std::isnan(peak)) state.SkipWithError("a load failed");
            const std::string name = "png_load_peak_memory_" + KindName(kind);
            state.counters[name + "_mib"] = peak / bench::MiB;
            state.counters[name + "_ratio"] = peak / raster;
        }
    }
}
BENCHMARK(PngLoadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
