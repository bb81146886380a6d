// The loading sequence on real files: JPEGs with and without embedded
// parameters, parameter files beside them, the dialog as a script answers it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "app/playback.h"
#include "image/jpeg_decoder.h"
#include "image/load_animation.h"
#include "image/memory_guard.h"
#include "image/pixel_image.h"
#include "image/tile_bands.h"
#include "image/tile_operations.h"
#include "params/animation_parameters.h"
#include "params/parameter_file.h"
#include "test_load_animation_files.h"
#include "test_load_fixture.h"
#include "ui/fake/fake_window_system.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

using loadtest::EmbeddedText;
using loadtest::JpegRecipe;
using loadtest::ParameterFileText;

// Every group of options, so that a text with these is complete.
const std::string CompleteOptions =
    "-CX 4 -CY 4 -PICS 16 -TIMER 175 -ROTATENONE -WAITFIRST 0 -WAITLAST 0 -GAMMA 1.00 -PLAY_FORWARD";

std::string Complete(const std::string& grid, const std::string& rest = "-ROTATENONE -GAMMA 1.00") {
    return grid + " -TIMER 175 -WAITFIRST 0 -WAITLAST 0 -PLAY_FORWARD " + rest;
}

bool SameParameters(const AnimationParameters& a, const AnimationParameters& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class LoadAnimationTest : public LoadFixture {
protected:
    // A JPEG in the scratch folder, with a parameter file beside it when
    // klaLines is given; LoadPath names the JPEG.
    void Prepare(const JpegRecipe& recipe, const char* klaLines = nullptr, const std::string& name = "sheet") {
        const std::string jpeg = folder.File(name + ".jpg");
        ASSERT_TRUE(loadtest::WriteJpeg(jpeg, recipe));
        if (klaLines != nullptr) {
            ASSERT_TRUE(loadtest::WriteBytes(folder.File(name + ".KLA"), ParameterFileText(klaLines)));
        }
        SetLoadPath(jpeg);
    }
    static int TableLength() {
        int n = 0;
        while (FrameTable[n].bits != nullptr) ++n;
        return n;
    }
    // The picture the decoder makes of the JPEG at LoadPath, for comparisons.
    static PixelImage DecodeLoadPath() {
        PixelImage picture{};
        EXPECT_TRUE(DecodeJpegFile(LoadPath, picture));
        return picture;
    }
    // A first animation that later failures must leave alone.
    void LoadPrevious() {
        JpegRecipe recipe;
        recipe.app12 = {EmbeddedText(Complete("-CX 2 -CY 2 -PICS 3"))};
        Prepare(recipe, nullptr, "previous");
        ASSERT_TRUE(LoadAnimation());
        CurrentParameters.intervalMs = 333;
        Playback.tileIndex = 1;
        Playback.waitTicks = 2;
    }
};

// --------------------------------------------------------- the decision table

TEST_F(LoadAnimationTest, ShowsTheDialogOnlyWhenNoCompleteParametersWereFoundOrWhenAsked) {
    struct {
        const char* name;
        bool embeddedComplete;
        bool parameterFile;
        bool searchForKLA;
        bool showSettings;
        bool dialog;
    } cases[] = {
        {"nothing found", false, false, true, false, true},
        {"file only", false, true, true, false, false},
        {"embedded only", true, false, true, false, false},
        {"both", true, true, true, false, false},
        {"file but not looked for", false, true, false, false, true},
        {"embedded, file not looked for", true, true, false, false, false},
        {"asked for, nothing found", false, false, true, true, true},
        {"asked for, both found", true, true, true, true, true},
        {"asked for, embedded only", true, false, false, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.searchForKLA = c.searchForKLA;
        Settings.showSettings = c.showSettings;
        JpegRecipe recipe;
        // Incomplete embedded text still carries the signature: its columns count.
        recipe.app12 = {EmbeddedText(c.embeddedComplete ? CompleteOptions : "-CX 4")};
        Prepare(recipe, c.parameterFile ? "-CX 4\n-CY 4\n" : nullptr, "case" + std::to_string(n++));
        const int before = ParameterDialogRuns();
        ASSERT_TRUE(LoadAnimation());
        EXPECT_EQ(ParameterDialogRuns() - before, c.dialog ? 1 : 0);
        EXPECT_EQ(FileParametersFound, c.parameterFile && c.searchForKLA);
        EXPECT_EQ(MarkerParametersFound, c.embeddedComplete);
    }
}

TEST_F(LoadAnimationTest, TheDialogRunsHeldOverTheOldCompleteTableAndItsEditsAreUsed) {
    LoadPrevious();
    FrameEntry* const oldTable = FrameTable;
    const int oldLength = TableLength();
    Prepare(JpegRecipe{});  // nothing embedded, no parameter file
    bool heldDuringDialog = false;
    bool oldTableDuringDialog = false;
    face.dialogScripts.push_back([&](FakeDialog& dialog) {
        heldDuringDialog = Playback.halted;
        oldTableDuringDialog = FrameTable == oldTable && TableLength() == oldLength;
        dialog.SetText(CtlColumns, "8");
        dialog.SetText(CtlRows, "2");
        dialog.SetText(CtlTileCount, "12");
        dialog.Command(DID_OK);
    });
    ASSERT_TRUE(LoadAnimation());
    EXPECT_TRUE(heldDuringDialog);
    EXPECT_TRUE(oldTableDuringDialog);
    EXPECT_EQ(CurrentParameters.columns, 8);
    EXPECT_EQ(TableLength(), 12);
    EXPECT_EQ(FrameTable[0].width, 8);    // 64 / 8
    EXPECT_EQ(FrameTable[0].height, 24);  // 48 / 2
}

// ------------------------------------------------------------- the merge order

TEST_F(LoadAnimationTest, TheParameterFileWinsOverTheEmbeddedTextWhichWinsOverThePrevious) {
    CurrentParameters.waitLast = 7;  // mentioned by neither source
    CurrentParameters.intervalMs = 250;
    JpegRecipe recipe;
    recipe.app12 = {EmbeddedText("-CX 2 -CY 3 -PICS 5 -TIMER 300 -ROTATELEFT")};
    Prepare(recipe, "-TIMER 500\n-CY 2\n-PICS 4\n");
    ASSERT_TRUE(LoadAnimation());
    EXPECT_EQ(CurrentParameters.intervalMs, 500);
    EXPECT_EQ(CurrentParameters.rows, 2);
    EXPECT_EQ(CurrentParameters.tileCount, 4);
    EXPECT_EQ(CurrentParameters.columns, 2);
    EXPECT_EQ(CurrentParameters.rotation, 90);
    EXPECT_EQ(CurrentParameters.waitLast, 7);
    EXPECT_EQ(ParameterDialogRuns(), 0);
}

TEST_F(LoadAnimationTest, TwoEmbeddedSegmentsAreMergedInFileOrder) {
    JpegRecipe recipe;
    recipe.app12 = {EmbeddedText(Complete("-CX 2 -CY 2 -PICS 4")), EmbeddedText("-TIMER 600")};
    Settings.searchForKLA = 0;
    Prepare(recipe);
    ASSERT_TRUE(LoadAnimation());
    EXPECT_EQ(CurrentParameters.intervalMs, 600);
    EXPECT_EQ(CurrentParameters.columns, 2);
    // The last segment decides the flag: incomplete, so the dialog ran.
    EXPECT_EQ(ParameterDialogRuns(), 1);
}

// ---------------------------------------------------------------- the tiles

TEST_F(LoadAnimationTest, BuildsEveryTileAsCutTurnAndGammaMakeIt) {
    struct {
        const char* name;
        int components;
        const char* turn;
        float gamma;
        std::int32_t angle;
    } cases[] = {
        {"plain colour", 3, "-ROTATENONE", 1.0f, 0},
        {"left, gamma 2", 3, "-ROTATELEFT", 2.0f, 90},
        {"right, gamma 0.5", 3, "-ROTATERIGHT", 0.5f, -90},
        {"grey, right, gamma 2.2", 1, "-ROTATERIGHT", 2.2f, -90},
    };
    int n = 0;
    for (const BandedLoads mode : {BandedLoads::Never, BandedLoads::Always})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(mode == BandedLoads::Always ? "built during the decode" : "cut from the whole picture");
            SetBandedLoads(mode);
            JpegRecipe recipe;
            recipe.width = 70;  // no multiple of 4: the last column reaches past the edge
            recipe.height = 50;
            recipe.components = c.components;
            char rest[64];
            std::snprintf(rest, sizeof rest, "%s -GAMMA %.2f", c.turn, static_cast<double>(c.gamma));
            recipe.app12 = {EmbeddedText(Complete("-CX 4 -CY 3 -PICS 11", rest))};
            Prepare(recipe, nullptr, "tiles" + std::to_string(n++));
            ASSERT_TRUE(LoadAnimation());
            ASSERT_EQ(TableLength(), 11);
            EXPECT_EQ(FrameTable[11].header, nullptr);

            PixelImage picture = DecodeLoadPath();
            for (std::int32_t i = 0; i < 11; ++i) {
                PixelImage expected = CutTile(picture, i, 4, 3);
                if (c.angle != 0) RotateImage(expected, c.angle);
                if (c.gamma != 1.0f) ApplyGamma(static_cast<double>(c.gamma), expected);
                const FrameEntry& entry = FrameTable[i];
                EXPECT_EQ(entry.width, c.angle == 0 ? 17 : 16);
                EXPECT_EQ(entry.height, c.angle == 0 ? 16 : 17);
                ASSERT_EQ(entry.stride, expected.stride);
                ASSERT_EQ(entry.bitsPerPixel, c.components == 1 ? 8 : 24);
                EXPECT_EQ(std::memcmp(entry.bits, expected.bits, static_cast<std::size_t>(entry.stride) * entry.height),
                          0)
                    << "tile " << i;
                ASSERT_NE(entry.header, nullptr);
                EXPECT_EQ(entry.header->header.cx, static_cast<ULONG>(entry.width));
                EXPECT_EQ(entry.header->header.cy, static_cast<ULONG>(entry.height));
                EXPECT_EQ(entry.header->header.cBitCount, entry.bitsPerPixel);
                ReleaseRaster(expected.bits);
            }
            ReleaseRaster(picture.bits);
        }
}

TEST_F(LoadAnimationTest, ATileCountOfZeroGivesTheTerminatingEntryAlone) {
    JpegRecipe recipe;
    recipe.app12 = {EmbeddedText(Complete("-CX 4 -CY 4 -PICS 0"))};
    Prepare(recipe);
    ASSERT_TRUE(LoadAnimation());
    ASSERT_NE(FrameTable, nullptr);
    EXPECT_EQ(FrameTable[0].bits, nullptr);
    EXPECT_EQ(FrameTable[0].header, nullptr);
    EXPECT_EQ(FrameTable[0].width, 0);
}

TEST_F(LoadAnimationTest, RewindsAndGivesBackTheHaltedFlagItFound) {
    for (bool halted : {false, true}) {
        JpegRecipe recipe;
        recipe.app12 = {EmbeddedText(CompleteOptions)};
        Prepare(recipe, nullptr, halted ? "halted" : "running");
        Playback.tileIndex = 5;
        Playback.halted = halted;
        ASSERT_TRUE(LoadAnimation());
        EXPECT_EQ(Playback.tileIndex, -1);
        EXPECT_EQ(Playback.halted, halted);
    }
}

// -------------------------------------------------------- grids out of bounds

// Option text puts no bounds on the grid; the load brings it into the
// dialog's bounds before it slices or allocates anything.
TEST_F(LoadAnimationTest, BringsTheGridFromOptionTextIntoTheDialogsBounds) {
    struct {
        const char* grid;
        std::int32_t columns, rows, tileCount;
    } cases[] = {
        {"-CX 0 -CY 2 -PICS 2", 1, 2, 2},          {"-CX -3 -CY -7 -PICS 1", 1, 1, 1},
        {"-CX 2 -CY 2 -PICS -5", 2, 2, 1},         {"-CX 4 -CY 4 -PICS 5000", 4, 4, 16},
        {"-CX 2 -CY 2 -PICS 20", 2, 2, 4},         {"-CX 2 -CY 2 -PICS -2147483648", 2, 2, 1},
        {"-CX 2 -CY 2 -PICS 2147483647", 2, 2, 4},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid);
        JpegRecipe recipe;
        recipe.app12 = {EmbeddedText(Complete(c.grid))};
        Prepare(recipe, nullptr, "grid" + std::to_string(n++));
        ASSERT_TRUE(LoadAnimation());
        EXPECT_EQ(CurrentParameters.columns, c.columns);
        EXPECT_EQ(CurrentParameters.rows, c.rows);
        EXPECT_EQ(CurrentParameters.tileCount, c.tileCount);
        EXPECT_EQ(TableLength(), c.tileCount);
        EXPECT_EQ(FrameTable[0].width, 64 / c.columns);
    }
}

