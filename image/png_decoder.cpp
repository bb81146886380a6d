// A PNG file into one bottom-up raster of 32-bit pixels through libspng's
// progressive decode, row by row into a scanline sink or into the raster,
// and the capture of the parameter text that a sheet carries in a text chunk.
#include "image/png_decoder.h"

#include <spng.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "image/jpeg_decoder.h"
#include "image/memory_guard.h"
#include "params/animation_parameters.h"
#include "params/outside_file.h"

namespace {

static_assert(std::endian::native == std::endian::little, "pixels are swapped as little-endian words");

constexpr std::int32_t PixelBits = 32;
constexpr std::size_t NarrowSampleBytes = 4;  // a pixel of SPNG_FMT_RGBA8
constexpr std::size_t WideSampleBytes = 8;    // a pixel of SPNG_FMT_RGBA16
constexpr std::uint8_t SixteenBitDepth = 16;
constexpr std::uint8_t EightBitDepth = 8;
constexpr std::size_t PaletteEntries = 256;
constexpr std::uint8_t OpaqueAlpha = 255;

// libspng reads the file through stdio, whose own buffer of a page made a
// system call of every 4 KiB (163 for a 1 MP sheet).
constexpr std::size_t FileBufferBytes = 64 * 1024;

// The widest picture whose 32-bit rows still fit in a row stride of 31 bits;
// libspng refuses a larger claim while it reads the header.
constexpr std::uint32_t MaxPictureSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) / 4;

// The load holds the picture and then as much again in tiles.
constexpr std::uint64_t PictureAndTilesCopies = 2;

// The same bounds as the capture of an APP12 segment.
constexpr int MaxTextTokens = 20;
constexpr int MaxTextTokenChars = 100;

// Where an interlaced pass puts its pixels within a row.
constexpr int Adam7Passes = 7;
constexpr std::uint32_t Adam7FirstColumn[Adam7Passes] = {0, 4, 0, 2, 0, 1, 0};
constexpr std::uint32_t Adam7ColumnStep[Adam7Passes] = {8, 8, 4, 4, 2, 2, 1};

struct ContextRelease {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
struct FileClose {
    void operator()(std::FILE* file) const { (void)std::fclose(file); }  // only read: closing loses nothing
};
using PngContext = std::unique_ptr<spng_ctx, ContextRelease>;
using OpenedFile = std::unique_ptr<std::FILE, FileClose>;

// ---- Pixel conversion ----
// libspng gives red, green, blue, alpha; the raster holds blue, green, red,
// alpha. Swapped as words.

std::uint32_t SwapRedBlue(std::uint32_t pixel) {
    // Red and blue alone, turned by half a word, change places.
    const std::uint32_t redBlue = pixel & 0x00FF00FFu;
    return (pixel & 0xFF00FF00u) | (redBlue << 16) | (redBlue >> 16);
}

// The compiler's own memcpy: the fortified wrapper kept the loop from being
// vectorised, and the swap then cost a fifth of a palette sheet's decode.
void SwapRedBlueInPlace(std::uint8_t* row, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        std::uint32_t pixel = 0;
        __builtin_memcpy(&pixel, row + NarrowSampleBytes * i, sizeof pixel);
        pixel = SwapRedBlue(pixel);
        __builtin_memcpy(row + NarrowSampleBytes * i, &pixel, sizeof pixel);
    }
}

// An 8-bit palette picture's rows come from libspng as bare indices and are
// spread here into blue, green, red, alpha in one step, where libspng would
// spread them into red, green, blue, alpha to be swapped after. The spreading
// is the sink's conversion, so it leaves the decoding thread wherever the
// sink has builder threads. Entries the palette lacks are opaque black, as
// libspng gives them. The table is the current decode's: decodes run one at a
// time, and the builders read it only between the sink's Begin and End.
std::uint32_t paletteTable[PaletteEntries];

std::uint32_t TablePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    return static_cast<std::uint32_t>(blue) | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(alpha) << 24;
}

