// Cutting tiles out of a sheet, quarter turns and gamma tables.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/playback.h"
#include "image/pixel_image.h"
#include "image/tile_operations.h"
#include "ui/fake/fake_window_system.h"

namespace {

// Checks tile cutting, quarter turns, one-pass tile building and gamma mapping on small rasters
// whose rows lie bottom-up in memory. A Sheet supplies pixels that tell their own position, an
// OwnedRaster holds what the image functions allocate or replace, and the tests compare the two
// pixel by pixel or as letters. Cutting and turning are checked first against coordinates and
// letters worked out by hand, and then serve as the reference for BuildTile. The frame tests work
// on the global FrameTable and Playback, so their fixture resets both before each test and frees
// the frames afterwards.
constexpr std::uint8_t PaddingMark = 0xEE;

using Table = std::array<std::uint8_t, 256>;

// A sheet whose every pixel tells where it came from: blue and green are the
// low bytes of the column and of the memory row, red carries their high bits.
// The buffer is exactly stride x height bytes, so that any read past it is
// caught by the address sanitizer; the padding holds a mark, not black.
struct Sheet {
    std::vector<std::uint8_t> storage;
    // Its bits point into storage, so this raster is only borrowed. It must not be handed to
    // RotateImage or ReleaseRaster, which need the pipeline's own allocation; tests that turn a
    // sheet copy it into an OwnedRaster first.
    PixelImage image{};

    Sheet(std::int32_t width, std::int32_t height, std::int32_t depth) {
        image.width = width;
        image.height = height;
        image.bitsPerPixel = depth;
        image.stride = RowStride(depth, width);
        storage.assign(static_cast<std::size_t>(image.stride) * height, PaddingMark);
        image.bits = storage.data();
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint8_t* p = Pixel(y, x);
                if (depth >= 24) {
                    p[0] = static_cast<std::uint8_t>(x);
                    p[1] = static_cast<std::uint8_t>(y);
                    // The 0x80 keeps red above 0, so no picture pixel equals the black expected
                    // outside the picture. Columns 44 and 300 share the blue value 44, but red is
                    // 0x80 for the first and 0x90 for the second. The fields stay apart up to 2048
                    // columns and 4096 rows.
                    p[2] = static_cast<std::uint8_t>(0x80 | ((x >> 8) << 4) | (y >> 8));
                    // An alpha of its own, never 0, so that a tile's transparent
                    // edge cannot pass for picture.
                    if (depth == 32) p[3] = static_cast<std::uint8_t>(1 + (x * 5 + y * 3) % 254);
                } else {
                    // The values run from 1 to 255, so a grey picture pixel also differs from the
                    // 0 outside the picture. Along a row the values repeat only after 255 columns,
                    // which is more than the widest grey sheet here.
                    p[0] = static_cast<std::uint8_t>(1 + (x * 7 + y * 13) % 255);
                }
            }
    }
    // Works for whole-byte depths only: at 1 bit, bitsPerPixel / 8 is 0 and every column would
    // give the same byte. The one-bit tests fill their storage by hand for that reason.
    std::uint8_t* Pixel(std::int32_t row, std::int32_t column) {
        return storage.data() + static_cast<std::size_t>(row) * image.stride +
               static_cast<std::size_t>(column) * (image.bitsPerPixel / 8);
    }
};

// Owns a raster of the pipeline's own allocation, as RotateImage needs it.
struct OwnedRaster {
    PixelImage image{};
    OwnedRaster() = default;
    // Takes over the raster of a record returned by CutTile or BuildTile; the caller must not
    // release those bits as well.
    explicit OwnedRaster(PixelImage taken) : image(taken) {}
    OwnedRaster(std::int32_t width, std::int32_t height, std::int32_t depth) {
        image.width = width;
        image.height = height;
        image.bitsPerPixel = depth;
        image.stride = RowStride(depth, width);
        image.bits = AllocateRaster(static_cast<std::size_t>(image.stride) * height);
        // Marks the padding too, so a zero found there later cannot come from the source raster.
        std::memset(image.bits, PaddingMark, static_cast<std::size_t>(image.stride) * height);
    }
    // Two owners of the same bits would release them twice. Deleting the copy also suppresses the
    // implicit move, so an OwnedRaster can only be passed on by reference or pointer.
    OwnedRaster(const OwnedRaster&) = delete;
    OwnedRaster& operator=(const OwnedRaster&) = delete;
    // Releases whatever bits the record holds at the end, which after a turn may be another buffer
    // than the one it was built with. The header is not released here; CutTile leaves it null.
    ~OwnedRaster() { ReleaseRaster(image.bits); }
    std::uint8_t* Row(std::int32_t y) const { return image.bits + static_cast<std::size_t>(y) * image.stride; }
};

