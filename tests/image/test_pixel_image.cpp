// Row strides, raster buffers, bitmap headers, the frame table's release and
// the default picture.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "image/pixel_image.h"

namespace {

struct StrideCase {
    std::int32_t bitsPerPixel;
    std::int32_t width;
    std::int32_t stride;
};

TEST(RowStride, PadsEachRowToFourBytes) {
    const StrideCase cases[] = {
        {24, 10, 32},
        {8, 10, 12},
        {1, 10, 4},
        {1, 33, 8},
        {24, 247, 744},
        {24, 1, 4},
        {8, 0, 0},
        {24, -1, 0},
        {-8, 10, 0},
        {24, std::numeric_limits<std::int32_t>::max(), 0},  // the row does not fit in 31 bits
        {8, std::numeric_limits<std::int32_t>::max() - 3, std::numeric_limits<std::int32_t>::max() - 3},
    };
    for (const StrideCase& c : cases)
        EXPECT_EQ(RowStride(c.bitsPerPixel, c.width), c.stride) << c.bitsPerPixel << " bits, " << c.width << " wide";
}

// ---- Raster buffers ----

class RasterAllocation : public ::testing::Test {
protected:
    void TearDown() override {
        SetRasterAllocationFailure(-1);
        SetMappedRastersInSanitizerBuilds(false);
    }
};

// The same cases with large rasters in mappings, as a build without
// sanitizers places them.
class MappedRasterAllocation : public RasterAllocation {
protected:
    void SetUp() override { SetMappedRastersInSanitizerBuilds(true); }
};

// Small rasters come from the heap, large ones from their own mapping; both
// hold every byte asked for.
void CheckSmallAndLargeBuffersHoldEveryByte() {
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, std::size_t{3} << 20, std::size_t{9} << 20}) {
        std::uint8_t* bits = AllocateRaster(bytes);
        ASSERT_NE(bits, nullptr) << bytes;
        std::memset(bits, 0xA5, bytes);
        EXPECT_EQ(bits[0], 0xA5);
        EXPECT_EQ(bits[bytes - 1], 0xA5);
        ReleaseRaster(bits);
    }
    ReleaseRaster(nullptr);
}

// Tiles of many sizes, released in another order than they were made, over
// more memory than one shared block holds: none overlaps another, and
// releasing one leaves its neighbours' bytes alone.
void CheckInterleavedBuffersKeepTheirBytes() {
    struct Buffer {
        std::uint8_t* bits;
        std::size_t bytes;
        std::uint8_t mark;
    };
    std::vector<Buffer> buffers;
    auto allocate = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const std::size_t bytes = (128 << 10) + static_cast<std::size_t>(buffers.size() % 7) * 150'001;
            const auto mark = static_cast<std::uint8_t>(buffers.size() * 31 + 1);
            std::uint8_t* bits = AllocateRaster(bytes);
            ASSERT_NE(bits, nullptr);
            std::memset(bits, mark, bytes);
            buffers.push_back(Buffer{bits, bytes, mark});
        }
    };
    auto intact = [](const Buffer& b) {
        for (std::size_t i = 0; i < b.bytes; ++i)
            if (b.bits[i] != b.mark) return false;
        return true;
    };
    allocate(90);
    for (std::size_t i = 0; i < buffers.size(); i += 2) {
        ReleaseRaster(buffers[i].bits);
        buffers[i].bits = nullptr;
    }
    allocate(60);
    for (const Buffer& b : buffers) {
        if (b.bits == nullptr) continue;
        EXPECT_TRUE(intact(b)) << "buffer of " << b.bytes << " bytes marked " << int{b.mark};
    }
    for (const Buffer& b : buffers) ReleaseRaster(b.bits);
}

TEST_F(RasterAllocation, SmallAndLargeBuffersHoldEveryByte) {
    CheckSmallAndLargeBuffersHoldEveryByte();
}
TEST_F(RasterAllocation, InterleavedBuffersKeepTheirBytes) {
    CheckInterleavedBuffersKeepTheirBytes();
}
TEST_F(MappedRasterAllocation, SmallAndLargeBuffersHoldEveryByte) {
    CheckSmallAndLargeBuffersHoldEveryByte();
}
TEST_F(MappedRasterAllocation, InterleavedBuffersKeepTheirBytes) {
    CheckInterleavedBuffersKeepTheirBytes();
}

