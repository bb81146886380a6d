// The program's load path alone, for whole-process timing beside other tools:
//   kal_load_driver FILE...      loads each JPEG as the open command does
//                                (in-memory window system, no dialog when the
//                                parameters are complete); exit 1 if one fails
//   kal_load_driver --sheets DIR writes the benchmark sheets (16 x 16 tiles:
//                                photographs at 1, 4, 16 and 64 MP, pixel art
//                                at 16 MP) into DIR, one path a line
//   kal_load_driver --png-sheets DIR  the same for the PNG sheets, RGBA and
//                                palette (sheet_Nmp_rgba.png, sheet_Nmp_palette.png)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/playback.h"
#include "bench/bench_png_sheets.h"
#include "bench/bench_sheets.h"
#include "image/load_animation.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"

namespace {

constexpr int Grid = 16;
constexpr int Edges[] = {1024, 2048, 4096, 8192};
constexpr int PixelArtEdge = 4096;

// The sheets outlive the driver: copied out of the benchmark's scratch folder.
int WriteSheets(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const auto write = [&](int edge, bench::SheetContent content, const char* prefix) {
        const std::string& made = bench::SheetPath({edge, edge, Grid, Grid, "-ROTATENONE -GAMMA 1.00", content});
        const std::string kept = folder + "/" + prefix + std::to_string(edge / 1024 * (edge / 1024)) + "mp.jpg";
        std::filesystem::copy_file(made, kept, std::filesystem::copy_options::overwrite_existing);
        std::printf("%s\n", kept.c_str());
    };
    for (int edge : Edges) write(edge, bench::SheetContent::Photo, "sheet_");
    write(PixelArtEdge, bench::SheetContent::PixelArt, "sheet_pixelart_");
    return 0;
}

int WritePngSheets(const std::string& folder) {
    std::filesystem::create_directories(folder);
    for (int edge : Edges)
        for (const bench::PngKind kind : {bench::PngKind::Rgba, bench::PngKind::Palette}) {
            const std::string& made = bench::PngSheetPath(kind, edge, Grid);
            const std::string kept = folder + "/sheet_" + std::to_string(edge / 1024 * (edge / 1024)) + "mp_" +
                                     (kind == bench::PngKind::Rgba ? "rgba" : "palette") + ".png";
            std::filesystem::copy_file(made, kept, std::filesystem::copy_options::overwrite_existing);
            std::printf("%s\n", kept.c_str());
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--sheets") == 0) return WriteSheets(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--png-sheets") == 0) return WritePngSheets(argv[2]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kal_load_driver FILE... | --sheets DIR | --png-sheets DIR\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i)
        if (!bench::LoadAsTheProgramDoes(argv[i])) {
            std::fprintf(stderr, "kal_load_driver: %s did not load\n", argv[i]);
            return 1;
        }
    return 0;
}
