#include "image/jpeg_file_source.h"

#include <unistd.h>

#include <cerrno>

// jerror.h after jpeglib.h, for the message codes.
#include <jerror.h>

namespace {

constexpr JOCTET MarkerPrefix = 0xFF;
constexpr JOCTET EndOfImage = JPEG_EOI;

void NoSourceAction(j_decompress_ptr) {}

FileSource& SourceOf(j_decompress_ptr cinfo) {
    // pub is the first member, so the source starts where its pub does.
    return *reinterpret_cast<FileSource*>(cinfo->src);
}

// The next piece; at the end (or where the file cannot be read further) an
// end marker and the warning, and an empty file is an error: as the
// library's memory source on the bytes read up to there.
boolean FillPiece(j_decompress_ptr cinfo) {
    FileSource& source = SourceOf(cinfo);
    ssize_t got = 0;
    do {
        got = pread(source.descriptor, source.piece, sizeof source.piece, static_cast<off_t>(source.next));
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        source.started = true;
        source.next += static_cast<std::uint64_t>(got);
        source.pub.next_input_byte = source.piece;
        source.pub.bytes_in_buffer = static_cast<std::size_t>(got);
        return TRUE;
    }
    if (!source.started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source.piece[0] = MarkerPrefix;
    source.piece[1] = EndOfImage;
    source.pub.next_input_byte = source.piece;
    source.pub.bytes_in_buffer = 2;
    return TRUE;
}

// Skipping goes through the pieces as the memory source goes through its
// buffer, so that a skip past the end warns as often as it would there.
void SkipBytes(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& pub = SourceOf(cinfo).pub;
    auto left = static_cast<std::size_t>(count);
    while (left > pub.bytes_in_buffer) {
        left -= pub.bytes_in_buffer;
        (void)FillPiece(cinfo);
    }
    pub.next_input_byte += left;
    pub.bytes_in_buffer -= left;
}

}  // namespace

void UseFileSource(jpeg_decompress_struct& cinfo, FileSource& source, int descriptor) {
    source.pub.init_source = NoSourceAction;
    source.pub.fill_input_buffer = FillPiece;
    source.pub.skip_input_data = SkipBytes;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = NoSourceAction;
    source.pub.next_input_byte = nullptr;
    source.pub.bytes_in_buffer = 0;
    source.descriptor = descriptor;
    source.next = 0;
    source.started = false;
    cinfo.src = &source.pub;
}

std::uint64_t FileSourcePosition(const FileSource& source) {
    return source.next - source.pub.bytes_in_buffer;
}
