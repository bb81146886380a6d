/*
 * Makes JPEG sheets for the benchmarks and measures work done on them. A sheet is drawn from
 * hashes and seeded noise, compressed once per size and content, and written out once per shape
 * with its parameters in an APP12 segment. Measurements run in forked children that send their
 * numbers back through a pipe, so each starts from the parent's state and leaves nothing behind in
 * it. A child that fails yields an empty answer, which the timing and memory functions turn into
 * NaN.
 */
#include "bench/bench_sheets.h"

#include <malloc.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "app/playback.h"
#include "bench/bench_random.h"
#include "image/load_animation.h"
#include "params/animation_parameters.h"
#include "tests/support/jpeg_encoder.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"

namespace bench {
namespace {

constexpr int SheetQuality = 90;
constexpr int App12Marker = JPEG_APP0 + 12;

// The photograph: octaves of value noise from 1024 pixels down to 4, each
// half the amplitude of the one above (1/f), per colour channel; a shape
// every few hundred pixels with a hard edge; grain on everything. The
// amplitudes are chosen for about 1.3 bits a pixel.
constexpr int LargestOctave = 1024;
constexpr int SmallestOctave = 4;
constexpr double LargestAmplitude = 70.0;
constexpr int GrainAmplitude = 7;
constexpr int ShapeCell = 384;
// Pixel art: blocks of this many pixels a side, of a palette of 16.
constexpr int PixelArtBlock = 8;
constexpr int PaletteSize = 16;

constexpr std::uint64_t GrainSeed = 0x9E3779B97F4A7C15ull;

// Multiplies and shifts wrap in unsigned arithmetic. The right shifts bring high bits down, which
// matters because callers take remainders and low bits of the result.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
    std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ salt * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return h ^ (h >> 15);
}

// -1 to 1 at lattice point (x, y) of an octave.
double Lattice(int x, int y, std::uint32_t salt) {
    // The low 16 bits run from 0 to 65535, and 65535 / 32767.5 - 1 is exactly 1.
    return static_cast<double>(Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), salt) & 0xFFFF) /
               32767.5 -
           1.0;
}

std::uint8_t ToSample(double value) {
    // Clamping comes before the cast, so 300 becomes 255 and does not wrap to 44.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// One row of the 1/f noise of channel c, added into row (3 samples a pixel).
void AddOctaves(std::vector<double>& row, int width, int y, int c) {
    double amplitude = LargestAmplitude;
    // Nine octaves, 1024 down to 4, with amplitudes from 70 to about 0.27. Together they can reach
    // almost 140 either way, so the sum may leave the sample range and is clamped later by
    // ToSample.
    for (int size = LargestOctave; size >= SmallestOctave; size /= 2, amplitude /= 2) {
        // Sizes are multiples of 4 and c is below 3, so each octave and channel has a salt, and
        // thus a lattice, of its own.
        const std::uint32_t salt = static_cast<std::uint32_t>(size * 3 + c);
        const int ly = y / size;
        const double fy = static_cast<double>(y % size) / size;
        // The smoothstep curve is flat at 0 and 1, so neighbouring lattice cells join without a
        // crease. With size 4 and y % size = 1, fy is 0.25 and sy is 0.15625.
        const double sy = fy * fy * (3 - 2 * fy);
        for (int lx = 0; lx * size < width; ++lx) {
            // The vertical blend is done once per lattice cell for its left (a) and right (b)
            // side, which leaves one horizontal blend per pixel in the inner loop.
            const double a = Lattice(lx, ly, salt) * (1 - sy) + Lattice(lx, ly + 1, salt) * sy;
            const double b = Lattice(lx + 1, ly, salt) * (1 - sy) + Lattice(lx + 1, ly + 1, salt) * sy;
            const int end = std::min(width, (lx + 1) * size);
            for (int x = lx * size; x < end; ++x) {
                const double fx = static_cast<double>(x - lx * size) / size;
                const double sx = fx * fx * (3 - 2 * fx);
                row[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)] += amplitude * (a + (b - a) * sx);
            }
        }
    }
}

