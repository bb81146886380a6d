// The size a file needs for the picture its header claims: a few kilobytes
// claiming a huge picture are refused before anything is allocated, real
// files and files cut short load as before.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image/memory_guard.h"
#include "image/plausible_size.h"
#include "test_jpeg_decoder_support.h"
#include "ui/fake/fake_window_system.h"

namespace {

using namespace decodertest;

constexpr const char* TooSmall = "is too small for a picture of";

struct HeaderErrors {
    jpeg_error_mgr pub;
    std::jmp_buf recovery;
};

[[noreturn]] void LeaveHeader(j_common_ptr common) {
    std::longjmp(reinterpret_cast<HeaderErrors*>(common->err)->recovery, 1);
}

// LeastPlausibleFileBytes for the file's header; -1 when it has none.
long long LeastFor(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return -1;
    jpeg_decompress_struct cinfo{};
    HeaderErrors errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = LeaveHeader;
    long long least = -1;
    if (setjmp(errors.recovery) == 0) {
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        (void)jpeg_read_header(&cinfo, TRUE);
        least = static_cast<long long>(LeastPlausibleFileBytes(cinfo));
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return least;
}

// The JPEG with its frame header (SOF0, SOF2, SOF9 or SOF10) claiming the
// size, brought to fileBytes by a comment segment after its start.
Bytes Claiming(Bytes jpeg, int width, int height, std::size_t fileBytes) {
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        const int marker = jpeg[i + 1];
        if (jpeg[i] != 0xFF || (marker != 0xC0 && marker != 0xC2 && marker != 0xC9 && marker != 0xCA)) continue;
        jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
        jpeg[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
        jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
        jpeg[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
        break;
    }
    constexpr std::size_t SegmentHead = 4;
    if (jpeg.size() + SegmentHead > fileBytes) return jpeg;
    const Bytes padding(fileBytes - jpeg.size() - SegmentHead, ' ');
    return WithSegmentsAfterSoi(jpeg, {SegmentWithLength(0xFE, static_cast<int>(padding.size()) + 2, padding)});
}

Bytes Encoded(int components, bool progressive, bool arithmetic) {
    const J_COLOR_SPACE space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    if (progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    const Bytes samples = PatternSamples(16, 16, components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + 16u * components * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

std::uint64_t NothingAvailable() {
    return 0;
}

class PlausibleSize : public ::testing::Test {
protected:
    void SetUp() override { SetAvailableMemoryReader(NothingAvailable); }
    void TearDown() override { SetAvailableMemoryReader(nullptr); }
    FakeWindowSystem face;
    ScratchFolder scratch;
};

// Real files, whole or cut short, are far above what they need.
TEST_F(PlausibleSize, EveryFileOfTheCorpusIsLargeEnoughForItsPicture) {
    int headers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KAL_TEST_DATA)) {
        const std::string path = entry.path().string();
        const long long least = LeastFor(path);
        if (least < 0) continue;
        ++headers;
        EXPECT_LE(least, static_cast<long long>(entry.file_size())) << path;
    }
    EXPECT_GE(headers, 20);
}

// The floor: a bit a block for Huffman coding, a bit in 2^15 blocks for
// arithmetic coding, and a sixteenth of that for files cut short.
TEST_F(PlausibleSize, TheLeastIsASixteenthOfABitPerBlockForHuffmanCoding) {
    struct Case {
        const char* name;
        int components;
        bool progressive;
        bool arithmetic;
        long long least;
    };
    // 30000 x 30000: 3750 x 3750 luminance blocks, 1875 x 1875 of each
    // chrominance component at the default 2 x 2 subsampling.
    constexpr long long LuminanceBlocks = 3750LL * 3750;
    constexpr long long ColourBlocks = LuminanceBlocks + 2 * 1875LL * 1875;
    const Case cases[] = {
        {"baseline colour", 3, false, false, ColourBlocks / 128},
        {"progressive colour", 3, true, false, ColourBlocks / 128},
        {"baseline grey", 1, false, false, LuminanceBlocks / 128},
        {"arithmetic colour", 3, false, true, ColourBlocks / (128LL << 15)},
        {"progressive arithmetic grey", 1, true, true, LuminanceBlocks / (128LL << 15)},
    };
    for (const Case& c : cases) {
        const std::string path =
            scratch.Write("claim.jpg", Claiming(Encoded(c.components, c.progressive, c.arithmetic), 30000, 30000, 0));
        EXPECT_EQ(LeastFor(path), c.least) << c.name;
    }
}

// 6 KB claiming 30000 x 30000 fail as a library error, with the library's
// kind of message on the error stream; at the least the file goes on to the
// memory guard (here: no memory at all), a byte below it does not.
TEST_F(PlausibleSize, AFileBelowTheLeastIsRefusedAsALibraryError) {
    struct Case {
        const char* name;
        int components;
        bool progressive;
    };
    const Case cases[] = {{"baseline colour", 3, false}, {"progressive colour", 3, true}, {"baseline grey", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes encoded = Encoded(c.components, c.progressive, false);
        const std::string sized = scratch.Write("sized.jpg", Claiming(encoded, 30000, 30000, 0));
        const auto least = static_cast<std::size_t>(LeastFor(sized));
        const int descriptors = OpenDescriptors();
        for (const std::size_t bytes : {std::size_t{6 * 1024}, least - 1, least}) {
            const std::string path = scratch.Write("claim.jpg", Claiming(encoded, 30000, 30000, bytes));
            ::testing::internal::CaptureStderr();
            const Decoded decoded(path);
            const std::string errors = ::testing::internal::GetCapturedStderr();
            EXPECT_FALSE(decoded.ok);
            EXPECT_EQ(decoded.image.bits, nullptr);
            EXPECT_EQ(errors.find(TooSmall) != std::string::npos, bytes < least) << bytes << " bytes: " << errors;
        }
        EXPECT_EQ(OpenDescriptors(), descriptors);
        EXPECT_TRUE(face.messageBoxes.empty());
    }
}

}  // namespace