// Populating goes over pages that may already hold rows, or be written on
// another thread at that moment: every byte stays as written.
TEST_F(MappedRasterAllocation, PopulatingKeepsWhatIsWritten) {
    constexpr std::size_t Bytes = std::size_t{12} << 20;
    const auto pattern = [](std::size_t i, int round) { return static_cast<std::uint8_t>(i * 7 + 1 + round); };
    for (int round = 0; round < 3; ++round) {
        std::uint8_t* bits = AllocateRasterUnpopulated(Bytes);
        ASSERT_NE(bits, nullptr);
        // The top half written before, the bottom half while it is populated.
        for (std::size_t i = 0; i < Bytes / 2; ++i) bits[i] = pattern(i, round);
        std::thread writer([&] {
            for (std::size_t i = Bytes; i-- > Bytes / 2;) bits[i] = pattern(i, round);
        });
        PopulateRaster(bits, Bytes);
        writer.join();
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < Bytes; ++i) wrong += bits[i] != pattern(i, round);
        EXPECT_EQ(wrong, 0u) << "round " << round;
        ReleaseRaster(bits);
    }
}

TEST_F(RasterAllocation, SizeBeyondTheAddressSpaceFails) {
    EXPECT_EQ(AllocateRaster(std::numeric_limits<std::size_t>::max()), nullptr);
}

TEST_F(RasterAllocation, SimulatedFailureAfterTheGivenCount) {
    SetRasterAllocationFailure(2);
    std::uint8_t* first = AllocateRaster(16);
    std::uint8_t* second = AllocateRaster(1 << 20);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    // Memory stays short until the hook is set again.
    EXPECT_EQ(AllocateRaster(16), nullptr);
    EXPECT_EQ(AllocateRaster(16), nullptr);
    SetRasterAllocationFailure(-1);
    std::uint8_t* third = AllocateRaster(16);
    EXPECT_NE(third, nullptr);
    SetRasterAllocationFailure(0);
    EXPECT_EQ(AllocateRaster(1), nullptr);
    for (std::uint8_t* bits : {first, second, third}) ReleaseRaster(bits);
}

// ---- Bitmap headers ----

BITMAPINFO2 ExpectedHeader(std::int32_t width, std::int32_t height, USHORT bitCount, ULONG colours) {
    BITMAPINFO2 expected{};
    expected.header.cbFix = 64;
    expected.header.cx = static_cast<ULONG>(width);
    expected.header.cy = static_cast<ULONG>(height);
    expected.header.cPlanes = 1;
    expected.header.cBitCount = bitCount;
    expected.header.cclrUsed = colours;
    expected.header.cclrImportant = colours;
    return expected;
}

// Compared as a whole block, so that any field set by mistake shows.
void ExpectHeader(const BITMAPINFO2* actual, const BITMAPINFO2& expected) {
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->header.cbFix, expected.header.cbFix);
    EXPECT_EQ(actual->header.cx, expected.header.cx);
    EXPECT_EQ(actual->header.cy, expected.header.cy);
    EXPECT_EQ(actual->header.cBitCount, expected.header.cBitCount);
    EXPECT_EQ(actual->header.cclrUsed, expected.header.cclrUsed);
    EXPECT_EQ(std::memcmp(actual, &expected, sizeof expected), 0) << "some other byte of the header differs";
}

TEST(BitmapHeader, TwentyFourBitsHaveNoPalette) {
    FrameEntry entry{};
    entry.width = 80;
    entry.height = 60;
    entry.bitsPerPixel = 24;
    BITMAPINFO2* header = CreateBitmapHeader(entry);
    ExpectHeader(header, ExpectedHeader(80, 60, 24, 0));
    ReleaseBitmapHeader(header);
}

