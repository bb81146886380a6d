#include "image/jpeg_restart_entries.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>

#include "image/jpeg_source_parts.h"

namespace {

constexpr int MarkerPrefix = 0xFF;
constexpr int StuffedZero = 0x00;
constexpr int EndOfImage = 0xD9;
constexpr int StartOfImage = 0xD8;
constexpr int StartOfScan = 0xDA;
constexpr int FirstRestart = 0xD0;
constexpr int RestartNumbers = 8;
// Baseline and extended sequential Huffman frames.
constexpr int SequentialFrames[] = {0xC0, 0xC1};
// Marker, length, precision, then the height.
constexpr std::size_t HeightInFrame = 5;
// A step longer than this many rows of MCUs gives too few entries to use.
constexpr std::int32_t MostStepMcuRows = 64;

std::size_t SegmentLength(const unsigned char* at) {
    return static_cast<std::size_t>(at[0]) << 8 | at[1];
}

// Where the frame header holds the height; 0 when the header's segments do
// not lead plainly to a sequential Huffman frame before scanStart.
std::size_t FindHeightField(JpegBytes bytes, std::size_t scanStart) {
    std::size_t at = 0;
    while (at + 4 <= scanStart) {
        if (bytes.data[at] != MarkerPrefix) return 0;
        const int code = bytes.data[at + 1];
        if (code == StartOfImage) {
            at += 2;
            continue;
        }
        if (code == StartOfScan) return 0;
        for (int frame : SequentialFrames)
            if (code == frame) return at + HeightInFrame + 2 <= scanStart ? at + HeightInFrame : 0;
        at += 2 + SegmentLength(bytes.data + at + 2);
    }
    return 0;
}

// Walks the scan's markers: every restart marker in turn, markerEvery-th ones
// kept as entries, then the end marker after exactly the markers expected.
bool WalkRestartMarkers(JpegBytes bytes, std::size_t scanStart, std::uint64_t markers, std::uint64_t markerEvery,
                        RestartEntries& entries) {
    const unsigned char* at = bytes.data + scanStart;
    const unsigned char* end = bytes.data + bytes.size;
    std::uint64_t seen = 0;
    for (;;) {
        const auto* prefix = static_cast<const unsigned char*>(std::memchr(at, MarkerPrefix, end - at));
        if (prefix == nullptr || prefix + 1 >= end) return false;
        const int code = prefix[1];
        at = prefix + 2;
        if (code == StuffedZero) continue;
        if (code == EndOfImage) return seen == markers;
        if (code != FirstRestart + static_cast<int>(seen % RestartNumbers) || seen == markers) return false;
        ++seen;
        if (seen % markerEvery == 0) entries.offsets.push_back(static_cast<std::size_t>(at - bytes.data));
    }
}

}  // namespace

RestartEntries FindRestartEntries(const jpeg_decompress_struct& cinfo, JpegBytes bytes, std::size_t scanStart) {
    RestartEntries entries;
    const std::uint64_t interval = cinfo.restart_interval;
    const std::uint64_t perRow = cinfo.MCUs_per_row;
    if (interval == 0 || perRow == 0 || cinfo.MCU_rows_in_scan != cinfo.total_iMCU_rows) return entries;
    // An entry is a row of MCUs that starts an interval whose marker is RST7:
    // a multiple of eight intervals.
    const std::uint64_t eightIntervals = interval * RestartNumbers;
    const std::uint64_t step = eightIntervals / std::gcd(perRow, eightIntervals);
    if (step > MostStepMcuRows || step * 2 > cinfo.MCU_rows_in_scan) return entries;
    const std::size_t heightField = FindHeightField(bytes, scanStart);
    if (heightField == 0) return entries;
    const std::uint64_t mcus = perRow * cinfo.MCU_rows_in_scan;
    const std::uint64_t markers = (mcus + interval - 1) / interval - 1;
    entries.offsets.push_back(scanStart);
    if (!WalkRestartMarkers(bytes, scanStart, markers, step * perRow / interval, entries)) return RestartEntries{};
    entries.scanStart = scanStart;
    entries.heightField = heightField;
    entries.stepMcuRows = static_cast<std::int32_t>(step);
    return entries;
}

namespace {

boolean NextPiece(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<EntrySource*>(cinfo->src);
    if (source->next < 5 && source->pieces[source->next].size > 0) {
        source->pub.next_input_byte = source->pieces[source->next].data;
        source->pub.bytes_in_buffer = source->pieces[source->next].size;
        ++source->next;
        return TRUE;
    }
    return GiveEndMarker(cinfo);
}

}  // namespace

void UseEntrySource(jpeg_decompress_struct& cinfo, EntrySource& source, JpegBytes bytes, const RestartEntries& entries,
                    std::size_t from, std::size_t until, std::int32_t rowsLeft) {
    source.height[0] = static_cast<unsigned char>(rowsLeft >> 8);
    source.height[1] = static_cast<unsigned char>(rowsLeft & 0xFF);
    const std::size_t afterHeight = entries.heightField + 2;
    source.pieces[0] = {bytes.data, entries.heightField};
    source.pieces[1] = {source.height, 2};
    source.pieces[2] = {bytes.data + afterHeight, entries.scanStart - afterHeight};
    source.pieces[3] = {bytes.data + from, until - from};
    source.pieces[4] = {bytes.data + until, bytes.size - until};
    source.next = 0;
    InstallSource(cinfo, source.pub, NextPiece);
}

bool InEntryStretch(const EntrySource& source) {
    return source.next == 4;
}
