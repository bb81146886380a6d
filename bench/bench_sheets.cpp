#include "bench/bench_sheets.h"

#include <malloc.h>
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
#include "image/load_animation.h"
#include "params/animation_parameters.h"
#include "tests/support/jpeg_encoder.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"

namespace bench {
namespace {

constexpr int SheetQuality = 90;
constexpr int App12Marker = JPEG_APP0 + 12;
// Amplitude of the per-sample noise, in sample values either side.
constexpr int NoiseAmplitude = 14;

// Fast, reproducible noise.
struct XorShift {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 16);
    }
};

std::uint8_t ToSample(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// Smooth shapes of several sizes with noise on top, like a photograph of a
// textured scene: enough detail that the entropy decoder has real work.
std::vector<unsigned char> CompressNoisyPicture(int width, int height) {
    JpegEncoder encoder(width, height, 3, JCS_RGB, {SheetQuality, false});

    std::vector<double> waveX(static_cast<std::size_t>(width)), fineX(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        waveX[static_cast<std::size_t>(x)] = std::sin(x / 311.0) * 50.0;
        fineX[static_cast<std::size_t>(x)] = std::sin(x / 7.3) * 18.0;
    }
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    XorShift noise;
    for (int y = 0; y < height; ++y) {
        const double waveY = std::cos(y / 257.0) * 45.0;
        const double fineY = std::cos(y / 5.9) * 16.0;
        for (int x = 0; x < width; ++x) {
            const double base = 120.0 + waveX[static_cast<std::size_t>(x)] + waveY +
                                fineX[static_cast<std::size_t>(x)] * (fineY > 0 ? 1.0 : 0.3);
            const std::uint32_t n = noise.Next();
            for (int c = 0; c < 3; ++c) {
                const int jitter = static_cast<int>((n >> (c * 8)) & 0xFF) % (2 * NoiseAmplitude + 1) - NoiseAmplitude;
                row[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)] =
                    ToSample(base + (c - 1) * 0.15 * waveY + fineY * (c == 2) + jitter);
            }
        }
        encoder.WriteRow(row.data());
    }
    return encoder.Finish();
}

std::string EmbeddedText(const SheetShape& shape) {
    std::string text = "Kalimbrosa_Animation -CX " + std::to_string(shape.columns) + " -CY " +
                       std::to_string(shape.rows) + " -PICS " + std::to_string(shape.columns * shape.rows) +
                       " -TIMER 175 -WAITFIRST 0 -WAITLAST 0 -PLAY_FORWARD " + shape.turnAndGamma;
    text.push_back('\0');
    return text;
}

class SheetLibrary {
public:
    ~SheetLibrary() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& Path(const SheetShape& shape) {
        const auto key = std::make_tuple(shape.width, shape.height, shape.columns, shape.rows, shape.turnAndGamma);
        auto found = paths_.find(key);
        if (found != paths_.end()) return found->second;

        std::vector<unsigned char>& picture = pictures_[{shape.width, shape.height}];
        if (picture.empty()) picture = CompressNoisyPicture(shape.width, shape.height);

        // The APP12 segment goes right after the start-of-image marker; the
        // compressed picture stays the same bytes for every grid.
        const std::string text = EmbeddedText(shape);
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
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            if (mkdtemp(name.data()) == nullptr) std::abort();
            folder_ = name.data();
        }
        return folder_;
    }

    std::string folder_;
    std::map<std::pair<int, int>, std::vector<unsigned char>> pictures_;
    std::map<std::tuple<int, int, int, int, std::string>, std::string> paths_;
};

SheetLibrary& Library() {
    static SheetLibrary library;
    return library;
}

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
    JSAMPARRAY row =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                   cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components), 1);
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
}

std::vector<double> InChild(const std::function<std::vector<double>()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {};
    }
    if (child == 0) {
        close(channel[0]);
        malloc_trim(0);
        const std::vector<double> answer = work();
        const std::size_t count = answer.size();
        const bool ok =
            WriteAll(channel[1], &count, sizeof count) && WriteAll(channel[1], answer.data(), count * sizeof(double));
        _exit(ok ? 0 : 1);
    }
    close(channel[1]);
    std::vector<double> answer;
    std::size_t count = 0;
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) answer.clear();
    return answer;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ChildSeconds(double idleSeconds, const std::function<void()>& work) {
    const std::vector<double> answer = InChild([&] {
        if (idleSeconds > 0) usleep(static_cast<useconds_t>(idleSeconds * 1e6));
        const double start = Now();
        work();
        return std::vector<double>{Now() - start};
    });
    return answer.size() == 1 ? answer[0] : std::numeric_limits<double>::quiet_NaN();
}

double Median(std::vector<double> values) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

PairedTimes Paired(int pairs, double idleSeconds, const std::function<void()>& floor,
                   const std::function<void()>& variant) {
    std::vector<double> ratios, variants, floors;
    bool ok = true;
    for (int i = 0; i < pairs; ++i) {
        const double v = ChildSeconds(idleSeconds, variant);
        const double f = ChildSeconds(idleSeconds, floor);
        if (std::isnan(v) || std::isnan(f)) {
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
        const double start = StatusBytes("VmRSS");
        work();
        return std::vector<double>{StatusBytes("VmHWM") - start};
    });
    return answer.size() == 1 ? answer[0] : std::numeric_limits<double>::quiet_NaN();
}

bool LoadAsTheProgramDoes(const std::string& path) {
    if (path.size() >= static_cast<std::size_t>(LoadPathCapacity)) return false;
    FakeWindowSystem face;
    SetDefaultParameters(CurrentParameters);
    SetInitialPlaybackState(Playback);
    SetInitialSettings(Settings);
    Settings.showSettings = 0;
    Settings.searchForKLA = 1;
    std::memcpy(LoadPath, path.c_str(), path.size() + 1);
    return LoadAnimation();
}

}  // namespace bench