// False when the palette or its transparency cannot be read as libspng
// would apply them; then libspng spreads the rows itself.
bool FillPaletteTable(spng_ctx* context) {
    spng_plte palette{};
    if (spng_get_plte(context, &palette) != 0 || palette.n_entries > PaletteEntries) return false;
    spng_trns transparency{};
    const int found = spng_get_trns(context, &transparency);
    if (found != 0 && found != SPNG_ECHUNKAVAIL) return false;
    if (found == 0 && transparency.n_type3_entries > palette.n_entries) return false;
    for (std::size_t i = 0; i < PaletteEntries; ++i) paletteTable[i] = TablePixel(0, 0, 0, OpaqueAlpha);
    for (std::uint32_t i = 0; i < palette.n_entries; ++i) {
        const spng_plte_entry& entry = palette.entries[i];
        const std::uint8_t alpha =
            found == 0 && i < transparency.n_type3_entries ? transparency.type3_alpha[i] : OpaqueAlpha;
        paletteTable[i] = TablePixel(entry.red, entry.green, entry.blue, alpha);
    }
    return true;
}

// From the last pixel down: pixel i's four bytes cover indices i to 4i + 3,
// of which only index i is still to be read, and it is read first.
void SpreadPaletteInPlace(std::uint8_t* row, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) {
        const std::uint32_t pixel = paletteTable[row[i]];
        __builtin_memcpy(row + NarrowSampleBytes * i, &pixel, sizeof pixel);
    }
}

// v / 257 rounded half up is (v + 128) / 257: v + 128.5 is never a multiple of 257.
std::uint8_t RoundToEightBits(std::uint16_t sample) {
    return static_cast<std::uint8_t>((static_cast<std::uint32_t>(sample) + 128u) / 257u);
}

// One 16-bit pixel at from to an 8-bit one at to; to may lie at or before from.
void NarrowPixel(const std::uint8_t* from, std::uint8_t* to) {
    std::uint16_t samples[4];
    std::memcpy(samples, from, sizeof samples);
    const std::uint8_t pixel[4] = {RoundToEightBits(samples[2]), RoundToEightBits(samples[1]),
                                   RoundToEightBits(samples[0]), RoundToEightBits(samples[3])};
    std::memcpy(to, pixel, sizeof pixel);
}

// Each pixel is read whole before its bytes are written, and pixel i is
// written below where pixel i + 1 is read.
void NarrowInPlace(std::uint8_t* row, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) NarrowPixel(row + WideSampleBytes * i, row + NarrowSampleBytes * i);
}

// ---- Text chunks ----

// Split as an APP12 segment's payload is, at spaces (and here at any white
// space, as a text chunk may hold lines), behind the keyword as the first
// token; runs of white space give no empty tokens.
void ParseTextChunk(const spng_text& text) {
    if (!KeywordEquals(text.keyword, ParameterSignature)) return;
    char slots[MaxTextTokens][MaxTextTokenChars + 1] = {};
    std::strncpy(slots[0], text.keyword, MaxTextTokenChars);
    int count = 1;
    int position = 0;
    for (std::size_t i = 0; i < text.length && count < MaxTextTokens; ++i) {
        const char byte = text.text[i];
        const bool separator = byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\0';
        if (separator) {
            if (position > 0) ++count;
            position = 0;
        } else if (position < MaxTextTokenChars) {
            slots[count][position++] = byte;
        }
    }
    if (position > 0 && count < MaxTextTokens) ++count;
    const char* tokens[MaxTextTokens];
    for (int k = 0; k < MaxTextTokens; ++k) tokens[k] = slots[k];
    MarkerParametersFound = ParseMarkerTokens(tokens, count, PendingParameters, false);
}

// The text chunks read so far from the first-th on, in file order; answers
// how many have been read.
std::uint32_t ParseTextsFrom(spng_ctx* context, std::uint32_t first) {
    std::uint32_t count = 0;
    if (spng_get_text(context, nullptr, &count) != 0 || count <= first) return first;
    std::vector<spng_text> texts(count);
    if (spng_get_text(context, texts.data(), &count) != 0) return first;
    for (std::uint32_t i = first; i < count; ++i) ParseTextChunk(texts[i]);
    return count;
}

// ---- The decode ----