// Copies one pixel out as a vector so that a single comparison covers all its bytes and a failure
// prints them. The row counts from the start of memory, and the depth must be a whole number of
// bytes.
std::vector<std::uint8_t> PixelBytesOf(const PixelImage& image, std::int32_t row, std::int32_t column) {
    const std::size_t size = static_cast<std::size_t>(image.bitsPerPixel / 8);
    const std::uint8_t* p =
        image.bits + static_cast<std::size_t>(row) * image.stride + static_cast<std::size_t>(column) * size;
    return {p, p + size};
}

// ------------------------------------------------------------------ CutTile

struct CutCase {
    const char* name;
    // The index counts tiles along a row of the grid first and from the top row down: with 4
    // columns, index 5 is column 1 of the second row.
    std::int32_t width, height, depth, columns, rows, index;
    // The tile size is the picture size divided by the grid and rounded down, while the step
    // between tiles is rounded up: 250 / 4 gives tiles 62 wide that start every 63 columns.
    std::int32_t tileWidth, tileHeight;
    std::int32_t firstColumn;     // of the picture, where the tile's column 0 comes from
    std::int32_t firstMemoryRow;  // of the picture, for the tile's row 0 (may be below 0)
};

// The first memory row is the height less the step times (tile row + 1). For 300 rows in 4 this
// gives 300 - 75 x 2 = 150 for tile 5, and for 97 rows with step 25 the bottom tile starts at 97 -
// 100 = -3. An index past the grid wraps, so 16 in a 4 x 4 grid is tile 0.
const CutCase cutCases[] = {
    {"TopLeftOf400x300", 400, 300, 24, 4, 4, 0, 100, 75, 0, 225},
    {"Tile5Of400x300", 400, 300, 24, 4, 4, 5, 100, 75, 100, 150},
    {"BottomRightOf400x300", 400, 300, 24, 4, 4, 15, 100, 75, 300, 0},
    {"Index16WrapsToTile0", 400, 300, 24, 4, 4, 16, 100, 75, 0, 225},
    {"Index17WrapsToTile1", 400, 300, 24, 4, 4, 17, 100, 75, 100, 225},
    {"Width250Column1StartsAt63", 250, 40, 24, 4, 1, 1, 62, 40, 63, 0},
    {"Width250Column2StartsAt126", 250, 40, 24, 4, 1, 2, 62, 40, 126, 0},
    {"Width250LastColumnPastEdge", 250, 40, 24, 4, 1, 3, 62, 40, 189, 0},
    // 97 rows, 4 tile rows: steps of 25, tiles 24 high; the top tile takes
    // picture rows 1 to 24 counted from the top (memory rows 72 to 95).
    {"Height97TopRowLeavesRow0Out", 40, 97, 24, 1, 4, 0, 40, 24, 0, 72},
    {"Height97BottomRowBelowEdge", 40, 97, 24, 1, 4, 3, 40, 24, 0, -3},
    {"GreyPastBothEdges", 250, 97, 8, 4, 4, 15, 62, 24, 189, -3},
    {"GreyExactGrid", 64, 48, 8, 4, 3, 4, 16, 16, 0, 16},
};

class CutTileCase : public testing::TestWithParam<CutCase> {};

