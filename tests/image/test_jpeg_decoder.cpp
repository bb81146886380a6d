// The decoder against libjpeg-turbo's djpeg: every pixel, bottom-up rows,
// blue-green-red; and every way a decode fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/jpeg_decoder.h"
#include "image/pixel_image.h"
#include "test_jpeg_decoder_support.h"
#include "ui/fake/fake_window_system.h"

namespace {

using namespace decodertest;

class JpegDecoder : public ::testing::Test {
protected:
    FakeWindowSystem face;
    ScratchFolder scratch;
    void TearDown() override { SetRasterAllocationFailure(-1); }
};

// Our raster holds the reference's pixels: row y of the reference in row
// height - 1 - y, the first three components reversed, grey as it is.
void ExpectSamePixels(const Decoded& decoded, const Reference& reference) {
    const PixelImage& image = decoded.image;
    ASSERT_EQ(image.width, reference.width);
    ASSERT_EQ(image.height, reference.height);
    const std::int32_t depth = reference.components == 1 ? 8 : 24;
    ASSERT_EQ(image.bitsPerPixel, depth);
    ASSERT_EQ(image.stride, RowStride(depth, image.width));
    const int bytesPerPixel = depth / 8;
    int mismatches = 0;
    for (int y = 0; y < reference.height; ++y) {
        const std::uint8_t* row = decoded.TopRow(y);
        for (int x = 0; x < reference.width; ++x) {
            const std::uint8_t* ours = row + x * bytesPerPixel;
            const std::uint8_t* theirs = reference.Pixel(x, y);
            const bool same = bytesPerPixel == 1 ? ours[0] == theirs[0]
                                                 : ours[0] == theirs[2] && ours[1] == theirs[1] && ours[2] == theirs[0];
            if (!same && mismatches++ == 0) ADD_FAILURE() << "first difference at x " << x << ", y " << y;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// ---- Files that decode ----

struct DecodableFile {
    const char* name;
    const char* warning;  // what the library reports on the error stream, or null
};

void PrintTo(const DecodableFile& file, std::ostream* out) {
    *out << file.name;
}

const DecodableFile DecodableFiles[] = {
    {"ljt-testorig.jpg", nullptr},                           // baseline 4:2:0, size no multiple of the MCU
    {"ljt-testimgint.jpg", nullptr},                         //
    {"ljt-testimgari.jpg", nullptr},                         // arithmetic coding
    {"ljt-testimgp.jpg", nullptr},                           // progressive
    {"ljt-testimggray.jpg", nullptr},                        // grey
    {"pil-hopper_16bit_qtables.jpg", nullptr},               // extended sequential
    {"pil-invalid-exif-without-x-resolution.jpg", nullptr},  // a foreign APP12 ("Ducky")
    {"pil-iptc.jpg", nullptr},                               // 4:2:2
    {"pil-jfif_unit_cm.jpg", nullptr},                       // 1 x 1 grey
    {"pil-orientation_rectangle.jpg", nullptr},              // 2 x 1, EXIF orientation not applied
    {"pil-pil_sample_rgb.jpg", nullptr},                     // restart markers
    {"pil-xmp_no_prefix.jpg", nullptr},                      // 1 x 1 inside a 16 x 16 MCU
    {"jd-grayscale_large.jpg", nullptr},                     // 1000 x 1
    {"jd-grayscale_long.jpg", nullptr},                      // 1 x 1000
    {"jd-rgb.jpg", nullptr},                                 // RGB without colour transform
    {"gen-grid_250x97_grey_q95.jpg", nullptr},               //
    {"gen-grid_400x300_rgb_q95.jpg", nullptr},               //
    {"gen-grid_400x300_rgb_q95_411.jpg", nullptr},           //
    {"gen-grid_400x300_rgb_q95_440.jpg", nullptr},           //
    {"gen-grid_400x300_rgb_q95_prog_arith.jpg", nullptr},    //
    {"pil-truncated_jpeg.jpg", "Premature end of JPEG file"},
    {"pil-photoshop-200dpi-broken.jpg", "Corrupt JPEG data"},
    {"pil-truncated_app14.jpg", "Corrupt JPEG data"},
    {"jd-progressive-missing-dc.jpg", "Inconsistent progression sequence"},
};

class DecodableJpeg : public JpegDecoder, public ::testing::WithParamInterface<DecodableFile> {};

TEST_P(DecodableJpeg, EveryPixelAsDjpegDecodesIt) {
    const std::string path = DataFile(GetParam().name);
    const Reference reference = DecodeWithDjpeg(path, scratch);
    ASSERT_TRUE(reference.ok) << "djpeg could not decode " << path;

    ::testing::internal::CaptureStderr();
    const Decoded decoded(path);
    const std::string errors = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(decoded.ok);
    ExpectSamePixels(decoded, reference);
    if (GetParam().warning != nullptr) {
        EXPECT_NE(errors.find(GetParam().warning), std::string::npos) << errors;
    } else {
        EXPECT_EQ(errors, "");
    }
    EXPECT_TRUE(face.messageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, DecodableJpeg, ::testing::ValuesIn(DecodableFiles));

// Newer libraries decode lossless JPEG, older ones refuse it; the decoder
// agrees with the djpeg of the same library either way.
TEST_F(JpegDecoder, LosslessFileAsDjpegHandlesIt) {
    const std::string path = DataFile("ljt-testimgl.jpg");
    const Reference reference = DecodeWithDjpeg(path, scratch);
    ::testing::internal::CaptureStderr();
    const Decoded decoded(path);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(decoded.ok, reference.ok);
    if (reference.ok) {
        ExpectSamePixels(decoded, reference);
    } else {
        EXPECT_EQ(decoded.image.bits, nullptr);
    }
    EXPECT_TRUE(face.messageBoxes.empty());
}

// djpeg converts CMYK before it writes it; the raster takes the first three
// components of the library's own output as red, green and blue.
TEST_F(JpegDecoder, CmykTakesTheFirstThreeComponents) {
    const int width = 21;
    const int height = 13;
    const std::string generated =
        scratch.Write("cmyk.jpg", EncodeJpeg(width, height, 4, JCS_CMYK, PatternSamples(width, height, 4)));
    for (const std::string& path : {DataFile("pil-pil_sample_cmyk.jpg"), DataFile("jd-jpg-cmyk-2.jpg"), generated}) {
        SCOPED_TRACE(path);
        const Reference reference = DecodeWithLibjpeg(path);
        ASSERT_TRUE(reference.ok);
        ASSERT_EQ(reference.components, 4);
        const Decoded decoded(path);
        ASSERT_TRUE(decoded.ok);
        ExpectSamePixels(decoded, reference);
    }
}

// A picture large enough to have its pages faulted in by a thread of their
// own while the scanlines arrive holds the library's pixels all the same
// (this also runs in the thread-sanitizer build).
TEST_F(JpegDecoder, APictureFaultedInAheadHoldsTheLibrarysPixels) {
    const int width = 2048;
    const int height = 1100;  // 6.4 MiB at 24 bits
    const std::string path =
        scratch.Write("large.jpg", EncodeJpeg(width, height, 3, JCS_RGB, PatternSamples(width, height, 3), 90));
    const Reference reference = DecodeWithLibjpeg(path);
    ASSERT_TRUE(reference.ok);
    const Decoded decoded(path);
    ASSERT_TRUE(decoded.ok);
    ExpectSamePixels(decoded, reference);
}

// The layout stated independently of any reference: strides padded to 4
// bytes, the top of the picture in the last row, blue before red.
TEST_F(JpegDecoder, TopRowLastAndBlueFirst) {
    const int width = 10;
    const int height = 8;
    Bytes rgb(static_cast<std::size_t>(width) * height * 3, 0);
    Bytes grey(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width; ++x) {
            rgb[(static_cast<std::size_t>(y) * width + x) * 3] = 255;  // the top half red
            grey[static_cast<std::size_t>(y) * width + x] = 255;       // the top half white
        }
    const Decoded colour(scratch.Write("rgb.jpg", EncodeJpeg(width, height, 3, JCS_RGB, rgb, 100)));
    const Decoded mono(scratch.Write("grey.jpg", EncodeJpeg(width, height, 1, JCS_GRAYSCALE, grey, 100)));
    ASSERT_TRUE(colour.ok);
    ASSERT_TRUE(mono.ok);
    EXPECT_EQ(colour.image.bitsPerPixel, 24);
    EXPECT_EQ(colour.image.stride, 32);
    EXPECT_EQ(mono.image.bitsPerPixel, 8);
    EXPECT_EQ(mono.image.stride, 12);

    const std::uint8_t* topLeft = colour.image.bits + (height - 1) * colour.image.stride;
    EXPECT_LE(topLeft[0], 8);    // blue
    EXPECT_LE(topLeft[1], 8);    // green
    EXPECT_GE(topLeft[2], 247);  // red
    EXPECT_LE(colour.image.bits[2], 8);
    EXPECT_GE(mono.image.bits[(height - 1) * mono.image.stride], 247);
    EXPECT_LE(mono.image.bits[0], 8);
}

// ---- Files that fail ----

struct FailingFile {
    const char* name;
    const char* error;  // the library's message on the error stream
};

void PrintTo(const FailingFile& file, std::ostream* out) {
    *out << file.name;
}

const FailingFile FailingFiles[] = {
    {"jd-empty.jpg", "Empty input file"},
    {"jd-jpg-size-6x6.jpg", "Not a JPEG file"},  // a PNG
    {"jd-missing-frame-image-1410.jpg", "JPEG datastream contains no image"},
    {"jd-missing-sof.jpg", "JPEG datastream contains no image"},  // thousands of warnings first
    {"jd-missing-sos.jpg", "missing SOS marker"},
    {"drv-testorig_cut_before_sos.jpg", "missing SOS marker"},
    {"jd-invalid-dimensions.jpg", "Empty JPEG image"},
    {"jd-max_size.jpg", "Maximum supported image dimension"},
    {"ljt-testorig12.jpg", "Unsupported JPEG data precision 12"},
};

class FailingJpeg : public JpegDecoder, public ::testing::WithParamInterface<FailingFile> {};

TEST_P(FailingJpeg, FailsQuietlyAndClosesTheFile) {
    const std::string path = DataFile(GetParam().name);
    ASSERT_FALSE(DecodeWithDjpeg(path, scratch).ok) << "djpeg decodes " << path;
    const int descriptors = OpenDescriptors();

    ::testing::internal::CaptureStderr();
    const Decoded decoded(path);
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(decoded.image.bits, nullptr);
    EXPECT_NE(errors.find(GetParam().error), std::string::npos) << errors;
    EXPECT_TRUE(face.messageBoxes.empty());
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Files, FailingJpeg, ::testing::ValuesIn(FailingFiles));

// Two components come out as JCS_UNKNOWN, which no raster holds.
TEST_F(JpegDecoder, TwoComponentsAreRefusedQuietly) {
    const std::string path = scratch.Write("two.jpg", EncodeJpeg(8, 8, 2, JCS_UNKNOWN, PatternSamples(8, 8, 2)));
    const int descriptors = OpenDescriptors();
    ::testing::internal::CaptureStderr();
    const Decoded decoded(path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(decoded.image.bits, nullptr);
    EXPECT_TRUE(face.messageBoxes.empty());
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(JpegDecoder, NoMemoryForThePictureFailsQuietly) {
    const std::string path = scratch.Write("small.jpg", SmallColourJpeg());
    const int descriptors = OpenDescriptors();
    SetRasterAllocationFailure(0);
    {
        const Decoded decoded(path);
        EXPECT_FALSE(decoded.ok);
        EXPECT_EQ(decoded.image.bits, nullptr);
    }
    SetRasterAllocationFailure(-1);
    EXPECT_TRUE(face.messageBoxes.empty());
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_TRUE(Decoded(path).ok);
}

// A second frame header after the scan is an error that the library raises
// in jpeg_finish_decompress, after the whole picture was read: the buffer is
// released (the leak sanitizer watches), the file closed, and nothing handed over.
TEST_F(JpegDecoder, LibraryErrorAfterThePictureWasReadReleasesIt) {
    const Bytes jpeg = SmallColourJpeg();
    const Bytes sof{0xFF, 0xC0};
    const auto frame = std::search(jpeg.begin(), jpeg.end(), sof.begin(), sof.end());
    ASSERT_NE(frame, jpeg.end());
    const std::size_t frameLength = (static_cast<std::size_t>(frame[2]) << 8 | frame[3]) + 2;
    Bytes broken(jpeg.begin(), jpeg.end() - 2);  // without the end-of-image marker
    broken.insert(broken.end(), frame, frame + static_cast<std::ptrdiff_t>(frameLength));
    broken.insert(broken.end(), {0xFF, 0xD9});
    const std::string path = scratch.Write("two_frames.jpg", broken);
    const int descriptors = OpenDescriptors();

    ::testing::internal::CaptureStderr();
    const Decoded decoded(path);
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(decoded.image.bits, nullptr);
    EXPECT_NE(errors.find("two SOF markers"), std::string::npos) << errors;
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// The path is put into the text as it is, never read as a format.
TEST_F(JpegDecoder, FileThatCannotBeOpenedIsReportedWithItsPath) {
    const std::string path = scratch.File("no such %s %n %d.jpg");
    const Decoded decoded(path);
    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(decoded.image.bits, nullptr);
    ASSERT_EQ(face.messageBoxes.size(), 1u);
    const FakeWindowSystem::MessageBoxRecord& box = face.messageBoxes[0];
    EXPECT_EQ(box.text, "Die Datei\n" + path + "\nkann nicht geöffnet werden.");
    EXPECT_FALSE(box.hasCaption);
    EXPECT_EQ(box.parent, HWND_DESKTOP);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.style, MB_OK | MB_ICONHAND);
}

}  // namespace
