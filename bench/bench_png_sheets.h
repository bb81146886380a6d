// PNG tile sheets for the benchmarks, as sprite artists have them: pixel-art
// shapes with hard edges over a transparent background, 8-bit RGBA or a
// palette with tRNS, the parameters in a text chunk; and libspng's own bare
// decode of such a file to RGBA rows, the floor of every PNG ratio.
#pragma once

#include <string>

namespace bench {

enum class PngKind { Rgba, Palette };

// A sheet of edge x edge pixels in grid x grid tiles, written once per run
// into a scratch folder and removed at exit.
const std::string& PngSheetPath(PngKind kind, int edge, int grid);

// libspng alone: the whole file decoded to RGBA8 rows (transparency applied)
// into one row buffer that is thrown away.
void PngFloorDecode(const std::string& path);

// Bytes of the decoded 32-bit raster of a sheet.
double RgbaRasterBytes(int width, int height);

}  // namespace bench
