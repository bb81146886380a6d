// A JPEG file into one bottom-up raster through libjpeg's 6b interface, and
// the capture of the parameter text that a tiled picture carries in APP12.
#include "image/jpeg_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>
#include <sys/stat.h>

#include "image/jpeg_bands.h"
#include "image/jpeg_file_source.h"
#include "image/memory_guard.h"
#include "image/plausible_size.h"
#include "image/processors.h"
#include "image/unattended_decode.h"
#include "params/animation_parameters.h"
#include "params/outside_file.h"
#include "ui/pm.h"

bool MarkerParametersFound = false;
long LastDecodeWarnings = 0;
MarkerTokenParser ParseMarkerTokens = ParseOptionText;

namespace {

// Set by tests; 0: the decoders that help.
int forcedBandDecoders = 0;

constexpr int ParameterMarker = JPEG_APP0 + 12;
// The two bytes of a segment's length field count themselves.
constexpr int SegmentLengthBytes = 2;
constexpr int MaxMarkerTokens = 20;
constexpr int MaxMarkerTokenChars = 100;  // a token that reaches this never ends

// Below this a picture's pages are faulted in at once: a thread for them,
// or faulting them in step by step, would cost more than it saves.
constexpr std::uint64_t PopulateAheadMinBytes = 4 * 1024 * 1024;
// A decoder that faults its rows' pages in itself does so this far ahead.
constexpr std::size_t PopulateStepBytes = 1024 * 1024;

// A file smaller than this is read without asking whether memory is left:
// the question costs more than the answer is worth.
constexpr std::size_t CheckedFileBytes = 64 * 1024 * 1024;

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

struct OutputLayout;

// Where the rows of a decode go when there is a picture buffer: straight
// into their final place where the library's layout is the picture's, else
// through a row of each band's own. Each band's decoder faults the pages of
// its rows in a step ahead of them unless a thread does it for all.
class RasterRows final : public BandRows {
public:
    std::uint8_t* Row(int band, std::int32_t topRow) override;
    void RowDone(int band, std::int32_t topRow) override;
    void BandDone(int band) override { (void)band; }
    bool Prepare(const OutputLayout& layout, std::uint8_t* raster, std::int32_t stride, std::int32_t height,
                 std::size_t width, int bands, bool populateAhead);
    void Release();

private:
    const OutputLayout* layout_ = nullptr;
    std::uint8_t* raster_ = nullptr;
    std::int32_t stride_ = 0;
    std::int32_t height_ = 0;
    std::size_t width_ = 0;
    std::int32_t populateRows_ = 0;  // 0: the pages are not faulted in here
    std::uint8_t* scanlines_[MaxBandDecoders] = {};
    std::int32_t populatedTo_[MaxBandDecoders] = {};
};

// The rows of several decoders into a sink's lanes.
class SinkLanes final : public BandRows {
public:
    explicit SinkLanes(ScanlineSink*& sink) : sink_(sink) {}
    std::uint8_t* Row(int band, std::int32_t topRow) override { return sink_->LaneBuffer(band, topRow); }
    void RowDone(int band, std::int32_t topRow) override { sink_->LaneDone(band, topRow); }
    void BandDone(int band) override { sink_->LaneEnd(band); }

private:
    ScanlineSink*& sink_;
};

// Everything one decode holds. It lives in DecodeJpegFile's frame, outside
// the function that sets the recovery point, so that what changes after the
// recovery point is set is still well defined when control comes back to it.
struct DecodeRecords {
    jpeg_decompress_struct decompressor;
    DecodeErrorManager errors;
    std::FILE* file;             // open until the decode ends; null after
    std::uint64_t fileBytes;     // its size when it was opened
    FileSource* fileSource;      // the file for the caller's decoder
    JpegBytes input;             // the whole file where entries are looked for; malloc'ed
    std::uint8_t* raster;        // the picture until it is handed over
    std::int32_t stride;         // of raster
    ScanlineSink* sink;          // offered the scanlines; null when none or once ended
    bool sinking;                // the sink took them
    BandPlan plan;               // the bands of the decoders side by side
    RasterPopulator* populator;  // faulting raster's pages in ahead of the scanlines
    BandDecoders* bands;         // the decoders of every band but the last
    RestartEntries* entries;     // where decoders can enter the scan
    RasterRows* rasterRows;
    SinkLanes* sinkLanes;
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
    // Empty tokens to fill, from the first slot.
    char slots[MaxMarkerTokens][MaxMarkerTokenChars + 1] = {};
    int index = 0;
    int position = 0;

