// The loading sequence on PNG sheets: the same decision, the same parameter
// file winning over the text chunk, tiles that keep their alpha whether they
// are built during the decode or afterwards, and broken or half-written
// files that leave the animation on screen alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/playback.h"
#include "image/jpeg_decoder.h"
#include "image/load_animation.h"
#include "image/picture_decoder.h"
#include "image/pixel_image.h"
#include "image/tile_operations.h"
#include "params/animation_parameters.h"
#include "test_load_animation_files.h"
#include "test_load_fixture.h"
#include "test_png_support.h"
#include "ui/fake/fake_window_system.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

using pngtest::Bytes;
using pngtest::TextKind;

// Returns option text complete enough to load without the parameters dialog: the grid from the
// caller, fixed timing and play options, then the turn and gamma. With the default rest, tiles are
// neither turned nor gamma corrected.
std::string Options(const std::string& grid, const std::string& rest = "-ROTATENONE -GAMMA 1.00") {
    return grid + " -TIMER 175 -WAITFIRST 0 -WAITLAST 0 -PLAY_FORWARD " + rest;
}

// 48 by 30 divides evenly by the 4 by 3 grid (tiles of 12 by 10) and the 2 by 2 grid (24 by 15),
// but not by 5 by 4, where 3 columns and 2 rows of pixels are left over. Other sizes would change
// what the cases below cover.
constexpr std::uint32_t SheetWidth = 48;
constexpr std::uint32_t SheetHeight = 30;

class LoadPngTest : public LoadFixture {
protected:
    // A PNG sheet with text chunks before (early) or after (late) its
    // pixels, a parameter file beside it when klaLines is given; LoadPath
    // names the sheet.
    std::string Prepare(const std::vector<std::string>& early, const std::vector<std::string>& late = {},
                        const char* klaLines = nullptr, const std::string& name = "sheet") {
        pngtest::PngParts parts;
        // Early texts are written as compressed chunks and late ones as international chunks, so
        // both kinds pass through the loader.
        for (const std::string& text : early)
            parts.beforeData.push_back(pngtest::TextChunk(TextKind::Compressed, ParameterSignature, text));
        for (const std::string& text : late)
            parts.afterData.push_back(pngtest::TextChunk(TextKind::International, ParameterSignature, text));
        const Bytes png =
            pngtest::RgbaPng(SheetWidth, SheetHeight, pngtest::PatternRgba(SheetWidth, SheetHeight), parts);
        const std::string path = folder.File(name + ".png");
        Write(path, png);
        // The parameter file has the sheet's name with .KLA in place of .png. Nothing here removes
        // one written earlier under the same name, so a test mixing sheets with and without it
        // needs a new name each time. The check is an EXPECT because gtest's ASSERT macros need a
        // function returning void.
        if (klaLines != nullptr)
            EXPECT_TRUE(loadtest::WriteBytes(folder.File(name + ".KLA"), loadtest::ParameterFileText(klaLines)));
        SetLoadPath(path);
        return path;
    }
    static void Write(const std::string& path, const Bytes& bytes) {
        // Building the string from the iterator range keeps the zero bytes of the PNG, where a C
        // string would stop at the first one.
        EXPECT_TRUE(loadtest::WriteBytes(path, std::string(bytes.begin(), bytes.end())));
    }
    // The table ends with an entry whose bits are null, so the count walks up to that entry; a
    // null table counts as 0.
    static int TableLength() {
        int n = 0;
        while (FrameTable != nullptr && FrameTable[n].bits != nullptr) ++n;
        return n;
    }
};

