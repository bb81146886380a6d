// A JPEG file into one bottom-up raster through libjpeg's 6b interface, and
// the capture of the parameter text that a tiled picture carries in APP12.
#include "image/jpeg_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "image/memory_guard.h"
#include "image/plausible_size.h"
#include "image/unattended_decode.h"
#include "params/animation_parameters.h"
#include "params/outside_file.h"
#include "ui/pm.h"

bool MarkerParametersFound = false;
long LastDecodeWarnings = 0;
MarkerTokenParser ParseMarkerTokens = ParseOptionText;

namespace {

constexpr int ParameterMarker = JPEG_APP0 + 12;
// The two bytes of a segment's length field count themselves.
constexpr int SegmentLengthBytes = 2;
constexpr int MaxMarkerTokens = 20;
constexpr int MaxMarkerTokenChars = 100;  // a token that reaches this never ends

// Below this a picture's pages are faulted in at once: a thread for them
// would cost more than it saves.
constexpr std::uint64_t PopulateAheadMinBytes = 4 * 1024 * 1024;

// The load holds the picture and then as much again in tiles.
constexpr std::uint64_t PictureAndTilesCopies = 2;

constexpr std::string_view OpenFailureText = "Die Datei\n%s\nkann nicht geöffnet werden.";
constexpr std::string_view PathPlaceholder = "%s";

// The library's error manager followed by the recovery point of the decode
// in progress; DecodeErrorExit finds the one from the other.
struct DecodeErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf recovery;
};

// Everything one decode holds. It lives in DecodeJpegFile's frame, outside
// the function that sets the recovery point, so that what changes after the
// recovery point is set is still well defined when control comes back to it.
struct DecodeRecords {
    jpeg_decompress_struct decompressor;
    DecodeErrorManager errors;
    std::FILE* file;
    std::uint8_t* raster;        // the picture until it is handed over
    std::int32_t stride;         // of raster
    ScanlineSink* sink;          // offered the scanlines; null when none or once ended
    bool sinking;                // the sink took them
    RasterPopulator* populator;  // faulting raster's pages in ahead of the scanlines
};

// ---- Error manager ----

[[noreturn]] void DecodeErrorExit(j_common_ptr common) {
    (*common->err->output_message)(common);
    // pub is the first member, so the manager starts where its pub does.
    std::longjmp(reinterpret_cast<DecodeErrorManager*>(common->err)->recovery, 1);
}

// ---- APP12 capture ----
// The library calls these in the middle of its own work, and a library error
// leaves them by way of the recovery point: they hold nothing that would need
// a destructor.

int ReadMarkerByte(j_decompress_ptr cinfo) {
    jpeg_source_mgr* source = cinfo->src;
    if (source->bytes_in_buffer == 0 && !(*source->fill_input_buffer)(cinfo)) {
        cinfo->err->msg_code = JERR_CANT_SUSPEND;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    const int byte = *source->next_input_byte;
    ++source->next_input_byte;
    --source->bytes_in_buffer;
    return byte;
}

boolean ReadParameterMarker(j_decompress_ptr cinfo) {
    // 1.
    char slots[MaxMarkerTokens][MaxMarkerTokenChars + 1] = {};
    int index = 0;
    int position = 0;

    // 2. A length field below 2 would make the payload negative: such a
    // segment carries nothing, and reading on would run into the next one.
    const int high = ReadMarkerByte(cinfo);
    const int low = ReadMarkerByte(cinfo);
    const int length = high * 256 + low;
    const int payload = length < SegmentLengthBytes ? 0 : length - SegmentLengthBytes;

    // 3. Every byte is read, so that the library goes on right after the segment.
    for (int i = 0; i < payload; ++i) {
        char byte = static_cast<char>(ReadMarkerByte(cinfo));
        if (position == MaxMarkerTokenChars || index == MaxMarkerTokens) continue;
        if (byte == ' ') byte = '\0';
        slots[index][position++] = byte;
        if (byte == '\0') {
            ++index;
            position = 0;
        }
    }

    // 4. The unclosed last token is terminated but not counted.
    if (index < MaxMarkerTokens) slots[index][position] = '\0';

    // 5 and 6.
    const char* tokens[MaxMarkerTokens];
    for (int k = 0; k < MaxMarkerTokens; ++k) tokens[k] = slots[k];
    MarkerParametersFound = ParseMarkerTokens(tokens, index, PendingParameters, false);

    // 7.
    return TRUE;
}

// ---- Scanline conversion ----
// One call per scanline, straight into the row's final place. The loops are
// kept plain so that the compiler vectorises them; the baseline instruction
// set has no byte shuffle, so they are also built for the processors that do
// and the loader picks the best (a byte-wise swap costs three times a copy,
// the shuffled one little more than a copy).
// The thread sanitizer instruments the resolver that picks a clone, and the
// loader runs it before the sanitizer is set up: that build has no clones.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAL_ROW_CLONES
#endif
#endif
#ifndef KAL_ROW_CLONES
#define KAL_ROW_CLONES [[gnu::target_clones("default", "ssse3", "avx2")]]
#endif

using RowConverter = void (*)(const JSAMPLE* __restrict source, std::uint8_t* __restrict target, std::size_t width);

void CopyGreyRow(const JSAMPLE* __restrict source, std::uint8_t* __restrict target, std::size_t width) {
    std::memcpy(target, source, width);
}

KAL_ROW_CLONES void ReverseRgbRow(const JSAMPLE* __restrict source, std::uint8_t* __restrict target,
                                  std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        target[3 * i + 0] = source[3 * i + 2];
        target[3 * i + 1] = source[3 * i + 1];
        target[3 * i + 2] = source[3 * i + 0];
    }
}

