// A decoder's bytes read straight from the file, a piece at a time at an
// offset of its own: no decoder needs the whole file in memory (fresh pages
// cost more than the reading), and decoders side by side each read theirs
// while they decode. Past the file's end it gives an end marker with the
// library's warning, exactly as the library's memory source does.
#pragma once

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <cstddef>
#include <cstdint>

// A piece: few enough bytes to stay in the cache beside the decoder's own.
inline constexpr std::size_t FileSourcePieceBytes = 64 * 1024;

struct FileSource {
    jpeg_source_mgr pub;  // first, so that the library's pointer is the source's
    int descriptor = -1;
    std::uint64_t next = 0;  // the file offset of the byte after the piece
    bool started = false;    // some byte was read
    JOCTET piece[FileSourcePieceBytes];
};

// The decoder reads the open file descriptor from its start; the descriptor
// stays the caller's and must stay open while the decoder reads.
void UseFileSource(jpeg_decompress_struct& cinfo, FileSource& source, int descriptor);

// The bytes of the file the decoder has taken so far.
std::uint64_t FileSourcePosition(const FileSource& source);