TEST_F(LoadPngTest, ShowsTheDialogOnlyWhenNoCompleteParametersWereFound) {
    // A parameter file giving only -CX and -CY is enough to skip the dialog, even beside an
    // incomplete text chunk, while a text chunk with only -CX is not.
    struct {
        const char* name;
        std::vector<std::string> early;
        std::vector<std::string> late;
        bool parameterFile;
        bool dialog;
    } cases[] = {
        {"nothing", {}, {}, false, true},
        {"incomplete text", {"-CX 4"}, {}, false, true},
        {"complete text", {Options("-CX 4 -CY 3 -PICS 12")}, {}, false, false},
        {"complete text after the pixels", {}, {Options("-CX 4 -CY 3 -PICS 12")}, false, false},
        {"parameter file only", {}, {}, true, false},
        {"incomplete text, parameter file", {"-CX 4"}, {}, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A name of its own for each case keeps the parameter file of one case from lying beside
        // the sheet of another.
        Prepare(c.early, c.late, c.parameterFile ? "-CX 4\n-CY 3\n" : nullptr, "case" + std::to_string(n++));
        // The fake window system records dialogs for the whole test, so each case compares the
        // count before and after its own load.
        const int before = ParameterDialogRuns();
        ASSERT_TRUE(LoadAnimation());
        EXPECT_EQ(ParameterDialogRuns() - before, c.dialog ? 1 : 0);
        EXPECT_EQ(FileParametersFound, c.parameterFile);
        ASSERT_NE(FrameTable, nullptr);
        EXPECT_EQ(FrameTable[0].bitsPerPixel, 32);
        EXPECT_EQ(FrameTable[0].header->header.cBitCount, 32);
    }
}

TEST_F(LoadPngTest, TheParameterFileBesideThePngWinsOverItsTextChunk) {
    // The parameter file wins option by option. It sets the interval and 2 columns, while the 3
    // rows it leaves out still come from the text chunk; each tile is then 48 / 2 = 24 pixels
    // wide.
    Prepare({Options("-CX 4 -CY 3 -PICS 12")}, {}, "-TIMER 500\n-CX 2\n");
    ASSERT_TRUE(LoadAnimation());
    EXPECT_EQ(ParameterDialogRuns(), 0);
    EXPECT_EQ(CurrentParameters.intervalMs, 500);
    EXPECT_EQ(CurrentParameters.columns, 2);
    EXPECT_EQ(CurrentParameters.rows, 3);
    EXPECT_EQ(FrameTable[0].width, static_cast<std::int32_t>(SheetWidth / 2));
}

// Tiles built while libspng decodes, tiles cut afterwards, and tiles built
// ahead for parameters that a late text chunk then changes: all are the
// tiles the tile operations cut from the decoded picture, alpha kept and
// gamma applied to the colours only.
TEST_F(LoadPngTest, TilesKeepTheirAlphaWhicheverWayTheyAreBuilt) {
    // The second case asks for 10 tiles of a grid with room for 12, so the table must end early.
    // The last case must follow the late text: 4 tiles of a 2 by 2 grid, not 12 of a 4 by 3 one.
    struct {
        const char* name;
        std::string early;
        std::string late;
        std::int32_t columns, rows, tiles, angle;
        float gamma;
    } cases[] = {
        {"plain", Options("-CX 4 -CY 3 -PICS 12"), "", 4, 3, 12, 0, 1.0f},
        {"turned left, gamma", Options("-CX 4 -CY 3 -PICS 10", "-ROTATELEFT -GAMMA 2.0"), "", 4, 3, 10, 90, 2.0f},
        {"odd grid turned right", Options("-CX 5 -CY 4 -PICS 20", "-ROTATERIGHT -GAMMA 0.5"), "", 5, 4, 20, -90, 0.5f},
        {"late text changes the grid", Options("-CX 4 -CY 3 -PICS 12"), Options("-CX 2 -CY 2 -PICS 4"), 2, 2, 4, 0,
         1.0f},
    };
    for (const BandedLoads mode : {BandedLoads::Always, BandedLoads::Never}) {
        SetBandedLoads(mode);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == BandedLoads::Always ? " banded" : " cut after"));
            // An empty late string means no chunk after the pixels at all, not a chunk with empty
            // text.
            Prepare({c.early}, c.late.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.late});
            ASSERT_TRUE(LoadAnimation());
            EXPECT_EQ(ParameterDialogRuns(), 0);
            ASSERT_EQ(TableLength(), c.tiles);
            // The reference is made apart from the loader: the same file is decoded whole and each
            // tile cut from it with BuildTile. These rasters belong to the test and are released
            // here, the picture only after its last tile is cut.
            PixelImage picture{};
            ASSERT_TRUE(DecodePictureFile(LoadPath, picture));
            std::uint8_t table[256];
            BuildGammaTable(table, 256, c.gamma);
            for (std::int32_t i = 0; i < c.tiles; ++i) {
                PixelImage expected =
                    BuildTile(picture, i, c.columns, c.rows, c.angle, c.gamma != 1.0f ? table : nullptr);
                const FrameEntry& got = FrameTable[i];
                // The sizes are asserted before the bytes are compared, because memcmp reads
                // stride times height bytes of the loaded tile from both buffers.
                ASSERT_EQ(got.width, expected.width) << i;
                ASSERT_EQ(got.height, expected.height) << i;
                ASSERT_EQ(got.bitsPerPixel, 32);
                EXPECT_EQ(std::memcmp(got.bits, expected.bits, static_cast<std::size_t>(got.stride) * got.height), 0)
                    << "tile " << i;
                ReleaseRaster(expected.bits);
            }
            // The first pixel of tile 0 as the file has it (top-left of the sheet),
            // alpha untouched by gamma.
            const Bytes rgba = pngtest::PatternRgba(SheetWidth, SheetHeight);
            const FrameEntry& first = FrameTable[0];
            // Only an unturned tile has the sheet's top-left pixel in its own top-left corner.
            if (c.angle == 0) {
                // Rows are stored bottom up, so the top row is the last one. In the 4 by 3 grid a
                // tile has 10 rows and its top row starts 9 strides in.
                const std::uint8_t* topLeft = first.bits + static_cast<std::size_t>(first.height - 1) * first.stride;
                // The tile holds blue first and the file's pixels red first, so bytes 0 and 2
                // change places. Alpha is byte 3 in both and is compared without the gamma table.
                EXPECT_EQ(topLeft[0], c.gamma != 1.0f ? table[rgba[2]] : rgba[2]);
                EXPECT_EQ(topLeft[2], c.gamma != 1.0f ? table[rgba[0]] : rgba[0]);
                EXPECT_EQ(topLeft[3], rgba[3]);
            }
            ReleaseRaster(picture.bits);
        }
    }
}

