#include "image/jpeg_bands.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <system_error>

namespace {

// Past four decoders the bands gain little (0.57 of one decoder's time at
// four, 0.55 at six), and the processors are better left to the rest.
constexpr int MaxAutomaticDecoders = 4;
// Below this the threads and the headers read again cost more than they save.
constexpr std::uint64_t MinBandPixels = 512 * 1024;
// Skipping a row (entropy decode alone) against decoding and placing it,
// measured on photograph-like sheets at about 1.3 bits a pixel.
constexpr double SkipCostPerRowCost = 0.5;
// A band is at least this many rows of MCUs.
constexpr int MinMcuRowsPerBand = 2;

int Processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return std::max(1, CPU_COUNT(&allowed));
}

// A decoder whose messages go nowhere: the caller's decoder reports them.
struct QuietErrors {
    jpeg_error_mgr pub;
    std::jmp_buf recovery;
};

[[noreturn]] void QuietExit(j_common_ptr common) {
    // pub is the first member, so the manager starts where its pub does.
    std::longjmp(reinterpret_cast<QuietErrors*>(common->err)->recovery, 1);
}

void NoMessage(j_common_ptr, int) {}
void NoOutput(j_common_ptr) {}

struct BandJob {
    JpegBytes bytes;
    J_COLOR_SPACE colourSpace;
    int band;
    JDIMENSION first;
    JDIMENSION end;
    BandRows* rows;
    const std::atomic<bool>* stop;
};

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
    jpeg_mem_src(&cinfo, job.bytes.data, static_cast<unsigned long>(job.bytes.size));
    (void)jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = job.colourSpace;
    (void)jpeg_start_decompress(&cinfo);
    if (job.first > 0) (void)jpeg_skip_scanlines(&cinfo, job.first);
    while (cinfo.output_scanline < job.end && !job.stop->load(std::memory_order_relaxed)) {
        const auto top = static_cast<std::int32_t>(cinfo.output_scanline);
        JSAMPROW row = job.rows->Row(job.band, top);
        (void)jpeg_read_scanlines(&cinfo, &row, 1);
        job.rows->RowDone(job.band, top);
    }
    const bool complete = cinfo.output_scanline >= job.end;
    if (complete) job.rows->BandDone(job.band);
    jpeg_destroy_decompress(&cinfo);
    return complete;
}

}  // namespace

BandPlan PlanBands(const jpeg_decompress_struct& cinfo, int forced) {
    BandPlan plan;
    const auto height = static_cast<std::int32_t>(cinfo.output_height);
    plan.starts[1] = height;
    auto& scan = const_cast<jpeg_decompress_struct&>(cinfo);
    if (cinfo.progressive_mode || cinfo.arith_code || jpeg_has_multiple_scans(&scan)) return plan;
    const std::int32_t rowUnit = cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size;
    if (rowUnit < 1) return plan;
    const std::int32_t units = (height + rowUnit - 1) / rowUnit;
    const int most = std::min(MaxBandDecoders, units / MinMcuRowsPerBand);
    const std::uint64_t pixels = static_cast<std::uint64_t>(cinfo.output_width) * cinfo.output_height;
    int wanted = forced;
    if (wanted <= 0) wanted = pixels < MinBandPixels ? 1 : std::min(Processors(), MaxAutomaticDecoders);
    const int count = std::clamp(wanted, 1, std::max(1, most));
    if (count == 1) return plan;

    // Band k costs skipping its start and decoding its rows; all cost the
    // first band's decode when start k = L (1 - q^k) / r, q = 1 - r, with
    // L = units r / (1 - q^count) the first band's length.
    const double r = SkipCostPerRowCost;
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

void BandDecoders::Start(JpegBytes bytes, J_COLOR_SPACE colourSpace, const BandPlan& plan, BandRows& rows) {
    bytes_ = bytes;
    colourSpace_ = colourSpace;
    plan_ = plan;
    rows_ = &rows;
    stop_ = false;
    for (int k = 0; k + 1 < plan_.count; ++k) {
        bands_[k].done = false;
        try {
            bands_[k].thread = std::thread(&BandDecoders::Run, this, k);
        } catch (const std::system_error&) {
        }
    }
}

void BandDecoders::Run(int band) {
    jpeg_decompress_struct cinfo{};
    QuietErrors errors{};
    const BandJob job{bytes_,
                      colourSpace_,
                      band,
                      static_cast<JDIMENSION>(plan_.starts[band]),
                      static_cast<JDIMENSION>(plan_.starts[band + 1]),
                      rows_,
                      &stop_};
    bands_[band].done = DecodeBandQuietly(cinfo, errors, job);
}

void BandDecoders::Join() {
    for (Band& band : bands_)
        if (band.thread.joinable()) band.thread.join();
}

bool BandDecoders::Finish() {
    Join();
    bool complete = true;
    for (int k = 0; k + 1 < plan_.count && complete; ++k) {
        if (!bands_[k].done) Run(k);
        complete = bands_[k].done;
    }
    plan_.count = 1;
    return complete;
}

void BandDecoders::Stop() {
    stop_ = true;
    Join();
    plan_.count = 1;
}
