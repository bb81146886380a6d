// Decoders side by side on bands of one picture: the same picture, the same
// tiles, the same warnings and the same APP12 text as one decoder gives, for
// any number of decoders and every kind of file; one decoder where bands
// cannot be had. These tests also run in the thread-sanitizer build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/jpeg_decoder.h"
#include "image/pixel_image.h"
#include "image/tile_bands.h"
#include "image/tile_operations.h"
#include "image/unattended_decode.h"
#include "params/animation_parameters.h"
#include "test_jpeg_decoder_support.h"
#include "ui/fake/fake_window_system.h"

namespace {

using namespace decodertest;

constexpr int MostDecoders = 8;

int markerTexts = 0;
bool CountTokens(const char* const*, int, AnimationParameters&, bool) {
    ++markerTexts;
    return false;
}

// What one decode gave: the raster's bytes (or the tiles' in turn), what
// the library wrote on the error stream, its warnings and the APP12 texts.
struct Outcome {
    bool ok = false;
    std::int32_t width = 0, height = 0, stride = 0, bitsPerPixel = 0;
    std::vector<std::uint8_t> bytes;
    std::string errors;
    long warnings = 0;
    int texts = 0;
    bool operator==(const Outcome&) const = default;
};

// A raster's row padding carries no meaning; a tile's is cleared.
void Append(Outcome& outcome, const PixelImage& image, bool withPadding) {
    if (image.bits == nullptr) return;
    const std::size_t rowBytes =
        withPadding ? static_cast<std::size_t>(image.stride)
                    : static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.bitsPerPixel / 8);
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.stride);
        outcome.bytes.insert(outcome.bytes.end(), row, row + rowBytes);
    }
}

// tiles: through a builder of that grid (the lanes place their own rows, a
// thread makes the tiles ahead), else into a raster.
Outcome Decode(const std::string& path, const TileGrid* tiles = nullptr) {
    Outcome outcome;
    markerTexts = 0;
    PixelImage image{};
    ::testing::internal::CaptureStderr();
    if (tiles == nullptr) {
        outcome.ok = DecodeJpegFile(path.c_str(), image);
        Append(outcome, image, false);
        ReleaseRaster(image.bits);
    } else {
        BandedTileBuilder builder(*tiles, 1);
        outcome.ok = DecodeJpegFile(path.c_str(), image, &builder);
        std::vector<PixelImage> built;
        if (outcome.ok && builder.TakeTiles(built))
            for (PixelImage& tile : built) {
                Append(outcome, tile, true);
                ReleaseRaster(tile.bits);
            }
    }
    outcome.errors = ::testing::internal::GetCapturedStderr();
    outcome.width = image.width;
    outcome.height = image.height;
    outcome.stride = image.stride;
    outcome.bitsPerPixel = image.bitsPerPixel;
    outcome.warnings = LastDecodeWarnings;
    outcome.texts = markerTexts;
    return outcome;
}

class JpegBands : public ::testing::Test {
protected:
    FakeWindowSystem face;
    ScratchFolder scratch;
    void SetUp() override { ParseMarkerTokens = CountTokens; }
    void TearDown() override {
        SetBandDecoders(0);
        ParseMarkerTokens = ParseOptionText;
    }