// The shape of the cell around (x, y), if (x, y) is inside it: a disc or a
// rectangle of its own colour, over which the noise shows faintly.
bool InShape(int x, int y, double (&colour)[3]) {
    const int cx = x / ShapeCell;
    const int cy = y / ShapeCell;
    const std::uint32_t h = Hash(static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy), 77);
    // About a third of the cells stay empty. On this path colour is not written, so callers may
    // read it only after a true result.
    if (h % 3 == 0) return false;
    const int left = cx * ShapeCell + static_cast<int>(h >> 4 & 127);
    const int top = cy * ShapeCell + static_cast<int>(h >> 11 & 127);
    // The mask 191 lacks the bit for 64, so size is 64 to 127 or 192 to 255. With an offset of at
    // most 127 a shape ends by 127 + 255 = 382, inside its 384-pixel cell; that is why looking at
    // one cell is enough.
    const int size = 64 + static_cast<int>(h >> 18 & 191);
    bool inside = false;
    if (h & 8) {
        // The rectangle is two thirds as high as it is wide: 192 wide gives 128 high.
        inside = x >= left && x < left + size && y >= top && y < top + size * 2 / 3;
    } else {
        const int r = size / 2;
        const int dx = x - left - r;
        const int dy = y - top - r;
        inside = dx * dx + dy * dy < r * r;
    }
    for (int c = 0; c < 3; ++c) colour[c] = static_cast<double>(Hash(h, static_cast<std::uint32_t>(c), 5) & 0xFF);
    return inside;
}

// Builds one row of the photograph; row is scratch space with three values a pixel. Rows must be
// made from top to bottom, as grain carries its state from one to the next.
void PhotoRow(std::vector<JSAMPLE>& out, std::vector<double>& row, int width, int y, XorShift& grain) {
    // AddOctaves adds to what is there, so the previous row has to be cleared first.
    std::fill(row.begin(), row.end(), 0.0);
    for (int c = 0; c < 3; ++c) AddOctaves(row, width, y, c);
    for (int x = 0; x < width; ++x) {
        double shape[3];
        const bool inside = InShape(x, y, shape);
        const std::uint32_t n = grain.Next();
        for (int c = 0; c < 3; ++c) {
            const std::size_t i = static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c);
            // Inside a shape the noise counts a quarter around the shape's colour; outside it
            // counts fully around mid-grey.
            const double base = inside ? shape[c] + 0.25 * row[i] : 128.0 + row[i];
            // One draw serves all three channels, a byte each. The remainder by 15 less 7 gives -7
            // to 7: byte 255 gives 0 - 7 = -7.
            const int jitter = static_cast<int>((n >> (c * 8)) & 0xFF) % (2 * GrainAmplitude + 1) - GrainAmplitude;
            out[i] = ToSample(base + jitter);
        }
    }
}

// Each pixel depends on its position alone, so no noise state is passed in.
void PixelArtRow(std::vector<JSAMPLE>& out, int width, int y) {
    static const std::uint8_t Palette[PaletteSize][3] = {
        {0, 0, 0},       {29, 43, 83},    {126, 37, 83},   {0, 135, 81},   {171, 82, 54},  {95, 87, 79},
        {194, 195, 199}, {255, 241, 232}, {255, 0, 77},    {255, 163, 0},  {255, 236, 39}, {0, 228, 54},
        {41, 173, 255},  {131, 118, 156}, {255, 119, 168}, {255, 204, 170}};
    for (int x = 0; x < width; ++x) {
        const int bx = x / PixelArtBlock;
        const int by = y / PixelArtBlock;
        // Runs of one colour, as sprites have, broken by a few details.
        const std::uint32_t h = Hash(static_cast<std::uint32_t>(bx / 4), static_cast<std::uint32_t>(by / 3), 9);
        // A run covers 4 by 3 blocks, 32 by 24 pixels, and shares one hash. About one block in
        // five takes its colour from its own hash instead.
        const std::uint32_t detail = Hash(static_cast<std::uint32_t>(bx), static_cast<std::uint32_t>(by), 11);
        const std::uint32_t index = (detail % 5 == 0 ? detail >> 8 : h) % PaletteSize;
        for (int c = 0; c < 3; ++c)
            out[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)] = Palette[index][c];
    }
}

// Draws and compresses a row at a time. Content other than PixelArt gets the photograph, and the
// grain starts from the same seed, so the version with restarts has the same pixels as the one
// without.
std::vector<unsigned char> CompressPicture(int width, int height, SheetContent content) {
    const int restartRows = content == SheetContent::PhotoWithRestarts ? 1 : 0;
    JpegEncoder encoder(width, height, 3, JCS_RGB, {SheetQuality, false, restartRows});

    std::vector<JSAMPLE> out(static_cast<std::size_t>(width) * 3);
    std::vector<double> row(out.size());
    XorShift grain{GrainSeed};
    for (int y = 0; y < height; ++y) {
        if (content != SheetContent::PixelArt)
            PhotoRow(out, row, width, y, grain);
        else
            PixelArtRow(out, width, y);
        encoder.WriteRow(out.data());
    }
    return encoder.Finish();
}

