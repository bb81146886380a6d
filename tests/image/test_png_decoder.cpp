// The PNG decoder against Pillow's decode of every PngSuite picture (kept as
// expected pixels by make_png_expected.py), through a raster and through a
// scanline sink; 16-bit rounding; the broken files; the text chunks; the
// memory guard.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/jpeg_decoder.h"
#include "image/memory_guard.h"
#include "image/picture_decoder.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "test_jpeg_decoder_support.h"
#include "test_png_support.h"
#include "ui/fake/fake_window_system.h"

namespace {

using decodertest::DataFile;
using decodertest::OpenDescriptors;
using decodertest::ScratchFolder;
using pngtest::Bytes;

class PngDecoder : public ::testing::Test {
protected:
    FakeWindowSystem face;
    ScratchFolder scratch;
    void SetUp() override {
        SetDefaultParameters(PendingParameters);
        MarkerParametersFound = false;
    }
    void TearDown() override {
        SetRasterAllocationFailure(-1);
        SetAvailableMemoryReader(nullptr);
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        return scratch.Write(name, decodertest::Bytes(bytes.begin(), bytes.end()));
    }
};

// A decoded picture that releases itself.
struct DecodedPicture {
    PixelImage image{};
    bool ok = false;
    explicit DecodedPicture(const std::string& path, ScanlineSink* sink = nullptr) {
        ok = DecodePictureFile(path.c_str(), image, sink);
    }
    ~DecodedPicture() { ReleaseRaster(image.bits); }
    DecodedPicture(const DecodedPicture&) = delete;
    DecodedPicture& operator=(const DecodedPicture&) = delete;
};

// Takes every scanline, brings it into the picture's layout and keeps it as
// a bottom-up raster, as a tile builder would see the rows.
class CollectingSink final : public ScanlineSink {
public:
    bool Begin(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter convert) override {
        shape_ = shape;
        convert_ = convert;
        scanline_.assign(scanlineBytes, 0);
        rows_.assign(static_cast<std::size_t>(shape.stride) * static_cast<std::size_t>(shape.height), 0);
        return true;
    }
    std::uint8_t* ScanlineBuffer(std::int32_t) override { return scanline_.data(); }
    void ScanlineDone(std::int32_t topRow) override {
        if (convert_ != nullptr) convert_(scanline_.data(), static_cast<std::size_t>(shape_.width));
        std::memcpy(rows_.data() + static_cast<std::size_t>(shape_.height - 1 - topRow) * shape_.stride,
                    scanline_.data(), static_cast<std::size_t>(shape_.width) * 4);
        ++rowsDone;
    }
    void End(bool complete) override { ended = complete ? 1 : 2; }

    PixelImage Picture() { return PixelImage{rows_.data(), shape_.width, shape_.height, shape_.stride, 32, nullptr}; }
    int rowsDone = 0;
    int ended = 0;  // 1 complete, 2 abandoned

private:
    PixelImage shape_{};
    InPlaceRowConverter convert_ = nullptr;
    std::vector<std::uint8_t> scanline_;
    std::vector<std::uint8_t> rows_;
};

// The raster against Pillow's pixels (top row first, red, green, blue,
// alpha): every pixel, colour samples within tolerance, alpha exact unless
// the tolerance is for 16-bit samples.
void ExpectPixels(const PixelImage& image, const pngtest::SuiteEntry& entry, const Bytes& expected) {
    ASSERT_EQ(image.width, entry.width);
    ASSERT_EQ(image.height, entry.height);
    ASSERT_EQ(image.bitsPerPixel, 32);
    ASSERT_EQ(image.stride, RowStride(32, image.width));
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(entry.width) * entry.height * 4);
    const int tolerance = entry.comparison == "within1" ? 1 : 0;
    int mismatches = 0;
    for (int y = 0; y < entry.height; ++y) {
        const std::uint8_t* row = image.bits + static_cast<std::size_t>(entry.height - 1 - y) * image.stride;
        for (int x = 0; x < entry.width; ++x) {
            const std::uint8_t* ours = row + 4 * x;
            const std::uint8_t* theirs = expected.data() + (static_cast<std::size_t>(y) * entry.width + x) * 4;
            const int order[4] = {2, 1, 0, 3};  // blue, green, red, alpha from red, green, blue, alpha
            bool same = true;
            for (int k = 0; k < 4; ++k) same = same && std::abs(ours[k] - theirs[order[k]]) <= tolerance;
            if (!same && mismatches++ == 0)
                ADD_FAILURE() << entry.name << ": first difference at x " << x << ", y " << y << ": ours BGRA "
                              << int(ours[0]) << " " << int(ours[1]) << " " << int(ours[2]) << " " << int(ours[3])
                              << ", Pillow RGBA " << int(theirs[0]) << " " << int(theirs[1]) << " " << int(theirs[2])
                              << " " << int(theirs[3]);
        }
    }
    EXPECT_EQ(mismatches, 0) << entry.name;
}

