// Saving the film as an animated WebP, read back by an independent decoder
// (Pillow, through the system's /usr/bin/python3): every frame's pixels and
// duration in every direction with pauses, turned and gamma-corrected
// tiles, the zoom, transparency; the dialog, the question, a cancel, a
// target that cannot be written and links in a shared folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_dispatcher.h"
#include "app/film_export.h"
#include "app/film_order.h"
#include "app/film_save_dialog.h"
#include "app/main_window.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "params/unprivileged_run.h"
#include "test_main_window_fixture.h"
#include "ui/preview_settings.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

// An absolute path, so the shell does not search PATH and an interpreter from elsewhere cannot
// stand in for the system's.
constexpr const char* SystemPython = "/usr/bin/python3";

// Prints "loop N", then per frame "frame DURATION WIDTH HEIGHT RGBA-HEX".
constexpr const char* DecoderScript = R"(import sys
from PIL import Image, features
if not features.check('webp_anim'):
    print('no-webp-animation')
    sys.exit(0)
im = Image.open(sys.argv[1])
print('format', im.format, 'loop', im.info.get('loop'))
for i in range(getattr(im, 'n_frames', 1)):
    im.seek(i)
    f = im.convert('RGBA')
    print('frame', im.info.get('duration'), f.width, f.height, f.tobytes().hex())
)";

// The defaulted comparison lets whole vectors of pixels be compared with ==, alpha and the colour
// under clear pixels included.
struct Rgba {
    std::uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

struct DecodedFrame {
    int durationMs;
    int width;
    int height;
    std::vector<Rgba> pixels;  // top row first
};

// While available is false, why holds the reason and ExpectFilm skips with it. The loop count
// starts at -1 because 0 is a real answer, meaning forever.
struct Decoded {
    bool available = false;  // a decoder was there
    std::string why;
    std::string format;
    int loop = -1;
    std::vector<DecodedFrame> frames;
};

// Writes the script into the folder, runs it on the file and parses the printed words. The script
// stays there afterwards, which is why FilesIn leaves it out of its lists.
Decoded DecodeWithPillow(const std::filesystem::path& file, const std::filesystem::path& folder) {
    Decoded decoded;
    if (access(SystemPython, X_OK) != 0) {
        decoded.why = "no /usr/bin/python3 with Pillow";
        return decoded;
    }
    const std::filesystem::path script = folder / "decode_webp.py";
    // The temporary stream is destroyed at the end of this statement, so the script is flushed and
    // closed before Python is started on it.
    std::ofstream(script) << DecoderScript;
    // The single quotes keep a path with spaces one argument. 2>&1 sends Python's error text into
    // the same pipe, where the checks below look for it.
    const std::string command = std::string(SystemPython) + " '" + script.string() + "' '" + file.string() + "' 2>&1";
    // pclose is the deleter, so the pipe is closed and the child waited for on each way out. A
    // null pipe is not passed to it.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (pipe == nullptr) {
        decoded.why = "cannot run " + command;
        return decoded;
    }
    std::string output;
    std::array<char, 65536> chunk;
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) output.append(chunk.data(), n);
    // These two texts mean that the decoder is missing, not that the film is bad, so they lead to
    // a skip. Other Python errors, such as a traceback over a broken file, go on to the parser and
    // fail the test there.
    if (output.find("No module named") != std::string::npos || output.find("no-webp-animation") != std::string::npos) {
        decoded.why = "Pillow without WebP animation: " + output;
        return decoded;
    }
    decoded.available = true;
    std::istringstream lines(output);
    std::string word;
    while (lines >> word) {
        if (word == "format") {
            std::string loopWord;
            // The line reads "format WEBP loop 0". Its first word is already taken, so the name,
            // the word "loop" and the number are left.
            lines >> decoded.format >> loopWord >> decoded.loop;
        } else if (word == "frame") {
            DecodedFrame frame;
            std::string hex;
            lines >> frame.durationMs >> frame.width >> frame.height >> hex;
            // Eight hex digits make one pixel, so a 3 x 2 frame has 48 digits and gives 6 pixels.
            // The bound is written as i + 8 <= size so that an incomplete rest is dropped instead
            // of read past the end.
            for (std::size_t i = 0; i + 8 <= hex.size(); i += 8) {
                const auto byte = [&](std::size_t at) {
                    return static_cast<std::uint8_t>(std::stoi(hex.substr(i + at, 2), nullptr, 16));
                };
                // The offsets count hex digits, two to a channel: "0a0507ff" becomes {10, 5, 7,
                // 255}, which is what Opaque gives for tile 0 at the top left.
                frame.pixels.push_back(Rgba{byte(0), byte(2), byte(4), byte(6)});
            }
            decoded.frames.push_back(std::move(frame));
        } else {
            // A word that starts neither kind of line is an error text. One failure with the full
            // output is enough; without the break each further word of it would add another.
            ADD_FAILURE() << "decoder said: " << output;
            break;
        }
    }
    return decoded;
}