// ------------------------------------------------------------------ failures

// Everything a failed load must leave as it was.
struct Snapshot {
    FrameEntry* table;
    FrameEntry first;
    AnimationParameters parameters;
    PlaybackState playback;
    static Snapshot Take() { return {FrameTable, FrameTable[0], CurrentParameters, Playback}; }
};

void ExpectUnchanged(const Snapshot& before) {
    EXPECT_EQ(FrameTable, before.table);
    EXPECT_EQ(FrameTable[0].bits, before.first.bits);
    EXPECT_EQ(FrameTable[0].header, before.first.header);
    EXPECT_TRUE(SameParameters(CurrentParameters, before.parameters));
    EXPECT_EQ(Playback.tileIndex, before.playback.tileIndex);
    EXPECT_EQ(Playback.waitTicks, before.playback.waitTicks);
    EXPECT_EQ(Playback.halted, before.playback.halted);
}

TEST_F(LoadAnimationTest, AFileThatIsNoUsableJpegLeavesThePreviousAnimationPlaying) {
    LoadPrevious();
    const Snapshot before = Snapshot::Take();
    const int dialogs = ParameterDialogRuns();

    std::string sheet;
    {
        JpegRecipe recipe;
        recipe.app12 = {EmbeddedText("-CX 9 -CY 9 -PICS 81 -TIMER 20")};
        ASSERT_TRUE(loadtest::WriteJpeg(folder.File("whole.jpg"), recipe));
        std::ifstream in(folder.File("whole.jpg"), std::ios::binary);
        sheet.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Signed, with embedded text, but cut off before its first scan.
    const std::size_t startOfScan = sheet.find("\xFF\xDA");
    ASSERT_NE(startOfScan, std::string::npos);
    struct {
        const char* name;
        std::string bytes;  // empty: no file at all
    } cases[] = {
        {"missing.jpg", ""},
        {"text.jpg", "Kalimbrosa_Animation -CX 9\n"},
        {"signature-only.jpg", "\xFF\xD8\xFF"},
        {"ends-before-scan.jpg", sheet.substr(0, startOfScan)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(loadtest::WriteBytes(path, c.bytes));
        }
        // A parameter file beside it must not be read into anything that stays.
        ASSERT_TRUE(loadtest::WriteBytes(folder.File(std::string(c.name, std::strlen(c.name) - 4) + ".KLA"),
                                         ParameterFileText("-CX 7\n-TIMER 900\n")));
        SetLoadPath(path);
        EXPECT_FALSE(LoadAnimation());
        ExpectUnchanged(before);
    }
    EXPECT_EQ(ParameterDialogRuns(), dialogs);
    EXPECT_TRUE(face.messageBoxes.empty());
}

// A picture narrower than the column count (or lower than the row count)
// has no pixels in its tiles: the load is refused before the old table goes,
// and the parameters return to those the old table was built with.
TEST_F(LoadAnimationTest, AGridWithEmptyTilesIsRefusedAndTheOldAnimationStays) {
    LoadPrevious();
    const Snapshot before = Snapshot::Take();
    struct {
        const char* name;
        int width, height;
        const char* grid;
    } cases[] = {
        {"narrow", 8, 48, "-CX 10 -CY 1 -PICS 5"},
        {"low", 64, 3, "-CX 1 -CY 4 -PICS 2"},
        {"clamped to 999 columns", 64, 48, "-CX 5000 -CY 1 -PICS 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.app12 = {EmbeddedText(Complete(c.grid))};
        Prepare(recipe, nullptr, c.name);
        EXPECT_FALSE(LoadAnimation());
        ExpectUnchanged(before);
    }
}

// ------------------------------------------------------------ out of memory

class LoadOutOfMemoryTest : public LoadAnimationTest {
protected:
    void TearDown() override {
        SetRasterAllocationFailure(-1);
        SetFrameTableAllocationFailure(false);
        LoadAnimationTest::TearDown();
    }
};

// Memory that runs out once the old table is gone leaves no table at all
// (nothing half-built, nothing leaked), answers false and releases the hold.
TEST_F(LoadOutOfMemoryTest, AnyTileThatCannotBeBuiltLeavesAnEmptyTable) {
    struct {
        const char* name;
        const char* turn;
        int allocationsThatSucceed;  // the picture is the first, or the block of chunk buffers
        BandedLoads mode;
    } cases[] = {
        {"first tile", "-ROTATENONE", 1, BandedLoads::Never},
        {"fifth tile", "-ROTATENONE", 5, BandedLoads::Never},
        {"first turned tile", "-ROTATELEFT", 1, BandedLoads::Never},
        {"last turned tile", "-ROTATERIGHT", 8, BandedLoads::Never},
        {"first tile, during the decode", "-ROTATENONE", 1, BandedLoads::Always},
        {"fifth tile, during the decode", "-ROTATENONE", 5, BandedLoads::Always},
        {"last turned tile, during the decode", "-ROTATERIGHT", 8, BandedLoads::Always},
    };
    for (bool halted : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SetBandedLoads(c.mode);
            LoadPrevious();
            Playback.halted = halted;
            JpegRecipe recipe;
            recipe.app12 = {EmbeddedText(Complete("-CX 4 -CY 2 -PICS 8", std::string(c.turn) + " -GAMMA 1.50"))};
            Prepare(recipe, nullptr, "starved");
            SetRasterAllocationFailure(c.allocationsThatSucceed);
            EXPECT_FALSE(LoadAnimation());
            SetRasterAllocationFailure(-1);
            EXPECT_EQ(FrameTable, nullptr);
            EXPECT_EQ(Playback.halted, halted);
            EXPECT_EQ(Playback.tileIndex, -1);
        }
    }
    // The state is sound: the next load works.
    EXPECT_TRUE(LoadAnimation());
    EXPECT_EQ(TableLength(), 8);
}

TEST_F(LoadOutOfMemoryTest, AFrameTableThatCannotBeAllocatedLeavesNoTable) {
    for (const BandedLoads mode : {BandedLoads::Never, BandedLoads::Always}) {
        SetBandedLoads(mode);
        LoadPrevious();
        JpegRecipe recipe;
        recipe.app12 = {EmbeddedText(CompleteOptions)};
        Prepare(recipe);
        SetFrameTableAllocationFailure(true);
        EXPECT_FALSE(LoadAnimation());
        SetFrameTableAllocationFailure(false);
        EXPECT_EQ(FrameTable, nullptr);
        EXPECT_FALSE(Playback.halted);
    }
}

// Without memory for the picture the decode fails: the previous animation stays.
TEST_F(LoadOutOfMemoryTest, APictureThatCannotBeAllocatedLeavesThePreviousAnimation) {
    LoadPrevious();
    const Snapshot before = Snapshot::Take();
    JpegRecipe recipe;
    recipe.app12 = {EmbeddedText(CompleteOptions)};
    Prepare(recipe);
    SetRasterAllocationFailure(0);
    EXPECT_FALSE(LoadAnimation());
    SetRasterAllocationFailure(-1);
    ExpectUnchanged(before);
}

// ------------------------------------------------------------- special files

// Runs the operation on a thread of its own and fails when it has not come
// back by the deadline. A reader stuck in the open of a FIFO is freed by
// opening the FIFO for writing, so that a regression fails and does not hang.
void ExpectReturnsWithoutBlocking(const std::function<void()>& operation, const std::vector<std::string>& fifos) {
    constexpr auto Deadline = std::chrono::seconds(10);
    auto done = std::async(std::launch::async, operation);
    if (done.wait_for(Deadline) == std::future_status::ready) return;
    ADD_FAILURE() << "blocked in the open of a special file";
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        for (const std::string& fifo : fifos) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) close(writer);
        }
    }
}

