// Writes JPEG pictures in memory, row by row, for the tests and the
// benchmarks that make their own pictures.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

class JpegEncoder {
public:
    struct Options {
        int quality = 95;
        bool progressive = false;
        int restartRows = 0;  // rows of MCUs between restart markers; 0: none
    };

    // components samples a pixel in colourSpace; JCS_UNKNOWN keeps them as
    // they are.
    JpegEncoder(int width, int height, int components, J_COLOR_SPACE colourSpace, Options options) {
        cinfo_.err = jpeg_std_error(&errors_);
        jpeg_create_compress(&cinfo_);
        jpeg_mem_dest(&cinfo_, &buffer_, &size_);
        cinfo_.image_width = static_cast<JDIMENSION>(width);
        cinfo_.image_height = static_cast<JDIMENSION>(height);
        cinfo_.input_components = components;
        cinfo_.in_color_space = colourSpace;
        jpeg_set_defaults(&cinfo_);
        if (colourSpace == JCS_UNKNOWN) jpeg_set_colorspace(&cinfo_, JCS_UNKNOWN);
        jpeg_set_quality(&cinfo_, options.quality, TRUE);
        if (options.progressive) jpeg_simple_progression(&cinfo_);
        cinfo_.restart_in_rows = options.restartRows;
        jpeg_start_compress(&cinfo_, TRUE);
    }
    ~JpegEncoder() {
        jpeg_destroy_compress(&cinfo_);
        std::free(buffer_);
    }
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // An APPn segment; only before the first row.
    void WriteMarker(int marker, const std::string& payload) {
        jpeg_write_marker(&cinfo_, marker, reinterpret_cast<const JOCTET*>(payload.data()),
                          static_cast<unsigned>(payload.size()));
    }
    // The next row from the top, width times components samples.
    void WriteRow(const std::uint8_t* samples) {
        JSAMPROW row = const_cast<JSAMPROW>(samples);
        jpeg_write_scanlines(&cinfo_, &row, 1);
    }
    // The picture, once every row is written.
    std::vector<std::uint8_t> Finish() {
        jpeg_finish_compress(&cinfo_);
        return std::vector<std::uint8_t>(buffer_, buffer_ + size_);
    }

private:
    jpeg_compress_struct cinfo_{};
    jpeg_error_mgr errors_{};
    unsigned char* buffer_ = nullptr;
    unsigned long size_ = 0;
};

// A whole picture from samples (top-down, interleaved).
inline std::vector<std::uint8_t> EncodeJpeg(int width, int height, int components, J_COLOR_SPACE colourSpace,
                                            const std::vector<std::uint8_t>& samples, int quality = 95,
                                            bool progressive = false) {
    JpegEncoder encoder(width, height, components, colourSpace, {quality, progressive});
    const std::size_t rowBytes = static_cast<std::size_t>(width) * components;
    for (int y = 0; y < height; ++y) encoder.WriteRow(samples.data() + rowBytes * y);
    return encoder.Finish();
}
