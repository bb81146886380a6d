// One baseline JPEG decoded by several decoders side by side. The entropy
// decode of a scan is serial, but skipping rows costs only that part of a
// decode: each decoder skips to a band of rows of its own and decodes it,
// the bands sized so that all of them end together. A scan with restart
// markers at rows of MCUs splits there instead: each decoder enters the scan
// at its band, the bands are equal, and every decoder keeps the warnings of
// its own stretch of the scan for the caller's decoder to report in order.
#pragma once

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "image/jpeg_restart_entries.h"
#include "image/worker_thread.h"

// Where a band decoder's rows go, top first; called on that decoder's thread.
class BandRows {
public:
    // Where the row topRow rows from the top is to be read to.
    virtual std::uint8_t* Row(int band, std::int32_t topRow) = 0;
    virtual void RowDone(int band, std::int32_t topRow) = 0;
    // The band's last row came.
    virtual void BandDone(int band) = 0;

protected:
    ~BandRows() = default;
};

inline constexpr int MaxBandDecoders = 8;

// Band k is rows starts[k] to starts[k + 1] - 1; count 1 is one decoder.
// entered: band k's decoder enters the scan at entry entries[k] (a row of
// MCUs), one row of MCUs above its band, whose rows it decodes for context.
struct BandPlan {
    int count = 1;
    std::int32_t starts[MaxBandDecoders + 1] = {};
    bool entered = false;
    int entries[MaxBandDecoders] = {};
    std::int32_t entryRows[MaxBandDecoders] = {};  // the picture's row at each entry
};

// The bands worth having for a picture whose decode has started, from
// compressedBytes of file: one for a file of several scans, one with
// arithmetic coding or a picture too small to gain; otherwise as many as
// processors help, sized so that they end together, or equal where the
// scan, which starts at scanStart, can be entered at restart markers (then
// found, into entries). forced > 0 (tests) asks for that many, as far as the
// picture has rows for them.
BandPlan PlanBands(const jpeg_decompress_struct& cinfo, JpegBytes bytes, std::size_t scanStart, int forced,
                   RestartEntries& entries);

// The first warning an entered band met in its own stretch of the scan,
// and how many it met there.
struct BandWarnings {
    long count = 0;
    int code = 0;
    decltype(jpeg_error_mgr::msg_parm) parameters{};
};

// Decoders for every band but the last, each on a thread of its own and
// reading the bytes with a decoder of its own that reports nothing; the
// caller's decoder takes the last band, skipping everything before it, so
// that it meets every marker and every warning that one decoder would.
// Entered bands instead all have decoders of their own, the last one on the
// caller's thread in Finish, and ReplayWarnings reports what they met.
class BandDecoders {
public:
    BandDecoders() = default;
    ~BandDecoders() { Stop(); }
    BandDecoders(const BandDecoders&) = delete;
    BandDecoders& operator=(const BandDecoders&) = delete;

    // A band for which no thread can be had waits for Finish.
    // Without bytes (null data) each decoder reads the open file descriptor
    // for itself.
    void Start(JpegBytes bytes, int descriptor, J_COLOR_SPACE colourSpace, const BandPlan& plan, BandRows& rows,
               const RestartEntries& entries);
    // Waits for every band; a band whose decoder failed is decoded once more
    // on the calling thread. False when one fails again.
    bool Finish();
    // The warnings of entered bands, band after band, through the caller's
    // decoder's messages, as one decoder would have given them.
    void ReplayWarnings(j_common_ptr caller) const;
    // Every decoder stops at its next row; returns once all have ended.
    void Stop();

private:
    struct Band {
        WorkerThread thread;
        bool done = false;      // written by the band's thread, read after its join
        BandWarnings warnings;  // the same
    };
    void Run(int band);
    void Join();

    JpegBytes bytes_{};
    int descriptor_ = -1;
    const RestartEntries* entries_ = nullptr;
    J_COLOR_SPACE colourSpace_ = JCS_UNKNOWN;
    BandPlan plan_{};
    BandRows* rows_ = nullptr;
    std::atomic<bool> stop_{false};
    Band bands_[MaxBandDecoders];
};