// The closing NUL is part of the string's size, so it is counted in the segment length and written
// to the file.
std::string EmbeddedText(const SheetShape& shape) {
    std::string text = "Kalimbrosa_Animation -CX " + std::to_string(shape.columns) + " -CY " +
                       std::to_string(shape.rows) + " -PICS " + std::to_string(shape.columns * shape.rows) +
                       " -TIMER 175 -WAITFIRST 0 -WAITLAST 0 -PLAY_FORWARD " + shape.turnAndGamma;
    text.push_back('\0');
    return text;
}

// Caches at two levels: compressed pictures by size and content, finished files by the full shape.
// Sheets that differ only in grid or text therefore share one costly compression.
class SheetLibrary {
public:
    ~SheetLibrary() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& Path(const SheetShape& shape) {
        const auto key =
            std::make_tuple(shape.width, shape.height, shape.columns, shape.rows, shape.turnAndGamma, shape.content);
        auto found = paths_.find(key);
        if (found != paths_.end()) return found->second;

        std::vector<unsigned char>& picture = pictures_[{shape.width, shape.height, shape.content}];
        // The lookup creates an empty entry for a new key, so empty means not yet compressed.
        if (picture.empty()) picture = CompressPicture(shape.width, shape.height, shape.content);

        // The APP12 segment goes right after the start-of-image marker; the
        // compressed picture stays the same bytes for every grid.
        const std::string text = EmbeddedText(shape);
        // A JPEG segment's length counts its own two bytes but not the marker, and is stored high
        // byte first: 120 bytes of text give 122, written as 0x00 0x7A.
        const std::size_t length = text.size() + 2;
        const unsigned char segment[] = {0xFF, static_cast<unsigned char>(App12Marker),
                                         static_cast<unsigned char>(length >> 8),
                                         static_cast<unsigned char>(length & 0xFF)};
        const std::string path = Folder() + "/sheet" + std::to_string(paths_.size()) + ".jpg";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(picture.data()), 2);
        out.write(reinterpret_cast<const char*>(segment), sizeof segment);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.write(reinterpret_cast<const char*>(picture.data()) + 2, static_cast<std::streamsize>(picture.size() - 2));
        out.close();
        return paths_.emplace(key, path).first->second;
    }

private:
    const std::string& Folder() {
        if (folder_.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "kal_bench_XXXXXX").string();
            // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated
            // copy.
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            if (mkdtemp(name.data()) == nullptr) std::abort();
            folder_ = name.data();
        }
        return folder_;
    }

    std::string folder_;
    std::map<std::tuple<int, int, SheetContent>, std::vector<unsigned char>> pictures_;
    std::map<std::tuple<int, int, int, int, std::string, SheetContent>, std::string> paths_;
};

SheetLibrary& Library() {
    static SheetLibrary library;
    return library;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A line "Key:   1234 kB" of /proc/self/status, in bytes.
double StatusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t keyLength = std::strlen(key);
    // The colon must follow the key directly, so a key that merely begins a longer name does not
    // match. strtod skips the blanks and stops at the unit.
    while (std::getline(status, line))
        if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength && line[keyLength] == ':')
            return std::strtod(line.c_str() + keyLength + 1, nullptr) * 1024.0;
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

const std::string& SheetPath(const SheetShape& shape) {
    return Library().Path(shape);
}

double RasterBytes(int width, int height) {
    // Rows of 24-bit pixels are rounded up to 4 bytes: width 5 needs 15 bytes and gives (120 + 31)
    // / 32 * 4 = 16.
    return static_cast<double>((static_cast<std::int64_t>(width) * 24 + 31) / 32 * 4) * height;
}

void FloorDecode(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) std::abort();
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output size is known only after jpeg_start_decompress. The one-row buffer belongs to the
    // image pool, so libjpeg frees it and nothing here does.
    JSAMPARRAY row =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                   cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components), 1);
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
}

