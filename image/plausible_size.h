// Whether a JPEG file is large enough for the picture its frame header
// claims, asked before anything of the picture is allocated: a few
// kilobytes that claim 30000 x 30000 would otherwise cost gigabytes and
// seconds, only to show grey filler.
#pragma once

#include <cstdint>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

// The fewest bytes a file may have for the picture that cinfo (after
// jpeg_read_header) describes: what the tightest encoding of its blocks
// takes at least, less an allowance for files cut short.
std::uint64_t LeastPlausibleFileBytes(const jpeg_decompress_struct& cinfo);

// A library error (through the error manager's error_exit) when the file's
// bytes are fewer than that.
void RefuseFileTooSmallForPicture(j_decompress_ptr cinfo, std::uint64_t bytes);