// Walks the tile in memory order, working out for each pixel which picture pixel it came from. The
// size checks come first, because the loops read the tile by the expected width and height.
TEST_P(CutTileCase, TakesItsRectangleAndClearsWhatLiesOutside) {
    const CutCase& c = GetParam();
    Sheet sheet(c.width, c.height, c.depth);
    OwnedRaster tile(CutTile(sheet.image, c.index, c.columns, c.rows));

    ASSERT_NE(tile.image.bits, nullptr);
    EXPECT_EQ(tile.image.width, c.tileWidth);
    EXPECT_EQ(tile.image.height, c.tileHeight);
    EXPECT_EQ(tile.image.bitsPerPixel, c.depth);
    EXPECT_EQ(tile.image.stride, RowStride(c.depth, c.tileWidth));
    EXPECT_EQ(tile.image.header, nullptr);

    const std::size_t pixelSize = static_cast<std::size_t>(c.depth / 8);
    const std::vector<std::uint8_t> black(pixelSize, 0);
    for (std::int32_t k = 0; k < c.tileHeight; ++k) {
        for (std::int32_t x = 0; x < c.tileWidth; ++x) {
            const std::int32_t row = c.firstMemoryRow + k;
            const std::int32_t column = c.firstColumn + x;
            // Only the row needs a lower bound, since no case starts left of column 0. In
            // Width250LastColumnPastEdge the last pixel, x = 61, falls on column 250, one past the
            // edge, and must be black.
            const bool inside = row >= 0 && row < c.height && column < c.width;
            const std::vector<std::uint8_t> expected = inside ? PixelBytesOf(sheet.image, row, column) : black;
            ASSERT_EQ(PixelBytesOf(tile.image, k, x), expected) << "tile row " << k << ", column " << x;
        }
        const std::size_t used = pixelSize * static_cast<std::size_t>(c.tileWidth);
        // A 62-pixel row at 24 bits uses 186 bytes of a 188-byte stride. The sheet's own padding
        // holds the mark, so the two bytes left over must be cleared and not copied along.
        for (std::size_t b = used; b < static_cast<std::size_t>(tile.image.stride); ++b)
            ASSERT_EQ(tile.Row(k)[b], 0) << "padding of row " << k;
    }
}

// The case name becomes part of the test name, so it must be unique and made only of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Grid, CutTileCase, testing::ValuesIn(cutCases),
                         [](const testing::TestParamInfo<CutCase>& param) { return std::string(param.param.name); });

TEST(CutTile, OneBitRowsAreCutAtWholeBytes) {
    // 32 x 2 at 1 bit, 2 columns: each tile takes 16 bits = 2 whole bytes.
    std::vector<std::uint8_t> storage = {0xA1, 0xB2, 0xC3, 0xD4, 0x11, 0x22, 0x33, 0x44};
    // The fields are bits, width, height, stride, depth and header. Tile 1 starts at bit 16, which
    // is byte 2 of each 4-byte row: 0xC3 in row 0 and 0x33 in row 1.
    PixelImage picture{storage.data(), 32, 2, 4, 1, nullptr};
    OwnedRaster right(CutTile(picture, 1, 2, 1));
    ASSERT_NE(right.image.bits, nullptr);
    EXPECT_EQ(right.image.width, 16);
    EXPECT_EQ(right.image.stride, 4);
    EXPECT_EQ(right.Row(0)[0], 0xC3);
    EXPECT_EQ(right.Row(0)[1], 0xD4);
    EXPECT_EQ(right.Row(1)[0], 0x33);
    EXPECT_EQ(right.Row(1)[1], 0x44);
    EXPECT_EQ(right.Row(1)[2], 0);
}

TEST(CutTile, GivesAnEmptyRecordWhenThereIsNothingToCut) {
    Sheet sheet(10, 10, 24);
    PixelImage noBits = sheet.image;
    noBits.bits = nullptr;
    struct {
        const char* what;
        // A reference is enough, since both records are locals of the test and outlive the table.
        const PixelImage& picture;
        std::int32_t index, columns, rows;
    } cases[] = {
        {"no bits", noBits, 0, 2, 2},
        {"no columns", sheet.image, 0, 0, 2},
        {"negative rows", sheet.image, 0, 2, -1},
        {"narrower than the grid", sheet.image, 0, 11, 1},
        {"lower than the grid", sheet.image, 0, 1, 11},
        {"negative index", sheet.image, -1, 2, 2},
    };
    for (const auto& c : cases) {
        PixelImage tile = CutTile(c.picture, c.index, c.columns, c.rows);
        EXPECT_EQ(tile.bits, nullptr) << c.what;
        EXPECT_EQ(tile.width, 0) << c.what;
        EXPECT_EQ(tile.height, 0) << c.what;
        EXPECT_EQ(tile.stride, 0) << c.what;
        EXPECT_EQ(tile.bitsPerPixel, 0) << c.what;
    }
}

// --------------------------------------------------------------- RotateImage