// libwebp's own look at the container: "Loop Count : 0", the frames with
// their durations, each one lossless. Empty when webpmux is not there.
struct MuxFrame {
    int durationMs;
    std::string compression;
    bool operator==(const MuxFrame&) const = default;
};

std::string MuxInfo(const std::filesystem::path& file) {
    // The tool is optional: the empty string makes ExpectFilm leave out the container check and go
    // straight to the pixels.
    if (access("/usr/bin/webpmux", X_OK) != 0) return {};
    const std::string command = "/usr/bin/webpmux -info '" + file.string() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    std::array<char, 4096> chunk;
    while (pipe != nullptr && std::fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr) output += chunk.data();
    return output;
}

// The frame rows of webpmux -info: "  1:  w h alpha x y duration dispose blend size compression".
std::vector<MuxFrame> MuxFrames(const std::string& info) {
    std::vector<MuxFrame> frames;
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string number, width, height, alpha, x, y, dispose, blend, size;
        MuxFrame frame;
        // Frame rows start with a number and a colon, such as "1:". Blank lines have no first
        // word, lines such as "Loop Count : 0" start with a word without a colon, and the table's
        // head "No.:" ends in one too and so is excluded by name.
        if (!(fields >> number) || number.empty() || number.back() != ':' || number == "No.:") continue;
        // The columns are taken by position. The strings are there to step over the columns that
        // are not compared; the duration and the compression are kept.
        fields >> width >> height >> alpha >> x >> y >> frame.durationMs >> dispose >> blend >> size >>
            frame.compression;
        frames.push_back(frame);
    }
    return frames;
}

// The colour of a synthetic tile's pixel, top row first.
using TilePattern = std::function<Rgba(int tile, int x, int y)>;

// Red tells the tile, green the column and blue the row, so a wrong tile, a mirrored picture or
// swapped channels all change the pixels. The values must stay below 256: tile 5 gives 210 and
// tile 6 gives 250, but tile 7 would wrap round.
Rgba Opaque(int tile, int x, int y) {
    return Rgba{static_cast<std::uint8_t>(40 * tile + 10), static_cast<std::uint8_t>(30 * x + 5),
                static_cast<std::uint8_t>(50 * y + 7), 255};
}

// A frame table of tiles drawn by the pattern, bottom-up as the pipeline
// keeps them: 8-bit grey (the red channel), 24-bit BGR or 32-bit BGRA with
// straight alpha. It stands in for a load while it lives.
class SyntheticTable {
public:
    // Both vectors get their full size up front, because the entries keep pointers to the headers
    // and a later growth would move them. The entry table has one element more than there are
    // tiles, left value-initialised behind the last tile.
    SyntheticTable(int tiles, int width, int height, int bitsPerPixel, const TilePattern& pattern,
                   const std::string& sheetPath)
        : entries_(static_cast<std::size_t>(tiles) + 1), headers_(static_cast<std::size_t>(tiles)) {
        const int stride = RowStride(bitsPerPixel, width);
        for (int t = 0; t < tiles; ++t) {
            // The outer vector may reallocate as it grows, but moving an inner vector keeps its
            // heap buffer, so the bits pointers already stored in earlier entries stay valid. The
            // bytes start as 0, any padding at the row ends included.
            pixels_.emplace_back(static_cast<std::size_t>(stride) * height);
            std::uint8_t* bits = pixels_.back().data();
            for (int y = 0; y < height; ++y) {
                // The pattern counts rows from the top and the memory from the bottom: with a
                // height of 2, y = 0 goes to the second row in memory and y = 1 to the first.
                std::uint8_t* row = bits + static_cast<std::size_t>(height - 1 - y) * stride;
                for (int x = 0; x < width; ++x) {
                    const Rgba c = pattern(t, x, y);
                    if (bitsPerPixel == 8) {
                        // The red value becomes a palette index. As the palette below maps each
                        // index to the grey of the same value, tile 1 of Opaque, with red 50,
                        // shows as (50, 50, 50).
                        row[x] = c.r;
                    } else {
                        std::uint8_t* p = row + x * (bitsPerPixel / 8);
                        p[0] = c.b;
                        p[1] = c.g;
                        p[2] = c.r;
                        // A 24-bit pixel has three bytes, so writing an alpha there would
                        // overwrite the blue of the next pixel or run past the row.
                        if (bitsPerPixel == 32) p[3] = c.a;
                    }
                }
            }
            BITMAPINFO2& header = headers_[static_cast<std::size_t>(t)];
            header.header.cbFix = sizeof(BITMAPINFOHEADER2);
            header.header.cx = static_cast<ULONG>(width);
            header.header.cy = static_cast<ULONG>(height);
            header.header.cBitCount = static_cast<USHORT>(bitsPerPixel);
            // The palette is filled for each depth, though ShownPixels looks into it for 8-bit
            // tiles only.
            for (int i = 0; i < BitmapPaletteEntries; ++i) {
                const auto v = static_cast<std::uint8_t>(i);
                header.argbColor[i] = RGB2{v, v, v, 0};
            }
            entries_[static_cast<std::size_t>(t)] = FrameEntry{bits, width, height, stride, bitsPerPixel, &header};
        }
        // The globals are set last, when the entries are complete. They point into this object, so
        // it has to outlive each save and each ExpectFilm that uses the table.
        FrameTable = entries_.data();
        FrameTableTiles = tiles;
        ShownAnimationPath = sheetPath;
    }
    // This body runs before the members are destroyed, so the globals let go of the table before
    // its memory is freed. They are emptied, not put back to an earlier value, so two tables must
    // not overlap in time.
    ~SyntheticTable() {
        FrameTable = nullptr;
        FrameTableTiles = 0;
        ShownAnimationPath.clear();
    }
    // A copy's entries would still point at the original's pixels and headers, and its destructor
    // would empty the globals while the original is in use.
    SyntheticTable(const SyntheticTable&) = delete;
    SyntheticTable& operator=(const SyntheticTable&) = delete;

private:
    // The entries point into the two vectors below, so the three belong together and must not be
    // resized after the constructor.
    std::vector<FrameEntry> entries_;
    std::vector<BITMAPINFO2> headers_;
    std::vector<std::vector<std::uint8_t>> pixels_;
};