TEST(BitmapHeader, EightBitsHaveTheGreyRamp) {
    FrameEntry entry{};
    entry.width = 3;
    entry.height = 500;
    entry.bitsPerPixel = 8;
    BITMAPINFO2 expected = ExpectedHeader(3, 500, 8, 256);
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        expected.argbColor[i] = RGB2{level, level, level, 0};
    }
    BITMAPINFO2* header = CreateBitmapHeader(entry);
    ExpectHeader(header, expected);
    EXPECT_EQ(header->argbColor[128].bRed, 128);
    EXPECT_EQ(header->argbColor[255].bBlue, 255);
    ReleaseBitmapHeader(header);
}

TEST(BitmapHeader, OneBitIsWhiteThenBlack) {
    FrameEntry entry{};
    entry.width = 17;
    entry.height = 2;
    entry.bitsPerPixel = 1;
    BITMAPINFO2 expected = ExpectedHeader(17, 2, 1, 2);
    expected.argbColor[0] = RGB2{255, 255, 255, 0};
    BITMAPINFO2* header = CreateBitmapHeader(entry);
    ExpectHeader(header, expected);
    ReleaseBitmapHeader(header);
}

// ---- The frame table ----

FrameEntry Frame(std::int32_t width, std::int32_t height, bool withHeader) {
    FrameEntry entry{};
    entry.width = width;
    entry.height = height;
    entry.bitsPerPixel = 24;
    entry.stride = RowStride(24, width);
    entry.bits = AllocateRaster(static_cast<std::size_t>(entry.stride) * height);
    if (withHeader) entry.header = CreateBitmapHeader(entry);
    return entry;
}

TEST(FreeFrames, WithoutTableDoesNothing) {
    FrameTable = nullptr;
    FreeFrames();
    EXPECT_EQ(FrameTable, nullptr);
}

TEST(FreeFrames, TableOfNoTilesIsTheTerminatorAlone) {
    FrameTable = new FrameEntry[1]{};
    FreeFrames();
    EXPECT_EQ(FrameTable, nullptr);
}

// A header that could not be rebuilt after a turn leaves a gap; the headers
// behind it are released all the same (the leak sanitizer checks).
TEST(FreeFrames, ReleasesEveryBufferAndHeader) {
    FrameTable = new FrameEntry[4]{};
    FrameTable[0] = Frame(8, 6, true);
    FrameTable[1] = Frame(8, 6, false);
    FrameTable[2] = Frame(200, 300, true);
    FreeFrames();
    EXPECT_EQ(FrameTable, nullptr);
}

// Entries of one shape share a header: it stays whole until the last of
// them lets it go (the address sanitizer sees a use after the release, the
// leak sanitizer a header never released), a gap in the table included.
TEST(FreeFrames, ReleasesAHeaderSharedByEntriesOnceTheLastLetsItGo) {
    FrameTable = new FrameEntry[5]{};
    FrameTable[0] = Frame(8, 6, true);
    for (int i = 1; i < 4; ++i) {
        FrameTable[i] = Frame(8, 6, false);
        FrameTable[i].header = i == 2 ? nullptr : ShareBitmapHeader(FrameTable[0].header);
    }
    ReleaseBitmapHeader(FrameTable[0].header);
    FrameTable[0].header = nullptr;
    ExpectHeader(FrameTable[3].header, ExpectedHeader(8, 6, 24, 0));
    FreeFrames();
    EXPECT_EQ(FrameTable, nullptr);
}

