#include "image/jpeg_file_source.h"

#include <unistd.h>

#include <cerrno>

// jerror.h after jpeglib.h, for the message codes.
#include <jerror.h>

#include "image/jpeg_source_parts.h"

namespace {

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
    return GiveEndMarker(cinfo);
}

}  // namespace

void UseFileSource(jpeg_decompress_struct& cinfo, FileSource& source, int descriptor) {
    InstallSource(cinfo, source.pub, FillPiece);
    source.descriptor = descriptor;
    source.next = 0;
    source.started = false;
}

std::uint64_t FileSourcePosition(const FileSource& source) {
    return source.next - source.pub.bytes_in_buffer;
}