// No colour conversion: the first three components stand for red, green and
// blue, the fourth is dropped.
KAL_ROW_CLONES void ReverseCmyRow(const JSAMPLE* __restrict source, std::uint8_t* __restrict target,
                                  std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        target[3 * i + 0] = source[4 * i + 2];
        target[3 * i + 1] = source[4 * i + 1];
        target[3 * i + 2] = source[4 * i + 0];
    }
}

// The same conversions where the scanline stands, for a sink. Each pixel's
// bytes are read before any byte of it or of a later pixel is written.
KAL_ROW_CLONES void ReverseRgbInPlace(std::uint8_t* row, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint8_t red = row[3 * i + 0];
        row[3 * i + 0] = row[3 * i + 2];
        row[3 * i + 2] = red;
    }
}

void ReverseCmyInPlace(std::uint8_t* row, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint8_t cyan = row[4 * i + 0];
        const std::uint8_t magenta = row[4 * i + 1];
        const std::uint8_t yellow = row[4 * i + 2];
        row[3 * i + 0] = yellow;
        row[3 * i + 1] = magenta;
        row[3 * i + 2] = cyan;
    }
}

struct OutputLayout {
    J_COLOR_SPACE colourSpace;
    int sourceBytes;  // per pixel of the library's scanline
    std::int32_t bitsPerPixel;
    RowConverter convert;
    InPlaceRowConverter convertInPlace;  // null: the scanline is already in place
};

constexpr OutputLayout OutputLayouts[] = {
    {JCS_GRAYSCALE, 1, 8, CopyGreyRow, nullptr},
    {JCS_RGB, 3, 24, ReverseRgbRow, ReverseRgbInPlace},
    {JCS_CMYK, 4, 24, ReverseCmyRow, ReverseCmyInPlace},
};

// Null for a colour space the raster cannot hold (in practice JCS_UNKNOWN,
// two or more than four components).
const OutputLayout* FindOutputLayout(const jpeg_decompress_struct& cinfo) {
    for (const OutputLayout& layout : OutputLayouts)
        if (layout.colourSpace == cinfo.out_color_space && layout.sourceBytes == cinfo.output_components)
            return &layout;
    return nullptr;
}

// ---- The decode ----

}  // namespace

void ReportUnopenableFile(const char* path) {
    // A decode no one waits for fails without a word.
    if (!ShowUnopenableFileMessage) return;
    // Plain substitution: the path is never read as a format.
    const std::size_t at = OpenFailureText.find(PathPlaceholder);
    std::string text(OpenFailureText.substr(0, at));
    text += path;
    text += OpenFailureText.substr(at + PathPlaceholder.size());
    // An OK box has nothing to answer.
    (void)WinMessageBox(HWND_DESKTOP, nullptr, text.c_str(), nullptr, 0, MB_OK | MB_ICONHAND);
}