// Runs work in a forked child and returns its numbers. The result is empty if the pipe or fork
// fails, the child crashes or exits nonzero, or the answer arrives incomplete.
std::vector<double> InChild(const std::function<std::vector<double>()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    // Output still buffered would be copied into the child and could appear twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {};
    }
    if (child == 0) {
        close(channel[0]);
        // Hands free heap pages inherited from the parent back to the system; otherwise work could
        // reuse them and its memory growth would look too small.
        malloc_trim(0);
        const std::vector<double> answer = work();
        const std::size_t count = answer.size();
        const bool ok =
            WriteAll(channel[1], &count, sizeof count) && WriteAll(channel[1], answer.data(), count * sizeof(double));
        // _exit skips static destructors. With a normal exit the child's copy of the library would
        // delete the scratch folder the parent still uses.
        _exit(ok ? 0 : 1);
    }
    // The parent must drop its own write end, or read would never see end of file when the child
    // dies early.
    close(channel[1]);
    std::vector<double> answer;
    std::size_t count = 0;
    // The count comes first and is bounded before it sizes the buffer.
    if (read(channel[0], &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count < 1024) {
        answer.resize(count);
        std::size_t got = 0;
        char* into = reinterpret_cast<char*>(answer.data());
        while (got < count * sizeof(double)) {
            const ssize_t n = read(channel[0], into + got, count * sizeof(double) - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got != count * sizeof(double)) answer.clear();
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Even a complete answer is dropped if the child did not end cleanly.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) answer.clear();
    return answer;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Pins the calling process to the first processor it may run on.
void OnOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) std::abort();
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    // Called inside the child, so the parent keeps its own mask; threads that work starts
    // afterwards inherit this one.
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) std::abort();
}

// The clock starts after the fork, the pinning and the idle wait, so none of them is counted. A
// failed child gives NaN.
double ChildSeconds(double idleSeconds, const std::function<void()>& work, bool oneCore) {
    const std::vector<double> answer = InChild([&] {
        if (oneCore) OnOneCore();
        if (idleSeconds > 0) usleep(static_cast<useconds_t>(idleSeconds * 1e6));
        const double start = Now();
        work();
        return std::vector<double>{Now() - start};
    });
    return answer.size() == 1 ? answer[0] : std::numeric_limits<double>::quiet_NaN();
}

// Takes a copy because it sorts. An even count averages the middle two: 1, 2, 4, 10 gives 3.
double Median(std::vector<double> values) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Each variant run is followed at once by its floor run, so slow drift of the machine touches both
// alike. The ratio is the median of the pairs' ratios, not the ratio of the medians: 2/1, 9/3 and
// 10/2 give 3, while the medians 9 and 2 would give 4.5.
PairedTimes Paired(int pairs, double idleSeconds, const std::function<void()>& floor,
                   const std::function<void()>& variant, bool oneCore) {
    std::vector<double> ratios, variants, floors;
    bool ok = true;
    for (int i = 0; i < pairs; ++i) {
        const double v = ChildSeconds(idleSeconds, variant, oneCore);
        const double f = ChildSeconds(idleSeconds, floor, oneCore);
        if (std::isnan(v) || std::isnan(f)) {
            // A failed pair is left out whole and clears ok; the remaining pairs still count in
            // the medians.
            ok = false;
            continue;
        }
        ratios.push_back(v / f);
        variants.push_back(v);
        floors.push_back(f);
    }
    return PairedTimes{Median(ratios), Median(variants), Median(floors), ok && !ratios.empty()};
}

double PeakResidentGrowth(const std::function<void()>& work) {
    const std::vector<double> answer = InChild([&] {
        // 5 resets the high-water mark to the present resident set.
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        // The reset stream is closed by now, so the kernel has received it before the baseline is
        // read.
        const double start = StatusBytes("VmRSS");
        work();
        // The high-water mark also covers memory that work has already freed. A start of 20 MiB, a
        // peak of 300 and an end of 25 give 280.
        return std::vector<double>{StatusBytes("VmHWM") - start};
    });
    return answer.size() == 1 ? answer[0] : std::numeric_limits<double>::quiet_NaN();
}

// Works through global state, which stays changed in the calling process unless this runs in a
// child.
bool LoadAsTheProgramDoes(const std::string& path) {
    // Leaves room for the terminating NUL that the copy below includes.
    if (path.size() >= static_cast<std::size_t>(LoadPathCapacity)) return false;
    FakeWindowSystem face;
    SetDefaultParameters(CurrentParameters);
    SetInitialPlaybackState(Playback);
    SetInitialSettings(Settings);
    // Set after SetInitialSettings, so these two values hold whatever it assigns.
    Settings.showSettings = 0;
    Settings.searchForKLA = 1;
    std::memcpy(LoadPath, path.c_str(), path.size() + 1);
    return LoadAnimation();
}

}  // namespace bench