    // The files of the table, with a text before the scan and one after it,
    // and damaged copies of a baseline file: cut inside its scan, and with
    // bytes of its scan overwritten.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const char* name :
             {"gen-grid_400x300_rgb_q95.jpg", "gen-grid_400x300_rgb_q95_restart.jpg",
              "gen-grid_400x300_rgb_q95_444.jpg", "gen-grid_400x300_rgb_q95_411.jpg",
              "gen-grid_400x300_rgb_q95_440.jpg", "gen-grid_250x97_grey_q95.jpg", "jd-jpg-cmyk-2.jpg",
              "gen-grid_400x300_rgb_q95_prog.jpg", "gen-grid_400x300_rgb_q95_arith.jpg", "ljt-testorig.jpg",
              "pil-pil_sample_rgb.jpg", "pil-photoshop-200dpi-broken.jpg", "pil-truncated_jpeg.jpg"}) {
            const Bytes jpeg = ReadBytes(DataFile(name));
            Bytes withTexts = WithSegmentsAfterSoi(jpeg, {App12("Kalimbrosa_Animation -CX 4")});
            const Bytes after = App12("Kalimbrosa_Animation -CY 3");
            withTexts.insert(withTexts.end() - 2, after.begin(), after.end());
            files.push_back(scratch.Write(std::string("texts-") + name, withTexts));
        }
        const Bytes baseline = ReadBytes(DataFile("gen-grid_400x300_rgb_q95.jpg"));
        files.push_back(scratch.Write("cut.jpg", Bytes(baseline.begin(), baseline.begin() + baseline.size() * 2 / 3)));
        Bytes damaged = baseline;
        for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 40; ++i) damaged[i] = 0x5A;
        files.push_back(scratch.Write("damaged.jpg", damaged));
        Bytes restarts = ReadBytes(DataFile("gen-grid_400x300_rgb_q95_restart.jpg"));
        for (std::size_t i = restarts.size() / 3; i < restarts.size() / 3 + 60; ++i) restarts[i] = 0x00;
        files.push_back(scratch.Write("damaged-restarts.jpg", restarts));
        for (const std::string& path : RestartFiles()) files.push_back(path);
        return files;
    }

    // Scans with restart markers at rows of MCUs, where decoders enter them
    // (every row, every MCU, a fifth of a row, two rows; 4:2:0, 4:4:4,
    // grey), one with a text before the scan, and damaged copies: data
    // overwritten within an interval and where a band is entered, an
    // interval cut short and one followed by stray bytes before the marker
    // that a band enters after, which give warnings; a marker missing and a
    // scan cut short, where no decoder can enter.
    std::vector<std::string> RestartFiles() const {
        std::vector<std::string> files;
        for (const char* name : {"gen-grid_400x300_rgb_q95_rst_1row.jpg", "gen-grid_400x300_rgb_q95_rst_1mcu.jpg",
                                 "gen-grid_400x300_rgb_q95_rst_5mcu.jpg", "gen-grid_400x900_rgb_q95_rst_2rows.jpg",
                                 "gen-grid_400x300_rgb_q95_444_rst_1row.jpg", "gen-grid_400x300_grey_q95_rst_1row.jpg"})
            files.push_back(DataFile(name));
        const Bytes rows = ReadBytes(DataFile("gen-grid_400x300_rgb_q95_rst_1row.jpg"));
        files.push_back(
            scratch.Write("onetext-rst.jpg", WithSegmentsAfterSoi(rows, {App12("Kalimbrosa_Animation -CX 4")})));
        const std::vector<std::size_t> at = RestartMarkers(rows);
        // The eighth marker, RST7, is where the second band's decoder enters.
        const std::size_t entry = at[7];
        const auto Overwritten = [&](std::size_t from, std::size_t count, std::uint8_t value) {
            Bytes damaged = rows;
            for (std::size_t i = from; i < from + count; ++i) damaged[i] = value;
            return damaged;
        };
        files.push_back(scratch.Write("warn-overwritten.jpg", Overwritten(at[3] + 12, 60, 0xA5)));
        files.push_back(scratch.Write("warn-overwritten-at-entry.jpg", Overwritten(entry + 4, 60, 0xFE)));
        Bytes shortened = rows;
        shortened.erase(shortened.begin() + static_cast<std::ptrdiff_t>(entry) - 120,
                        shortened.begin() + static_cast<std::ptrdiff_t>(entry));
        files.push_back(scratch.Write("warn-short-interval.jpg", shortened));
        Bytes stray = rows;
        stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(entry), {0x12, 0x34, 0x56, 0x78, 0x9A});
        files.push_back(scratch.Write("warn-stray-before-entry.jpg", stray));
        Bytes missing = rows;
        missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(at[5]),
                      missing.begin() + static_cast<std::ptrdiff_t>(at[5]) + 2);
        files.push_back(scratch.Write("warn-marker-missing.jpg", missing));
        files.push_back(scratch.Write("cut-rst.jpg", Bytes(rows.begin(), rows.begin() + rows.size() * 2 / 3)));
        return files;
    }

    // Where the restart markers of a file's scan stand.
    static std::vector<std::size_t> RestartMarkers(const Bytes& jpeg) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) at.push_back(i);
        return at;
    }
};

// The texts a file of the table carries.
int TextsIn(const std::string& path) {
    if (path.find("texts-") != std::string::npos) return 2;
    return path.find("onetext-") != std::string::npos ? 1 : 0;
}