struct RowLayout {
    int format;                // libspng's output format
    std::size_t sampleBytes;   // of a pixel in the row buffer, before and after the conversion
    std::size_t libraryBytes;  // of a pixel as libspng writes it
    InPlaceRowConverter convert;
};

// After the chunks before the image data are read, before the decode starts.
RowLayout LayoutOf(spng_ctx* context, const spng_ihdr& header) {
    if (header.bit_depth == SixteenBitDepth)
        return RowLayout{SPNG_FMT_RGBA16, WideSampleBytes, WideSampleBytes, NarrowInPlace};
    const bool paletteRows = header.color_type == SPNG_COLOR_TYPE_INDEXED && header.bit_depth == EightBitDepth &&
                             header.interlace_method == SPNG_INTERLACE_NONE;
    if (paletteRows && FillPaletteTable(context))
        return RowLayout{SPNG_FMT_PNG, NarrowSampleBytes, 1, SpreadPaletteInPlace};
    return RowLayout{SPNG_FMT_RGBA8, NarrowSampleBytes, NarrowSampleBytes, SwapRedBlueInPlace};
}

// Every row to the sink, top first, straight into the place it gives.
bool ReadRowsToSink(spng_ctx* context, const PixelImage& shape, std::size_t decodedBytes, ScanlineSink& sink) {
    for (std::int32_t row = 0; row < shape.height; ++row) {
        std::uint8_t* line = sink.ScanlineBuffer(row);
        const int status = spng_decode_row(context, line, decodedBytes);
        if (status != 0 && status != SPNG_EOI) return false;
        sink.ScanlineDone(row);
    }
    return true;
}

// The pixels of one interlaced pass's row, from where libspng spread them
// in the scratch row to their places in the raster's row.
void PlacePassPixels(const std::uint8_t* scratch, std::uint8_t* target, std::size_t width, int pass,
                     std::size_t sampleBytes) {
    const std::size_t first = Adam7FirstColumn[pass];
    const std::size_t step = Adam7ColumnStep[pass];
    for (std::size_t x = first; x < width; x += step) {
        if (sampleBytes == WideSampleBytes) {
            NarrowPixel(scratch + x * WideSampleBytes, target + x * NarrowSampleBytes);
            continue;
        }
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, scratch + x * NarrowSampleBytes, sizeof pixel);
        pixel = SwapRedBlue(pixel);
        std::memcpy(target + x * NarrowSampleBytes, &pixel, sizeof pixel);
    }
}

// Every row into its place in the raster, bottom-up: an 8-bit row straight
// there, a 16-bit one through a scratch row; an interlaced pass brings only
// its own pixels of a row.
bool ReadRowsToRaster(spng_ctx* context, const spng_ihdr& header, const RowLayout& layout, PixelImage& raster) {
    const auto width = static_cast<std::size_t>(raster.width);
    const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
    std::vector<std::uint8_t> scratch(width * layout.sampleBytes);
    for (;;) {
        // The end can show here already, when the last pass ended with the last call.
        spng_row_info info{};
        const int position = spng_get_row_info(context, &info);
        if (position == SPNG_EOI) return true;
        if (position != 0 || info.row_num >= static_cast<std::uint32_t>(raster.height)) return false;
        if (interlaced && (info.pass < 0 || info.pass >= Adam7Passes)) return false;
        std::uint8_t* target =
            raster.bits + static_cast<std::size_t>(raster.height - 1 - static_cast<std::int32_t>(info.row_num)) *
                              static_cast<std::size_t>(raster.stride);
        const bool direct = !interlaced && layout.sampleBytes == NarrowSampleBytes;
        std::uint8_t* row = direct ? target : scratch.data();
        const int status = spng_decode_row(context, row, direct ? width * layout.libraryBytes : scratch.size());
        if (status != 0 && status != SPNG_EOI) return false;
        if (interlaced) {
            PlacePassPixels(scratch.data(), target, width, info.pass, layout.sampleBytes);
        } else {
            layout.convert(row, width);
            if (!direct) std::memcpy(target, row, width * NarrowSampleBytes);
        }
        if (status == SPNG_EOI) return true;
    }
}