// 16-bit rows come twice as long as the picture's rows and are narrowed on
// the tile workers: the same tiles as from the decoded picture.
TEST_F(LoadPngTest, ASixteenBitSheetGivesTheSameTilesDuringAndAfterTheDecode) {
    const std::uint32_t width = 40;
    const std::uint32_t height = 24;
    // Four channels of two bytes make 8 bytes a pixel, so a row is 40 * 8 = 320 bytes, against 160
    // at 32 bits a pixel.
    Bytes samples(static_cast<std::size_t>(width) * height * 8);
    // The i / 11 term keeps the pattern from repeating every 256 bytes: sample 0 is 0, while
    // sample 256 is 23.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>((i * 29 + i / 11) & 0xFF);
    Bytes png = pngtest::Signature();
    const std::string text = Options("-CX 4 -CY 3 -PICS 11", "-ROTATERIGHT -GAMMA 1.8");
    // Chunk order matters: PNG wants the header first and IEND last, and the text stands before
    // the data so the options are known before the pixels arrive.
    for (const Bytes& chunk :
         {pngtest::HeaderChunk(width, height, 16, 6), pngtest::TextChunk(TextKind::Plain, ParameterSignature, text),
          pngtest::DataChunk(samples, width * 8), pngtest::Chunk("IEND", {})})
        png.insert(png.end(), chunk.begin(), chunk.end());
    const std::string path = folder.File("wide.png");
    Write(path, png);
    SetLoadPath(path);
    std::uint8_t table[256];
    BuildGammaTable(table, 256, 1.8);
    for (const BandedLoads mode : {BandedLoads::Always, BandedLoads::Never}) {
        SetBandedLoads(mode);
        ASSERT_TRUE(LoadAnimation());
        ASSERT_EQ(TableLength(), 11);
        PixelImage picture{};
        ASSERT_TRUE(DecodePictureFile(LoadPath, picture));
        for (std::int32_t i = 0; i < 11; ++i) {
            // Grid, angle and gamma table repeat the options in the text above, as does the count
            // of 11, so they must change together.
            PixelImage expected = BuildTile(picture, i, 4, 3, -90, table);
            const FrameEntry& got = FrameTable[i];
            ASSERT_EQ(got.width, expected.width);
            ASSERT_EQ(got.height, expected.height);
            EXPECT_EQ(std::memcmp(got.bits, expected.bits, static_cast<std::size_t>(got.stride) * got.height), 0)
                << "tile " << i << (mode == BandedLoads::Always ? " banded" : " cut after");
            ReleaseRaster(expected.bits);
        }
        ReleaseRaster(picture.bits);
    }
}