TEST_F(JpegBands, AnyNumberOfDecodersGivesThePictureOfOne) {
    for (const std::string& path : Files()) {
        SetBandDecoders(1);
        const Outcome one = Decode(path);
        ASSERT_TRUE(one.ok) << path << one.errors;
        // Each text is seen once, the one after the scan too.
        EXPECT_EQ(one.texts, TextsIn(path)) << path;
        if (path.find("warn-") != std::string::npos) EXPECT_GT(one.warnings, 0) << path;
        for (int decoders = 2; decoders <= MostDecoders; ++decoders) {
            SetBandDecoders(decoders);
            EXPECT_EQ(Decode(path) == one, true) << path << " with " << decoders << " decoders";
        }
    }
}

TEST_F(JpegBands, AnyNumberOfDecodersGivesTheTilesOfOne) {
    const std::uint8_t* noTable = nullptr;
    std::uint8_t gamma[256];
    BuildGammaTable(gamma, 256, 2.2);
    const TileGrid grids[] = {{4, 4, 16, 0, noTable}, {7, 3, 19, 90, gamma}, {3, 5, 15, -90, noTable}};
    for (const std::string& path : Files()) {
        for (const TileGrid& grid : grids) {
            SetBandDecoders(1);
            const Outcome one = Decode(path, &grid);
            ASSERT_TRUE(one.ok) << path;
            ASSERT_FALSE(one.bytes.empty()) << path;
            for (int decoders = 2; decoders <= MostDecoders; ++decoders) {
                SetBandDecoders(decoders);
                EXPECT_EQ(Decode(path, &grid) == one, true) << path << " with " << decoders << " decoders";
            }
        }
    }
}

// A decode that no one waits for ends at the first warning whichever band
// met it, with the same messages as one decoder, and gives nothing.
TEST_F(JpegBands, AnUnattendedDecodeStopsAtAWarningOfAnyBand) {
    const UnattendedDecodes stopping(true);
    const TileGrid grid{4, 4, 16, 0, nullptr};
    for (const std::string& path : RestartFiles()) {
        if (path.find("warn-") == std::string::npos) continue;
        SetBandDecoders(1);
        const Outcome one = Decode(path);
        const Outcome oneTiles = Decode(path, &grid);
        EXPECT_FALSE(one.ok) << path;
        EXPECT_NE(one.errors.find("Decoding stopped at the first warning"), std::string::npos) << path;
        for (int decoders = 2; decoders <= MostDecoders; ++decoders) {
            SetBandDecoders(decoders);
            const Outcome many = Decode(path);
            const Outcome manyTiles = Decode(path, &grid);
            EXPECT_EQ(many.ok, false) << path << " with " << decoders << " decoders";
            EXPECT_EQ(many.errors, one.errors) << path << " with " << decoders << " decoders";
            EXPECT_EQ(manyTiles.errors, oneTiles.errors) << path << " with " << decoders << " decoders";
            EXPECT_TRUE(manyTiles.bytes.empty()) << path;
        }
    }
}

// Files that end before their scan, or fail as it finishes, fail as they
// fail for one decoder, with the same message, and leave nothing behind
// (the leak sanitizer watches).
TEST_F(JpegBands, AFailingFileFailsAsForOneDecoder) {
    const Bytes jpeg = ReadBytes(DataFile("gen-grid_400x300_rgb_q95.jpg"));
    const Bytes sof{0xFF, 0xC0};
    const auto frame = std::search(jpeg.begin(), jpeg.end(), sof.begin(), sof.end());
    ASSERT_NE(frame, jpeg.end());
    const std::size_t frameLength = (static_cast<std::size_t>(frame[2]) << 8 | frame[3]) + 2;
    Bytes twoFrames(jpeg.begin(), jpeg.end() - 2);
    twoFrames.insert(twoFrames.end(), frame, frame + static_cast<std::ptrdiff_t>(frameLength));
    twoFrames.insert(twoFrames.end(), {0xFF, 0xD9});
    const TileGrid grid{4, 4, 16, 0, nullptr};
    for (const std::string& path :
         {scratch.Write("two_frames.jpg", twoFrames), DataFile("drv-testorig_cut_before_sos.jpg")}) {
        SetBandDecoders(1);
        const Outcome one = Decode(path);
        const Outcome oneTiles = Decode(path, &grid);
        EXPECT_FALSE(one.ok);
        EXPECT_FALSE(oneTiles.ok);
        for (int decoders = 2; decoders <= MostDecoders; ++decoders) {
            SetBandDecoders(decoders);
            EXPECT_EQ(Decode(path) == one, true) << path << " with " << decoders << " decoders";
            EXPECT_EQ(Decode(path, &grid) == oneTiles, true) << path << " with " << decoders << " decoders";
        }
    }
}

}  // namespace
