// Real files on disk for the load tests: JPEGs written with libjpeg's
// compressor (optionally with APP12 segments) and parameter files beside them.
#pragma once

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace loadtest {

inline constexpr int JpegQuality = 90;
inline constexpr int App12Marker = JPEG_APP0 + 12;

// A scratch folder that goes away with the test.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kal_load_XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

private:
    std::string path_;
};

// Sample (x, y) of component c of a smooth, tile-distinguishable picture.
inline std::uint8_t PatternSample(int x, int y, int c) {
    return static_cast<std::uint8_t>((x * (3 + c) + y * (5 + 2 * c)) & 0xFF);
}

struct JpegRecipe {
    int width = 64;
    int height = 48;
    int components = 3;  // 1 grey, 3 RGB
    bool progressive = false;
    std::vector<std::string> app12;  // payloads, written as they stand
};

inline bool WriteJpeg(const std::string& path, const JpegRecipe& recipe) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(recipe.width);
    cinfo.image_height = static_cast<JDIMENSION>(recipe.height);
    cinfo.input_components = recipe.components;
    cinfo.in_color_space = recipe.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, JpegQuality, TRUE);
    if (recipe.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    for (const std::string& payload : recipe.app12)
        jpeg_write_marker(&cinfo, App12Marker, reinterpret_cast<const JOCTET*>(payload.data()),
                          static_cast<unsigned>(payload.size()));
    std::vector<JSAMPLE> row(static_cast<std::size_t>(recipe.width * recipe.components));
    for (int y = 0; y < recipe.height; ++y) {
        for (int x = 0; x < recipe.width; ++x)
            for (int c = 0; c < recipe.components; ++c)
                row[static_cast<std::size_t>(x * recipe.components + c)] = PatternSample(x, y, c);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Option text in the embedded form: the signature and the options, one space
// apart, ended by a NUL so that the last token counts.
inline std::string EmbeddedText(const std::string& options) {
    std::string text = "Kalimbrosa_Animation " + options;
    text.push_back('\0');
    return text;
}

inline std::string ParameterFileText(const std::string& lines) { return "Kalimbrosa_Animation\n" + lines; }

}  // namespace loadtest
