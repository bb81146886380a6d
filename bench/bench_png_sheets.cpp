/*
 * Draws synthetic PNG sprite sheets, keeps them in a scratch folder for the length of the run, and
 * decodes them with bare libspng as the baseline to time against. A request for a sheet goes to
 * one process-wide library, which writes the file the first time a kind, edge and grid are asked
 * for and returns the stored path after that. Both kinds are drawn from the same palette indexes
 * and the same noise, so an RGBA sheet and a palette sheet of equal size and grid decode to the
 * same pixels.
 */
#include "bench/bench_png_sheets.h"

#include <spng.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_random.h"

namespace bench {
namespace {

constexpr int PaletteEntries = 256;
constexpr int TransparentEntry = 0;
// Pixel-art blocks: every shape is drawn in squares of this many pixels, so
// the rows compress as exported sprite sheets do.
constexpr int PixelArtBlock = 4;

constexpr std::uint64_t NoiseSeed = 0x2545F4914F6CDD1Dull;

// The palette index of pixel (x, y): a blob per tile on a transparent
// background, its colours from a few shades with speckles.
std::uint8_t IndexAt(int x, int y, int tile, std::uint32_t speckle) {
    const int bx = (x % tile) / PixelArtBlock;
    const int by = (y % tile) / PixelArtBlock;
    const int blocks = tile / PixelArtBlock;
    const int dx = 2 * bx - blocks;
    const int dy = 2 * by - blocks;
    // Offsets from the centre are doubled to stay in whole numbers. A 64-pixel tile has 16 blocks,
    // so the limit is 192: a corner block gives 256 + 256 = 512 and is transparent, the middle
    // block gives 0 and is drawn.
    if (dx * dx + dy * dy > blocks * blocks * 3 / 4) return TransparentEntry;
    // The block and tile pick one of 40 colour groups, and the noise picks one of 6 shades for
    // each pixel. The result runs from 1 to 1 + 39 * 6 + 5 = 240, so it fits a byte and cannot be
    // the transparent entry.
    return static_cast<std::uint8_t>(1 + ((bx * 7 + by * 3 + (x / tile) * 11) % 40) * 6 + speckle % 6);
}

// The casts wrap at 256, which scatters the colours: entry 1 is 37, 113, 241 and entry 2 is 74,
// 186, 136.
std::vector<std::uint8_t> Palette() {
    std::vector<std::uint8_t> rgb(PaletteEntries * 3);
    for (int i = 0; i < PaletteEntries; ++i) {
        rgb[static_cast<std::size_t>(3 * i)] = static_cast<std::uint8_t>(i * 37);
        rgb[static_cast<std::size_t>(3 * i + 1)] = static_cast<std::uint8_t>(i * 73 + 40);
        rgb[static_cast<std::size_t>(3 * i + 2)] = static_cast<std::uint8_t>(i * 151 + 90);
    }
    return rgb;
}

// For a grid of 16 the text starts with -CX 16 -CY 16 -PICS 256. The keyword is left out because
// WriteSheet puts it in the chunk's own field.
std::string OptionText(int grid) {
    const std::string n = std::to_string(grid);
    return "-CX " + n + " -CY " + n + " -PICS " + std::to_string(grid * grid) +
           " -TIMER 175 -WAITFIRST 0 -WAITLAST 0 -ROTATENONE -GAMMA 1.00 -PLAY_FORWARD";
}

// Encodes row by row, so memory holds one row and not the whole raster. The header, palette,
// transparency and text must all be set before encoding begins.
void WriteSheet(const std::string& path, PngKind kind, int edge, int grid) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    if (context == nullptr || spng_set_png_file(context, file) != 0) std::abort();
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(edge);
    header.height = static_cast<std::uint32_t>(edge);
    header.bit_depth = 8;
    header.color_type = kind == PngKind::Rgba ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_INDEXED;
    spng_set_ihdr(context, &header);
    const std::vector<std::uint8_t> rgb = Palette();
    if (kind == PngKind::Palette) {
        spng_plte palette{};
        palette.n_entries = PaletteEntries;
        for (int i = 0; i < PaletteEntries; ++i) {
            palette.entries[i].red = rgb[static_cast<std::size_t>(3 * i)];
            palette.entries[i].green = rgb[static_cast<std::size_t>(3 * i + 1)];
            palette.entries[i].blue = rgb[static_cast<std::size_t>(3 * i + 2)];
        }
        spng_set_plte(context, &palette);
        spng_trns transparency{};
        // tRNS gives alpha from entry 0 upwards and leaves entries past its end opaque, so one
        // value is enough.
        transparency.n_type3_entries = 1;
        transparency.type3_alpha[TransparentEntry] = 0;
        spng_set_trns(context, &transparency);
    }
    std::string text = OptionText(grid);
    spng_text chunk{};
    std::snprintf(chunk.keyword, sizeof chunk.keyword, "%s", "Kalimbrosa_Animation");
    chunk.type = SPNG_TEXT;
    chunk.length = text.size();
    chunk.text = text.data();
    spng_set_text(context, &chunk, 1);

