// The memory guard with the real allocator, in a Release build: a picture
// whose frame header claims more than the process can get is refused before
// anything of it is allocated, and a large sheet that fits still loads. Each
// case runs in a child of its own, so that its limits stay there and its peak
// resident memory is its own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "image/jpeg_decoder.h"
#include "image/load_animation.h"
#include "image/memory_guard.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "test_load_animation_files.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"

namespace {

using loadtest::JpegRecipe;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t GiB = 1024 * MiB;
// More than a refused load may grow the resident memory by: the library's
// buffers of one row band, nothing of the picture.
constexpr std::uint64_t SmallGrowth = 64 * MiB;
constexpr unsigned ChildDeadlineSeconds = 120;

std::uint64_t availableBytes = 0;
std::uint64_t SaidAvailable() {
    return availableBytes;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Comment segments after the start-of-image marker that bring the file to at
// least the given size, so that it passes as large enough for its picture.
void PadWithComments(std::string& bytes, std::size_t fileBytes) {
    constexpr std::size_t LongestPayload = 65533;
    std::string comments;
    while (bytes.size() + comments.size() < fileBytes) {
        const std::size_t payload = std::min(LongestPayload, fileBytes - bytes.size() - comments.size());
        const std::size_t length = payload + 2;
        comments += {'\xFF', '\xFE', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
        comments.append(payload, ' ');
    }
    bytes.insert(2, comments);
}

// A small JPEG whose frame header (SOF0 or SOF2) is made to claim the given
// size, padded to fileBytes.
std::string WritePatchedJpeg(const loadtest::TempFolder& folder, const std::string& name, bool progressive,
                             std::uint16_t width, std::uint16_t height, std::size_t fileBytes) {
    const std::string path = folder.File(name);
    JpegRecipe recipe;
    recipe.width = 16;
    recipe.height = 16;
    recipe.progressive = progressive;
    EXPECT_TRUE(loadtest::WriteJpeg(path, recipe));
    std::string bytes = ReadAll(path);
    const std::size_t frame = bytes.find(progressive ? "\xFF\xC2" : "\xFF\xC0");
    EXPECT_NE(frame, std::string::npos);
    // Marker, length (2), precision (1), then height and width, big-endian.
    const std::size_t dimensions = frame + 5;
    bytes[dimensions + 0] = static_cast<char>(height >> 8);
    bytes[dimensions + 1] = static_cast<char>(height & 0xFF);
    bytes[dimensions + 2] = static_cast<char>(width >> 8);
    bytes[dimensions + 3] = static_cast<char>(width & 0xFF);
    PadWithComments(bytes, fileBytes);
    EXPECT_TRUE(loadtest::WriteBytes(path, bytes));
    return path;
}

// A 64-megapixel sheet of 16 tiles with its parameters embedded: 192 MB of
// picture, and as much again in tiles.
void WriteSixtyFourMegapixelSheet(const std::string& path) {
    JpegRecipe recipe;
    recipe.width = 8000;
    recipe.height = 8000;
    recipe.app12 = {loadtest::EmbeddedText(
        "-CX 4 -CY 4 -PICS 16 -TIMER 175 -ROTATENONE -WAITFIRST 0 -WAITLAST 0 -GAMMA 1.00 -PLAY_FORWARD")};
    ASSERT_TRUE(loadtest::WriteJpeg(path, recipe));
}

// In a child: 2 GiB said to be free, LoadPath naming the sheet, the default
// parameters and settings.
void PrepareLoadWithTwoGiBFree(const std::string& path) {
    availableBytes = 2 * GiB;
    SetAvailableMemoryReader(SaidAvailable);
    std::memcpy(LoadPath, path.c_str(), path.size() + 1);
    SetDefaultParameters(CurrentParameters);
    SetInitialSettings(Settings);
}

bool LoadsAllSixteenTiles() {
    FakeWindowSystem face;
    const bool loaded = LoadAnimation() && FrameTable[15].bits != nullptr;
    FreeFrames();
    return loaded;
}

std::uint64_t MappedBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

std::uint64_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * KiB;
}

struct Outcome {
    bool finished;
    bool answer;
    std::uint64_t growth;  // of the peak resident memory
    double seconds;
};

// What the operation answers in a child, with its peak memory and time.
Outcome RunInChild(const std::function<void()>& prepare, const std::function<bool()>& operation) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        alarm(ChildDeadlineSeconds);
        prepare();
        const std::uint64_t peakBefore = PeakResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        Outcome outcome{true, operation(), 0, 0.0};
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::uint64_t peakAfter = PeakResidentBytes();
        outcome.growth = peakAfter > peakBefore ? peakAfter - peakBefore : 0;
        const bool sent = write(channel[1], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    Outcome outcome{};
    const bool received = read(channel[0], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) outcome.finished = false;
    return outcome;
}

void Report(const char* name, const Outcome& outcome) {
    std::printf("%s: answer %s, peak resident memory +%.1f MiB, %.1f ms\n", name, outcome.answer ? "true" : "false",
                static_cast<double>(outcome.growth) / MiB, outcome.seconds * 1000);
}

// The child finished, the decoder refused, and the peak resident memory grew
// by no more than a refusal may take.
void ExpectRefusedInLittleMemory(const char* name, const Outcome& outcome) {
    Report(name, outcome);
    ASSERT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.answer);
    EXPECT_LT(outcome.growth, SmallGrowth);
}

bool Decodes(const std::string& path) {
    FakeWindowSystem face;
    PixelImage picture{};
    const bool decoded = DecodeJpegFile(path.c_str(), picture);
    ReleaseRaster(picture.bits);
    return decoded;
}

// A frame header that claims 65500 x 65500 (12.9 GB, and as much again for
// the tiles) under a real address-space limit: the guard reads the limit and
// refuses before the picture is mapped; nothing is decoded. The file is large
// enough for such a picture, so that it is the guard that refuses it.
TEST(MemoryProbe, AHeaderLargerThanTheProcessCanGetIsRefusedBeforeAnythingIsAllocated) {
    loadtest::TempFolder folder;
    const std::string path = WritePatchedJpeg(folder, "huge.jpg", false, 65500, 65500, 1 * MiB);
    const Outcome outcome = RunInChild(
        [] {
            const rlimit limit{MappedBytes() + 4 * GiB, RLIM_INFINITY};
            setrlimit(RLIMIT_AS, &limit);
        },
        [&] { return Decodes(path); });
    ASSERT_NO_FATAL_FAILURE(ExpectRefusedInLittleMemory("65500 x 65500, address space limited to 4 GiB more", outcome));
}

// Headers within what the allocator could map here, on a machine said to have
// 1 GiB free: without the guard the picture (2.7 GB), or for several scans
// the library's coefficients, would be committed and show in the peak. The
// files are large enough for their pictures.
TEST(MemoryProbe, APictureThatWouldNotFitIsRefusedWithoutBeingCommitted) {
    loadtest::TempFolder folder;
    for (const bool progressive : {false, true}) {
        const char* name = progressive ? "30000 x 30000 progressive, 1 GiB free" : "30000 x 30000, 1 GiB free";
        SCOPED_TRACE(name);
        const std::string path =
            WritePatchedJpeg(folder, progressive ? "p.jpg" : "b.jpg", progressive, 30000, 30000, 256 * KiB);
        const Outcome outcome = RunInChild(
            [] {
                availableBytes = 1 * GiB;
                SetAvailableMemoryReader(SaidAvailable);
            },
            [&] { return Decodes(path); });
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedInLittleMemory(name, outcome));
    }
}

