// A decode that no one waits for: it ends at the library's first warning,
// and a file it cannot open fails without the message box.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/png_decoder.h"
#include "image/unattended_decode.h"
#include "test_jpeg_decoder_support.h"
#include "ui/fake/fake_window_system.h"

namespace {

using namespace decodertest;

constexpr const char* Stopped = "Decoding stopped at the first warning";

class UnattendedDecode : public ::testing::Test {
protected:
    FakeWindowSystem face;
    ScratchFolder scratch;
};

// Counts the scanlines a decode hands over.
class CountingSink final : public ScanlineSink {
public:
    bool Begin(const PixelImage& shape, std::size_t scanlineBytes, InPlaceRowConverter) override {
        row_.resize(scanlineBytes);
        height = shape.height;
        return true;
    }
    std::uint8_t* ScanlineBuffer(std::int32_t) override { return row_.data(); }
    void ScanlineDone(std::int32_t) override { ++scanlines; }
    void End(bool isComplete) override {
        ended = true;
        complete = isComplete;
    }
    std::int32_t height = 0;
    std::int32_t scanlines = 0;
    bool ended = false;
    bool complete = false;

private:
    std::vector<std::uint8_t> row_;
};

// A file cut short decodes to its end with a warning; asked to, the decode
// ends at that warning instead, as a library error, without the rest of the
// picture.
TEST_F(UnattendedDecode, EndsAtTheFirstWarning) {
    constexpr int Side = 256;
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        Bytes jpeg = EncodeJpeg(Side, Side, 3, JCS_RGB, PatternSamples(Side, Side, 3), 95, progressive);
        jpeg.resize(jpeg.size() * 4 / 10);
        const std::string path = scratch.Write("cut.jpg", jpeg);
        for (const bool stop : {false, true}) {
            const UnattendedDecodes stopping(stop);
            CountingSink sink;
            PixelImage image{};
            ::testing::internal::CaptureStderr();
            const bool decoded = DecodeJpegFile(path.c_str(), image, &sink);
            const std::string errors = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(decoded, !stop) << errors;
            EXPECT_NE(errors.find("Premature end of JPEG file"), std::string::npos) << errors;
            EXPECT_EQ(errors.find(Stopped) != std::string::npos, stop) << errors;
            // A progressive file has read all of its data before the first scanline.
            if (!progressive || !stop) EXPECT_TRUE(sink.ended);
            EXPECT_EQ(sink.complete, !stop);
            if (stop) EXPECT_LT(sink.scanlines, Side);
            if (!stop) EXPECT_EQ(sink.scanlines, Side);
        }
        EXPECT_FALSE(StopDecodeAtFirstWarning);
    }
}

// The box says that the file cannot be opened; unattended, the answer alone
// says so.
TEST_F(UnattendedDecode, AFileThatCannotBeOpenedShowsNoMessage) {
    const std::string missing = scratch.File("vanished.jpg");
    for (const bool unattended : {false, true}) {
        face.messageBoxes.clear();
        const UnattendedDecodes decoding(unattended);
        const Decoded decoded(missing);
        EXPECT_FALSE(decoded.ok);
        EXPECT_EQ(face.messageBoxes.size(), unattended ? 0u : 1u);
        // The PNG decoder goes by the same rule.
        face.messageBoxes.clear();
        PixelImage image{};
        EXPECT_FALSE(DecodePngFile(scratch.File("vanished.png").c_str(), image, nullptr));
        EXPECT_EQ(face.messageBoxes.size(), unattended ? 0u : 1u);
    }
    EXPECT_TRUE(ShowUnopenableFileMessage);
    EXPECT_FALSE(StopDecodeAtFirstWarning);
}

}  // namespace