// Letters A B C over D E F: the top row is the last in memory.
OwnedRaster* MakeLetters(std::int32_t depth) {
    const char top[] = "ABC";
    const char bottom[] = "DEF";
    // Allocated with new because the type can be neither copied nor moved. The caller owns the
    // result, and the tests put it straight into a unique_ptr.
    auto* raster = new OwnedRaster(3, 2, depth);
    for (int x = 0; x < 3; ++x) {
        // The leftmost pixel is the highest bit, so 0xA0 (1010 0000) sets columns 0 and 2. The
        // bytes do not depend on x; each pass of the loop writes the same ones.
        if (depth == 1) {
            // One bit cannot hold a letter: A, C and E are set.
            raster->Row(1)[0] = 0xA0;  // A . C
            raster->Row(0)[0] = 0x40;  // . E .
        } else {
            // Every byte of a pixel gets the same letter, which lets TopDown notice a turn that
            // splits a pixel or mixes two of them.
            std::memset(raster->Row(1) + x * depth / 8, top[x], static_cast<std::size_t>(depth / 8));
            std::memset(raster->Row(0) + x * depth / 8, bottom[x], static_cast<std::size_t>(depth / 8));
        }
    }
    return raster;
}

// The rows of a whole-byte raster from top to bottom, one character a pixel.
std::vector<std::string> TopDown(const OwnedRaster& raster) {
    std::vector<std::string> rows;
    const std::int32_t size = raster.image.bitsPerPixel / 8;
    for (std::int32_t y = raster.image.height - 1; y >= 0; --y) {
        std::string row;
        for (std::int32_t x = 0; x < raster.image.width; ++x) {
            const std::uint8_t* p = raster.Row(y) + x * size;
            for (std::int32_t b = 1; b < size; ++b) EXPECT_EQ(p[b], p[0]) << "pixel bytes kept together";
            row += static_cast<char>(p[0]);
        }
        rows.push_back(row);
    }
    return rows;
}

