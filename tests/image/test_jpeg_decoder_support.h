// Helpers of the decoder tests: scratch files, JPEGs made with libjpeg's
// compressor, segments spliced in behind the start-of-image marker, the
// reference decoders (djpeg, and libjpeg itself for CMYK) and a decoded
// picture that releases itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <dirent.h>
#include <jpeglib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/jpeg_decoder.h"
#include "image/pixel_image.h"
#include "tests/support/jpeg_encoder.h"

namespace decodertest {

using Bytes = std::vector<std::uint8_t>;

inline std::string DataFile(const std::string& name) {
    return std::string(KAL_TEST_DATA) + "/" + name;
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder that goes away with the test.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kal_decode_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = File(name);
        WriteBytes(path, bytes);
        return path;
    }

private:
    std::string path_;
};

// Open descriptors of this process: a decode that fails must leave as many
// as it found.
inline int OpenDescriptors() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder) != nullptr) ++count;
        closedir(folder);
    }
    return count;
}

// What DecodeJpegFile produced; the buffer is released with the record.
struct Decoded {
    PixelImage image{};
    bool ok = false;
    Decoded() = default;
    explicit Decoded(const std::string& path) { ok = DecodeJpegFile(path.c_str(), image); }
    ~Decoded() { ReleaseRaster(image.bits); }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    // Row y counted from the top of the picture.
    const std::uint8_t* TopRow(std::int32_t y) const {
        return image.bits + static_cast<std::size_t>(image.height - 1 - y) * static_cast<std::size_t>(image.stride);
    }
};

// A reference decode: samples top-down, components per pixel as delivered.
struct Reference {
    bool ok = false;
    int width = 0;
    int height = 0;
    int components = 0;
    Bytes samples;
    const std::uint8_t* Pixel(int x, int y) const {
        return samples.data() + (static_cast<std::size_t>(y) * width + x) * components;
    }
};

// djpeg's PNM output (P5 grey, P6 RGB); not ok when djpeg reports an error.
inline Reference DecodeWithDjpeg(const std::string& path, const ScratchFolder& scratch) {
    Reference reference;
    const std::string output = scratch.File("djpeg.pnm");
    const std::string command = "djpeg -pnm -outfile '" + output + "' '" + path + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    // Exit 2 is a decode with warnings; 1 an error.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) == 1) return reference;
    std::ifstream in(output, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> reference.width >> reference.height >> maxValue;
    in.get();  // the single white space before the samples
    if (!in || maxValue != 255 || (magic != "P5" && magic != "P6")) return reference;
    reference.components = magic == "P5" ? 1 : 3;
    reference.samples.resize(static_cast<std::size_t>(reference.width) * reference.height * reference.components);
    in.read(reinterpret_cast<char*>(reference.samples.data()), static_cast<std::streamsize>(reference.samples.size()));
    reference.ok = static_cast<bool>(in);
    return reference;
}

// libjpeg with every parameter at its default, as delivered: for CMYK files,
// whose components djpeg converts before writing them.
[[noreturn]] inline void ReferenceErrorExit(j_common_ptr common) {
    // Tests decode only files that the library accepts; reaching this is a
    // broken test file.
    (*common->err->output_message)(common);
    std::abort();
}
inline Reference DecodeWithLibjpeg(const std::string& path) {
    Reference reference;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return reference;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = ReferenceErrorExit;
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    reference.width = static_cast<int>(cinfo.output_width);
    reference.height = static_cast<int>(cinfo.output_height);
    reference.components = cinfo.output_components;
    const std::size_t rowBytes = static_cast<std::size_t>(reference.width) * reference.components;
    reference.samples.resize(rowBytes * reference.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = reference.samples.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    reference.ok = true;
    return reference;
}

// Samples that differ from pixel to pixel and component to component.
inline Bytes PatternSamples(int width, int height, int components) {
    Bytes samples(static_cast<std::size_t>(width) * height * components);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>((i * 37 + i / 7) & 0xFF);
    return samples;
}

inline Bytes SmallColourJpeg() {
    return EncodeJpeg(16, 8, 3, JCS_RGB, PatternSamples(16, 8, 3));
}

// A segment with the given length field, which need not match the payload.
inline Bytes SegmentWithLength(int marker, int lengthField, const Bytes& payload) {
    constexpr std::size_t headBytes = 4;
    Bytes segment(headBytes + payload.size());
    segment[0] = 0xFF;
    segment[1] = static_cast<std::uint8_t>(marker);
    segment[2] = static_cast<std::uint8_t>(lengthField >> 8);
    segment[3] = static_cast<std::uint8_t>(lengthField & 0xFF);
    std::copy(payload.begin(), payload.end(), segment.begin() + headBytes);
    return segment;
}

inline Bytes App12(const Bytes& payload) {
    return SegmentWithLength(JPEG_APP0 + 12, static_cast<int>(payload.size()) + 2, payload);
}

inline Bytes App12(const std::string& text) {
    return App12(Bytes(text.begin(), text.end()));
}

// The JPEG with the segments inserted right after its start-of-image marker.
inline Bytes WithSegmentsAfterSoi(const Bytes& jpeg, const std::vector<Bytes>& segments) {
    constexpr std::size_t soiBytes = 2;
    Bytes result(jpeg.begin(), jpeg.begin() + soiBytes);
    for (const Bytes& segment : segments) result.insert(result.end(), segment.begin(), segment.end());
    result.insert(result.end(), jpeg.begin() + soiBytes, jpeg.end());
    return result;
}

}  // namespace decodertest
