// Whole loads of generated sheets (photographs, and pixel art) with complete
// embedded parameters (no dialog) against the bare library decode of the
// same file, paired run by run, warm (back to back) and cold (after the
// process sat idle), on every processor and on one, and the peak memory of
// a load.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/playback.h"
#include "bench/bench_sheets.h"
#include "image/load_animation.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"

namespace {

// Warm pairs are cheap, and a shared machine is noisy: many of them.
constexpr int WarmPairs = 11;
constexpr int SmallSheetPairs = 21;
// A cold pair sits idle twice: few of them, fewer still for the secondary figures.
constexpr int ColdPairs = 5;
constexpr int FewColdPairs = 3;
constexpr int SheetEdge64 = 8192;
constexpr int SheetEdge4 = 2048;
constexpr int SheetEdge1 = 1024;
constexpr int SheetEdge16 = 4096;
// A one-core 64 MP pair takes the longest.
constexpr int FewPairs = 5;
constexpr int Grid = 16;
const char* const TurnAndGamma = "-ROTATELEFT -GAMMA 2.20";

double Ms(double seconds) {
    return seconds * 1e3;
}

// One load as the open command runs it, with the window system in memory; a
// load that fails ends the child, which fails the benchmark.
void Load(const std::string& path, bool dialog = false) {
    FakeWindowSystem face;  // its dialog presses OK at once
    SetDefaultParameters(CurrentParameters);
    SetInitialPlaybackState(Playback);
    SetInitialSettings(Settings);
    Settings.showSettings = dialog ? 1 : 0;
    Settings.searchForKLA = 1;  // looked for, not there
    std::memcpy(LoadPath, path.c_str(), path.size() + 1);
    if (!LoadAnimation() || FrameTable == nullptr || FrameTable[Grid * Grid - 1].bits == nullptr) std::abort();
}

// name_ratio, name_ms and name's floor as name_floor_ms, from one pairing.
bool Report(benchmark::State& state, const std::string& name, const bench::PairedTimes& times) {
    state.counters[name + "_ratio"] = times.ratio;
    state.counters[name + "_ms"] = Ms(times.variantSeconds);
    state.counters[name + "_floor_ms"] = Ms(times.floorSeconds);
    if (!times.ok) state.SkipWithError((name + ": a run failed").c_str());
    return times.ok;
}

struct LoadCase {
    const char* name;  // of the figures
    int edge;
    const char* turnAndGamma;
    int pairs;
    double idleSeconds;
    bool dialog = false;   // the parameters dialog asked for: the whole picture is decoded, then cut
    bool oneCore = false;  // the load and its floor on one processor
    bench::SheetContent content = bench::SheetContent::Photo;
};

// The 64 MP sheet plain and turned with gamma, and 4 MP with small tiles,
// warm and cold; and the 64 MP sheet with the parameters dialog asked for.
// The figures without a size in their name are the 64 MP ones.
const LoadCase LoadCases[] = {
    {"load_animation", SheetEdge64, "-ROTATENONE -GAMMA 1.00", WarmPairs, 0.0},
    {"load_animation_turn_gamma", SheetEdge64, TurnAndGamma, WarmPairs, 0.0},
    {"load_animation_4mp", SheetEdge4, "-ROTATENONE -GAMMA 1.00", SmallSheetPairs, 0.0},
    {"load_animation_cold", SheetEdge64, "-ROTATENONE -GAMMA 1.00", ColdPairs, bench::ColdIdleSeconds},
    {"load_animation_turn_gamma_cold", SheetEdge64, TurnAndGamma, FewColdPairs, bench::ColdIdleSeconds},
    {"load_animation_4mp_cold", SheetEdge4, "-ROTATENONE -GAMMA 1.00", FewColdPairs, bench::ColdIdleSeconds},
    {"load_animation_dialog", SheetEdge64, "-ROTATENONE -GAMMA 1.00", WarmPairs, 0.0, true},
    {"load_animation_dialog_cold", SheetEdge64, "-ROTATENONE -GAMMA 1.00", FewColdPairs, bench::ColdIdleSeconds, true},
    // Every size of the photographs, the 64 MP one on one processor too, and
    // pixel art.
    {"load_animation_1mp", SheetEdge1, "-ROTATENONE -GAMMA 1.00", SmallSheetPairs, 0.0},
    {"load_animation_16mp", SheetEdge16, "-ROTATENONE -GAMMA 1.00", WarmPairs, 0.0},
    {"load_animation_one_core", SheetEdge64, "-ROTATENONE -GAMMA 1.00", FewPairs, 0.0, false, true},
    {"load_animation_4mp_one_core", SheetEdge4, "-ROTATENONE -GAMMA 1.00", WarmPairs, 0.0, false, true},
    {"load_animation_pixelart_16mp", SheetEdge16, "-ROTATENONE -GAMMA 1.00", WarmPairs, 0.0, false, false,
     bench::SheetContent::PixelArt},
    // The photographs with a restart marker after every row of MCUs.
    {"load_animation_restarts", SheetEdge64, "-ROTATENONE -GAMMA 1.00", WarmPairs, 0.0, false, false,
     bench::SheetContent::PhotoWithRestarts},
    {"load_animation_restarts_16mp", SheetEdge16, "-ROTATENONE -GAMMA 1.00", WarmPairs, 0.0, false, false,
     bench::SheetContent::PhotoWithRestarts},
};
constexpr int LoadCaseCount = static_cast<int>(sizeof LoadCases / sizeof LoadCases[0]);

void LoadAgainstFloor(benchmark::State& state) {
    const LoadCase& c = LoadCases[state.range(0)];
    const std::string& path = bench::SheetPath({c.edge, c.edge, Grid, Grid, c.turnAndGamma, c.content});
    for (auto _ : state) {
        const bench::PairedTimes times = bench::Paired(
            c.pairs, c.idleSeconds, [&] { bench::FloorDecode(path); }, [&] { Load(path, c.dialog); }, c.oneCore);
        Report(state, c.name, times);
    }
}
BENCHMARK(LoadAgainstFloor)
    ->DenseRange(0, LoadCaseCount - 1)
    ->ArgName("case")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The load with the parameters dialog in its two halves: from the start to
// the dialog on screen, against the floor, and from OK to the frame table
// complete (the first tile can be drawn), each the median over fresh
// children run alternately with the floor.
void DialogHalves(benchmark::State& state) {
    const std::string& path = bench::SheetPath({SheetEdge64, SheetEdge64, Grid, Grid});
    for (auto _ : state) {
        std::vector<double> shown, afterOk, floors, ratios;
        for (int i = 0; i < WarmPairs; ++i) {
            const std::vector<double> halves = bench::InChild([&] {
                FakeWindowSystem face;
                double start = 0, dialogAt = 0, okAt = 0;
                face.defaultDialogScript = [&](FakeDialog& dialog) {
                    dialogAt = bench::Now();
                    dialog.Command(DID_OK);
                    okAt = bench::Now();
                };
                SetDefaultParameters(CurrentParameters);
                SetInitialPlaybackState(Playback);
                SetInitialSettings(Settings);
                Settings.showSettings = 1;
                Settings.searchForKLA = 1;
                std::memcpy(LoadPath, path.c_str(), path.size() + 1);
                start = bench::Now();
                if (!LoadAnimation() || okAt == 0) std::abort();
                return std::vector<double>{dialogAt - start, bench::Now() - okAt};
            });
            const double floor = bench::ChildSeconds(0.0, [&] { bench::FloorDecode(path); });
            if (halves.size() != 2 || std::isnan(floor)) state.SkipWithError("a run failed");
            if (halves.size() != 2) break;
            shown.push_back(halves[0]);
            afterOk.push_back(halves[1]);
            floors.push_back(floor);
            ratios.push_back(halves[0] / floor);
        }
        state.counters["dialog_shown_ratio"] = bench::Median(ratios);
        state.counters["dialog_shown_ms"] = Ms(bench::Median(shown));
        state.counters["dialog_ok_to_table_ms"] = Ms(bench::Median(afterOk));
        state.counters["dialog_floor_ms"] = Ms(bench::Median(floors));
    }
}
BENCHMARK(DialogHalves)->Iterations(1)->Unit(benchmark::kMillisecond);

// Growth of the resident set over a load, against the decoded raster; with
// the parameters dialog asked for, the whole picture is decoded, then cut.
void LoadPeakMemory(benchmark::State& state) {
    const double raster = bench::RasterBytes(SheetEdge64, SheetEdge64);
    struct {
        const char* name;
        const char* turnAndGamma;
        bool dialog;
    } cases[] = {{"load_peak_memory", "-ROTATENONE -GAMMA 1.00", false},
                 {"load_peak_memory_turn_gamma", TurnAndGamma, false},
                 {"load_peak_memory_dialog", "-ROTATENONE -GAMMA 1.00", true}};
    for (auto _ : state) {
        for (const auto& c : cases) {
            const std::string& path = bench::SheetPath({SheetEdge64, SheetEdge64, Grid, Grid, c.turnAndGamma});
            const double peak = bench::PeakResidentGrowth([&] {
                Load(path, c.dialog);
                FreeFrames();
            });
            if (std::isnan(peak)) state.SkipWithError("a load failed");
            state.counters[std::string(c.name) + "_mib"] = peak / bench::MiB;
            state.counters[std::string(c.name) + "_ratio"] = peak / raster;
        }
    }
}
BENCHMARK(LoadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