// A table's tiles go together: the rasters carved before and after them in
// the same slabs keep every byte, the slabs that only tiles held are
// unmapped (72 tiles of a little over 1 MiB fill at least one 32 MiB slab
// alone), and the tiles' pages in the slabs that stay are given back.
TEST_F(MappedRasterAllocation, FreeingATableKeepsWhatSharesItsSlabs) {
    constexpr std::size_t SideBytes = 20 * 1024;
    constexpr std::int32_t TileRows = 1024;
    constexpr std::int32_t TileWidth = 340;
    constexpr int Tiles = 72;
    const auto fill = [](std::uint8_t* bits, std::size_t bytes, std::uint8_t seed) {
        for (std::size_t i = 0; i < bytes; ++i) bits[i] = static_cast<std::uint8_t>(seed + i * 13);
    };
    const auto same = [](const std::uint8_t* bits, std::size_t bytes, std::uint8_t seed) {
        for (std::size_t i = 0; i < bytes; ++i)
            if (bits[i] != static_cast<std::uint8_t>(seed + i * 13)) return false;
        return true;
    };

    std::uint8_t* before = AllocateRaster(SideBytes);
    ASSERT_NE(before, nullptr);
    fill(before, SideBytes, 3);
    FrameTable = new FrameEntry[Tiles + 1]{};
    std::vector<std::uintptr_t> middles;
    for (int i = 0; i < Tiles; ++i) {
        FrameTable[i] = Frame(TileWidth, TileRows, false);
        ASSERT_NE(FrameTable[i].bits, nullptr);
        const auto bytes = static_cast<std::size_t>(FrameTable[i].stride) * TileRows;
        fill(FrameTable[i].bits, bytes, 9);
        middles.push_back(reinterpret_cast<std::uintptr_t>(FrameTable[i].bits + bytes / 2) / 4096 * 4096);
    }
    std::uint8_t* after = AllocateRaster(SideBytes);
    ASSERT_NE(after, nullptr);
    fill(after, SideBytes, 5);

    FreeFrames();
    EXPECT_EQ(FrameTable, nullptr);
    EXPECT_TRUE(same(before, SideBytes, 3));
    EXPECT_TRUE(same(after, SideBytes, 5));
    int unmapped = 0;
    for (const std::uintptr_t page : middles) {
        unsigned char resident = 0;
        if (mincore(reinterpret_cast<void*>(page), 1, &resident) != 0)
            ++unmapped;
        else
            EXPECT_EQ(resident & 1, 0) << "a tile's page stayed";
    }
    EXPECT_GE(unmapped, 32);
    ReleaseRaster(before);
    ReleaseRaster(after);
}

// ---- The default picture ----

TEST(DefaultPicture, IsCompletedOnceAndStaysAsItIs) {
    EnsureDefaultPicture();
    const FrameEntry first = DefaultPicture;
    EnsureDefaultPicture();
    EXPECT_EQ(DefaultPicture.header, first.header);
    EXPECT_EQ(DefaultPicture.bits, first.bits);

    EXPECT_EQ(DefaultPicture.bits, DefaultPicturePixels);
    EXPECT_EQ(DefaultPicture.width, 247);
    EXPECT_EQ(DefaultPicture.height, 96);
    EXPECT_EQ(DefaultPicture.bitsPerPixel, 24);
    EXPECT_EQ(DefaultPicture.stride, 744);
    ExpectHeader(DefaultPicture.header, ExpectedHeader(247, 96, 24, 0));
}

// A logo on a plain light-blue ground: the corners are the ground, and there
// is more on it than the ground.
TEST(DefaultPicture, IsALogoOnALightBlueGround) {
    EnsureDefaultPicture();
    const std::int32_t stride = DefaultPicture.stride;
    auto pixel = [&](std::int32_t x, std::int32_t y) {
        const std::uint8_t* p = DefaultPicturePixels + static_cast<std::size_t>(y) * stride + x * 3;
        return std::make_tuple(p[0], p[1], p[2]);
    };
    const auto ground = pixel(0, 0);
    EXPECT_EQ(pixel(246, 0), ground);
    EXPECT_EQ(pixel(0, 95), ground);
    EXPECT_EQ(pixel(246, 95), ground);
    const auto [blue, green, red] = ground;
    EXPECT_GT(blue, red);
    EXPECT_GT(red, 150);

    std::set<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>> colours;
    int darkPixels = 0;
    for (std::int32_t y = 0; y < 96; ++y)
        for (std::int32_t x = 0; x < 247; ++x) {
            colours.insert(pixel(x, y));
            const auto [b, g, r] = pixel(x, y);
            if (b + g + r < 3 * 100) ++darkPixels;
        }
    EXPECT_GT(colours.size(), 20u);
    EXPECT_GT(darkPixels, 500);  // the lettering
}

}  // namespace
