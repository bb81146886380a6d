// What the program's own libjpeg sources share, so that a decoder meets the
// same warnings whichever of them it reads, as on the library's memory
// source: past the end an end marker and the library's warning, and skips
// that go through the buffers a fill at a time.
#pragma once

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

// The callbacks of a source whose buffers come from fill; nothing in its
// buffer yet.
void InstallSource(jpeg_decompress_struct& cinfo, jpeg_source_mgr& source, boolean (*fill)(j_decompress_ptr));

// What a fill gives past the end: the warning, and an end marker.
boolean GiveEndMarker(j_decompress_ptr cinfo);