std::string SuiteFile(const std::string& name) {
    return DataFile("pngsuite/" + name);
}

std::vector<pngtest::SuiteEntry> SuiteTable() {
    return pngtest::ReadSuiteTable(DataFile("pngsuite/expected.txt"));
}

// Every option group: the embedded text is complete.
const char* const CompleteText =
    "-CX 3 -CY 2 -PICS 5 -TIMER 250 -WAITFIRST 1 -WAITLAST 2 -ROTATENONE -GAMMA 1.5 -PLAY_FORWARD";

// ---- PngSuite ----

TEST_F(PngDecoder, EveryGoodSuitePictureHasPillowsPixelsThroughARasterAndThroughASink) {
    const auto table = SuiteTable();
    ASSERT_EQ(table.size(), 175u);
    int decoded = 0;
    for (const auto& entry : table) {
        if (entry.comparison == "refused") continue;
        SCOPED_TRACE(entry.name);
        const Bytes expected = pngtest::ReadFileBytes(
            DataFile("pngsuite/expected/" + entry.name.substr(0, entry.name.size() - 4) + ".rgba"));
        {
            const DecodedPicture picture(SuiteFile(entry.name));
            ASSERT_TRUE(picture.ok);
            EXPECT_EQ(LastDecodeWarnings, 0);
            ExpectPixels(picture.image, entry, expected);
        }
        CollectingSink sink;
        const DecodedPicture sunk(SuiteFile(entry.name), &sink);
        ASSERT_TRUE(sunk.ok);
        if (sink.ended == 0) {
            // Interlaced rows come more than once: a raster of its own.
            ASSERT_NE(sunk.image.bits, nullptr);
            EXPECT_EQ(entry.name[3], 'i');
            continue;
        }
        EXPECT_EQ(sunk.image.bits, nullptr);
        EXPECT_EQ(sink.ended, 1);
        EXPECT_EQ(sink.rowsDone, entry.height);
        ExpectPixels(sink.Picture(), entry, expected);
        ++decoded;
    }
    EXPECT_GT(decoded, 100);
}

// Palette with tRNS, grey and colour tRNS, Adam7 of every depth: the table
// above holds them, and Pillow agrees on their transparency.
TEST_F(PngDecoder, TransparencyOfPaletteAndOfAKeyColourBecomesAlpha) {
    struct Case {
        const char* name;
        int x, y;
        std::uint8_t alpha;
    };
    const Case cases[] = {
        {"tbbn3p08.png", 0, 0, 0},    // palette + tRNS, transparent corner
        {"tp1n3p08.png", 0, 0, 0},    // palette + tRNS
        {"tbwn0g16.png", 0, 0, 0},    // 16-bit grey key colour
        {"tbrn2c08.png", 0, 0, 0},    // 8-bit colour key
        {"basn6a08.png", 0, 0, 0},    // alpha channel
        {"basn3p08.png", 0, 0, 255},  // palette without tRNS
    };
    for (const Case& c : cases) {
        const DecodedPicture picture(SuiteFile(c.name));
        ASSERT_TRUE(picture.ok) << c.name;
        const std::uint8_t* pixel = picture.image.bits +
                                    static_cast<std::size_t>(picture.image.height - 1 - c.y) * picture.image.stride +
                                    4 * c.x;
        EXPECT_EQ(pixel[3], c.alpha) << c.name;
    }
}