TEST_F(LoadPngTest, ABrokenPngLeavesThePreviousAnimationPlaying) {
    Prepare({Options("-CX 2 -CY 2 -PICS 3")}, {}, nullptr, "previous");
    ASSERT_TRUE(LoadAnimation());
    FrameEntry* const table = FrameTable;
    // 333 differs from the 175 in the sheet's text, so a failed load that put parameters back to
    // the file's values would be noticed too.
    CurrentParameters.intervalMs = 333;
    const AnimationParameters before = CurrentParameters;

    const Bytes good = pngtest::RgbaPng(SheetWidth, SheetHeight, pngtest::PatternRgba(SheetWidth, SheetHeight));
    struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"cut in its pixels", Bytes(good.begin(), good.begin() + 60)},
        {"signature only", pngtest::Signature()},
        {"huge claim",
         [] {
             Bytes png = pngtest::Signature();
             // At 8 bytes a pixel this header announces 320,000,000,000 bytes of samples, and the
             // file ends right after it. The load has to fail without needing any pixel data.
             const Bytes header = pngtest::HeaderChunk(200000, 200000, 16, 6);
             png.insert(png.end(), header.begin(), header.end());
             return png;
         }()},
    };
    for (const auto& c : cases) {
        const std::string path = folder.File("broken.png");
        Write(path, c.bytes);
        SetLoadPath(path);
        EXPECT_FALSE(LoadAnimation()) << c.name;
        // The same pointer shows that the old table was not replaced. The checks after it require
        // that no parameter changed and that the failure stayed silent, with neither a dialog nor
        // a message box.
        EXPECT_EQ(FrameTable, table) << c.name;
        EXPECT_EQ(std::memcmp(&CurrentParameters, &before, sizeof before), 0) << c.name;
        EXPECT_EQ(ParameterDialogRuns(), 0) << c.name;
        EXPECT_TRUE(face.messageBoxes.empty()) << c.name;
    }
}

// A file whose pixels are all there but whose end is not yet written opens,
// but a reload waits for the whole file.
TEST_F(LoadPngTest, AReloadRefusesAPngStillBeingWritten) {
    const std::string path = Prepare({Options("-CX 2 -CY 2 -PICS 4")});
    ASSERT_TRUE(LoadAnimation());
    FrameEntry* const table = FrameTable;
    // Unlike the sheet loaded first, this one carries no text chunk, so the reload that succeeds
    // below must manage without the dialog although the file gives no options.
    const Bytes whole = pngtest::RgbaPng(SheetWidth, SheetHeight, pngtest::PatternRgba(SheetWidth, SheetHeight));
    // The closing IEND chunk is 12 bytes: length, type and checksum of 4 each. Dropping 8 leaves
    // only its length, with the pixel data before it complete.
    Write(path, Bytes(whole.begin(), whole.end() - 8));  // IEND started
    EXPECT_FALSE(ReloadAnimation(path.c_str()));
    EXPECT_EQ(FrameTable, table);
    Write(path, whole);
    EXPECT_TRUE(ReloadAnimation(path.c_str()));
    EXPECT_EQ(ParameterDialogRuns(), 0);
}

// The example sheet as make_examples draws it: its parameters in a text
// chunk after the pixels, its background transparent.
TEST_F(LoadPngTest, TheTransparentExampleSheetPlaysWithTheParametersOfItsTextChunk) {
    // This sheet is read from the source tree, not the scratch folder. The interval, tile count
    // and tile size expected below are the sheet's own, so redrawing it with other values means
    // changing them here.
    SetLoadPath(std::string(KAL_TEST_DATA) + "/../../examples/slime.png");
    ASSERT_TRUE(LoadAnimation());
    EXPECT_EQ(ParameterDialogRuns(), 0);
    EXPECT_TRUE(MarkerParametersFound);
    EXPECT_EQ(CurrentParameters.intervalMs, 110);
    ASSERT_EQ(TableLength(), 8);
    const FrameEntry& first = FrameTable[0];
    EXPECT_EQ(first.width, 32);
    EXPECT_EQ(first.height, 32);
    EXPECT_EQ(first.bitsPerPixel, 32);
    // The top-left corner is background: transparent, black under it.
    const std::uint8_t* corner = first.bits + static_cast<std::size_t>(first.height - 1) * first.stride;
    // Comparing four bytes as vectors lets a failure print the whole pixel. The extra parentheses
    // are needed because the preprocessor would otherwise split the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ((std::vector<std::uint8_t>(corner, corner + 4)), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

}  // namespace
