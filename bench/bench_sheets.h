// Shared by the image benchmarks: generated tile sheets in a scratch folder,
// the bare library decode that every ratio is measured against, and runs in
// a fresh child process so that each measurement pays for fresh memory the
// way a real load does.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline constexpr double MiB = 1024.0 * 1024.0;
inline constexpr double MegaPixel = 1e6;

// What a sheet shows: a photograph (multi-octave 1/f colour noise, film
// grain and hard-edged shapes, about 1.3 bits a pixel at quality 90), or
// pixel art (flat blocks of a small palette, scaled up); the photograph with
// a restart marker after every row of MCUs, as cameras write them.
enum class SheetContent { Photo, PixelArt, PhotoWithRestarts };

struct SheetShape {
    int width;
    int height;
    int columns;
    int rows;
    // Options after the grid in the embedded text, e.g. "-ROTATELEFT -GAMMA 2.20".
    std::string turnAndGamma = "-ROTATENONE -GAMMA 1.00";
    SheetContent content = SheetContent::Photo;
};

// A JPEG of the shape's content (quality 90) with complete embedded
// parameters for the shape's grid, written once per run and removed at exit.
const std::string& SheetPath(const SheetShape& shape);

// Loads a sheet as the program loads one with its embedded parameters: from
// the start-up state, no parameters dialog, the .KLA looked for. False when
// the load fails or the path does not fit LoadPath.
bool LoadAsTheProgramDoes(const std::string& path);

// Bytes of the decoded 24-bit raster of a sheet.
double RasterBytes(int width, int height);

// Decodes with libjpeg-turbo alone, every parameter at its default, into a
// one-row buffer that is thrown away: the floor.
void FloorDecode(const std::string& path);

// Runs work in a forked child (heap trimmed first, so nothing freed by an
// earlier run is reused) and returns what it reports; the parent's memory is
// untouched. An empty answer means the child failed.
std::vector<double> InChild(const std::function<std::vector<double>()>& work);

// Seconds of one run of work in a fresh child that first sat idle for
// idleSeconds (0: none), as a user's program sits before a load; NaN when
// the child failed (work aborted). oneCore: the child runs on the first
// processor of the parent's alone, as on a machine without a second core.
double ChildSeconds(double idleSeconds, const std::function<void()>& work, bool oneCore = false);

// A variant timed against the floor in the same repetitions: variant, floor,
// variant, floor..., each in a fresh child after the same idle time. The
// ratio is the median of the ratios of the pairs; the times are medians too.
// ok is false when any run failed.
struct PairedTimes {
    double ratio;
    double variantSeconds;
    double floorSeconds;
    bool ok;
};
PairedTimes Paired(int pairs, double idleSeconds, const std::function<void()>& floor,
                   const std::function<void()>& variant, bool oneCore = false);

double Median(std::vector<double> values);

// Idle time before a cold run: long enough that fresh memory costs what it
// costs a program that has been waiting for its user.
inline constexpr double ColdIdleSeconds = 5.0;

// Seconds since some fixed point.
double Now();

// Growth of the resident set over the run of work, high-water mark against
// the start, in a fresh child; bytes.
double PeakResidentGrowth(const std::function<void()>& work);

}  // namespace bench
