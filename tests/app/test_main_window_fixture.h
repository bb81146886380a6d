// Shared set-up of the main window, dispatcher and start-up tests: the
// in-memory face, the global state as start-up leaves it, a folder for
// generated tile sheets, and the main window created as start-up creates it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/fake/fake_window_system.h"

struct SheetSpec {
    int columns = 2;
    int rows = 2;
    int tileWidth = 30;
    int tileHeight = 24;
    // Option text after the signature in an APP12 segment; none when empty.
    std::string embeddedOptions;
};

// Complete embedded parameters for a sheet, as a tiled picture carries them.
std::string CompleteOptions(int columns, int rows, int tiles, int intervalMs, const char* direction = "-PLAY_FORWARD",
                            int waitFirst = 0, int waitLast = 0);

// Writes a JPEG sheet whose tiles have distinct flat colours.
void WriteTiledJpeg(const std::filesystem::path& path, const SheetSpec& sheet);

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest();
    ~MainWindowTest() override;

    // A sheet in this test's folder.
    std::string Sheet(const std::string& name, const SheetSpec& sheet);
    std::string TextFile(const std::string& name, const std::string& text);

    // Registers the class and creates the frame as start-up does; the client
    // receives WM_CREATE inside.
    void CreateMainWindow();
    // Creates the main window with the given sheet loaded at creation and
    // fitted to it.
    void CreateMainWindowPlaying(const std::string& path);

    MRESULT Send(ULONG message, MPARAM mp1 = 0, MPARAM mp2 = 0);
    MRESULT Command(int command);

    // The timer operations on timer 2 of the client from event `from` on.
    std::vector<FakeWindowSystem::TimerEvent> FrameTimerEventsSince(std::size_t from) const;
    // Index of the tile a drawing shows, -1 for anything else.
    int DrawnTile(const FakeWindowSystem::Drawing& drawing) const;
    SWP ClientPos() const;

    FakeWindowSystem face;
    std::filesystem::path folder;
};
