// Helpers of the PNG tests: PNG files put together chunk by chunk (with
// zlib for the image data and the compressed texts), so that a test says
// exactly which chunks a file has and where, and the PngSuite oracle.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace pngtest {

using Bytes = std::vector<std::uint8_t>;

inline void PutWord(Bytes& bytes, std::uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

inline void Append(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

inline Bytes Compress(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())) != Z_OK) return Bytes{};
    out.resize(size);
    return out;
}

inline Bytes Chunk(const std::string& type, const Bytes& data) {
    Bytes chunk;
    PutWord(chunk, static_cast<std::uint32_t>(data.size()));
    Append(chunk, type);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4)));
    PutWord(chunk, crc);
    return chunk;
}

enum class TextKind { Plain, Compressed, International, InternationalCompressed };

inline Bytes TextChunk(TextKind kind, const std::string& keyword, const std::string& text) {
    Bytes data;
    Append(data, keyword);
    data.push_back(0);
    const Bytes body(text.begin(), text.end());
    switch (kind) {
        case TextKind::Plain:
            data.insert(data.end(), body.begin(), body.end());
            return Chunk("tEXt", data);
        case TextKind::Compressed: {
            data.push_back(0);  // zlib
            const Bytes packed = Compress(body);
            data.insert(data.end(), packed.begin(), packed.end());
            return Chunk("zTXt", data);
        }
        case TextKind::International:
        case TextKind::InternationalCompressed: {
            const bool packedText = kind == TextKind::InternationalCompressed;
            data.push_back(packedText ? 1 : 0);
            data.push_back(0);
            Append(data, "en");
            data.push_back(0);
            Append(data, "Parameter");  // the translated keyword
            data.push_back(0);
            const Bytes stored = packedText ? Compress(body) : body;
            data.insert(data.end(), stored.begin(), stored.end());
            return Chunk("iTXt", data);
        }
    }
    return Bytes{};
}

inline Bytes Signature() {
    return Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
}

inline Bytes HeaderChunk(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colourType) {
    Bytes data;
    PutWord(data, width);
    PutWord(data, height);
    data.push_back(depth);
    data.push_back(colourType);
    data.push_back(0);  // compression
    data.push_back(0);  // filter
    data.push_back(0);  // no interlace
    return Chunk("IHDR", data);
}

// The image data of rows of rowBytes samples each (top first), every row
// with filter type 0.
inline Bytes DataChunk(const Bytes& samples, std::size_t rowBytes) {
    Bytes filtered;
    for (std::size_t start = 0; start < samples.size(); start += rowBytes) {
        filtered.push_back(0);
        filtered.insert(filtered.end(), samples.begin() + static_cast<std::ptrdiff_t>(start),
                        samples.begin() + static_cast<std::ptrdiff_t>(start + rowBytes));
    }
    return Chunk("IDAT", Compress(filtered));
}

// An 8-bit RGBA PNG of the given pixels (top first, red, green, blue,
// alpha), with chunks before and after the image data.
struct PngParts {
    std::vector<Bytes> beforeData;
    std::vector<Bytes> afterData;
};

inline Bytes RgbaPng(std::uint32_t width, std::uint32_t height, const Bytes& rgba, const PngParts& parts = {}) {
    Bytes png = Signature();
    const Bytes header = HeaderChunk(width, height, 8, 6);
    png.insert(png.end(), header.begin(), header.end());
    for (const Bytes& chunk : parts.beforeData) png.insert(png.end(), chunk.begin(), chunk.end());
    const Bytes data = DataChunk(rgba, static_cast<std::size_t>(width) * 4);
    png.insert(png.end(), data.begin(), data.end());
    for (const Bytes& chunk : parts.afterData) png.insert(png.end(), chunk.begin(), chunk.end());
    const Bytes end = Chunk("IEND", Bytes{});
    png.insert(png.end(), end.begin(), end.end());
    return png;
}

// Pixels that differ from each other in every sample, alpha included.
inline Bytes PatternRgba(std::uint32_t width, std::uint32_t height) {
    Bytes rgba(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>((i * 53 + i / 5) & 0xFF);
    return rgba;
}

// One line of tests/data/pngsuite/expected.txt.
struct SuiteEntry {
    std::string name;
    int width = 0;
    int height = 0;
    std::string comparison;  // exact, within1 or refused
};

inline std::vector<SuiteEntry> ReadSuiteTable(const std::string& path) {
    std::vector<SuiteEntry> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        SuiteEntry entry;
        if (fields >> entry.name >> entry.width >> entry.height >> entry.comparison) entries.push_back(entry);
    }
    return entries;
}

inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace pngtest