// What the window shows of a tile of the table, top row first, zoomed.
std::vector<Rgba> ShownPixels(const FrameEntry& tile, int zoom) {
    // Works out the expected picture from the table alone, without the export code, so that both
    // sides of the comparison come about independently.
    std::vector<Rgba> pixels;
    for (int y = 0; y < tile.height * zoom; ++y) {
        // The division repeats each row zoom times and the subtraction turns the bottom-up rows
        // over: with height 2 and zoom 3, y from 0 to 2 reads row 1 in memory and y from 3 to 5
        // reads row 0.
        const std::uint8_t* row = tile.bits + static_cast<std::ptrdiff_t>(tile.height - 1 - y / zoom) * tile.stride;
        for (int x = 0; x < tile.width * zoom; ++x) {
            const int sx = x / zoom;
            if (tile.bitsPerPixel == 8) {
                const RGB2& c = tile.header->argbColor[row[sx]];
                pixels.push_back(Rgba{c.bRed, c.bGreen, c.bBlue, 255});
            } else {
                const std::uint8_t* p = row + sx * (tile.bitsPerPixel / 8);
                // The bytes lie as blue, green, red and are swapped here. The 255 is typed as a
                // byte because a plain int would make the whole choice an int, which the braces
                // refuse as narrowing.
                pixels.push_back(Rgba{p[2], p[1], p[0], tile.bitsPerPixel == 32 ? p[3] : std::uint8_t{255}});
            }
        }
    }
    return pixels;
}

// The tile is an index into FrameTable, and the duration includes the pause at an end.
struct ExpectedFrame {
    int tile;
    int durationMs;
};

class FilmExportTest : public MainWindowTest {
protected:
    FilmExportTest() { CreateMainWindow(); }

    std::filesystem::path Target(const char* name = "film.webp") const { return folder / name; }

    // Saves through the command, the dialog answered with the target.
    bool SaveThroughCommand(const std::filesystem::path& target) {
        // The script is queued before the command runs and called later, so it holds its own copy
        // of the target. It does what a user does who types a name and presses OK; the path is cut
        // at the dialog's capacity.
        face.fileDialogScripts.push_back([target](FakeDialog& dialog) {
            std::snprintf(dialog.fileDialog()->szFullFile, FileDialogPathCapacity, "%s", target.c_str());
            dialog.fileDialog()->lReturn = DID_OK;
        });
        return SaveFilmAsWebP(TheMainWindow.client);
    }

    // The file read back: its frames, each one the table's tile as shown.
    void ExpectFilm(const std::filesystem::path& file, const std::vector<ExpectedFrame>& expected, int zoom = 1) {
        // This stands before the Pillow part so that it still runs where Pillow is missing.
        // Comparing the whole list also catches a wrong number of frames.
        if (const std::string info = MuxInfo(file); !info.empty()) {
            EXPECT_NE(info.find("Loop Count : 0"), std::string::npos) << info;
            std::vector<MuxFrame> lossless;
            for (const ExpectedFrame& frame : expected) lossless.push_back(MuxFrame{frame.durationMs, "lossless"});
            EXPECT_EQ(MuxFrames(info), lossless) << info;
        }
        const Decoded decoded = DecodeWithPillow(file, folder);
        // The skip, like the ASSERT below, leaves this helper and not the test that called it. A
        // caller with more to do afterwards has to ask IsSkipped() or HasFatalFailure() itself.
        if (!decoded.available) GTEST_SKIP() << decoded.why;
        EXPECT_EQ(decoded.format, "WEBP");
        EXPECT_EQ(decoded.loop, 0);  // forever
        // The loop below indexes both lists by the same i, so a differing count has to end the
        // check here.
        ASSERT_EQ(decoded.frames.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            // The tile is taken from the table as it is now, so the table must be unchanged since
            // the film was saved.
            const FrameEntry& tile = FrameTable[expected[i].tile];
            const DecodedFrame& frame = decoded.frames[i];
            EXPECT_EQ(frame.durationMs, expected[i].durationMs);
            EXPECT_EQ(frame.width, tile.width * zoom);
            EXPECT_EQ(frame.height, tile.height * zoom);
            // A plain true or false keeps the message to the tile's number; EXPECT_EQ would print
            // the contents of both pixel vectors.
            EXPECT_TRUE(frame.pixels == ShownPixels(tile, zoom)) << "pixels differ from tile " << expected[i].tile;
        }
    }

