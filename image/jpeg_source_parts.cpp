/*
 * Holds what the byte sources share: InstallSource wires in a source's own fill, which falls back
 * on GiveEndMarker once its bytes run out.
 */
#include "image/jpeg_source_parts.h"

#include <cstddef>

// jerror.h after jpeglib.h, for the message codes.
#include <jerror.h>

namespace {

constexpr JOCTET EndMarker[] = {0xFF, JPEG_EOI};

void NoSourceAction(j_decompress_ptr) {}

void SkipThroughFills(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* source = cinfo->src;
    // Skipping 10 with 4 buffered drops 4, refills and takes 6 from the next piece; past the end,
    // each refill's two marker bytes keep the count falling.
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        (void)(*source->fill_input_buffer)(cinfo);
    }
    if (count <= 0) return;
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

}  // namespace

void InstallSource(jpeg_decompress_struct& cinfo, jpeg_source_mgr& source, boolean (*fill)(j_decompress_ptr)) {
    source.init_source = NoSourceAction;
    source.fill_input_buffer = fill;
    source.skip_input_data = SkipThroughFills;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = NoSourceAction;
    // An empty buffer makes the decoder's first read call fill.
    source.next_input_byte = nullptr;
    source.bytes_in_buffer = 0;
    cinfo.src = &source;
}

boolean GiveEndMarker(j_decompress_ptr cinfo) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = EndMarker;
    cinfo->src->bytes_in_buffer = sizeof EndMarker;
    return TRUE;
}