class SpecialFileTest : public LoadAnimationTest {
protected:
    // A FIFO, a folder and a device under the given name.
    std::vector<std::string> MakeSpecialFiles(const std::string& stem, const std::string& extension) {
        const std::string fifo = folder.File(stem + "-fifo" + extension);
        const std::string folderPath = folder.File(stem + "-folder" + extension);
        const std::string device = folder.File(stem + "-device" + extension);
        EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        EXPECT_EQ(mkdir(folderPath.c_str(), 0755), 0);
        EXPECT_EQ(symlink("/dev/null", device.c_str()), 0);
        fifos.push_back(fifo);
        return {fifo, folderPath, device};
    }
    std::vector<std::string> fifos;
};

// A FIFO named like a picture used to block the one thread for ever in the
// open. Every special file is a file that cannot be opened: no JPEG to the
// signature test, so the load fails silently and the previous animation plays
// on; the decoder itself says it cannot open it.
TEST_F(SpecialFileTest, APictureThatIsNoRegularFileIsAFileThatCannotBeOpened) {
    LoadPrevious();
    const Snapshot before = Snapshot::Take();
    const int dialogs = ParameterDialogRuns();
    for (const std::string& path : MakeSpecialFiles("p", ".jpg")) {
        SCOPED_TRACE(path);
        SetLoadPath(path);
        ExpectReturnsWithoutBlocking(
            [&] {
                EXPECT_FALSE(IsJpegFile(path.c_str()));
                EXPECT_FALSE(LoadAnimation());
            },
            fifos);
        ExpectUnchanged(before);
        EXPECT_TRUE(face.messageBoxes.empty());

        PixelImage picture{};
        ExpectReturnsWithoutBlocking([&] { EXPECT_FALSE(DecodeJpegFile(path.c_str(), picture)); }, fifos);
        EXPECT_EQ(picture.bits, nullptr);
        ASSERT_EQ(face.messageBoxes.size(), 1u);
        EXPECT_EQ(face.messageBoxes[0].text, "Die Datei\n" + path + "\nkann nicht geöffnet werden.");
        face.messageBoxes.clear();
    }
    EXPECT_EQ(ParameterDialogRuns(), dialogs);
}