// The one-bit counterpart of TopDown, with '#' for a set bit. For 0xA0 and x = 2 the shift is 5,
// which leaves the set bit at the bottom and gives '#'; the untouched letters read "#.#" over
// ".#.".
std::vector<std::string> TopDownBits(const OwnedRaster& raster) {
    std::vector<std::string> rows;
    for (std::int32_t y = raster.image.height - 1; y >= 0; --y) {
        std::string row;
        for (std::int32_t x = 0; x < raster.image.width; ++x)
            row += ((raster.Row(y)[x / 8] >> (7 - x % 8)) & 1) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(RotateImage, TurnsTheLettersAQuarterTurnAtEveryDepth) {
    using Rows = std::vector<std::string>;
    // An angle of -90 turns to the right and 90 to the left; 270 and -270 must give the same
    // results as -90 and 90. D, below A in the first column, comes to stand left of it in the top
    // row after a right turn.
    struct {
        std::int32_t depth, angle;
        Rows expected;
    } cases[] = {
        {24, -90, {"DA", "EB", "FC"}},  {24, 270, {"DA", "EB", "FC"}}, {24, 90, {"CF", "BE", "AD"}},
        {24, -270, {"CF", "BE", "AD"}}, {8, -90, {"DA", "EB", "FC"}},  {8, 90, {"CF", "BE", "AD"}},
        {1, -90, {".#", "#.", ".#"}},   {1, 90, {"#.", ".#", "#."}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<OwnedRaster> raster(MakeLetters(c.depth));
        ASSERT_TRUE(RotateImage(raster->image, c.angle));
        EXPECT_EQ(raster->image.width, 2);
        EXPECT_EQ(raster->image.height, 3);
        EXPECT_EQ(raster->image.bitsPerPixel, c.depth);
        // The turned raster is 2 pixels wide: 6 bytes at 24 bits round up to 8, while 2 bytes at 8
        // bits and one byte at 1 bit round up to 4.
        EXPECT_EQ(raster->image.stride, c.depth == 24 ? 8 : 4);
        EXPECT_EQ(c.depth == 1 ? TopDownBits(*raster) : TopDown(*raster), c.expected)
            << c.depth << " bits, " << c.angle << " degrees";
    }
}

TEST(RotateImage, LeavesTheRasterAsItIsForOtherAngles) {
    // A half turn counts among the angles that change nothing here. The answer is still true and
    // the raster keeps its very buffer.
    for (std::int32_t angle : {0, 45, 180, 360}) {
        std::unique_ptr<OwnedRaster> raster(MakeLetters(24));
        const std::uint8_t* before = raster->image.bits;
        EXPECT_TRUE(RotateImage(raster->image, angle));
        EXPECT_EQ(raster->image.bits, before);
        EXPECT_EQ(TopDown(*raster), (std::vector<std::string>{"ABC", "DEF"})) << angle;
    }
}

// The turn works in blocks; sizes that are no multiple of the block and
// rows with padding must still give every pixel its place.
TEST(RotateImage, EveryPixelOfALargerRasterLandsWhereTheTurnPutsIt) {
    // The list includes single-column and single-row rasters, which turn into each other's shape,
    // and widths such as 37 whose rows carry padding at 24 bits.
    struct {
        std::int32_t width, height, depth;
    } sizes[] = {{37, 21, 24}, {100, 75, 24}, {16, 16, 24}, {33, 17, 8},
                 {1, 50, 24},  {50, 1, 8},    {37, 21, 32}, {1, 50, 32}};
    for (const auto& s : sizes) {
        for (std::int32_t angle : {90, -90}) {
            Sheet sheet(s.width, s.height, s.depth);
            OwnedRaster raster(s.width, s.height, s.depth);
            // Both strides come from RowStride for the same width and depth, so the buffers match
            // byte for byte. The sheet stays unturned as the reference.
            std::memcpy(raster.image.bits, sheet.image.bits, sheet.storage.size());
            ASSERT_TRUE(RotateImage(raster.image, angle));
            ASSERT_EQ(raster.image.width, s.height);
            ASSERT_EQ(raster.image.height, s.width);
            ASSERT_EQ(raster.image.stride, RowStride(s.depth, s.height));
            for (std::int32_t y = 0; y < raster.image.height; ++y) {
                for (std::int32_t x = 0; x < raster.image.width; ++x) {
                    // Finds the source of each turned pixel, with rows counted in memory order.
                    // For the 3 x 2 letters turned by -90, the top left pixel is y = 2, x = 0,
                    // which gives column 3 - 1 - 2 = 0 and row 0: the D.
                    const std::int32_t sx = angle < 0 ? s.width - 1 - y : y;
                    const std::int32_t sy = angle < 0 ? x : s.height - 1 - x;
                    ASSERT_EQ(PixelBytesOf(raster.image, y, x), PixelBytesOf(sheet.image, sy, sx))
                        << s.width << "x" << s.height << "@" << s.depth << " angle " << angle << " at " << x << ","
                        << y;
                }
                const std::size_t used = static_cast<std::size_t>(raster.image.width * s.depth / 8);
                for (std::size_t b = used; b < static_cast<std::size_t>(raster.image.stride); ++b)
                    ASSERT_EQ(raster.Row(y)[b], 0) << "padding";
            }
        }
    }
}

TEST(RotateImage, A100By75TileBecomes75By100WithStride228) {
    OwnedRaster raster(100, 75, 24);
    ASSERT_TRUE(RotateImage(raster.image, 90));
    EXPECT_EQ(raster.image.width, 75);
    EXPECT_EQ(raster.image.height, 100);
    EXPECT_EQ(raster.image.stride, 228);
}

// ----------------------------------------------------------------- BuildTile

// The load builds each tile in one pass; it must give exactly what the three
// operations give one after the other, edges past the picture included.
TEST(BuildTile, EqualsCutThenTurnThenTable) {
    // Unlike a gamma curve, which keeps 0 at 0, this table turns 0 into 255. It therefore shows
    // whether BuildTile also sends the black beyond the picture's edge through the table, as
    // MapThroughTable does.
    Table invert{};
    for (int v = 0; v < 256; ++v) invert[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(255 - v);
    struct {
        // In the 5 x 9 grid the tiles are 1 wide with a step of 2, so the fourth column would
        // start at 6 and lies wholly outside the picture.
        std::int32_t width, height, columns, rows;
    } grids[] = {{70, 50, 4, 3}, {250, 97, 4, 4}, {64, 48, 4, 3}, {5, 9, 4, 2}};
    for (const auto& g : grids) {
        for (std::int32_t depth : {8, 24, 32}) {
            Sheet sheet(g.width, g.height, depth);
            for (std::int32_t angle : {0, 90, -90, 270}) {
                const std::uint8_t* const tables[] = {nullptr, invert.data()};
                for (const std::uint8_t* table : tables) {
                    for (std::int32_t index = 0; index < g.columns * g.rows; ++index) {
                        // Cut afresh for each combination, since the turn and the table both
                        // change the raster in place.
                        OwnedRaster expected(CutTile(sheet.image, index, g.columns, g.rows));
                        RotateImage(expected.image, angle);
                        if (table != nullptr) MapThroughTable(table, 256, expected.image);
                        OwnedRaster built(BuildTile(sheet.image, index, g.columns, g.rows, angle, table));
                        const std::string where = std::to_string(g.width) + "x" + std::to_string(g.height) + "@" +
                                                  std::to_string(depth) + " angle " + std::to_string(angle) +
                                                  (table ? " mapped" : "") + " tile " + std::to_string(index);
                        ASSERT_NE(built.image.bits, nullptr) << where;
                        ASSERT_EQ(built.image.width, expected.image.width) << where;
                        ASSERT_EQ(built.image.height, expected.image.height) << where;
                        ASSERT_EQ(built.image.stride, expected.image.stride) << where;
                        // Compares whole strides, padding included. The size and stride checks
                        // above must hold first, or the comparison could read past one of the
                        // buffers.
                        ASSERT_EQ(std::memcmp(built.image.bits, expected.image.bits,
                                              static_cast<std::size_t>(built.image.stride) * built.image.height),
                                  0)
                            << where;
                    }
                }
            }
        }
    }
}

TEST(BuildTile, OneBitTilesAreCutThenTurned) {
    std::vector<std::uint8_t> storage(4 * 16);
    // The factor 37 is odd, so all 64 bytes differ and a byte taken from the wrong place shows up.
    for (std::size_t i = 0; i < storage.size(); ++i) storage[i] = static_cast<std::uint8_t>(i * 37 + 11);
    PixelImage picture{storage.data(), 32, 16, 4, 1, nullptr};
    for (std::int32_t index = 0; index < 4; ++index) {
        OwnedRaster expected(CutTile(picture, index, 2, 2));
        RotateImage(expected.image, -90);
        OwnedRaster built(BuildTile(picture, index, 2, 2, -90, nullptr));
        ASSERT_NE(built.image.bits, nullptr);
        // The picture's 32 x 16 pixels in a 2 x 2 grid give tiles of 16 x 8, which the quarter
        // turn makes 8 x 16.
        ASSERT_EQ(built.image.width, 8);
        ASSERT_EQ(built.image.height, 16);
        EXPECT_EQ(std::memcmp(built.image.bits, expected.image.bits, static_cast<std::size_t>(built.image.stride) * 16),
                  0)
            << "tile " << index;
    }
}

TEST(RotateImage, WithoutMemoryLeavesTheRasterUnturnedAndAnswersTrue) {
    std::unique_ptr<OwnedRaster> raster(MakeLetters(24));
    const std::uint8_t* before = raster->image.bits;
    // The argument is the number of allocations that still succeed, so 0 fails the next one. The
    // letters must be made before this line.
    SetRasterAllocationFailure(0);
    const bool answer = RotateImage(raster->image, 90);
    // Restored before any check, so that a failing expectation cannot leave allocation switched
    // off for later tests.
    SetRasterAllocationFailure(-1);
    EXPECT_TRUE(answer);
    EXPECT_EQ(raster->image.bits, before);
    EXPECT_EQ(TopDown(*raster), (std::vector<std::string>{"ABC", "DEF"}));
}

// ----------------------------------------------------------- RotateAllFrames

class RotateAllFramesTest : public testing::Test {
protected:
    void SetUp() override {
        // Playback and FrameTable are globals, so what an earlier test left in them is reset here.
        SetInitialPlaybackState(Playback);
        FreeFrames();
    }
    void TearDown() override { FreeFrames(); }

    // Two tiles of a 40 x 30 sheet, 2 columns, as a load would store them.
    void LoadTwoTiles() {
        // The third entry stays zeroed and ends the table; the frames are the entries before the
        // first one without bits.
        FrameTable = new FrameEntry[3]{};
        for (int i = 0; i < 2; ++i) {
            FrameTable[i] = CutTile(sheet.image, i, 2, 1);
            FrameTable[i].header = CreateBitmapHeader(FrameTable[i]);
        }
    }
    // Copies the bytes out, so the snapshot stays valid when a turn replaces the frame's raster.
    std::vector<std::uint8_t> Pixels(int i) const {
        const FrameEntry& e = FrameTable[i];
        return {e.bits, e.bits + static_cast<std::size_t>(e.stride) * e.height};
    }

    FakeWindowSystem face;
    Sheet sheet{40, 30, 24};
};

TEST_F(RotateAllFramesTest, LeftThenRightGivesEveryFrameItsPixelsBack) {
    LoadTwoTiles();
    const std::vector<std::uint8_t> first = Pixels(0), second = Pixels(1);
    // Any index other than -1 will do: the turn is expected to reset it, which the check for -1
    // further down shows.
    Playback.tileIndex = 1;

    ASSERT_TRUE(RotateAllFrames(90));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(FrameTable[i].width, 30);
        EXPECT_EQ(FrameTable[i].height, 20);
        ASSERT_NE(FrameTable[i].header, nullptr);
        // The bitmap header repeats the frame's size, so it has to follow the turn from 20 x 30 to
        // 30 x 20.
        EXPECT_EQ(FrameTable[i].header->header.cx, 30u);
        EXPECT_EQ(FrameTable[i].header->header.cy, 20u);
    }
    EXPECT_EQ(FrameTable[2].bits, nullptr);
    EXPECT_EQ(Playback.tileIndex, -1);

    ASSERT_TRUE(RotateAllFrames(-90));
    EXPECT_EQ(FrameTable[0].width, 20);
    EXPECT_EQ(FrameTable[0].height, 30);
    // Rows of 20 pixels at 24 bits fill their 60-byte stride exactly, so comparing whole buffers
    // compares pixels only.
    EXPECT_EQ(Pixels(0), first);
    EXPECT_EQ(Pixels(1), second);
}

TEST_F(RotateAllFramesTest, RestoresTheHaltedFlagItFound) {
    LoadTwoTiles();
    // Both values are tried because a turn that simply set or cleared the flag at the end would
    // pass with one of them.
    for (bool halted : {false, true}) {
        Playback.halted = halted;
        ASSERT_TRUE(RotateAllFrames(-90));
        EXPECT_EQ(Playback.halted, halted);
    }
}

TEST_F(RotateAllFramesTest, HasNothingToDoWithoutFramesOrAngle) {
    // Set before the three refused calls and checked after them, because a call with nothing to do
    // must not reset the index as a real turn does.
    Playback.tileIndex = 2;
    EXPECT_FALSE(RotateAllFrames(90));
    // A table holding nothing but its end entry counts as having no frames, just like no table at
    // all.
    FrameTable = new FrameEntry[1]{};
    EXPECT_FALSE(RotateAllFrames(90));
    FreeFrames();
    LoadTwoTiles();
    const std::uint8_t* before = FrameTable[0].bits;
    EXPECT_FALSE(RotateAllFrames(0));
    EXPECT_EQ(FrameTable[0].bits, before);
    EXPECT_EQ(FrameTable[0].width, 20);
    EXPECT_EQ(Playback.tileIndex, 2);
}

// --------------------------------------------------------------------- Gamma

Table GammaTable(double gamma) {
    Table table{};
    BuildGammaTable(table.data(), 256, gamma);
    return table;
}

TEST(Gamma, TablesMapTheSampleValuesAsTheCurveSays) {
    // The expected values follow 255 x (v / 255)^(1 / gamma), rounded. With gamma 2.0, 64 gives
    // 127.7 and so 128; with 0.5, 192 gives 144.6 and so 145.
    const int inputs[] = {0, 1, 16, 64, 128, 192, 254, 255};
    struct {
        double gamma;
        std::array<int, 8> expected;
    } cases[] = {
        {2.0, {0, 16, 64, 128, 181, 221, 254, 255}},
        {0.5, {0, 0, 1, 16, 64, 145, 253, 255}},
    };
    for (const auto& c : cases) {
        const Table table = GammaTable(c.gamma);
        for (std::size_t k = 0; k < 8; ++k)
            EXPECT_EQ(table[static_cast<std::size_t>(inputs[k])], c.expected[k])
                << "gamma " << c.gamma << " at " << inputs[k];
    }
}

TEST(Gamma, ValuesOutsideTheRangeAreClampedAndOneIsTheIdentity) {
    EXPECT_EQ(GammaTable(20.0), GammaTable(9.9));
    EXPECT_EQ(GammaTable(0.05), GammaTable(0.1));
    EXPECT_EQ(GammaTable(-3.0), GammaTable(0.1));
    // Shows that the upper limit really lies above 5.0; a lower limit would make these two tables
    // equal.
    EXPECT_NE(GammaTable(9.9), GammaTable(5.0));
    const Table identity = GammaTable(1.0);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(identity[static_cast<std::size_t>(v)], v);
    // NaN fails every ordered comparison, so limits at both ends do not settle it; the expected
    // result is the table that changes nothing.
    EXPECT_EQ(GammaTable(std::numeric_limits<double>::quiet_NaN()), identity);
}

TEST(Gamma, MapsEverySampleOfTheRowsAndLeavesThePaddingAlone) {
    Table invert{};
    for (int v = 0; v < 256; ++v) invert[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(255 - v);
    for (std::int32_t depth : {8, 24}) {
        Sheet sheet(5, 3, depth);  // 5 grey bytes or 15 colour bytes, then padding
        const std::vector<std::uint8_t> before = sheet.storage;
        ASSERT_TRUE(MapThroughTable(invert.data(), 256, sheet.image));
        const std::size_t used = static_cast<std::size_t>(5 * depth / 8);
        for (std::size_t i = 0; i < before.size(); ++i) {
            // At 24 bits the stride is 16 with 15 bytes used, so byte 31 is 15 within its row and
            // counts as padding. Inverting the 0xEE there would give 0x11, so a table run over
            // whole strides is noticed.
            const bool padding = i % static_cast<std::size_t>(sheet.image.stride) >= used;
            EXPECT_EQ(sheet.storage[i], padding ? before[i] : 255 - before[i]) << depth << " bits, byte " << i;
        }
    }
}

// A PNG's tiles: the table corrects blue, green and red, never alpha, and a
// tile's part outside the picture is transparent.
TEST(Gamma, CorrectsTheColoursOfAlphaPixelsAndLeavesTheirAlpha) {
    const Table table = GammaTable(2.0);
    Sheet sheet(5, 3, 32);
    const std::vector<std::uint8_t> before = sheet.storage;
    ASSERT_TRUE(ApplyGamma(2.0, sheet.image));
    // Rows of 32-bit pixels have no padding, so every fourth byte of the buffer is an alpha value.
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(sheet.storage[i], i % 4 == 3 ? before[i] : table[before[i]]) << "byte " << i;

    Sheet odd(10, 9, 32);  // 4 x 4 tiles of 2 x 2, steps of 3: the last reach past the edges
    // With steps of 3, tile 15 starts at column 9 and at memory row 9 - 3 x 4 = -3, below the
    // picture. The gamma table keeps 0 at 0, so these pixels stay all zero through the correction,
    // while a sheet pixel has an alpha of at least 1.
    OwnedRaster tile(BuildTile(odd.image, 15, 4, 4, 90, table.data()));
    ASSERT_NE(tile.image.bits, nullptr);
    ASSERT_EQ(tile.image.bitsPerPixel, 32);
    int outside = 0;
    for (std::int32_t y = 0; y < tile.image.height; ++y)
        for (std::int32_t x = 0; x < tile.image.width; ++x)
            if (PixelBytesOf(tile.image, y, x) == std::vector<std::uint8_t>{0, 0, 0, 0}) ++outside;
    EXPECT_GT(outside, 0);
}

TEST(Gamma, RefusesRastersItCannotMap) {
    const Table table = GammaTable(2.0);
    Sheet grey(4, 4, 8);
    std::vector<std::uint8_t> bits = {0x55, 0, 0, 0};
    PixelImage oneBit{bits.data(), 8, 1, 4, 1, nullptr};
    PixelImage noBits{nullptr, 4, 4, 12, 24, nullptr};
    EXPECT_FALSE(MapThroughTable(table.data(), 256, oneBit));
    EXPECT_EQ(bits[0], 0x55);
    // A table of 255 entries has none for the sample value 255, so the length is refused even
    // though the raster itself could be mapped.
    EXPECT_FALSE(MapThroughTable(table.data(), 255, grey.image));
    EXPECT_FALSE(MapThroughTable(table.data(), 256, noBits));
    EXPECT_FALSE(ApplyGamma(2.0, noBits));
    EXPECT_FALSE(ApplyGamma(2.0, oneBit));
    EXPECT_EQ(bits[0], 0x55);

    const std::vector<std::uint8_t> before = grey.storage;
    EXPECT_TRUE(ApplyGamma(2.0, grey.image));
    // The sheet's first grey sample is 1, which the table for gamma 2.0 turns into 16.
    EXPECT_EQ(grey.storage[0], table[before[0]]);
    EXPECT_NE(grey.storage, before);
}

}  // namespace
