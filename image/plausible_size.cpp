// The smallest file a JPEG picture can have, from how its blocks are coded.
// Every component is coded in 8 x 8 blocks (its own size after subsampling,
// rounded up). With Huffman coding every block costs at least one bit: in a
// sequential scan its DC difference and its end of block are each a code of
// at least one bit, and a progressive file codes every block's DC in its
// first scan, one code of at least a bit, whatever the later scans leave
// out by end-of-band runs. The arithmetic coder gets below a bit: no coded
// decision costs less than one bit in 2^15 (the smallest probability
// estimate is 1 in 2^15 of the interval, and a renormalisation writes a bit
// at least every 2^15 decisions), and every block takes at least one.
// A file cut short still loads (grey where data is missing), so only files
// below a sixteenth of that floor are refused: a sheet cut at a tenth of its
// bytes still loads, and a few kilobytes claiming 30000 x 30000 do not.
#include "image/plausible_size.h"

#include <algorithm>

namespace {

constexpr int BlockSide = 8;  // DCTSIZE
constexpr std::uint64_t BitsPerByte = 8;
// The least cost of a block, in bits per this many blocks.
constexpr std::uint64_t HuffmanBlocksPerBit = 1;
constexpr std::uint64_t ArithmeticBlocksPerBit = std::uint64_t{1} << 15;
// What of the tightest encoding a file cut short must still have.
constexpr std::uint64_t TruncationAllowance = 16;

// The first message code of this file's own, after the library's.
constexpr int FileTooSmallMessage = 1000;
const char* const MessageTable[] = {
    "File of %d bytes is too small for a picture of %d x %d pixels",
    nullptr,
};

std::uint64_t RoundUpDivide(std::uint64_t value, std::uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// The blocks of every component, as the library counts them for a scan of
// that component alone.
std::uint64_t BlockCount(const jpeg_decompress_struct& cinfo) {
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < cinfo.num_components; ++c) {
        maxH = std::max(maxH, cinfo.comp_info[c].h_samp_factor);
        maxV = std::max(maxV, cinfo.comp_info[c].v_samp_factor);
    }
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        const std::uint64_t across =
            RoundUpDivide(std::uint64_t{cinfo.image_width} * static_cast<std::uint64_t>(component.h_samp_factor),
                          static_cast<std::uint64_t>(maxH) * BlockSide);
        const std::uint64_t down =
            RoundUpDivide(std::uint64_t{cinfo.image_height} * static_cast<std::uint64_t>(component.v_samp_factor),
                          static_cast<std::uint64_t>(maxV) * BlockSide);
        blocks += across * down;
    }
    return blocks;
}

}  // namespace

std::uint64_t LeastPlausibleFileBytes(const jpeg_decompress_struct& cinfo) {
    const std::uint64_t blocksPerBit = cinfo.arith_code ? ArithmeticBlocksPerBit : HuffmanBlocksPerBit;
    return BlockCount(cinfo) / (blocksPerBit * BitsPerByte * TruncationAllowance);
}

void RefuseFileTooSmallForPicture(j_decompress_ptr cinfo, std::uint64_t bytes) {
    const std::uint64_t least = LeastPlausibleFileBytes(*cinfo);
    if (bytes >= least) return;
    jpeg_error_mgr* errors = cinfo->err;
    errors->addon_message_table = MessageTable;
    errors->first_addon_message = FileTooSmallMessage;
    errors->last_addon_message = FileTooSmallMessage;
    errors->msg_code = FileTooSmallMessage;
    // Below the least, at most some 5 MB (ten components of 65500 x 65500):
    // fits an int.
    errors->msg_parm.i[0] = static_cast<int>(bytes);
    errors->msg_parm.i[1] = static_cast<int>(cinfo->image_width);
    errors->msg_parm.i[2] = static_cast<int>(cinfo->image_height);
    (*errors->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
}