// A special file in the parameter file's place is a parameter file that is
// not there: the picture loads, and with nothing embedded the dialog asks.
TEST_F(SpecialFileTest, AParameterFileThatIsNoRegularFileIsNotFound) {
    int n = 0;
    for (const std::string& special : MakeSpecialFiles("walk", ".KLA")) {
        SCOPED_TRACE(special);
        const std::string stem = special.substr(0, special.size() - 4);
        ASSERT_TRUE(loadtest::WriteJpeg(stem + ".jpg", JpegRecipe{}));
        SetLoadPath(stem + ".jpg");
        AnimationParameters parameters = CurrentParameters;
        ExpectReturnsWithoutBlocking(
            [&] {
                EXPECT_FALSE(CanOpenForReading(special.c_str()));
                EXPECT_FALSE(ReadParameterFile(LoadPath, parameters));
                EXPECT_TRUE(LoadAnimation());
            },
            fifos);
        EXPECT_TRUE(SameParameters(parameters, CurrentParameters));
        EXPECT_FALSE(FileParametersFound);
        EXPECT_EQ(ParameterDialogRuns(), ++n);
        EXPECT_EQ(TableLength(), 16);
    }
    EXPECT_TRUE(face.messageBoxes.empty());
}

// Saving beside a FIFO looks for a file there first, which must not wait for
// a writer either. (What the save then does with a file that is no regular
// one is its own matter; never tried here on a device, which a save as root
// could replace.)
TEST_F(SpecialFileTest, SavingBesideAFifoDoesNotBlock) {
    const std::string fifo = MakeSpecialFiles("walk", ".KLA").front();
    const std::string stem = fifo.substr(0, fifo.size() - 4);
    ASSERT_TRUE(loadtest::WriteJpeg(stem + ".jpg", JpegRecipe{}));
    SetLoadPath(stem + ".jpg");
    ExpectReturnsWithoutBlocking([&] { SaveParameterFile(LoadPath, CurrentParameters); }, fifos);
}