namespace {

// Destroys the decompressor, closes the file and frees a picture that was not
// handed over: once, on every path after the file was opened.
void EndDecode(DecodeRecords& records) {
    // A sink still taking scanlines learns that no more come, and stops its work.
    if (records.sinking) records.sink->End(false);
    records.sinking = false;
    records.populator->Finish();
    jpeg_destroy_decompress(&records.decompressor);
    // Closing a file that was only read loses nothing.
    (void)std::fclose(records.file);
    records.file = nullptr;
    ReleaseRaster(records.raster);
    records.raster = nullptr;
}

// A file of several scans makes the library keep every coefficient of the
// picture until its last scan, beside the picture buffer being filled. Its
// whole-picture arrays get what the picture leaves; arrays that would need
// more end the decode as a library error ("Backing store not supported")
// before they are allocated. A file of one scan has no such arrays, and the
// memory is not even looked at.
void LimitLibraryMemory(jpeg_decompress_struct& cinfo) {
    if (!jpeg_has_multiple_scans(&cinfo)) return;
    const std::int32_t depth = cinfo.out_color_space == JCS_GRAYSCALE ? 8 : 24;
    const std::uint64_t picture =
        static_cast<std::uint64_t>(RowStride(depth, static_cast<std::int32_t>(cinfo.image_width))) * cinfo.image_height;
    const std::uint64_t available = AvailableMemoryBytes();
    const std::uint64_t left = available > picture ? available - picture : 0;
    // 0 would mean no limit at all.
    cinfo.mem->max_memory_to_use =
        static_cast<long>(std::clamp<std::uint64_t>(left, 1, std::numeric_limits<long>::max()));
}

// Steps 5 to 7: the picture's size, and its buffer. Width times height times
// depth is computed in 64 bits from values below 2^16, so it cannot overflow;
// a size_t too narrow for the product fails like memory that cannot be had,
// and so does a picture that with its tiles would not fit in the memory
// there is: it is refused before anything of it is allocated.
bool AllocatePicture(const jpeg_decompress_struct& cinfo, const OutputLayout* layout, DecodeRecords& records,
                     PixelImage& image) {
    image.width = static_cast<std::int32_t>(cinfo.output_width);
    image.height = static_cast<std::int32_t>(cinfo.output_height);
    if (layout == nullptr) return false;
    records.stride = RowStride(layout->bitsPerPixel, image.width);
    const std::uint64_t bytes = static_cast<std::uint64_t>(records.stride) * cinfo.output_height;
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max()) return false;
    if (!MemoryFits(bytes * PictureAndTilesCopies)) return false;
    // A large one is faulted in on another processor while the scanlines
    // arrive, as far as a thread can be had.
    if (bytes < PopulateAheadMinBytes) {
        records.raster = AllocateRaster(static_cast<std::size_t>(bytes));
    } else {
        records.raster = AllocateRasterUnpopulated(static_cast<std::size_t>(bytes));
        if (records.raster != nullptr) (void)records.populator->Start(records.raster, static_cast<std::size_t>(bytes));
    }
    return records.raster != nullptr;
}

// Steps 5 to 7 with a sink: the picture's size, and whether the sink takes
// the scanlines instead of a picture buffer. A picture that the memory check
// would refuse is not offered, so that the picture buffer refuses it.
bool OfferToSink(const jpeg_decompress_struct& cinfo, const OutputLayout* layout, DecodeRecords& records,
                 PixelImage& image) {
    if (records.sink == nullptr || layout == nullptr) return false;
    PixelImage shape{};
    shape.width = static_cast<std::int32_t>(cinfo.output_width);
    shape.height = static_cast<std::int32_t>(cinfo.output_height);
    shape.bitsPerPixel = layout->bitsPerPixel;
    shape.stride = RowStride(layout->bitsPerPixel, shape.width);
    if (shape.stride == 0) return false;
    const std::uint64_t bytes = static_cast<std::uint64_t>(shape.stride) * cinfo.output_height;
    if (bytes > std::numeric_limits<std::size_t>::max() || !MemoryFits(bytes * PictureAndTilesCopies)) return false;
    const std::size_t scanlineBytes = static_cast<std::size_t>(cinfo.output_width) * layout->sourceBytes;
    if (!records.sink->Begin(shape, scanlineBytes, layout->convertInPlace)) return false;
    records.sinking = true;
    image.width = shape.width;
    image.height = shape.height;
    records.stride = shape.stride;
    return true;
}