// A 64-megapixel sheet (192 MB, and as much again in tiles) still loads on a
// machine with a few GiB free.
TEST(MemoryProbe, ASixtyFourMegapixelSheetLoadsWithTwoGiBFree) {
    loadtest::TempFolder folder;
    const std::string path = folder.File("sheet.jpg");
    ASSERT_NO_FATAL_FAILURE(WriteSixtyFourMegapixelSheet(path));
    ASSERT_LT(path.size(), static_cast<std::size_t>(LoadPathCapacity));
    const Outcome outcome = RunInChild([&] { PrepareLoadWithTwoGiBFree(path); }, LoadsAllSixteenTiles);
    Report("8000 x 8000 sheet, 2 GiB free", outcome);
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.answer);
}

// 6 KB that claim 30000 x 30000, on this machine as it is: the file is too
// small for the picture, and is refused before anything of it is allocated,
// however much memory there is.
TEST(MemoryProbe, ASmallFileClaimingAHugePictureIsRefusedAtOnce) {
    loadtest::TempFolder folder;
    for (const bool progressive : {false, true}) {
        const char* name = progressive ? "6 KB claiming 30000 x 30000 progressive" : "6 KB claiming 30000 x 30000";
        SCOPED_TRACE(name);
        const std::string path =
            WritePatchedJpeg(folder, progressive ? "p.jpg" : "b.jpg", progressive, 30000, 30000, 6 * KiB);
        const Outcome outcome = RunInChild([] {}, [&] { return Decodes(path); });
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedInLittleMemory(name, outcome));
    }
}

