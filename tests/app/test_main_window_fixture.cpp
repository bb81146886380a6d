/*
 * Builds the surroundings for the main window tests: tiled JPEG sheets with optional embedded
 * option text, a private folder per test, and a main window on the in-memory face. The window code
 * works on globals such as TheMainWindow and FrameTable, so the constructor puts them into their
 * start-up state and the destructor clears up. A test first writes a sheet, then creates the
 * window, then sends messages straight to ClientWindowProc and reads the recorded timer events and
 * drawings.
 */
#include "test_main_window_fixture.h"

#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "app/command_dispatcher.h"
#include "app/main_window.h"
#include "app/playback.h"
#include "app/startup.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "tests/support/jpeg_encoder.h"
#include "ui/placement.h"
#include "ui/resources.h"
#include "ui/settings.h"

namespace {

constexpr int JpegQuality = 95;
constexpr int App12Marker = JPEG_APP0 + 12;

struct Rgb {
    std::uint8_t r, g, b;
};

// Far apart, so that tiles stay told apart after compression.
constexpr Rgb TileColours[] = {
    {230, 20, 20},   {20, 200, 20}, {20, 20, 230},  {230, 230, 20}, {20, 220, 220},  {220, 20, 220},
    {250, 250, 250}, {10, 10, 10},  {240, 140, 20}, {120, 60, 200}, {120, 120, 120}, {20, 120, 60},
};

// Numbers start at 1 and rise with each fixture built in this process; together with the process
// id they keep the folders apart, also between test programs running at once.
int NextTestFolderNumber() {
    static int number = 0;
    return ++number;
}

}  // namespace

// The direction text goes in unchanged at the end, so it may hold two switches, such as
// "-PLAY_FORWARD -PLAY_BACKWARD".
std::string CompleteOptions(int columns, int rows, int tiles, int intervalMs, const char* direction, int waitFirst,
                            int waitLast) {
    return "-CX " + std::to_string(columns) + " -CY " + std::to_string(rows) + " -PICS " + std::to_string(tiles) +
           " -TIMER " + std::to_string(intervalMs) + " -ROTATENONE -WAITFIRST " + std::to_string(waitFirst) +
           " -WAITLAST " + std::to_string(waitLast) + " -GAMMA 1.0 " + direction;
}

void WriteTiledJpeg(const std::filesystem::path& path, const SheetSpec& sheet) {
    const int width = sheet.columns * sheet.tileWidth;
    const int height = sheet.rows * sheet.tileHeight;
    JpegEncoder encoder(width, height, 3, JCS_RGB, {JpegQuality, false});
    if (!sheet.embeddedOptions.empty()) {
        // The payload ends with a NUL so that its last token counts.
        std::string payload = std::string(ParameterSignature) + " " + sheet.embeddedOptions;
        payload.push_back('\0');
        // libjpeg takes markers only before the first scanline, so this must stay ahead of the row
        // loop.
        encoder.WriteMarker(App12Marker, payload);
    }
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Tiles count row by row from the top left. With 2 columns of 30 x 24 tiles, the pixel
            // at x 35, y 30 lies in tile 1 * 2 + 1 = 3.
            const int tile = (y / sheet.tileHeight) * sheet.columns + x / sheet.tileWidth;
            const Rgb& colour = TileColours[static_cast<std::size_t>(tile) % std::size(TileColours)];
            JSAMPLE* pixel = &row[static_cast<std::size_t>(x) * 3];
            pixel[0] = colour.r;
            pixel[1] = colour.g;
            pixel[2] = colour.b;
        }
        encoder.WriteRow(row.data());
    }
    const std::vector<std::uint8_t> bytes = encoder.Finish();
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open shows here too, since it leaves the stream in a failed state.
    ASSERT_TRUE(file.good()) << path;
}

MainWindowTest::MainWindowTest() {
    // The global state as start-up sets it before anything else.
    SetInitialState();
    QueryScreenSize();
    // Most tests load sheets with complete parameters and want no dialog.
    Settings.showSettings = 0;

    folder = std::filesystem::temp_directory_path() /
             ("kal_app_test_" + std::to_string(::getpid()) + "_" + std::to_string(NextTestFolderNumber()));
    std::filesystem::create_directories(folder);
}

MainWindowTest::~MainWindowTest() {
    // The body runs before the member face is destroyed. The globals outlive this object, so the
    // next test must not find these frames or handles.
    FreeFrames();
    TheMainWindow = MainWindow{};
    // With an error code, remove_all reports a failure instead of throwing a filesystem error,
    // which would end the program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string MainWindowTest::Sheet(const std::string& name, const SheetSpec& sheet) {
    const std::filesystem::path path = folder / name;
    WriteTiledJpeg(path, sheet);
    return path.string();
}

std::string MainWindowTest::TextFile(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

void MainWindowTest::CreateMainWindow() {
    TheMainWindow.anchor = WinInitialize(0);
    WinRegisterClass(TheMainWindow.anchor, ClientClassName, ClientWindowProc, CS_SIZEREDRAW, 0);
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_BORDER | FCF_SHELLPOSITION | FCF_TASKLIST |
                  FCF_ACCELTABLE | FCF_HIDEBUTTON;
    HWND client = nullptr;
    TheMainWindow.frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, ClientClassName, "Kalimbrosa Animation",
                                             0, 0, MenuResourceId, &client);
    TheMainWindow.client = client;
}

// The path and the auto-load setting must be in place before the window is created, because the
// sheet is loaded during creation; set later, they would leave FrameTable null and fail the check.
void MainWindowTest::CreateMainWindowPlaying(const std::string& path) {
    std::strcpy(LoadPath, path.c_str());
    Settings.autoLoad = 1;
    CreateMainWindow();
    ASSERT_NE(FrameTable, nullptr);
    // Start-up fits the frame once creation has returned the handles.
    FitFrameToClient(TheMainWindow.frame, TheMainWindow.client, FrameTable[0].width, FrameTable[0].height);
}

MRESULT MainWindowTest::Send(ULONG message, MPARAM mp1, MPARAM mp2) {
    return ClientWindowProc(TheMainWindow.client, message, mp1, mp2);
}

MRESULT MainWindowTest::Command(int command) {
    return Send(WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(command)), MPFROM2SHORT(CMDSRC_MENU, 0));
}

std::vector<FakeWindowSystem::TimerEvent> MainWindowTest::FrameTimerEventsSince(std::size_t from) const {
    std::vector<FakeWindowSystem::TimerEvent> events;
    for (std::size_t i = from; i < face.timerEvents.size(); ++i) {
        const auto& event = face.timerEvents[i];
        // Other timers and windows are left out; a start beyond the recorded events gives an empty
        // list.
        if (event.window == TheMainWindow.client && event.id == FrameTimerId) events.push_back(event);
    }
    return events;
}

int MainWindowTest::DrawnTile(const FakeWindowSystem::Drawing& drawing) const {
    if (FrameTable == nullptr) return -1;
    // Pixel buffers are matched by address, not by colour, so tiles that look alike stay distinct.
    // The null test keeps an absent tile from matching a drawing without bits.
    for (int i = 0; i < CurrentParameters.tileCount; ++i)
        if (FrameTable[i].bits != nullptr && FrameTable[i].bits == drawing.bits) return i;
    return -1;
}

SWP MainWindowTest::ClientPos() const {
    return face.WindowPos(TheMainWindow.client);
}