// Steps 8 and 9 for a sink: each scanline straight into the place the sink
// gives, one at a time, top first.
void ReadScanlinesToSink(jpeg_decompress_struct& cinfo, ScanlineSink& sink) {
    while (cinfo.output_scanline < cinfo.output_height) {
        const auto topRow = static_cast<std::int32_t>(cinfo.output_scanline);
        JSAMPROW row = sink.ScanlineBuffer(topRow);
        (void)jpeg_read_scanlines(&cinfo, &row, 1);
        sink.ScanlineDone(topRow);
    }
}

// Steps 8 and 9: the first scanline (the top of the picture) goes into the
// last row of the buffer, each next one a row lower.
void ReadAllScanlines(jpeg_decompress_struct& cinfo, const OutputLayout& layout, std::uint8_t* raster,
                      std::int32_t stride) {
    const JDIMENSION rowSamples = cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, rowSamples, 1);
    const std::size_t width = cinfo.output_width;
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t rowFromBottom = cinfo.output_height - 1 - cinfo.output_scanline;
        // The stdio source never suspends, so each call delivers its one line.
        (void)jpeg_read_scanlines(&cinfo, row, 1);
        layout.convert(row[0], raster + rowFromBottom * static_cast<std::size_t>(stride), width);
    }
}

// Steps 2 to 10 on the opened file. The recovery point is set here; this
// function holds nothing with a destructor, and nothing of its own changes
// after the point is set.
bool DecodeOpenedFile(DecodeRecords& records, PixelImage& image) {
    jpeg_decompress_struct& cinfo = records.decompressor;

    // 2.
    cinfo.err = jpeg_std_error(&records.errors.pub);
    records.errors.pub.error_exit = DecodeErrorExit;
    StopAtFirstWarningWhenAsked(records.errors.pub);

    // 3.
    if (setjmp(records.errors.recovery) != 0) {
        EndDecode(records);
        return false;
    }

    // 4. With TRUE, jpeg_read_header either finds an image or raises an error,
    // and the stdio source never suspends; neither answer says more.
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    jpeg_set_marker_processor(&cinfo, ParameterMarker, ReadParameterMarker);
    jpeg_stdio_src(&cinfo, records.file);
    (void)jpeg_read_header(&cinfo, TRUE);
    RefuseFileTooSmallForPicture(&cinfo, records.file);
    LimitLibraryMemory(cinfo);
    (void)jpeg_start_decompress(&cinfo);

    // 5 to 7.
    const OutputLayout* layout = FindOutputLayout(cinfo);
    if (!OfferToSink(cinfo, layout, records, image) && !AllocatePicture(cinfo, layout, records, image)) {
        EndDecode(records);
        return false;
    }

    // 8 and 9.
    if (records.sinking)
        ReadScanlinesToSink(cinfo, *records.sink);
    else
        ReadAllScanlines(cinfo, *layout, records.raster, records.stride);

    // 10. The source cannot suspend here either.
    (void)jpeg_finish_decompress(&cinfo);
    records.populator->Finish();
    if (records.sinking) {
        records.sinking = false;
        records.sink->End(true);
    }
    image.bits = records.raster;
    image.stride = records.stride;
    image.bitsPerPixel = layout->bitsPerPixel;
    records.raster = nullptr;
    LastDecodeWarnings = records.errors.pub.num_warnings;
    EndDecode(records);
    return true;
}

}  // namespace

bool DecodeJpegFile(const char* path, PixelImage& image) {
    return DecodeJpegFile(path, image, nullptr);
}

bool DecodeJpegFile(const char* path, PixelImage& image, ScanlineSink* sink) {
    RasterPopulator populator;
    DecodeRecords records{};
    records.sink = sink;
    records.populator = &populator;
    LastDecodeWarnings = 0;

    // 1.
    records.file = OpenOutsideFile(path);
    if (records.file == nullptr) {
        ReportUnopenableFile(path);
        return false;
    }
    return DecodeOpenedFile(records, image);
}
