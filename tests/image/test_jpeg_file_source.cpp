// The file source gives a decoder what the library's memory source gives it
// on the same bytes: the pixels, the warnings (past the end too) and the
// errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/jpeg_file_source.h"
#include "tests/image/test_jpeg_decoder_support.h"

// jerror.h after jpeglib.h, for the message codes.
#include <jerror.h>

namespace {

using decodertest::Bytes;

// What one decode leaves to compare. errorCode stays 0 unless the decode failed; warnings is
// filled in either way.
struct Outcome {
    bool failed = false;
    int errorCode = 0;
    long warnings = 0;
    Bytes samples;
};

// pub must stay the first member: the library knows only a jpeg_error_mgr pointer, and Leave casts
// it back to the whole struct.
struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf recovery;
};

// The library requires that error_exit does not return. The jump lands in Decode's setjmp, which
// then answers 1 and takes the failure branch.
[[noreturn]] void Leave(j_common_ptr common) {
    std::longjmp(reinterpret_cast<Errors*>(common->err)->recovery, 1);
}

// bytes null: the file at descriptor; the recovery point is set here and
// nothing with a destructor is made after it.
void Decode(const Bytes* bytes, int descriptor, FileSource& source, jpeg_decompress_struct& cinfo, Errors& errors,
            Outcome& outcome) {
    // jpeg_std_error fills in every handler, so the two replacements must follow it. cinfo.err
    // must be set before jpeg_create_decompress, which can itself report an error.
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = Leave;
    // Keeps messages off stderr; the library still counts warnings in num_warnings.
    errors.pub.output_message = [](j_common_ptr) {};
    if (setjmp(errors.recovery) != 0) {
        outcome.failed = true;
        outcome.errorCode = errors.pub.msg_code;
        outcome.warnings = errors.pub.num_warnings;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    if (bytes != nullptr)
        jpeg_mem_src(&cinfo, bytes->data(), static_cast<unsigned long>(bytes->size()));
    else
        UseFileSource(cinfo, source, descriptor);
    (void)jpeg_read_header(&cinfo, TRUE);
    (void)jpeg_start_decompress(&cinfo);
    const std::size_t rowBytes = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
    // Sized in full before the first row is read, so rows that a failing decode never reaches stay
    // zero and two failed outcomes can still be compared.
    outcome.samples.resize(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = outcome.samples.data() + rowBytes * cinfo.output_scanline;
        (void)jpeg_read_scanlines(&cinfo, &row, 1);
    }
    (void)jpeg_finish_decompress(&cinfo);
    // Read only after the finish, which reads on to the end of the image and can add warnings of
    // its own.
    outcome.warnings = errors.pub.num_warnings;
    jpeg_destroy_decompress(&cinfo);
}

Outcome FromMemory(const Bytes& bytes) {
    Outcome outcome;
    jpeg_decompress_struct cinfo{};
    Errors errors{};
    // Unused when decoding from memory, but Decode takes a reference. It is made out here because
    // a longjmp must not skip a destructor inside Decode.
    auto source = std::make_unique<FileSource>();
    Decode(&bytes, -1, *source, cinfo, errors, outcome);
    return outcome;
}

Outcome FromFile(const std::string& path) {
    Outcome outcome;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(descriptor, 0);
    jpeg_decompress_struct cinfo{};
    Errors errors{};
    auto source = std::make_unique<FileSource>();
    Decode(nullptr, descriptor, *source, cinfo, errors, outcome);
    // Reached after a library error too, since Decode catches the jump and returns normally.
    close(descriptor);
    return outcome;
}

// A picture of several pieces: noise compresses badly.
Bytes LargePicture() {
    constexpr int Width = 640;
    constexpr int Height = 480;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(Width) * Height * 3);
    std::uint32_t state = 12345;
    for (std::uint8_t& sample : samples) {
        // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same picture on
        // every run. The top byte is taken because the low bits of such a generator repeat
        // quickly.
        state = state * 1103515245u + 12345u;
        sample = static_cast<std::uint8_t>(state >> 24);
    }
    return EncodeJpeg(Width, Height, 3, JCS_RGB, samples, 95);
}

Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// An APP1 segment that claims more bytes than the file has left.
Bytes EndingInsideASegment(const Bytes& picture) {
    // Keeps only the two-byte start-of-image marker. The length 60000 is 0xEA60, written high byte
    // first as EA 60; it counts its own two bytes, so 59998 should follow but only 100 do.
    Bytes bytes(picture.begin(), picture.begin() + 2);
    const std::size_t claimed = 60000;
    bytes.insert(bytes.end(),
                 {0xFF, 0xE1, static_cast<std::uint8_t>(claimed >> 8), static_cast<std::uint8_t>(claimed)});
    bytes.insert(bytes.end(), 100, 0x20);
    return bytes;
}

TEST(JpegFileSource, GivesWhatTheMemorySourceGivesOnTheSameBytes) {
    const Bytes large = LargePicture();
    // The cuts at two pieces, and one byte beyond, must really shorten the picture; resize would
    // otherwise pad it with zeros.
    ASSERT_GT(large.size(), 3 * FileSourcePieceBytes);
    const Bytes small = decodertest::ReadBytes(decodertest::DataFile("gen-grid_400x300_rgb_q95.jpg"));
    ASSERT_FALSE(small.empty());
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"whole small", small},
        {"whole of several pieces", large},
        {"cut in the scan of the first piece", Cut(small, small.size() / 2)},
        {"cut right after a piece", Cut(large, 2 * FileSourcePieceBytes)},
        {"cut a byte after a piece", Cut(large, 2 * FileSourcePieceBytes + 1)},
        {"cut in a segment", EndingInsideASegment(small)},
        {"cut in the header", Cut(small, 40)},
        {"empty", Bytes{}},
    };
    decodertest::ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("picture.jpg", c.bytes);
        const Outcome memory = c.bytes.empty() ? Outcome{} : FromMemory(c.bytes);
        const Outcome file = FromFile(path);
        if (c.bytes.empty()) {
            // The memory source refuses no bytes at once, the file source at its first read: the same error.
            EXPECT_TRUE(file.failed);
            EXPECT_EQ(file.errorCode, JERR_INPUT_EMPTY);
            continue;
        }
        EXPECT_EQ(file.failed, memory.failed);
        EXPECT_EQ(file.errorCode, memory.errorCode);
        EXPECT_EQ(file.warnings, memory.warnings);
        EXPECT_TRUE(file.samples == memory.samples);
    }
}

}  // namespace