// A 64-megapixel sheet cut at a tenth of its bytes is a file cut short, not
// one too small for its picture: it loads, with grey where data is missing.
// A reload refuses it, at its first warning.
TEST(MemoryProbe, ASixtyFourMegapixelSheetCutAtATenthStillLoads) {
    loadtest::TempFolder folder;
    const std::string path = folder.File("sheet.jpg");
    ASSERT_NO_FATAL_FAILURE(WriteSixtyFourMegapixelSheet(path));
    const std::string whole = ReadAll(path);
    ASSERT_TRUE(loadtest::WriteBytes(path, whole.substr(0, whole.size() / 10)));
    std::printf("8000 x 8000 sheet of %zu bytes cut to %zu\n", whole.size(), whole.size() / 10);
    ASSERT_LT(path.size(), static_cast<std::size_t>(LoadPathCapacity));
    const auto prepare = [&] { PrepareLoadWithTwoGiBFree(path); };
    const Outcome cut = RunInChild(prepare, LoadsAllSixteenTiles);
    Report("8000 x 8000 sheet cut at a tenth, loaded", cut);
    ASSERT_TRUE(cut.finished);
    EXPECT_TRUE(cut.answer);
    const Outcome reloaded = RunInChild(prepare, [&] {
        FakeWindowSystem face;
        return ReloadAnimation(path.c_str());
    });
    Report("8000 x 8000 sheet cut at a tenth, reloaded", reloaded);
    ASSERT_TRUE(reloaded.finished);
    EXPECT_FALSE(reloaded.answer);
}

// A large raster has room of its size reserved behind it, for tiles cut in
// place; under an address-space limit that leaves no room for that, the
// raster is still had, without the room.
TEST(MemoryProbe, ALargeRasterIsHadWhereTheAddressSpaceLeavesNoRoomBehindIt) {
    constexpr std::uint64_t RasterBytes = 256 * MiB;
    const auto roomFollows = [] {
        std::uint8_t* bits = AllocateRasterUnpopulated(RasterBytes);
        const bool room = bits != nullptr && RasterRoomInPlace(bits) >= 2 * RasterBytes;
        ReleaseRaster(bits);
        return room;
    };
    const Outcome free = RunInChild([] {}, roomFollows);
    ASSERT_TRUE(free.finished);
    EXPECT_TRUE(free.answer);
    const Outcome limited = RunInChild(
        [] {
            const rlimit limit{MappedBytes() + RasterBytes + RasterBytes / 2, RLIM_INFINITY};
            setrlimit(RLIMIT_AS, &limit);
        },
        [] {
            std::uint8_t* bits = AllocateRasterUnpopulated(RasterBytes);
            const bool had = bits != nullptr && RasterRoomInPlace(bits) < 2 * RasterBytes;
            if (bits != nullptr) bits[RasterBytes - 1] = 1;
            ReleaseRaster(bits);
            return had;
        });
    Report("256 MiB raster, address space limited to 1.5 times that more", limited);
    ASSERT_TRUE(limited.finished);
    EXPECT_TRUE(limited.answer);
}

}  // namespace
