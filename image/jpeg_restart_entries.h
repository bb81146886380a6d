// Where a decoder of its own can enter the scan of a baseline JPEG other
// than at its top: right after a restart marker RST7 that begins a row of
// MCUs, where the prediction starts afresh and the next marker a fresh
// decoder expects, RST0, follows. A decoder entering there reads the header
// with the frame's height cut to the rows left, so that it ends with the
// picture's bottom as one decoder would.
#pragma once

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The compressed file, read once where a load looks for restart markers.
struct JpegBytes {
    const unsigned char* data;
    std::size_t size;
};

struct RestartEntries {
    std::size_t scanStart = 0;     // the first byte of the scan's data
    std::size_t heightField = 0;   // where the frame header holds the height
    std::int32_t stepMcuRows = 0;  // rows of MCUs from one entry to the next; 0: none
    // offsets[j]: the first byte of data at MCU row j * stepMcuRows
    std::vector<std::size_t> offsets;
};

// The entries of a decode started on bytes with one scan, read right after
// the header ended at scanStart. None unless the scan has restart markers
// that meet a row of MCUs every few rows and are all where and in the order
// they should be, and the file's end marker follows the scan right away:
// then what one decoder would meet in the scan lies between the markers.
RestartEntries FindRestartEntries(const jpeg_decompress_struct& cinfo, JpegBytes bytes, std::size_t scanStart);

// A source of bytes for a decoder entering the scan at the offset from: the
// header as far as scanStart with the height cut to rowsLeft, then the file
// from the entry on, handed over in two pieces, up to until and after it.
// Past the file's end it gives an end marker with the library's warning, as
// the library's memory source does.
struct EntrySource {
    jpeg_source_mgr pub;  // first, so that the library's pointer is the source's
    unsigned char height[2] = {};
    struct Piece {
        const unsigned char* data;
        std::size_t size;
    } pieces[5] = {};
    int next = 0;  // the pieces handed over
};

void UseEntrySource(jpeg_decompress_struct& cinfo, EntrySource& source, JpegBytes bytes, const RestartEntries& entries,
                    std::size_t from, std::size_t until, std::int32_t rowsLeft);

// Whether the decoder reading from source is past the header and has not
// yet asked for a byte at or after until: what it meets now lies in its
// stretch of the scan.
bool InEntryStretch(const EntrySource& source);
