// Tiles cut from bands of rows on worker threads: the same bytes as the
// one-pass cut of the whole picture, for every depth, angle and odd grid;
// nothing left behind when the decode stops early or memory runs out. These
// tests also run in the thread-sanitizer build.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "image/pixel_image.h"
#include "image/tile_bands.h"
#include "image/tile_operations.h"
#include "tests/image/tile_test_support.h"

namespace {

using Table = tile_test::GammaTable;
using tile_test::Inverted;
using tile_test::SameRaster;

// A picture whose every sample differs from its neighbours', in its own
// buffer of exactly stride x height bytes.
struct Picture {
    std::vector<std::uint8_t> storage;
    PixelImage image{};
    Picture(std::int32_t width, std::int32_t height, std::int32_t depth) {
        image = PixelImage{nullptr, width, height, RowStride(depth, width), depth, nullptr};
        storage.resize(static_cast<std::size_t>(image.stride) * height);
        for (std::size_t i = 0; i < storage.size(); ++i) storage[i] = tile_test::PatternSample(i);
        image.bits = storage.data();
    }
    const std::uint8_t* MemoryRow(std::int64_t row) const {
        return storage.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(image.stride);
    }
};

struct Grid {
    std::int32_t width, height, columns, rows;
};
// Even and odd grids, one with a single tile row, one of tiles a single
// pixel row high, one whose last row of tiles lies wholly below the picture
// (9 rows, 4 tile rows 3 apart), one with bands of several chunks.
const Grid Grids[] = {{70, 50, 4, 3}, {250, 97, 4, 4}, {64, 48, 4, 3}, {5, 9, 4, 2},
                      {33, 7, 3, 1},  {12, 40, 2, 40}, {20, 9, 3, 4},  {90, 211, 5, 2}};

struct Owned {
    PixelImage image;
    ~Owned() { ReleaseRaster(image.bits); }
};

TEST(BuildTileFromBand, EqualsTheTileOfTheWholePicture) {
    const Table invert = Inverted();
    for (const Grid& g : Grids) {
        for (std::int32_t depth : {8, 24, 32}) {
            const Picture picture(g.width, g.height, depth);
            const std::int32_t bandRows = (g.height + g.rows - 1) / g.rows;
            // A wider stride than the picture's, as a CMYK scanline makes it.
            const std::ptrdiff_t bandStride = picture.image.stride + 12;
            for (std::int32_t angle : {0, 90, -90, 270}) {
                for (const std::uint8_t* table : {static_cast<const std::uint8_t*>(nullptr), invert.data()}) {
                    for (std::int32_t index = 0; index < g.columns * g.rows; ++index) {
                        const std::int32_t tileRow = index / g.columns;
                        // The band: memory rows from H - bandRows x (tile row + 1) up;
                        // those outside the picture hold a mark that must not show.
                        std::vector<std::uint8_t> band(static_cast<std::size_t>(bandStride * bandRows), 0xA5);
                        const std::int64_t first = g.height - static_cast<std::int64_t>(bandRows) * (tileRow + 1);
                        for (std::int32_t k = 0; k < bandRows; ++k)
                            if (first + k >= 0 && first + k < g.height)
                                std::memcpy(band.data() + k * bandStride, picture.MemoryRow(first + k),
                                            static_cast<std::size_t>(picture.image.stride));
                        const Owned expected{BuildTile(picture.image, index, g.columns, g.rows, angle, table)};
                        const Owned built{BuildTileFromBand(picture.image, band.data(), bandStride, index, g.columns,
                                                            g.rows, angle, table)};
                        ASSERT_TRUE(SameRaster(built.image, expected.image))
                            << g.width << "x" << g.height << " grid " << g.columns << "x" << g.rows << " @" << depth
                            << " angle " << angle << (table ? " mapped" : "") << " tile " << index;
                    }
                }
            }
        }
    }
}

// The library's scanline of a 24-bit picture is red-green-blue: the
// picture's row with each pixel's bytes reversed.
void ReverseInPlace(std::uint8_t* row, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) std::swap(row[3 * i], row[3 * i + 2]);
}

// Feeds the picture to the builder top row first, as the decoder does, and
// stops after stopAfterRows rows when that is given.
bool Feed(BandedTileBuilder& builder, const Picture& picture, int stopAfterRows = -1) {
    const PixelImage& image = picture.image;
    const std::size_t scanlineBytes = static_cast<std::size_t>(image.width) * (image.bitsPerPixel / 8);
    PixelImage shape = image;
    shape.bits = nullptr;
    if (!builder.Begin(shape, scanlineBytes, image.bitsPerPixel == 24 ? ReverseInPlace : nullptr)) return false;
    for (std::int32_t top = 0; top < image.height; ++top) {
        if (top == stopAfterRows) {
            builder.End(false);
            return true;
        }
        std::uint8_t* row = builder.ScanlineBuffer(top);
        std::memcpy(row, picture.MemoryRow(image.height - 1 - top), scanlineBytes);
        if (image.bitsPerPixel == 24) ReverseInPlace(row, static_cast<std::size_t>(image.width));
        builder.ScanlineDone(top);
    }
    builder.End(true);
    return true;
}