    const int tile = edge / grid;
    const std::size_t pixelBytes = kind == PngKind::Rgba ? 4 : 1;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(edge) * pixelBytes);
    XorShift noise{NoiseSeed};
    // Progressive mode takes no pixels here: they come through spng_encode_row, and the finalize
    // flag has the file ended after the last row.
    if (spng_encode_image(context, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0)
        std::abort();
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            // Noise is drawn once for every pixel, even a transparent one, which keeps both kinds
            // in step.
            const std::uint8_t index = IndexAt(x, y, tile, noise.Next());
            if (kind == PngKind::Palette) {
                row[static_cast<std::size_t>(x)] = index;
                continue;
            }
            std::uint8_t* pixel = row.data() + 4 * static_cast<std::size_t>(x);
            pixel[0] = rgb[3u * index];
            pixel[1] = rgb[3u * index + 1];
            pixel[2] = rgb[3u * index + 2];
            pixel[3] = index == TransparentEntry ? 0 : 255;
        }
        const int status = spng_encode_row(context, row.data(), row.size());
        // The last row reports SPNG_EOI instead of 0.
        if (status != 0 && status != SPNG_EOI) std::abort();
    }
    spng_ctx_free(context);
    // Closing flushes what stdio still buffers, so a failed write may show up only here.
    if (std::fclose(file) != 0) std::abort();
}

// Owns the folder and the files in it. Map entries do not move, so a returned path reference stays
// valid while more sheets are added.
class PngLibrary {
public:
    ~PngLibrary() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& Path(PngKind kind, int edge, int grid) {
        const auto key = std::make_tuple(static_cast<int>(kind), edge, grid);
        if (const auto found = paths_.find(key); found != paths_.end()) return found->second;
        if (folder_.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "kal_bench_png_XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) std::abort();
            folder_ = pattern;
        }
        const std::string path = folder_ + "/sheet" + std::to_string(paths_.size()) + ".png";
        WriteSheet(path, kind, edge, grid);
        return paths_.emplace(key, path).first->second;
    }

private:
    std::string folder_;
    std::map<std::tuple<int, int, int>, std::string> paths_;
};

PngLibrary& Library() {
    static PngLibrary library;
    return library;
}

}  // namespace

const std::string& PngSheetPath(PngKind kind, int edge, int grid) {
    return Library().Path(kind, edge, grid);
}

void PngFloorDecode(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) std::abort();
    spng_ctx* context = spng_ctx_new(0);
    spng_ihdr header{};
    if (context == nullptr || spng_set_png_file(context, file) != 0 || spng_get_ihdr(context, &header) != 0)
        std::abort();
    // SPNG_DECODE_TRNS turns the palette's transparency into alpha, so both kinds give 4 bytes a
    // pixel.
    if (spng_decode_image(context, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0)
        std::abort();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(header.width) * 4);
    int status = 0;
    // SPNG_EOI comes with the last row and ends the loop; another nonzero status is an error.
    do status = spng_decode_row(context, row.data(), row.size());
    while (status == 0);
    if (status != SPNG_EOI) std::abort();
    spng_ctx_free(context);
    std::fclose(file);
}

double RgbaRasterBytes(int width, int height) {
    return static_cast<double>(width) * 4.0 * height;
}

}  // namespace bench
