#include "image/jpeg_bands.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <system_error>

#include "image/jpeg_file_source.h"
#include "image/processors.h"

namespace {

// Past four decoders the bands gain little (0.57 of one decoder's time at
// four, 0.55 at six), and the processors are better left to the rest.
constexpr int MaxAutomaticDecoders = 4;
// Below this the threads and the headers read again cost more than they save.
constexpr std::uint64_t MinBandPixels = 512 * 1024;
// What a row costs, per pixel, measured on photographs, pixel art and noise
// (libjpeg-turbo 2.1, 4:2:0, quality 90): skipping it is the entropy decode
// alone, about proportional to the compressed bits; decoding it adds the
// inverse transform, upsampling and colour conversion, per output sample,
// and placing it the first touch of its pages and the copy, per byte.
constexpr double SkipNsPerBit = 1.3;
constexpr double DecodeNsPerSample = 0.5;
constexpr double PlaceNsPerByte = 0.53;
// A band is at least this many rows of MCUs.
constexpr int MinMcuRowsPerBand = 2;

// Past three processors one is left for faulting the output's pages in.
int AutomaticDecoders() {
    const int processors = ProcessorsAvailable();
    return std::min(processors > 3 ? processors - 1 : processors, MaxAutomaticDecoders);
}

// A band enters the scan one row of MCUs above its first row, whose
// rows give the context of that first row's upsampling.
constexpr int EntryLeadMcuRows = 1;

// A decoder whose messages go nowhere: the caller's decoder reports them.
// An entered band's keeps the warnings met in its stretch of the scan.
struct QuietErrors {
    jpeg_error_mgr pub;
    std::jmp_buf recovery;
    const EntrySource* source = nullptr;
    BandWarnings* warnings = nullptr;
};

[[noreturn]] void QuietExit(j_common_ptr common) {
    // pub is the first member, so the manager starts where its pub does.
    std::longjmp(reinterpret_cast<QuietErrors*>(common->err)->recovery, 1);
}

void NoMessage(j_common_ptr, int) {}
void NoOutput(j_common_ptr) {}

struct BandJob {
    JpegBytes bytes;  // null data: the file, through fileSource
    int descriptor;
    FileSource* fileSource;
    J_COLOR_SPACE colourSpace;
    int band;
    JDIMENSION first;
    JDIMENSION end;
    BandRows* rows;
    const std::atomic<bool>* stop;
    // An entered band's: its decoder's row 0 is the picture's row rowOffset.
    const RestartEntries* entries = nullptr;
    std::size_t from = 0;
    std::size_t ownTo = 0;
    std::int32_t rowOffset = 0;
    std::int32_t rowsLeft = 0;  // from rowOffset to the picture's bottom
    bool last = false;
};

// The band's rows after the first `first` of its decoder, into their places.
void ReadBandRows(jpeg_decompress_struct& cinfo, const BandJob& job) {
    if (job.first > 0) (void)jpeg_skip_scanlines(&cinfo, job.first);
    while (cinfo.output_scanline < job.end && !job.stop->load(std::memory_order_relaxed)) {
        const auto top = static_cast<std::int32_t>(cinfo.output_scanline) + job.rowOffset;
        JSAMPROW row = job.rows->Row(job.band, top);
        (void)jpeg_read_scanlines(&cinfo, &row, 1);
        job.rows->RowDone(job.band, top);
    }
}

// The recovery point is set here; nothing here has a destructor, and
// nothing set before the point changes after it.
bool DecodeBandQuietly(jpeg_decompress_struct& cinfo, QuietErrors& errors, const BandJob& job) {
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = QuietExit;
    errors.pub.emit_message = NoMessage;
    errors.pub.output_message = NoOutput;
    if (setjmp(errors.recovery) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    if (job.bytes.data == nullptr)
        UseFileSource(cinfo, *job.fileSource, job.descriptor);
    else
        jpeg_mem_src(&cinfo, job.bytes.data, static_cast<unsigned long>(job.bytes.size));
    (void)jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = job.colourSpace;
    (void)jpeg_start_decompress(&cinfo);
    ReadBandRows(cinfo, job);
    const bool complete = cinfo.output_scanline >= job.end;
    if (complete) job.rows->BandDone(job.band);
    jpeg_destroy_decompress(&cinfo);
    return complete;
}

// A warning of an entered band's stretch of the scan: the first is kept
// whole, the others counted.
void KeepOwnWarning(j_common_ptr common, int level) {
    if (level >= 0) return;
    auto* errors = reinterpret_cast<QuietErrors*>(common->err);
    if (!InEntryStretch(*errors->source)) return;
    BandWarnings* kept = errors->warnings;
    if (kept->count++ > 0) return;
    kept->code = common->err->msg_code;
    std::memcpy(&kept->parameters, &common->err->msg_parm, sizeof kept->parameters);
}

// The same for a band that enters the scan; the last band reads on to the
// end marker, as one decoder would at the end.
bool DecodeEnteredBandQuietly(jpeg_decompress_struct& cinfo, QuietErrors& errors, EntrySource& source,
                              const BandJob& job) {
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = QuietExit;
    errors.pub.emit_message = KeepOwnWarning;
    errors.pub.output_message = NoOutput;
    errors.source = &source;
    if (setjmp(errors.recovery) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    UseEntrySource(cinfo, source, job.bytes, *job.entries, job.from, job.ownTo, job.rowsLeft);
    (void)jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = job.colourSpace;
    (void)jpeg_start_decompress(&cinfo);
    ReadBandRows(cinfo, job);
    const bool complete = cinfo.output_scanline >= job.end;
    if (complete && job.last) (void)jpeg_finish_decompress(&cinfo);
    if (complete) job.rows->BandDone(job.band);
    jpeg_destroy_decompress(&cinfo);
    return complete;
}

// Skipping a row against decoding and placing it.
double SkipCostPerRowCost(const jpeg_decompress_struct& cinfo, std::size_t compressedBytes) {
    const double pixels = static_cast<double>(cinfo.output_width) * cinfo.output_height;
    const double bitsPerPixel = static_cast<double>(compressedBytes) * 8.0 / pixels;
    const double skip = SkipNsPerBit * bitsPerPixel;
    const double samples = cinfo.output_components;
    // The picture holds three bytes of the four CMYK samples.
    const double bytes = std::min(samples, 3.0);
    return skip / (skip + DecodeNsPerSample * samples + PlaceNsPerByte * bytes);
}

}  // namespace

namespace {

// Equal bands, each starting a row of MCUs below an entry of the scan;
// count 1 when the entries give no second band.
BandPlan PlanEnteredBands(std::int32_t height, std::int32_t rowUnit, std::int32_t units, int count,
                          const RestartEntries& entries) {
    BandPlan plan;
    plan.starts[1] = height;
    const auto entryCount = static_cast<std::int32_t>(entries.offsets.size());
    int previous = 0;
    int bands = 1;
    for (int k = 1; k < count; ++k) {
        const double ideal = (static_cast<double>(units) * k / count - EntryLeadMcuRows) / entries.stepMcuRows;
        const int entry = std::max(previous + 1, static_cast<int>(std::lround(ideal)));
        if (entry >= entryCount || entry * entries.stepMcuRows + EntryLeadMcuRows >= units) break;
        plan.entries[bands] = entry;
        plan.entryRows[bands] = entry * entries.stepMcuRows * rowUnit;
        plan.starts[bands] = plan.entryRows[bands] + EntryLeadMcuRows * rowUnit;
        previous = entry;
        ++bands;
    }
    if (bands == 1 || plan.starts[bands - 1] >= height) return BandPlan{1, {0, height}};
    plan.starts[bands] = height;
    plan.count = bands;
    plan.entered = true;
    return plan;
}

}  // namespace

BandPlan PlanBands(const jpeg_decompress_struct& cinfo, JpegBytes bytes, std::size_t scanStart, int forced,
                   RestartEntries& entries) {
    BandPlan plan;
    const auto height = static_cast<std::int32_t>(cinfo.output_height);
    plan.starts[1] = height;
    auto& scan = const_cast<jpeg_decompress_struct&>(cinfo);
    if (cinfo.progressive_mode || cinfo.arith_code || jpeg_has_multiple_scans(&scan)) return plan;
    const std::int32_t rowUnit = cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size;
    if (rowUnit < 1 || cinfo.output_width < 1) return plan;
    const std::int32_t units = (height + rowUnit - 1) / rowUnit;
    const int most = std::min(MaxBandDecoders, units / MinMcuRowsPerBand);
    const std::uint64_t pixels = static_cast<std::uint64_t>(cinfo.output_width) * cinfo.output_height;
    int wanted = forced;
    if (wanted <= 0) wanted = pixels < MinBandPixels ? 1 : AutomaticDecoders();
    const int count = std::clamp(wanted, 1, std::max(1, most));
    if (count == 1) return plan;
    entries = FindRestartEntries(cinfo, bytes, scanStart);
    if (entries.stepMcuRows > 0) {
        const BandPlan entered = PlanEnteredBands(height, rowUnit, units, count, entries);
        if (entered.entered) return entered;
    }

    // Band k costs skipping its start and decoding its rows; all cost the
    // first band's decode when start k = L (1 - q^k) / r, q = 1 - r, with
    // L = units r / (1 - q^count) the first band's length.
    const double r = std::clamp(SkipCostPerRowCost(cinfo, bytes.size), 0.05, 0.95);
    const double q = 1.0 - r;
    const double first = units * r / (1.0 - std::pow(q, count));
    std::int32_t previous = 0;
    for (int k = 1; k < count; ++k) {
        const auto ideal = static_cast<std::int32_t>(std::lround(first * (1.0 - std::pow(q, k)) / r));
        previous = std::clamp(ideal, previous + 1, units - (count - k));
        plan.starts[k] = std::min(height, previous * rowUnit);
    }
    plan.starts[count] = height;
    plan.count = count;
    return plan;
}

void BandDecoders::Start(JpegBytes bytes, int descriptor, J_COLOR_SPACE colourSpace, const BandPlan& plan,
                         BandRows& rows, const RestartEntries& entries) {
    bytes_ = bytes;
    descriptor_ = descriptor;
    entries_ = &entries;
    colourSpace_ = colourSpace;
    plan_ = plan;
    rows_ = &rows;
    stop_ = false;
    for (int k = 0; k + 1 < plan_.count; ++k) {
        bands_[k].done = false;
        try {
            bands_[k].thread = WorkerThread(&BandDecoders::Run, this, k);
        } catch (const std::system_error&) {
        }
    }
}

void BandDecoders::Run(int band) {
    jpeg_decompress_struct cinfo{};
    QuietErrors errors{};
    // Its piece of the file stays uninitialised until read.
    FileSource fileSource;
    BandJob job{bytes_,
                descriptor_,
                &fileSource,
                colourSpace_,
                band,
                static_cast<JDIMENSION>(plan_.starts[band]),
                static_cast<JDIMENSION>(plan_.starts[band + 1]),
                rows_,
                &stop_};
    if (!plan_.entered) {
        bands_[band].done = DecodeBandQuietly(cinfo, errors, job);
        return;
    }
    // Its decoder's rows start at its entry; its stretch of the scan ends
    // where the next band's decoder enters.
    const int entry = plan_.entries[band];
    const bool last = band + 1 == plan_.count;
    job.rowOffset = plan_.entryRows[band];
    job.first -= static_cast<JDIMENSION>(job.rowOffset);
    job.end -= static_cast<JDIMENSION>(job.rowOffset);
    job.entries = entries_;
    job.from = entries_->offsets[static_cast<std::size_t>(entry)];
    job.ownTo = last ? bytes_.size : entries_->offsets[static_cast<std::size_t>(plan_.entries[band + 1])];
    job.rowsLeft = plan_.starts[plan_.count] - job.rowOffset;
    job.last = last;
    bands_[band].warnings = BandWarnings{};
    errors.warnings = &bands_[band].warnings;
    EntrySource source{};
    bands_[band].done = DecodeEnteredBandQuietly(cinfo, errors, source, job);
}

void BandDecoders::Join() {
    for (Band& band : bands_)
        if (band.thread.joinable()) band.thread.join();
}

bool BandDecoders::Finish() {
    const int ownDecoders = plan_.entered ? plan_.count : plan_.count - 1;
    if (plan_.entered) Run(plan_.count - 1);
    Join();
    bool complete = true;
    for (int k = 0; k < ownDecoders && complete; ++k) {
        if (!bands_[k].done) Run(k);
        complete = bands_[k].done;
    }
    return complete;
}

void BandDecoders::ReplayWarnings(j_common_ptr caller) const {
    if (!plan_.entered) return;
    for (int k = 0; k < plan_.count; ++k) {
        const BandWarnings& met = bands_[k].warnings;
        for (long n = 0; n < met.count; ++n) {
            caller->err->msg_code = met.code;
            std::memcpy(&caller->err->msg_parm, &met.parameters, sizeof met.parameters);
            (*caller->err->emit_message)(caller, -1);
        }
    }
}

void BandDecoders::Stop() {
    stop_ = true;
    Join();
    plan_.count = 1;
}