// The header, the text before the image data, the memory check and the
// start of the progressive decode: the picture's shape, or false.
bool StartDecode(spng_ctx* context, spng_ihdr& header, std::uint32_t& textsRead, PixelImage& shape, RowLayout& layout) {
    (void)spng_set_image_limits(context, MaxPictureSide, MaxPictureSide);
    (void)spng_set_chunk_limits(context, PngChunkLimitBytes, PngChunkCacheLimitBytes);
    if (spng_get_ihdr(context, &header) != 0) return false;
    textsRead = ParseTextsFrom(context, 0);

    // Width times height times 4 in 64 bits from values below 2^29 cannot
    // overflow; a picture that with its tiles would not fit in the memory
    // there is is refused before libspng allocates anything for it.
    shape = PixelImage{};
    shape.width = static_cast<std::int32_t>(header.width);
    shape.height = static_cast<std::int32_t>(header.height);
    shape.bitsPerPixel = PixelBits;
    shape.stride = RowStride(PixelBits, shape.width);
    const std::uint64_t bytes = static_cast<std::uint64_t>(shape.stride) * header.height;
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max()) return false;
    if (!MemoryFits(bytes * PictureAndTilesCopies)) return false;

    // Colour chunks (gAMA, sRGB, iCCP) are left alone; tRNS becomes alpha.
    layout = LayoutOf(context, header);
    return spng_decode_image(context, nullptr, 0, layout.format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) == 0;
}

// The rows into the sink, or into a raster of their own when the sink does
// not take them or an interlaced picture brings its rows more than once.
bool DecodeRows(spng_ctx* context, const spng_ihdr& header, const RowLayout& layout, const PixelImage& shape,
                ScanlineSink* sink, PixelImage& image) {
    const auto width = static_cast<std::size_t>(shape.width);
    const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
    if (sink != nullptr && !interlaced && sink->Begin(shape, width * layout.sampleBytes, layout.convert)) {
        const bool complete = ReadRowsToSink(context, shape, width * layout.libraryBytes, *sink);
        sink->End(complete);
        if (!complete) return false;
        image = shape;
        return true;
    }
    PixelImage raster = shape;
    raster.bits = AllocateRaster(static_cast<std::size_t>(shape.stride) * static_cast<std::size_t>(shape.height));
    // No clearing: 32-bit rows have no padding, and every pixel comes in a
    // row (or one pass) of a decode that succeeds.
    if (raster.bits == nullptr) return false;
    if (!ReadRowsToRaster(context, header, layout, raster)) {
        ReleaseRaster(raster.bits);
        return false;
    }
    image = raster;
    return true;
}

}  // namespace

bool DecodePngFile(const char* path, PixelImage& image, ScanlineSink* sink) {
    LastDecodeWarnings = 0;

    // The file, opened once more for the decode, with a read buffer that is
    // released after the file is closed.
    const std::unique_ptr<char[]> readBuffer(new (std::nothrow) char[FileBufferBytes]);
    const OpenedFile file(OpenOutsideFile(path));
    if (file == nullptr) {
        ReportUnopenableFile(path);
        return false;
    }
    // Without it the file is read through stdio's own.
    if (readBuffer != nullptr) (void)std::setvbuf(file.get(), readBuffer.get(), _IOFBF, FileBufferBytes);
    const PngContext context(spng_ctx_new(0));
    if (context == nullptr || spng_set_png_file(context.get(), file.get()) != 0) return false;

    // The header, the early text, the memory check.
    spng_ihdr header{};
    std::uint32_t textsRead = 0;
    PixelImage shape{};
    RowLayout layout{};
    if (!StartDecode(context.get(), header, textsRead, shape, layout)) return false;

    // The rows; a picture that does not come whole is not taken.
    if (!DecodeRows(context.get(), header, layout, shape, sink, image)) return false;

    // The chunks after the image data up to the end: text there is read as
    // it comes, like an APP12 segment after the scans; damage there leaves
    // the picture whole but is a warning, as a file still being written has it.
    if (spng_decode_chunks(context.get()) != 0) ++LastDecodeWarnings;
    (void)ParseTextsFrom(context.get(), textsRead);
    return true;
}