TEST(BandedTileBuilder, BuildsWhatTheWholePictureGivesOnAnyNumberOfWorkers) {
    const Table invert = Inverted();
    struct {
        std::int32_t angle;
        bool mapped;
        int tileCountLess;  // tiles short of the whole grid
    } variants[] = {{0, false, 0}, {90, true, 1}, {-90, false, 0}, {-90, true, 3}};
    for (const Grid& g : Grids) {
        for (std::int32_t depth : {8, 24, 32}) {
            const Picture picture(g.width, g.height, depth);
            for (const auto& v : variants) {
                const std::int32_t tileCount = std::max(1, g.columns * g.rows - v.tileCountLess);
                for (int workers : {1, 3}) {
                    const std::string where = std::to_string(g.width) + "x" + std::to_string(g.height) + " @" +
                                              std::to_string(depth) + " angle " + std::to_string(v.angle) + " tiles " +
                                              std::to_string(tileCount) + " workers " + std::to_string(workers);
                    const std::uint8_t* table = v.mapped ? invert.data() : nullptr;
                    BandedTileBuilder builder({g.columns, g.rows, tileCount, v.angle, table}, workers);
                    ASSERT_TRUE(Feed(builder, picture)) << where;
                    EXPECT_EQ(TileWorkersRunning(), 0) << where;
                    std::vector<PixelImage> tiles;
                    ASSERT_TRUE(builder.TakeTiles(tiles)) << where;
                    ASSERT_EQ(tiles.size(), static_cast<std::size_t>(tileCount)) << where;
                    for (std::int32_t i = 0; i < tileCount; ++i) {
                        const Owned got{tiles[static_cast<std::size_t>(i)]};
                        const Owned expected{BuildTile(picture.image, i, g.columns, g.rows, v.angle, table)};
                        EXPECT_TRUE(SameRaster(got.image, expected.image)) << where << " tile " << i;
                        EXPECT_EQ(got.image.header, nullptr);
                    }
                }
            }
        }
    }
}

// Converts hold their worker while the test says so.
std::atomic<bool> convertsHeld{false};
void HeldConvert(std::uint8_t*, std::size_t) {
    while (convertsHeld.load()) std::this_thread::yield();
}

// Bounded, so that a builder that never starts them fails rather than hangs.
bool WorkersReach(int count) {
    for (int i = 0; i < 100000 && TileWorkersRunning() < count; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return TileWorkersRunning() >= count;
}

// A ring of chunks starts with one worker; a decoder that finds it full
// (here: its only worker held in the first chunk) starts another.
TEST(BandedTileBuilder, StartsAWorkerMoreWhenTheDecoderFindsTheRingFull) {
    const Picture picture(16, 2048, 32);  // one band of many chunks
    const PixelImage& image = picture.image;
    const std::size_t scanlineBytes = static_cast<std::size_t>(image.stride);
    BandedTileBuilder builder({1, 1, 1, 0, nullptr}, 3);
    PixelImage shape = image;
    shape.bits = nullptr;
    convertsHeld = true;
    ASSERT_TRUE(builder.Begin(shape, scanlineBytes, HeldConvert));
    const auto feed = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t top = from; top < to; ++top) {
            std::memcpy(builder.ScanlineBuffer(top), picture.MemoryRow(image.height - 1 - top), scanlineBytes);
            builder.ScanlineDone(top);
        }
    };
    feed(0, 32);
    const bool first = WorkersReach(1);
    const int beforeFull = TileWorkersRunning();
    std::thread decoder([&] {
        feed(32, image.height);
        builder.End(true);
    });
    const bool grew = WorkersReach(2);
    convertsHeld = false;
    decoder.join();
    EXPECT_TRUE(first);
    EXPECT_EQ(beforeFull, 1);
    EXPECT_TRUE(grew);
    EXPECT_EQ(TileWorkersRunning(), 0);
    std::vector<PixelImage> tiles;
    ASSERT_TRUE(builder.TakeTiles(tiles));
    const Owned got{tiles[0]};
    const Owned expected{BuildTile(image, 0, 1, 1, 0, nullptr)};
    EXPECT_TRUE(SameRaster(got.image, expected.image));
}

// A decode that stops part way, or a tile without memory: no tile is handed
// over and nothing stays allocated (the leak sanitizer watches), and no
// worker is left running.
TEST(BandedTileBuilder, ADecodeThatStopsOrMemoryThatRunsOutHandsOverNothing) {
    const Picture picture(96, 80, 24);
    for (int stopAfter : {0, 1, 19, 20, 41, 79}) {
        BandedTileBuilder builder({4, 4, 16, 90, nullptr}, 2);
        ASSERT_TRUE(Feed(builder, picture, stopAfter));
        EXPECT_EQ(TileWorkersRunning(), 0);
        std::vector<PixelImage> tiles;
        EXPECT_FALSE(builder.TakeTiles(tiles)) << "stopped after " << stopAfter;
    }
    // The chunk buffers come first, in one block, then tiles.
    for (int allocations : {1, 2, 8, 16}) {
        SetRasterAllocationFailure(allocations);
        BandedTileBuilder builder({4, 4, 16, 0, nullptr}, 2);
        ASSERT_TRUE(Feed(builder, picture));
        SetRasterAllocationFailure(-1);
        std::vector<PixelImage> tiles;
        EXPECT_FALSE(builder.TakeTiles(tiles)) << allocations << " allocations";
    }
    // Without memory for the bands the builder declines before any worker starts.
    SetRasterAllocationFailure(0);
    BandedTileBuilder builder({4, 4, 16, 0, nullptr}, 2);
    EXPECT_FALSE(Feed(builder, picture));
    SetRasterAllocationFailure(-1);
    EXPECT_EQ(TileWorkersRunning(), 0);
}

}  // namespace