// An 8-bit palette's rows spread into pixels as libspng spreads them: a
// tRNS shorter than the palette leaves the later entries opaque, and an index
// beyond the palette is opaque black; every pixel of a row, the last ones
// included, whose indices share the bytes their pixels are spread into.
TEST_F(PngDecoder, PaletteRowsSpreadIntoPixelsAsLibspngSpreadsThem) {
    const std::uint8_t indices[] = {0, 1, 2, 255, 1, 0, 2, 1, 0};
    const auto width = static_cast<std::uint32_t>(std::size(indices));
    const std::uint8_t expected[][4] = {{30, 20, 10, 7}, {60, 50, 40, 255}, {0, 0, 0, 255}};  // blue, green, red, alpha
    Bytes rows(std::begin(indices), std::end(indices));
    rows.insert(rows.end(), std::rbegin(indices), std::rend(indices));  // the second row backwards
    Bytes png = pngtest::Signature();
    for (const Bytes& chunk :
         {pngtest::HeaderChunk(width, 2, 8, 3), pngtest::Chunk("PLTE", {10, 20, 30, 40, 50, 60}),
          pngtest::Chunk("tRNS", {7}), pngtest::DataChunk(rows, width), pngtest::Chunk("IEND", {})})
        png.insert(png.end(), chunk.begin(), chunk.end());
    const std::string path = Write("palette.png", png);
    for (const bool sunk : {false, true}) {
        CollectingSink sink;
        const DecodedPicture picture(path, sunk ? &sink : nullptr);
        ASSERT_TRUE(picture.ok);
        const PixelImage image = sunk ? sink.Picture() : picture.image;
        for (int y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t index = indices[y == 0 ? x : width - 1 - x];
                const std::uint8_t* pixel = image.bits + static_cast<std::size_t>(1 - y) * image.stride + 4 * x;
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(pixel[k], expected[std::min<int>(index, 2)][k])
                        << "x " << x << " y " << y << (sunk ? " sunk" : "");
            }
    }
}