    // The payload's length. A length field below 2 would make the payload negative: such a
    // segment carries nothing, and reading on would run into the next one.
    const int high = ReadMarkerByte(cinfo);
    const int low = ReadMarkerByte(cinfo);
    const int length = high * 256 + low;
    const int payload = length < SegmentLengthBytes ? 0 : length - SegmentLengthBytes;

    // The payload into tokens. Every byte is read, so that the library goes on right after the segment.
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

    // The unclosed last token is terminated but not counted.
    if (index < MaxMarkerTokens) slots[index][position] = '\0';

    // The closed tokens to the option parser, whose answer is kept.
    const char* tokens[MaxMarkerTokens];
    for (int k = 0; k < MaxMarkerTokens; ++k) tokens[k] = slots[k];
    MarkerParametersFound = ParseMarkerTokens(tokens, index, PendingParameters, false);

    return TRUE;
}

// ---- Scanline conversion ----
// The library writes grey and blue-green-red itself, straight into the
// picture's rows; only CMYK is converted, one scanline at a time, straight
// into the row's final place. The loops are kept plain so that the compiler
// vectorises them; the baseline instruction set has no byte shuffle, so they
// are also built for the processors that do and the loader picks the best.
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

// The same where the scanline stands, for a sink. Each pixel's bytes are
// read before any byte of it or of a later pixel is written.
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

// convert null: the library's scanline is the picture's row as it stands.
struct OutputLayout {
    J_COLOR_SPACE colourSpace;
    int sourceBytes;  // per pixel of the library's scanline
    std::int32_t bitsPerPixel;
    RowConverter convert;
    InPlaceRowConverter convertInPlace;
};

constexpr OutputLayout OutputLayouts[] = {
    {JCS_GRAYSCALE, 1, 8, nullptr, nullptr},
    {JCS_EXT_BGR, 3, 24, nullptr, nullptr},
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

// Red, green and blue come out reversed, as the picture holds them: the
// library's colour conversion writes them in that order, the same values.
void AskForBlueGreenRed(jpeg_decompress_struct& cinfo) {
    if (cinfo.out_color_space == JCS_RGB) cinfo.out_color_space = JCS_EXT_BGR;
}

bool RasterRows::Prepare(const OutputLayout& layout, std::uint8_t* raster, std::int32_t stride, std::int32_t height,
                         std::size_t width, int bands, bool populateAhead) {
    layout_ = &layout;
    raster_ = raster;
    stride_ = stride;
    height_ = height;
    width_ = width;
    populateRows_ = populateAhead ? static_cast<std::int32_t>(std::max<std::size_t>(1, PopulateStepBytes / stride)) : 0;
    for (int k = 0; k < bands; ++k) {
        populatedTo_[k] = -1;
        if (layout.convert == nullptr) continue;
        scanlines_[k] = static_cast<std::uint8_t*>(std::malloc(width * static_cast<std::size_t>(layout.sourceBytes)));
        if (scanlines_[k] == nullptr) return false;
    }
    return true;
}

void RasterRows::Release() {
    for (std::uint8_t*& scanline : scanlines_) {
        std::free(scanline);
        scanline = nullptr;
    }
}

std::uint8_t* RasterRows::Row(int band, std::int32_t topRow) {
    // The first scanline (the top of the picture) goes into the last row of
    // the buffer, each next one a row lower.
    std::uint8_t* row = raster_ + static_cast<std::ptrdiff_t>(height_ - 1 - topRow) * stride_;
    if (populateRows_ > 0 && topRow > populatedTo_[band]) {
        const std::int32_t last = std::min(height_ - 1, topRow + populateRows_ - 1);
        PopulateRaster(raster_ + static_cast<std::ptrdiff_t>(height_ - 1 - last) * stride_,
                       static_cast<std::size_t>(last - topRow + 1) * static_cast<std::size_t>(stride_));
        populatedTo_[band] = last;
    }
    return layout_->convert == nullptr ? row : scanlines_[band];
}

void RasterRows::RowDone(int band, std::int32_t topRow) {
    if (layout_->convert == nullptr) return;
    layout_->convert(scanlines_[band], raster_ + static_cast<std::ptrdiff_t>(height_ - 1 - topRow) * stride_, width_);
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

// The whole file in one buffer, for decoders that enter the scan at its
// restart markers; false when there is no memory for it. A file that cannot
// be read further ends where reading stopped, as the library would find it.
bool ReadWholeFile(std::FILE* file, JpegBytes& input) {
    std::rewind(file);
    struct stat status {};
    std::size_t capacity = 0;
    if (fstat(fileno(file), &status) == 0 && status.st_size > 0) capacity = static_cast<std::size_t>(status.st_size);
    if (capacity >= CheckedFileBytes && !MemoryFits(capacity)) return false;
    auto* data = static_cast<unsigned char*>(std::malloc(std::max<std::size_t>(capacity, 1)));
    if (data == nullptr) return false;
    std::size_t size = 0;
    for (;;) {
        size += std::fread(data + size, 1, capacity - size, file);
        if (size < capacity) break;
        // A file that grew since it was measured is read to its end.
        int next = std::fgetc(file);
        if (next == EOF) break;
        const std::size_t larger = capacity * 2 + 1;
        auto* grown = larger < CheckedFileBytes || MemoryFits(larger)
                          ? static_cast<unsigned char*>(std::realloc(data, larger))
                          : nullptr;
        if (grown == nullptr) {
            std::free(data);
            return false;
        }
        data = grown;
        capacity = larger;
        data[size++] = static_cast<unsigned char>(next);
    }
    input = JpegBytes{data, size};
    return true;
}

// Stops the decoders of the other bands, destroys the decompressor and
// frees the file's bytes and a picture that was not handed over: once, on
// every path after the file was read.
void EndDecode(DecodeRecords& records) {
    records.bands->Stop();
    // A sink still taking scanlines learns that no more come, and stops its work.
    if (records.sinking) records.sink->End(false);
    records.sinking = false;
    records.populator->Finish();
    records.rasterRows->Release();
    jpeg_destroy_decompress(&records.decompressor);
    std::free(const_cast<unsigned char*>(records.input.data));
    records.input = JpegBytes{};
    // Closing a file that was only read loses nothing.
    if (records.file != nullptr) (void)std::fclose(records.file);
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

// The header with its markers (the APP12 text parsed on the way), before
// anything is decided from them. With TRUE, jpeg_read_header either finds an
// image or raises an error, and the source never suspends; neither answer
// says more.
void ReadHeader(jpeg_decompress_struct& cinfo) {
    (void)jpeg_read_header(&cinfo, TRUE);
}

// Whether a thread that faults pages in would have a processor of its own.
bool ProcessorToSpare() {
    return ProcessorsAvailable() > 1;
}

// The picture's size and its buffer. Width times height times depth is
// computed in 64 bits from values below 2^16, so it cannot overflow; a
// size_t too narrow for the product fails like memory that cannot be had,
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
    // A large one is faulted in while the scanlines arrive: by a thread of its
    // own for one decoder with a processor to spare, else by each decoder a
    // step ahead of its rows, so that its pages are touched in the order
    // they are written.
    bool populateAhead = false;
    if (bytes < PopulateAheadMinBytes) {
        records.raster = AllocateRaster(static_cast<std::size_t>(bytes));
    } else {
        records.raster = AllocateRasterUnpopulated(static_cast<std::size_t>(bytes));
        populateAhead =
            records.raster != nullptr && (records.plan.count > 1 || !ProcessorToSpare() ||
                                          !records.populator->Start(records.raster, static_cast<std::size_t>(bytes)));
    }
    return records.raster != nullptr &&
           records.rasterRows->Prepare(*layout, records.raster, records.stride, image.height, cinfo.output_width,
                                       records.plan.count, populateAhead);
}

// The picture's size, and whether the sink takes the scanlines instead of a
// picture buffer: in lanes for decoders side by side, or else those of one
// decoder. A picture that the memory check would refuse is not offered, so
// that the picture buffer refuses it.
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
    const bool lanes = records.plan.count > 1 &&
                       records.sink->BeginLanes(shape, scanlineBytes, layout->convertInPlace, records.plan.count);
    if (!lanes) {
        if (!records.sink->Begin(shape, scanlineBytes, layout->convertInPlace)) return false;
        records.plan = BandPlan{1, {0, shape.height}};
    }
    records.sinking = true;
    image.width = shape.width;
    image.height = shape.height;
    records.stride = shape.stride;
    return true;
}

// One decoder's rows for a sink: each scanline straight into the place the
// sink gives, one at a time, top first.
void ReadScanlinesToSink(jpeg_decompress_struct& cinfo, ScanlineSink& sink) {
    while (cinfo.output_scanline < cinfo.output_height) {
        const auto topRow = static_cast<std::int32_t>(cinfo.output_scanline);
        JSAMPROW row = sink.ScanlineBuffer(topRow);
        (void)jpeg_read_scanlines(&cinfo, &row, 1);
        sink.ScanlineDone(topRow);
    }
}

// The rows from the last band's start to the bottom, after skipping (the
// entropy decode alone) everything above it: with one band, every row.
void ReadLastBand(jpeg_decompress_struct& cinfo, const BandPlan& plan, BandRows& rows) {
    const int band = plan.count - 1;
    if (plan.starts[band] > 0) (void)jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(plan.starts[band]));
    while (cinfo.output_scanline < cinfo.output_height) {
        const auto topRow = static_cast<std::int32_t>(cinfo.output_scanline);
        JSAMPROW row = rows.Row(band, topRow);
        // The source never suspends, so each call delivers its one line.
        (void)jpeg_read_scanlines(&cinfo, &row, 1);
        rows.RowDone(band, topRow);
    }
    rows.BandDone(band);
}

// The decode of the file's bytes. The recovery point is set here; this
// function holds nothing with a destructor, and nothing of its own changes
// after the point is set.
bool DecodeFileBytes(DecodeRecords& records, PixelImage& image) {
    jpeg_decompress_struct& cinfo = records.decompressor;

    // The error manager, whose error exit comes back to the recovery point.
    cinfo.err = jpeg_std_error(&records.errors.pub);
    records.errors.pub.error_exit = DecodeErrorExit;
    StopAtFirstWarningWhenAsked(records.errors.pub);
    if (setjmp(records.errors.recovery) != 0) {
        EndDecode(records);
        return false;
    }

    // The decompressor with the APP12 capture, the header, and the output
    // the picture holds as it stands.
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    jpeg_set_marker_processor(&cinfo, ParameterMarker, ReadParameterMarker);
    UseFileSource(cinfo, *records.fileSource, fileno(records.file));
    ReadHeader(cinfo);
    RefuseFileTooSmallForPicture(&cinfo, records.fileBytes);
    const auto scanStart = static_cast<std::size_t>(FileSourcePosition(*records.fileSource));
    // Decoders enter a scan at its restart markers, found in the whole file.
    if (cinfo.restart_interval != 0 && !ReadWholeFile(records.file, records.input)) {
        EndDecode(records);
        return false;
    }
    AskForBlueGreenRed(cinfo);
    LimitLibraryMemory(cinfo);
    (void)jpeg_start_decompress(&cinfo);

    // The bands, and where the rows go: the sink, or a picture buffer of the
    // library's output size in a depth the raster holds.
    const OutputLayout* layout = FindOutputLayout(cinfo);
    const JpegBytes bytes{records.input.data, records.input.data != nullptr
                                                  ? records.input.size
                                                  : static_cast<std::size_t>(records.fileBytes)};
    records.plan = PlanBands(cinfo, bytes, scanStart, forcedBandDecoders, *records.entries);
    if (!OfferToSink(cinfo, layout, records, image) && !AllocatePicture(cinfo, layout, records, image)) {
        EndDecode(records);
        return false;
    }

    // Every row, top first, the other bands on decoders of their own.
    if (records.sinking && records.plan.count == 1) {
        ReadScanlinesToSink(cinfo, *records.sink);
    } else {
        BandRows& rows = records.sinking ? static_cast<BandRows&>(*records.sinkLanes) : *records.rasterRows;
        records.bands->Start(records.input, fileno(records.file), cinfo.out_color_space, records.plan, rows,
                             *records.entries);
        if (!records.plan.entered) ReadLastBand(cinfo, records.plan, rows);
        if (!records.bands->Finish()) {
            EndDecode(records);
            return false;
        }
    }

    // The markers after the scan (which decoders that entered it have read
    // and the warnings they met), then the picture to the caller. The source
    // cannot suspend here either.
    if (records.plan.entered)
        records.bands->ReplayWarnings(reinterpret_cast<j_common_ptr>(&cinfo));
    else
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
    BandDecoders bands;
    RestartEntries entries;
    RasterRows rasterRows;
    FileSource fileSource;
    DecodeRecords records{};
    SinkLanes sinkLanes(records.sink);
    records.sink = sink;
    records.populator = &populator;
    records.bands = &bands;
    records.entries = &entries;
    records.rasterRows = &rasterRows;
    records.sinkLanes = &sinkLanes;
    records.fileSource = &fileSource;
    LastDecodeWarnings = 0;

    // The file, opened for binary reading; the decoders read it as they go.
    records.file = OpenOutsideFile(path);
    if (records.file == nullptr) {
        ReportUnopenableFile(path);
        return false;
    }
    struct stat status {};
    if (fstat(fileno(records.file), &status) == 0 && status.st_size > 0)
        records.fileBytes = static_cast<std::uint64_t>(status.st_size);
    return DecodeFileBytes(records, image);
}

void SetBandDecoders(int count) {
    forcedBandDecoders = count;
}