// ------------------------------------------------------------- memory guard

// What the machine is said to have free, for the guard.
std::uint64_t availableBytes = 0;
std::uint64_t SaidAvailable() {
    return availableBytes;
}

class MemoryGuardTest : public LoadAnimationTest {
protected:
    void SetUp() override {
        LoadAnimationTest::SetUp();
        SetAvailableMemoryReader(SaidAvailable);
        availableBytes = UINT64_MAX;
    }
    void TearDown() override {
        SetAvailableMemoryReader(nullptr);
        LoadAnimationTest::TearDown();
    }
};

// The picture and as much again for its tiles must fit: a byte less and the
// load fails as a picture that cannot be allocated does, silently, with the
// previous animation playing on. A file of several scans needs the library's
// arrays of every coefficient beside the picture while it is decoded (as many
// bytes again for 4:2:0 colour): without room for them it fails as a library
// error, before they are allocated.
TEST_F(MemoryGuardTest, APictureIsRefusedWhenItAndItsTilesWouldNotFit) {
    // Large enough that the library would keep its arrays in parts.
    constexpr std::uint64_t PictureBytes = 768 * 256;  // 256 x 256, 24 bits
    LoadPrevious();
    struct {
        const char* name;
        bool progressive;
        std::uint64_t refused;  // the most that is not enough
        std::uint64_t enough;
    } cases[] = {
        {"baseline", false, 2 * PictureBytes - 1, 2 * PictureBytes},
        {"progressive", true, 2 * PictureBytes, 3 * PictureBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegRecipe recipe;
        recipe.width = 256;
        recipe.height = 256;
        recipe.progressive = c.progressive;
        recipe.app12 = {EmbeddedText(CompleteOptions)};
        Prepare(recipe, nullptr, c.name);
        const int dialogs = ParameterDialogRuns();

        availableBytes = c.refused;
        const Snapshot before = Snapshot::Take();
        EXPECT_FALSE(LoadAnimation());
        ExpectUnchanged(before);
        EXPECT_EQ(ParameterDialogRuns(), dialogs);
        EXPECT_TRUE(face.messageBoxes.empty());

        availableBytes = c.enough;
        EXPECT_TRUE(LoadAnimation());
        EXPECT_EQ(TableLength(), 16);
        LoadPrevious();
    }
}

// The grid after the dialog can need more than the picture: narrow tiles
// turned a quarter have rows padded to four bytes. Such tiles are refused
// while the old animation is complete, and the parameters go back to its own;
// the old frames count as free, since they go before the new ones come.
TEST_F(MemoryGuardTest, TilesThatWouldNotFitAfterTheDialogAreRefused) {
    LoadPrevious();  // 3 tiles of 32 x 24, 24 bits: 6912 bytes
    constexpr std::uint64_t PreviousFrameBytes = 3 * 96 * 24;
    constexpr std::uint64_t PictureBytes = 128 * 48;    // grey
    constexpr std::uint64_t TurnedTileBytes = 4 * 128;  // 1 x 128 after the turn
    Settings.showSettings = 1;
    JpegRecipe recipe;
    recipe.width = 128;
    recipe.components = 1;
    recipe.app12 = {EmbeddedText(Complete("-CX 1 -CY 48 -PICS 48", "-ROTATELEFT -GAMMA 1.00"))};
    Prepare(recipe);
    const int dialogs = ParameterDialogRuns();

    availableBytes = 48 * TurnedTileBytes - PreviousFrameBytes - 1;
    ASSERT_GE(availableBytes, 2 * PictureBytes);  // the picture itself fits
    const Snapshot before = Snapshot::Take();
    EXPECT_FALSE(LoadAnimation());
    EXPECT_EQ(ParameterDialogRuns(), dialogs + 1);
    ExpectUnchanged(before);
    EXPECT_FALSE(Playback.halted);

    availableBytes += 1;
    EXPECT_TRUE(LoadAnimation());
    EXPECT_EQ(TableLength(), 48);
    EXPECT_EQ(FrameTable[0].width, 1);
}

// Turning every frame makes one new raster at a time. Without room for one,
// nothing is turned and the command does nothing.
TEST_F(MemoryGuardTest, FramesAreTurnedOnlyWhenOneTurnedFrameFits) {
    JpegRecipe recipe;
    recipe.app12 = {EmbeddedText(Complete("-CX 2 -CY 2 -PICS 4"))};
    Prepare(recipe);
    ASSERT_TRUE(LoadAnimation());
    constexpr std::uint64_t TurnedFrameBytes = 72 * 32;  // 32 x 24 becomes 24 x 32
    const Snapshot before = Snapshot::Take();

    availableBytes = TurnedFrameBytes - 1;
    EXPECT_FALSE(RotateAllFrames(90));
    ExpectUnchanged(before);
    EXPECT_EQ(FrameTable[3].width, 32);

    availableBytes = TurnedFrameBytes;
    EXPECT_TRUE(RotateAllFrames(90));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(FrameTable[i].width, 24);
}

}  // namespace