// 16-bit samples go to 8 bits rounded (v / 257, half up), not cut to the high byte.
TEST_F(PngDecoder, SixteenBitSamplesAreRounded) {
    struct Case {
        std::uint16_t sample;
        std::uint8_t rounded;
    };
    const Case cases[] = {{0x0000, 0},   {0x0080, 0},   {0x0081, 1},   {0x01FF, 2},  {0x7FFF, 127},
                          {0x8000, 128}, {0xFF7E, 254}, {0xFF7F, 255}, {0xFFFF, 255}};
    const auto width = static_cast<std::uint32_t>(std::size(cases));
    Bytes samples;
    for (const Case& c : cases) {
        // Red, green, blue and alpha all the sample, green and blue offset
        // so that a swap of red and blue would show.
        for (int k = 0; k < 4; ++k) {
            samples.push_back(static_cast<std::uint8_t>(c.sample >> 8));
            samples.push_back(static_cast<std::uint8_t>(c.sample & 0xFF));
        }
    }
    Bytes png = pngtest::Signature();
    for (const Bytes& chunk :
         {pngtest::HeaderChunk(width, 1, 16, 6), pngtest::DataChunk(samples, width * 8), pngtest::Chunk("IEND", {})})
        png.insert(png.end(), chunk.begin(), chunk.end());
    const std::string path = Write("wide.png", png);
    for (const bool sunk : {false, true}) {
        CollectingSink sink;
        const DecodedPicture picture(path, sunk ? &sink : nullptr);
        ASSERT_TRUE(picture.ok);
        const std::uint8_t* row = sunk ? sink.Picture().bits : picture.image.bits;
        for (std::uint32_t i = 0; i < width; ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(row[4 * i + k], cases[i].rounded) << "sample " << cases[i].sample << (sunk ? " sunk" : "");
    }
}

// A PNG named .jpg is a PNG: the signature decides, not the name.
TEST_F(PngDecoder, TheSignatureChoosesTheDecoderWhateverTheName) {
    const DecodedPicture picture(DataFile("jd-jpg-size-6x6.jpg"));
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.image.width, 6);
    EXPECT_EQ(picture.image.height, 6);
    EXPECT_EQ(picture.image.bitsPerPixel, 32);
    EXPECT_TRUE(IsPngFile(DataFile("jd-jpg-size-6x6.jpg").c_str()));
    EXPECT_TRUE(IsPictureFile(DataFile("jd-jpg-size-6x6.jpg").c_str()));
    EXPECT_FALSE(IsPngFile(DataFile("ljt-testorig.jpg").c_str()));
    EXPECT_TRUE(IsPictureFile(DataFile("ljt-testorig.jpg").c_str()));
    EXPECT_FALSE(IsPictureFile(SuiteFile("xs1n0g01.png").c_str()));  // first signature byte wrong
    EXPECT_FALSE(IsPictureFile(SuiteFile("missing.png").c_str()));
    const DecodedPicture jpeg(DataFile("ljt-testorig.jpg"));
    EXPECT_TRUE(jpeg.ok);
    EXPECT_EQ(jpeg.image.bitsPerPixel, 24);
}

// ---- Broken files ----

// PngSuite's x*.png and the broken files of other decoders' bug reports:
// refused (or, for damage after the pixels, warned about), never a crash,
// a hang, a read past the end or an open file left behind.
TEST_F(PngDecoder, BrokenFilesAreRefusedQuietly) {
    std::vector<std::string> paths;
    for (const auto& entry : SuiteTable())
        if (entry.comparison == "refused") paths.push_back(SuiteFile(entry.name));
    for (const char* name :
         {"invalid_palette_index.png", "x_consecutive_idat.png", "x_ihdr_missing.png", "x_image-issue-1075.png",
          "x_interlaced_chck.png", "x_issue-214.png", "x_issue-230.0.png", "x_issue-230.1.png", "x_unexpected_eof.png"})
        paths.push_back(DataFile(std::string("png-broken/") + name));
    ASSERT_EQ(paths.size(), 23u);
    for (const std::string& path : paths) {
        const int descriptors = OpenDescriptors();
        // Pixel data that names a palette entry beyond the palette is read
        // as libspng reads it; the rest must not come through clean.
        const bool mayDecode = path.find("invalid_palette_index") != std::string::npos;
        for (const bool sunk : {false, true}) {
            CollectingSink sink;
            const DecodedPicture picture(path, sunk ? &sink : nullptr);
            if (picture.ok) {
                EXPECT_TRUE(mayDecode || LastDecodeWarnings != 0) << path << " decodes cleanly";
                EXPECT_EQ(picture.image.bitsPerPixel, 32);
            } else {
                EXPECT_EQ(picture.image.bits, nullptr) << path;
                EXPECT_NE(sink.ended, 1) << path;
            }
        }
        EXPECT_EQ(OpenDescriptors(), descriptors) << path;
    }
    EXPECT_TRUE(face.messageBoxes.empty());
}