    // The two waits are counted in intervals and come on top of the frame's own one: with an
    // interval of 100 a waitLast of 2 makes the last tile stay 300 ms. The other parameters keep
    // their values.
    void Parameters(int tiles, std::int32_t direction, int intervalMs, int waitFirst, int waitLast) {
        CurrentParameters.tileCount = tiles;
        CurrentParameters.direction = direction;
        CurrentParameters.intervalMs = intervalMs;
        CurrentParameters.waitFirst = waitFirst;
        CurrentParameters.waitLast = waitLast;
    }

    // Just a name: no sheet is written there. It matters for the name the dialog starts with.
    std::string SheetPath() const { return (folder / "walk.jpg").string(); }
};

TEST_F(FilmExportTest, EveryDirectionWithPausesFrameByFrame) {
    struct Case {
        const char* name;
        std::int32_t direction;
        int tiles;
        int intervalMs, waitFirst, waitLast;
        int bitsPerPixel;
        std::vector<ExpectedFrame> frames;
    };
    // The waits belong to the tiles, not to the order of play: backward with waitLast 3 holds tile
    // 2, shown first, for 50 * (1 + 3) = 200 ms. To and fro shows the inner tiles twice and the
    // ends once, so 4 tiles make 2 * 4 - 2 = 6 frames and 2 tiles make just 2.
    const Case cases[] = {
        {"forward, pauses at both ends", Forward, 3, 100, 1, 2, 24, {{0, 200}, {1, 100}, {2, 300}}},
        {"backward, last tile first", Backward, 3, 50, 0, 3, 24, {{2, 200}, {1, 50}, {0, 50}}},
        {"to and fro unrolled, ends once a turn",
         ForwardBackward,
         4,
         40,
         2,
         1,
         24,
         {{0, 120}, {1, 40}, {2, 40}, {3, 80}, {2, 40}, {1, 40}}},
        {"to and fro of two tiles", ForwardBackward, 2, 70, 0, 0, 24, {{0, 70}, {1, 70}}},
        {"grey tiles through their palette", Forward, 2, 30, 0, 0, 8, {{0, 30}, {1, 30}}},
        {"direction 0 plays forward", 0, 3, 20, 0, 0, 24, {{0, 20}, {1, 20}, {2, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round; the old table is gone by then, as the destructor needs.
        const SyntheticTable table(c.tiles, 3, 2, c.bitsPerPixel, Opaque, SheetPath());
        Parameters(c.tiles, c.direction, c.intervalMs, c.waitFirst, c.waitLast);
        // The case's index, taken from its address, gives each film its own name. With one shared
        // name the second save would ask about overwriting, and the check for no message boxes at
        // the end would fail. The loop variable must stay a reference for this to work.
        const std::filesystem::path target = Target(("film" + std::to_string(&c - cases) + ".webp").c_str());
        ASSERT_TRUE(SaveThroughCommand(target));
        ExpectFilm(target, c.frames);
        // A fatal failure or a skip inside ExpectFilm ends just that helper, so without this line
        // the remaining cases would run on.
        if (HasFatalFailure() || IsSkipped()) return;
    }
    EXPECT_TRUE(face.messageBoxes.empty());
}

TEST_F(FilmExportTest, ZoomedEveryPixelASquare) {
    const SyntheticTable table(2, 3, 2, 24, Opaque, SheetPath());
    Parameters(2, Forward, 100, 0, 0);
    // The zoom is taken from the preview's settings, not from the animation parameters: tiles of 3
    // x 2 become frames of 9 x 6.
    Preview.zoomFactor = 3;
    ASSERT_TRUE(SaveThroughCommand(Target()));
    ExpectFilm(Target(), {{0, 100}, {1, 100}}, 3);
}

TEST_F(FilmExportTest, TransparencyIsKeptPixelForPixel) {
    // 32-bit tiles with straight alpha: clear, half and opaque pixels, and
    // a colour under the clear ones.
    const auto pattern = [](int tile, int x, int y) {
        // Tiles are 5 pixels wide, so each row holds all five alphas once, and the pattern shifts
        // by one from row to row and from tile to tile. Pixels with alpha 0 have a colour too, and
        // the comparison demands that it survives.
        const std::uint8_t alphas[] = {0, 1, 128, 254, 255};
        return Rgba{static_cast<std::uint8_t>(200 - 60 * tile), static_cast<std::uint8_t>(17 * x),
                    static_cast<std::uint8_t>(90 + y), alphas[(x + y + tile) % 5]};
    };
    const SyntheticTable table(3, 5, 4, 32, pattern, SheetPath());
    // Played backward, tile 0 comes last and still carries waitFirst: 60 * (1 + 1) = 120 ms.
    Parameters(3, Backward, 60, 1, 0);
    ASSERT_TRUE(SaveThroughCommand(Target()));
    ExpectFilm(Target(), {{2, 60}, {1, 60}, {0, 120}});
}

TEST_F(FilmExportTest, TurnedAndGammaCorrectedTilesAsTheWindowShowsThem) {
    // A real sheet loaded with a turn and a gamma, then turned once more
    // by the command: the film has the tiles as they are now.
    const SheetSpec sheet{2, 2, 6, 4, CompleteOptions(2, 2, 4, 90) + " -ROTATELEFT -GAMMA 2.2"};
    std::snprintf(LoadPath, LoadPathCapacity, "%s", Sheet("turned.jpg", sheet).c_str());
    ASSERT_EQ(OpenDroppedFile(TheMainWindow.client, LoadPath), 0);
    ASSERT_NE(FrameTable, nullptr);
    // The tiles are 6 x 4 in the sheet. One quarter turn makes them 4 wide and the second makes
    // them 6 wide again, so the two widths show that both turns reached the table before the film
    // is saved.
    ASSERT_EQ(FrameTable[0].width, 4);  // turned
    Command(CmdRotateLeft);
    ASSERT_EQ(FrameTable[0].width, 6);  // half a turn now
    ASSERT_TRUE(SaveThroughCommand(Target()));
    ExpectFilm(Target(), {{0, 90}, {1, 90}, {2, 90}, {3, 90}});
    if (IsSkipped()) return;
    // The gamma changed the sheet's colours: the film is not the sheet.
    const Decoded decoded = DecodeWithPillow(Target(), folder);
    // The first pixel is read next, so an empty result must stop the test here.
    ASSERT_FALSE(decoded.frames.empty());
    EXPECT_NE(decoded.frames[0].pixels[0], (Rgba{230, 20, 20, 255}));
}

TEST_F(FilmExportTest, TheDialogStartsBesideTheSheetAndAnExistingFileIsAskedFor) {
    const SyntheticTable table(2, 3, 2, 24, Opaque, SheetPath());
    Parameters(2, Forward, 100, 0, 0);
    Settings.language = LanguageGerman;
    const std::filesystem::path target = folder / "walk.webp";
    // Three bytes, written and closed at once. The size check after the replacement relies on this
    // length.
    std::ofstream(target) << "old";

    // No: nothing changes, nothing more is shown.
    face.messageBoxAnswers.push_back(MBID_NO);
    EXPECT_FALSE(SaveThroughCommand(target));
    ASSERT_EQ(face.fileDialogRuns.size(), 1u);
    const auto& run = face.fileDialogRuns[0];
    // Made from the path the table put into ShownAnimationPath: the same folder and name, with the
    // ending changed to webp.
    EXPECT_EQ(run.startText, (folder / "walk.webp").string());
    EXPECT_EQ(run.fl, ULONG{FDS_SAVEAS_DIALOG | FDS_CENTER});
    EXPECT_EQ(run.title, "Film als animiertes WebP sichern");
    EXPECT_EQ(run.okButton, "Sichern");
    EXPECT_EQ(run.typeList, (std::vector<std::string>{"WebP"}));
    ASSERT_EQ(face.messageBoxes.size(), 1u);
    EXPECT_EQ(face.messageBoxes[0].text, "Die WebP-Datei: walk.webp existiert bereits. Datei überschreiben?");
    EXPECT_EQ(face.messageBoxes[0].caption, "WebP-Datei erzeugen");
    EXPECT_EQ(face.messageBoxes[0].style, ULONG{MB_YESNO | MB_QUERY});
    EXPECT_EQ(face.messageBoxes[0].owner, TheMainWindow.frame);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");

    // Yes: replaced, keeping the old file's permissions.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
    face.messageBoxAnswers.push_back(MBID_YES);
    EXPECT_TRUE(SaveThroughCommand(target));
    EXPECT_GT(std::filesystem::file_size(target), 3u);
    // Read and write for the owner and read for the group is 0640. A new file under the common
    // umask 022 would get 0644, so permissions that were not carried over would show.
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::owner_write |
                                                                 std::filesystem::perms::group_read);
    ExpectFilm(target, {{0, 100}, {1, 100}});
}

TEST_F(FilmExportTest, StartTextForSheetNames) {
    // Just the last dot of the last path component starts an ending: a dot in a folder's name does
    // not count, "walk.tar.jpg" loses ".jpg" alone, and a leading dot belongs to the name, so
    // ".hidden" gets the ending added.
    const std::pair<const char*, const char*> cases[] = {
        {"/pics/walk.jpg", "/pics/walk.webp"},
        {"/pics.old/walk", "/pics.old/walk.webp"},
        {"walk.tar.jpg", "walk.tar.webp"},
        {"/pics/.hidden", "/pics/.hidden.webp"},
    };
    for (const auto& [sheet, start] : cases) EXPECT_EQ(FilmStartText(sheet), start) << sheet;
}

// Everything in the folder but the decoder's script.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "decode_webp.py") names.push_back(entry.path().filename().string());
    // A directory iterator gives the names in no fixed order; sorted, two lists can be compared
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FilmExportTest, ACancelledSaveLeavesNoFileAndNoMessage) {
    const SyntheticTable table(6, 3, 2, 24, Opaque, SheetPath());
    Parameters(6, Forward, 100, 0, 0);
    // The whole folder is compared, not just the target, so a partly written file left under
    // another name would be noticed too.
    const auto before = FilesIn(folder);
    face.cancelProgressAt = 3;
    EXPECT_FALSE(SaveThroughCommand(Target()));
    EXPECT_EQ(FilesIn(folder), before);
    EXPECT_TRUE(face.messageBoxes.empty());
    ASSERT_EQ(face.progressWindows.size(), 1u);
    const auto& progress = face.progressWindows[0];
    EXPECT_EQ(progress.owner, TheMainWindow.client);
    EXPECT_EQ(progress.text, "Saving the film...");
    EXPECT_EQ(progress.updates.front(), (std::pair<ULONG, ULONG>{0, 6}));
    // The last report is 3 of 6, the step at which the cancel was set, so the save did not go on
    // through the remaining tiles.
    EXPECT_EQ(progress.updates.back(), (std::pair<ULONG, ULONG>{3, 6}));
    EXPECT_FALSE(face.IsVisible(progress.window));  // closed
}

TEST_F(FilmExportTest, AnUnwritableTargetGetsTheMessageAndChangesNothing) {
    const SyntheticTable table(2, 3, 2, 24, Opaque, SheetPath());
    Parameters(2, Forward, 100, 0, 0);
    const std::filesystem::path folderTarget = folder / "a folder.webp";
    std::filesystem::create_directory(folderTarget);
    const auto before = FilesIn(folder);
    // Two ways to fail: the folder to write into does not exist, or a folder already stands at the
    // target's own name.
    const std::filesystem::path targets[] = {folder / "missing" / "film.webp", folderTarget};
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        face.messageBoxes.clear();
        face.messageBoxAnswers.push_back(MBID_YES);  // the folder "exists"
        EXPECT_FALSE(SaveThroughCommand(target));
        // The existing folder brings the overwrite question and then the error. For the missing
        // folder there is nothing to ask about, so the error stands alone.
        ASSERT_EQ(face.messageBoxes.size(), std::filesystem::exists(target) ? 2u : 1u);
        const auto& error = face.messageBoxes.back();
        EXPECT_EQ(error.text, "Error on saving the film as animated WebP. The film could not be saved.");
        EXPECT_FALSE(error.hasCaption);
        EXPECT_EQ(error.style, ULONG{MB_OK | MB_ERROR});
        EXPECT_EQ(FilesIn(folder), before);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));
    // FilesIn does not look into subfolders, so a file left inside the target folder has to be
    // looked for separately.
    EXPECT_TRUE(std::filesystem::is_empty(folderTarget));
}