// ------------------------------------------- tiles built during the decode

namespace {

// The frames of the table as bytes, for comparing one load with another.
struct FrameBytes {
    std::int32_t width, height, stride, bitsPerPixel;
    std::vector<std::uint8_t> bytes;
    bool operator==(const FrameBytes&) const = default;
};

std::vector<FrameBytes> TableBytes() {
    std::vector<FrameBytes> frames;
    for (const FrameEntry* entry = FrameTable; entry != nullptr && entry->bits != nullptr; ++entry) {
        EXPECT_NE(entry->header, nullptr);
        frames.push_back({entry->width, entry->height, entry->stride, entry->bitsPerPixel,
                          std::vector<std::uint8_t>(
                              entry->bits, entry->bits + static_cast<std::size_t>(entry->stride) * entry->height)});
    }
    return frames;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Real files of every colour space and sampling, odd grids, every turn and a
// gamma: the tiles built during the decode are byte for byte those cut from
// the whole picture.
TEST_F(LoadAnimationTest, TilesBuiltDuringTheDecodeAreThoseOfTheWholePicture) {
    const char* const files[] = {"gen-grid_400x300_rgb_q95.jpg", "gen-grid_250x97_grey_q95.jpg", "jd-jpg-cmyk-2.jpg",
                                 "gen-grid_400x300_rgb_q95_411.jpg", "gen-grid_400x300_rgb_q95_prog_arith.jpg"};
    const char* const options[] = {
        "-CX 4\n-CY 4\n-PICS 16\n-ROTATENONE\n-GAMMA 1.00\n",
        "-CX 7\n-CY 3\n-PICS 19\n-ROTATELEFT\n-GAMMA 2.20\n",
        "-CX 3\n-CY 5\n-PICS 15\n-ROTATERIGHT\n-GAMMA 0.45\n",
        "-CX 1\n-CY 1\n-PICS 1\n-ROTATENONE\n-GAMMA 1.50\n",
    };
    int n = 0;
    for (const char* file : files) {
        const std::string jpeg = ReadWhole(std::string(KAL_TEST_DATA) + "/" + file);
        ASSERT_FALSE(jpeg.empty()) << file;
        for (const char* lines : options) {
            SCOPED_TRACE(std::string(file) + " with " + lines);
            const std::string name = "real" + std::to_string(n++);
            ASSERT_TRUE(loadtest::WriteBytes(folder.File(name + ".jpg"), jpeg));
            ASSERT_TRUE(loadtest::WriteBytes(folder.File(name + ".KLA"), ParameterFileText(lines)));
            SetLoadPath(folder.File(name + ".jpg"));
            SetBandedLoads(BandedLoads::Never);
            ASSERT_TRUE(LoadAnimation());
            const std::vector<FrameBytes> whole = TableBytes();
            SetBandedLoads(BandedLoads::Always);
            ASSERT_TRUE(LoadAnimation());
            EXPECT_EQ(TableBytes() == whole, true);
            EXPECT_EQ(FrameTableTiles, static_cast<std::int32_t>(whole.size()));
            EXPECT_EQ(TileWorkersRunning(), 0);
            // Decoders side by side, each placing its own rows.
            SetBandDecoders(4);
            ASSERT_TRUE(LoadAnimation());
            SetBandDecoders(0);
            EXPECT_EQ(TableBytes() == whole, true);
        }
    }
    EXPECT_EQ(ParameterDialogRuns(), 0);
}

// An embedded text after the scan reaches the parameters only as the decode
// finishes: the tiles built for the grid read before it do not fit, and the
// tiles come from the whole picture, decoded once more.
TEST_F(LoadAnimationTest, ATextAfterTheScanThatChangesTheGridIsCutFromTheWholePicture) {
    Settings.searchForKLA = 0;
    JpegRecipe recipe;
    recipe.width = 70;
    recipe.height = 50;
    recipe.app12 = {EmbeddedText(Complete("-CX 2 -CY 2 -PICS 4"))};
    recipe.afterScan = {
        loadtest::App12Segment(EmbeddedText(Complete("-CX 4 -CY 3 -PICS 11", "-ROTATELEFT -GAMMA 1.00")))};
    Prepare(recipe);
    SetBandedLoads(BandedLoads::Never);
    ASSERT_TRUE(LoadAnimation());
    const std::vector<FrameBytes> whole = TableBytes();
    ASSERT_EQ(whole.size(), 11u);
    SetDefaultParameters(CurrentParameters);
    SetBandedLoads(BandedLoads::Always);
    ASSERT_TRUE(LoadAnimation());
    EXPECT_EQ(CurrentParameters.columns, 4);
    EXPECT_EQ(CurrentParameters.rotation, 90);
    EXPECT_TRUE(MarkerParametersFound);
    EXPECT_EQ(TableBytes() == whole, true);
    EXPECT_EQ(ParameterDialogRuns(), 0);
}

// An incomplete text after the scan brings the dialog after all. It comes
// after the decode, with no worker left running, over the old complete table
// with playback held; the grid it sets is cut from the whole picture.
TEST_F(LoadAnimationTest, ATextAfterTheScanThatBringsTheDialogLeavesTheOrderOfALoad) {
    SetBandedLoads(BandedLoads::Always);
    LoadPrevious();
    FrameEntry* const oldTable = FrameTable;
    const int oldLength = TableLength();
    Settings.searchForKLA = 0;
    JpegRecipe recipe;
    recipe.app12 = {EmbeddedText(Complete("-CX 2 -CY 2 -PICS 4"))};
    recipe.afterScan = {loadtest::App12Segment(EmbeddedText("-TIMER 600"))};
    Prepare(recipe);
    bool orderKept = false;
    face.dialogScripts.push_back([&](FakeDialog& dialog) {
        orderKept = Playback.halted && TileWorkersRunning() == 0 && FrameTable == oldTable &&
                    TableLength() == oldLength && CurrentParameters.intervalMs == 600;
        dialog.SetText(CtlColumns, "8");
        dialog.SetText(CtlRows, "2");
        dialog.SetText(CtlTileCount, "12");
        dialog.Command(DID_OK);
    });
    ASSERT_TRUE(LoadAnimation());
    EXPECT_EQ(ParameterDialogRuns(), 1);
    EXPECT_TRUE(orderKept);
    ASSERT_EQ(TableLength(), 12);
    PixelImage picture = DecodeLoadPath();
    for (std::int32_t i = 0; i < 12; ++i) {
        PixelImage expected = CutTile(picture, i, 8, 2);
        EXPECT_EQ(
            std::memcmp(FrameTable[i].bits, expected.bits, static_cast<std::size_t>(expected.stride) * expected.height),
            0)
            << "tile " << i;
        ReleaseRaster(expected.bits);
    }
    ReleaseRaster(picture.bits);
}

// A library error as the decode finishes (a second frame header after the
// scan), when every tile has been built: the decode fails, the tiles go, and
// the previous animation plays on untouched.
TEST_F(LoadAnimationTest, ADecodeThatFailsAfterItsTilesWereBuiltLeavesThePreviousAnimation) {
    const std::string secondFrame("\xFF\xC0\x00\x11\x08\x00\x30\x00\x40\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 19);
    for (const BandedLoads mode : {BandedLoads::Never, BandedLoads::Always}) {
        SetBandedLoads(mode);
        LoadPrevious();
        const Snapshot before = Snapshot::Take();
        JpegRecipe recipe;
        recipe.app12 = {EmbeddedText(CompleteOptions)};
        recipe.afterScan = {secondFrame};
        Prepare(recipe, nullptr, "second-frame");
        EXPECT_FALSE(LoadAnimation());
        ExpectUnchanged(before);
        EXPECT_EQ(TileWorkersRunning(), 0);
    }
    EXPECT_EQ(ParameterDialogRuns(), 0);
}