// Every cut of a good file: refused while its pixels are not all there (the
// zlib stream's own checksum closes them), taken once they are, with a
// warning where libspng finds the end missing.
TEST_F(PngDecoder, ATruncatedFileIsRefusedUntilItsPixelsAreAllThere) {
    const std::uint32_t side = 16;
    const Bytes whole = pngtest::RgbaPng(side, side, pngtest::PatternRgba(side, side));
    const std::size_t afterPixels = 4 + 12;  // the checksum of IDAT, IEND
    int warned = 0;
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const std::string path =
            Write("cut.png", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        const DecodedPicture picture(path);
        EXPECT_EQ(picture.ok, cut >= whole.size() - afterPixels) << cut;
        if (picture.ok && LastDecodeWarnings != 0) ++warned;
    }
    EXPECT_GT(warned, 0);
    const DecodedPicture picture(Write("whole.png", whole));
    EXPECT_TRUE(picture.ok);
    EXPECT_EQ(LastDecodeWarnings, 0);
}

TEST_F(PngDecoder, ABadChecksumABrokenStreamOrAnAbsurdChunkSizeIsRefused) {
    const std::uint32_t side = 8;
    const Bytes good = pngtest::RgbaPng(side, side, pngtest::PatternRgba(side, side));
    const std::size_t dataStart = 8 + 25;  // signature, IHDR
    struct Case {
        const char* what;
        std::size_t at;
    };
    const Case cases[] = {
        {"IHDR checksum", 8 + 8 + 13},
        {"IDAT length", dataStart},
        {"zlib header", dataStart + 8},
        {"deflate data", dataStart + 8 + 4},
        {"zlib checksum", good.size() - 12 - 4 - 1},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        bad[c.at] ^= 0x5A;
        const DecodedPicture picture(Write("bad.png", bad));
        EXPECT_FALSE(picture.ok) << c.what;
    }
    // Chunks that claim more than the file holds, or than any PNG may.
    for (const std::uint32_t claim : {0x7FFFFFFFu, 0x80000000u, 0x04000001u, 0xFFFFFFFFu}) {
        Bytes absurd(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(dataStart));
        pngtest::PutWord(absurd, claim);
        pngtest::Append(absurd, "tEXt");
        pngtest::Append(absurd, "Comment");
        absurd.insert(absurd.end(), good.begin() + static_cast<std::ptrdiff_t>(dataStart), good.end());
        const DecodedPicture picture(Write("absurd.png", absurd));
        EXPECT_FALSE(picture.ok) << claim;
    }
    // A damaged chunk beside the pixels is left out, as libspng leaves it:
    // the picture comes, the damaged text's parameters do not.
    pngtest::PngParts parts;
    Bytes text = pngtest::TextChunk(pngtest::TextKind::Plain, ParameterSignature, CompleteText);
    text.back() ^= 0x01;
    parts.beforeData.push_back(text);
    const DecodedPicture damaged(
        Write("text.png", pngtest::RgbaPng(side, side, pngtest::PatternRgba(side, side), parts)));
    EXPECT_TRUE(damaged.ok);
    EXPECT_FALSE(MarkerParametersFound);
    EXPECT_EQ(PendingParameters.columns, 4);
}

// A file of a few hundred bytes that claims a picture the memory cannot
// hold is refused on the guard's word, before anything is allocated for it.
TEST_F(PngDecoder, AHugeClaimIsRefusedByTheMemoryGuardBeforeAllocating) {
    static int readings = 0;
    readings = 0;
    const auto smallMemory = []() -> std::uint64_t {
        ++readings;
        return 64u << 20;
    };
    Bytes png = pngtest::Signature();
    const Bytes header = pngtest::HeaderChunk(30000, 30000, 8, 6);  // 3.4 GiB of pixels
    png.insert(png.end(), header.begin(), header.end());
    const Bytes tiny = pngtest::DataChunk(Bytes(5, 0), 5);
    png.insert(png.end(), tiny.begin(), tiny.end());
    const std::string path = Write("huge.png", png);
    SetAvailableMemoryReader(smallMemory);
    // The guard is the first to say no: no raster is asked for.
    SetRasterAllocationFailure(0);
    CollectingSink sink;
    const DecodedPicture picture(path, &sink);
    EXPECT_FALSE(picture.ok);
    EXPECT_GT(readings, 0);
    EXPECT_EQ(sink.ended, 0);  // not even offered to a sink
    // A claim beyond any side libspng accepts goes no further than the header.
    Bytes wider = pngtest::Signature();
    const Bytes wide = pngtest::HeaderChunk(0x7FFFFFFF, 1, 8, 6);
    wider.insert(wider.end(), wide.begin(), wide.end());
    EXPECT_FALSE(DecodedPicture(Write("wide.png", wider)).ok);
}

