// Tiles cut inside the picture's own mapping: byte for byte the tiles of the
// one-pass cut for every depth, turn and gamma, on any number of threads; a
// picture left untouched wherever the cut does not fit; the mapping kept
// while any tile lives and gone with the last, whatever the order. These
// tests also run in the thread-sanitizer build.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/pixel_image.h"
#include "image/tile_bands.h"
#include "image/tile_operations.h"
#include "image/tiles_in_place.h"
#include "tests/image/tile_test_support.h"

namespace {

using Table = tile_test::GammaTable;
using tile_test::Inverted;
using tile_test::SameRaster;

const Table InvertedTable = Inverted();

// A picture raster as a decoder leaves it (in a mapping of its own from
// 8 MiB on), whose every sample differs from its neighbours', and a copy of
// it on the heap to cut the expected tiles from.
struct Picture {
    PixelImage image{};
    std::vector<std::uint8_t> copy;
    PixelImage original{};
    Picture(std::int32_t width, std::int32_t height, std::int32_t depth) {
        image = PixelImage{nullptr, width, height, RowStride(depth, width), depth, nullptr};
        const std::size_t bytes = static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(height);
        image.bits = AllocateRaster(bytes);
        copy.resize(bytes);
        for (std::size_t i = 0; i < bytes; ++i) copy[i] = tile_test::PatternSample(i);
        if (image.bits != nullptr) std::memcpy(image.bits, copy.data(), bytes);
        original = image;
        original.bits = copy.data();
    }
    ~Picture() { ReleaseRaster(image.bits); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    bool Untouched() const { return image.bits != nullptr && std::memcmp(image.bits, copy.data(), copy.size()) == 0; }
};

// Whether the page holding address is mapped at all.
bool Mapped(const std::uint8_t* address) {
    const auto page = reinterpret_cast<std::uintptr_t>(address) / 4096 * 4096;
    unsigned char resident = 0;
    return mincore(reinterpret_cast<void*>(page), 1, &resident) == 0 || errno != ENOMEM;
}

class TilesInPlace : public ::testing::Test {
protected:
    void SetUp() override { SetMappedRastersInSanitizerBuilds(true); }
    void TearDown() override {
        SetRasterAllocationFailure(-1);
        SetMappedRastersInSanitizerBuilds(false);
    }
};

struct CutCase {
    const char* name;
    std::int32_t width, height, depth;
    TileGrid grid;
    int workers;
};

// Every depth and turn, with and without gamma; tiles whose rows have padding
// the picture's rows lack, so that each band's tiles need more than the band
// (a turned tile of an odd height, a grey picture of padded rows); a tile
// count that leaves bands, and part of the last band, unused; a grid of one
// column, whose tiles are cut in pieces of rows; a cut with no worker.
const CutCase CutCases[] = {
    {"24-bit, 16 x 8", 2048, 1400, 24, {16, 8, 128, 0, nullptr}, 3},
    {"24-bit, turned left, gamma, 26 of 4 x 7", 2048, 1400, 24, {4, 7, 26, 90, InvertedTable.data()}, 3},
    {"24-bit, turned right, odd tile height", 2048, 1401, 24, {8, 3, 24, 270, nullptr}, 2},
    {"24-bit, padded tile rows, half turn, gamma", 2050, 1400, 24, {5, 4, 20, 180, InvertedTable.data()}, 3},
    {"32-bit, turned left, gamma", 1536, 1536, 32, {3, 3, 9, 90, InvertedTable.data()}, 3},
    {"32-bit, 8 x 8, one worker", 1536, 1536, 32, {8, 8, 61, 0, nullptr}, 1},
    {"8-bit padded rows, gamma", 2902, 3000, 8, {2, 5, 10, 0, InvertedTable.data()}, 3},
    {"8-bit, turned right, 3 of 3 x 10", 2901, 3000, 8, {3, 10, 3, -90, nullptr}, 3},
    {"24-bit, one column", 2048, 1400, 24, {1, 4, 4, 0, InvertedTable.data()}, 3},
    {"24-bit, no worker", 2048, 1400, 24, {4, 4, 16, 90, nullptr}, 0},
    // Turned tiles one pixel high, every row 4 bytes for 3: each band down
    // shifts the tiles further.
    {"24-bit, 1400 bands of padded tiles", 2048, 1400, 24, {1, 1400, 1400, 90, nullptr}, 3},
};

TEST_F(TilesInPlace, TilesAreThoseOfTheOnePassCutAndGoInAnyOrder) {
    std::mt19937 shuffle(21);
    for (const CutCase& c : CutCases) {
        SCOPED_TRACE(c.name);
        Picture picture(c.width, c.height, c.depth);
        ASSERT_GT(RasterRoomInPlace(picture.image.bits), 0u);
        const std::uint8_t* mapping = picture.image.bits;
        std::vector<PixelImage> tiles;
        ASSERT_TRUE(CutTilesInPlace(picture.image, c.grid, c.workers, tiles));
        EXPECT_EQ(picture.image.bits, nullptr);
        ASSERT_EQ(tiles.size(), static_cast<std::size_t>(c.grid.tileCount));
        for (std::int32_t i = 0; i < c.grid.tileCount; ++i) {
            const PixelImage expected =
                BuildTile(picture.original, i, c.grid.columns, c.grid.rows, c.grid.angle, c.grid.gammaTable);
            EXPECT_TRUE(SameRaster(tiles[static_cast<std::size_t>(i)], expected)) << "tile " << i;
            ReleaseRaster(expected.bits);
        }
        std::shuffle(tiles.begin(), tiles.end(), shuffle);
        for (const PixelImage& tile : tiles) {
            EXPECT_TRUE(Mapped(mapping));
            ReleaseRaster(tile.bits);
        }
        EXPECT_FALSE(Mapped(mapping));
    }
}

// A released tile leaves the others' bytes alone.
TEST_F(TilesInPlace, ReleasingATileLeavesTheOthersIntact) {
    Picture picture(2048, 1400, 24);
    const TileGrid grid{4, 4, 16, 0, nullptr};
    std::vector<PixelImage> tiles;
    ASSERT_TRUE(CutTilesInPlace(picture.image, grid, 3, tiles));
    for (std::size_t i = 0; i < tiles.size(); i += 2) ReleaseRaster(tiles[i].bits);
    for (std::size_t i = 1; i < tiles.size(); i += 2) {
        const PixelImage expected = BuildTile(picture.original, static_cast<std::int32_t>(i), 4, 4, 0, nullptr);
        EXPECT_TRUE(SameRaster(tiles[i], expected)) << "tile " << i;
        ReleaseRaster(expected.bits);
        ReleaseRaster(tiles[i].bits);
    }
}

// Where the cut does not fit, nothing of the picture changes and the usual
// cut still gives its tiles.
TEST_F(TilesInPlace, WhereItDoesNotFitThePictureStaysAsItWas) {
    struct {
        const char* name;
        std::int32_t width, height, depth;
        TileGrid grid;
        int allocationsThatSucceed;  // -1: no failure
    } cases[] = {
        {"columns that do not divide the width", 2048, 1400, 24, {3, 4, 12, 0, nullptr}, -1},
        {"rows that do not divide the height", 2048, 1400, 24, {4, 3, 12, 0, nullptr}, -1},
        {"a picture on the heap", 512, 512, 24, {4, 4, 16, 0, nullptr}, -1},
        {"a depth the cut does not know", 8192, 9000, 1, {4, 4, 16, 0, nullptr}, -1},
        // Turned grey tiles one pixel high: every row 4 bytes for 1, over 1100 bands.
        {"padding beyond the room", 8192, 1100, 8, {1, 1100, 1100, 90, nullptr}, -1},
        {"no memory for the room", 2048, 1400, 24, {4, 4, 16, 0, nullptr}, 0},
        {"no tiles", 2048, 1400, 24, {4, 4, 0, 0, nullptr}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture(c.width, c.height, c.depth);
        SetRasterAllocationFailure(c.allocationsThatSucceed);
        std::vector<PixelImage> tiles;
        EXPECT_FALSE(CutTilesInPlace(picture.image, c.grid, 2, tiles));
        SetRasterAllocationFailure(-1);
        EXPECT_TRUE(tiles.empty());
        EXPECT_TRUE(picture.Untouched());
    }
}

}  // namespace