// A file that cannot be opened gives an empty string, which differs from the "old" the tests
// compare with.
std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A WebP file's first twelve bytes: "RIFF", its size, "WEBP".
bool IsWebP(const std::filesystem::path& file) {
    // More than twelve bytes are demanded, so a bare header does not pass. The size in bytes 4 to
    // 7 is not compared.
    const std::string bytes = Contents(file);
    return bytes.size() > 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0;
}

// Gives 0 when nothing stands at the name. The same number before and after a save shows that the
// file was written in place and not replaced by a new one.
ino_t InodeOf(const std::filesystem::path& file) {
    struct stat status {};
    return stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// As a user, not root: what stands at the name decides whether and how the
// film is written, as for every save. A file the user may not write, and a
// new one in a folder the user cannot write, keep what they have and get
// the message; a file the user may write in such a folder is written in
// place.
TEST_F(FilmExportTest, PermissionsDecideWhetherAndHowTheFilmIsWritten) {
    // Root passes over permission bits, so the cases below mean something for an ordinary user
    // alone. When this returns true the body is not run here.
    if (RanAsNobody()) return;
    const SyntheticTable table(2, 3, 2, 24, Opaque, SheetPath());
    Parameters(2, Forward, 100, 0, 0);
    namespace fs = std::filesystem;
    const fs::path closed = folder / "closed";
    fs::create_directory(closed);
    // The file has to be made before the next line takes the write permission from its folder.
    // Read and execute stay, since listing the folder and reaching a file in it need them.
    std::ofstream(closed / "film.webp") << "old";
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
    std::ofstream(folder / "kept.webp") << "old";
    fs::permissions(folder / "kept.webp", fs::perms::owner_read);
    struct Case {
        const char* name;
        fs::path target;
        bool saved;  // else the message was shown and the old text stays, if any
    };
    const Case cases[] = {
        {"a writable file in a folder that cannot be written, in place", closed / "film.webp", true},
        {"a file that may not be written", folder / "kept.webp", false},
        {"a new file in a folder that cannot be written", closed / "new.webp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the save, because afterwards a new file would look like an old one.
        const bool existed = fs::exists(c.target);
        const ino_t before = InodeOf(c.target);
        face.messageBoxes.clear();
        face.messageBoxAnswers.push_back(MBID_YES);
        EXPECT_EQ(SaveThroughCommand(c.target), c.saved);
        // An existing file brings the question and a failed save the error: one box for the first
        // case, two for the second and one for the third.
        ASSERT_EQ(face.messageBoxes.size(), (existed ? 1u : 0u) + (c.saved ? 0u : 1u));
        if (!c.saved) EXPECT_EQ(face.messageBoxes.back().style, ULONG{MB_OK | MB_ERROR});
        if (c.saved) {
            EXPECT_TRUE(IsWebP(c.target));
            EXPECT_EQ(InodeOf(c.target), before);  // the same file
        } else if (existed) {
            EXPECT_EQ(Contents(c.target), "old");
        } else {
            EXPECT_FALSE(fs::exists(c.target));
        }
    }
    // Neither the refused new file nor any helper file may be left in the closed folder.
    EXPECT_EQ(FilesIn(closed), (std::vector<std::string>{"film.webp"}));
    // Entries of a folder without write permission cannot be removed by its owner, so the
    // permission has to come back before the test folder is cleared away.
    fs::permissions(closed, fs::perms::owner_all);
}

// A sticky folder that everyone may write, as /tmp, arranged by root with a
// link that another user planted there to a private film of the user's.
// Then, as user nobody, links are followed as the kernel's rule for
// protected links says, whether or not the system has the rule switched on.
constexpr const char* SharedFolderVariable = "KAL_TEST_FILM_SHARED_FOLDER";
constexpr uid_t Nobody = 65534;
// Has to be neither the user who follows the link nor root, who owns the shared folder: in a
// sticky folder that everyone may write, the kernel's rule lets a link be followed if it belongs
// to either of them.
constexpr uid_t AnotherUser = 1;  // daemon

void ArrangeSharedFolder(const std::filesystem::path& base) {
    const std::filesystem::path shared = base / "shared";
    const std::filesystem::path mine = base / "private";
    // The user nobody has to pass through this folder to reach the two inside; writing in it stays
    // with its owner.
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0), 0);
    // mkdir cuts its mode by the umask, so the sticky bit and write permission for everyone are
    // set separately.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    std::ofstream(mine / "mine.webp", std::ios::binary) << "old";
    // Both the file and its folder go to nobody, so ordinary permissions would allow the write
    // through the planted link. What refuses it is the ownership of the link.
    ASSERT_EQ(chown((mine / "mine.webp").c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(chown(mine.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(symlink((mine / "mine.webp").c_str(), (shared / "planted.webp").c_str()), 0);
    // lchown changes the link itself; chown would follow it and give the private film away
    // instead.
    ASSERT_EQ(lchown((shared / "planted.webp").c_str(), AnotherUser, AnotherUser), 0);
}

TEST_F(FilmExportTest, InASharedFolderOnlyLinksOfTheUserAreFollowed) {
    namespace fs = std::filesystem;
    // Started as root, the test arranges the folder, runs itself again as nobody and afterwards
    // looks at the results. The child goes past this block to the cases below.
    if (geteuid() == 0 && !InUnprivilegedChild()) {
        const std::string base =
            RunAsNobodyInArrangedFolder("kal-film-shared-XXXXXX", SharedFolderVariable,
                                        [](const std::string& folder) { ArrangeSharedFolder(folder); });
        // What the child saw, seen again from outside it.
        EXPECT_EQ(Contents(fs::path(base) / "private/mine.webp"), "old") << "the planted link's target was written";
        // This film is made by the child, so finding it here also shows that the child's part
        // really ran.
        EXPECT_TRUE(IsWebP(fs::path(base) / "private/own.webp"));
        fs::remove_all(base);
        return;
    }
    const char* base = std::getenv(SharedFolderVariable);
    // The variable names the arranged folder. An ordinary user who starts the test directly does
    // not have it and cannot make files of other owners, hence the skip.
    if (base == nullptr) GTEST_SKIP() << "needs root to arrange the shared folder";
    const fs::path shared = fs::path(base) / "shared";
    const fs::path mine = fs::path(base) / "private";
    std::ofstream(mine / "own.webp", std::ios::binary) << "old";
    // Made by the user who later follows it, so the link's owner and the follower are the same,
    // unlike with the planted one.
    ASSERT_EQ(symlink((mine / "own.webp").c_str(), (shared / "own.webp").c_str()), 0);
    const SyntheticTable table(2, 3, 2, 24, Opaque, SheetPath());
    Parameters(2, Forward, 100, 0, 0);
    struct Case {
        const char* link;
        fs::path target;
        bool saved;  // else the message was shown and the target is untouched
    };
    const Case cases[] = {
        {"planted.webp", mine / "mine.webp", false},
        {"own.webp", mine / "own.webp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        face.messageBoxes.clear();
        face.messageBoxAnswers.push_back(MBID_YES);
        EXPECT_EQ(SaveThroughCommand(shared / c.link), c.saved);
        std::vector<std::string> shown;
        for (const auto& box : face.messageBoxes) shown.push_back(box.text);
        std::vector<std::string> expected = {"The WebP file: " + std::string(c.link) +
                                             " already exists. Replace existing file?"};
        if (!c.saved) expected.push_back("Error on saving the film as animated WebP. The film could not be saved.");
        EXPECT_EQ(shown, expected);
        // The film goes through the link into its target. A save that replaced the name itself
        // would leave a plain file here.
        EXPECT_TRUE(fs::is_symlink(shared / c.link));
        if (c.saved)
            EXPECT_TRUE(IsWebP(c.target));
        else
            EXPECT_EQ(Contents(c.target), "old");
    }
    // The folder of the targets holds its two films and no leftover helper file.
    EXPECT_EQ(FilesIn(mine), (std::vector<std::string>{"mine.webp", "own.webp"}));
}

TEST_F(FilmExportTest, TheMenuItemNeedsTilesAndTheCommandDoesNothingWithout) {
    Send(WM_INITMENU);
    EXPECT_EQ(face.MenuItemAttributes(TheMainWindow.frame, CmdSaveFilm), MIA_DISABLED);
    // The command is sent although its menu item is disabled, so the handler itself has to notice
    // that there are no tiles.
    Command(CmdSaveFilm);
    EXPECT_TRUE(face.fileDialogRuns.empty());
    const SyntheticTable table(2, 3, 2, 24, Opaque, SheetPath());
    Send(WM_INITMENU);
    EXPECT_EQ(face.MenuItemAttributes(TheMainWindow.frame, CmdSaveFilm), 0);
    // A cancelled dialog: no file, no message.
    Command(CmdSaveFilm);
    // No script was queued for this dialog, so it returns as cancelled. The count of one shows
    // that the command now gets as far as opening it.
    EXPECT_EQ(face.fileDialogRuns.size(), 1u);
    EXPECT_TRUE(face.messageBoxes.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "walk.webp"));
}

TEST(FilmLoop, AsPlaybackShowsIt) {
    struct Case {
        std::int32_t direction;
        int tiles, waitFirst, waitLast;
        std::vector<std::pair<int, int>> frames;  // tile, intervals
    };
    // One tile is first and last at once: with waits of 5 and 2 it stays 1 + 2 = 3 intervals, not
    // 6 or 8. Three tiles to and fro give 0, 1, 2, 1, and the next round starts again with tile 0.
    const Case cases[] = {
        {Forward, 1, 5, 2, {{0, 3}}},  // the last one's pause wins
        {ForwardBackward, 1, 0, 4, {{0, 5}}},
        {Backward, 2, 1, 0, {{1, 1}, {0, 2}}},
        {ForwardBackward, 3, 0, 0, {{0, 1}, {1, 1}, {2, 1}, {1, 1}}},
        {6, 2, 0, 0, {{0, 1}, {1, 1}}},  // an even value above 3 plays forward
    };
    for (const Case& c : cases) {
        AnimationParameters parameters{};
        SetDefaultParameters(parameters);
        parameters.tileCount = c.tiles;
        parameters.direction = c.direction;
        parameters.intervalMs = 10;
        parameters.waitFirst = c.waitFirst;
        parameters.waitLast = c.waitLast;
        std::vector<std::pair<int, int>> loop;
        // The interval is set to 10 ms, so dividing by 10 turns a duration back into the intervals
        // the cases are written in.
        for (const FilmFrame& frame : FilmLoop(parameters))
            loop.emplace_back(frame.tile, static_cast<int>(frame.durationMs / 10));
        EXPECT_EQ(loop, c.frames) << c.direction << " " << c.tiles;
    }
}

}  // namespace