// ---- Text chunks ----

TEST_F(PngDecoder, EveryKindOfTextChunkBeforeOrAfterThePixelsCarriesTheParameters) {
    using pngtest::TextKind;
    for (const TextKind kind :
         {TextKind::Plain, TextKind::Compressed, TextKind::International, TextKind::InternationalCompressed}) {
        for (const bool late : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + (late ? " after" : " before"));
            SetDefaultParameters(PendingParameters);
            MarkerParametersFound = false;
            pngtest::PngParts parts;
            (late ? parts.afterData : parts.beforeData)
                .push_back(pngtest::TextChunk(kind, ParameterSignature, CompleteText));
            const DecodedPicture picture(Write("text.png", pngtest::RgbaPng(6, 4, pngtest::PatternRgba(6, 4), parts)));
            ASSERT_TRUE(picture.ok);
            EXPECT_TRUE(MarkerParametersFound);
            EXPECT_EQ(PendingParameters.columns, 3);
            EXPECT_EQ(PendingParameters.rows, 2);
            EXPECT_EQ(PendingParameters.tileCount, 5);
            EXPECT_EQ(PendingParameters.intervalMs, 250);
            EXPECT_EQ(PendingParameters.waitLast, 2);
            EXPECT_FLOAT_EQ(PendingParameters.gamma, 1.5f);
        }
    }
}

TEST_F(PngDecoder, TextOfOtherKeywordsIsIgnoredAndLinesAndRepeatedSignaturesAreRead) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> chunks;  // keyword, text
        bool found;
        std::int32_t columns;
    };
    const std::string lines =
        "-CX 7\n-CY 2\r\n-PICS 5 -TIMER 250\t-WAITFIRST 1 -WAITLAST 2 -ROTATENONE -GAMMA 1.5 -PLAY_FORWARD";
    const Case cases[] = {
        {"other keyword", {{"Comment", "-CX 9"}}, false, 4},
        {"lines and tabs", {{ParameterSignature, lines}}, true, 7},
        {"signature repeated", {{ParameterSignature, std::string(ParameterSignature) + " " + CompleteText}}, true, 3},
        {"incomplete", {{ParameterSignature, "-CX 8"}}, false, 8},
        {"a later other keyword keeps the answer", {{ParameterSignature, CompleteText}, {"Software", "x"}}, true, 3},
        {"a later incomplete text decides",
         {{ParameterSignature, CompleteText}, {ParameterSignature, "-CX 6"}},
         false,
         6},
    };
    for (const Case& c : cases) {
        SetDefaultParameters(PendingParameters);
        MarkerParametersFound = false;
        pngtest::PngParts parts;
        for (const auto& [keyword, text] : c.chunks)
            parts.beforeData.push_back(pngtest::TextChunk(pngtest::TextKind::Plain, keyword, text));
        const DecodedPicture picture(Write("text.png", pngtest::RgbaPng(6, 4, pngtest::PatternRgba(6, 4), parts)));
        ASSERT_TRUE(picture.ok) << c.what;
        EXPECT_EQ(MarkerParametersFound, c.found) << c.what;
        EXPECT_EQ(PendingParameters.columns, c.columns) << c.what;
    }
}

}  // namespace
