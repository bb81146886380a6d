// Loads through the parameters dialog of pictures large enough for a mapping
// of their own, where the tiles are cut inside the picture's memory: the
// frame table holds the tiles of the one-pass cut, and the picture, which
// became the tiles, is not released a second time (the address sanitizer
// would see it), for grids that are cut in place and grids that are not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "image/jpeg_decoder.h"
#include "image/load_animation.h"
#include "image/pixel_image.h"
#include "image/tile_operations.h"
#include "test_load_animation_files.h"
#include "test_load_fixture.h"

namespace {

class LoadInPlaceTest : public LoadFixture {
protected:
    void SetUp() override {
        LoadFixture::SetUp();
        SetMappedRastersInSanitizerBuilds(true);
    }
    void TearDown() override {
        LoadFixture::TearDown();
        SetMappedRastersInSanitizerBuilds(false);
    }
};

TEST_F(LoadInPlaceTest, TheDialogsGridGetsTheTilesOfTheOnePassCut) {
    struct {
        const char* name;
        int width, height, components;
        std::int32_t columns, rows, tileCount;
        const char* turn;
        std::int32_t angle;
        float gamma;
    } cases[] = {
        {"colour, a grid that divides", 2048, 1408, 3, 8, 4, 30, "-ROTATENONE", 0, 1.0f},
        {"colour, turned, gamma", 2048, 1408, 3, 4, 4, 16, "-ROTATELEFT", 90, 2.2f},
        {"grey, turned, gamma", 2944, 2880, 1, 4, 8, 32, "-ROTATERIGHT", -90, 0.5f},
        {"colour, a grid that does not divide", 2048, 1408, 3, 3, 5, 15, "-ROTATENONE", 0, 1.0f},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole grid embedded, the dialog asked for all the same: it
        // presses OK at once.
        Settings.showSettings = 1;
        loadtest::JpegRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.components = c.components;
        char text[160];
        std::snprintf(text, sizeof text,
                      "-CX %d -CY %d -PICS %d -TIMER 175 -WAITFIRST 0 -WAITLAST 0 -PLAY_FORWARD %s -GAMMA %.2f",
                      c.columns, c.rows, c.tileCount, c.turn, static_cast<double>(c.gamma));
        recipe.app12 = {loadtest::EmbeddedText(text)};
        const std::string path = folder.File("large" + std::to_string(n++) + ".jpg");
        ASSERT_TRUE(loadtest::WriteJpeg(path, recipe));
        SetLoadPath(path);
        const int dialogs = ParameterDialogRuns();
        ASSERT_TRUE(LoadAnimation());
        EXPECT_EQ(ParameterDialogRuns(), dialogs + 1);
        ASSERT_EQ(FrameTableTiles, c.tileCount);

        PixelImage picture{};
        ASSERT_TRUE(DecodeJpegFile(LoadPath, picture));
        std::uint8_t table[256];
        BuildGammaTable(table, 256, static_cast<double>(c.gamma));
        for (std::int32_t i = 0; i < c.tileCount; ++i) {
            const PixelImage expected =
                BuildTile(picture, i, c.columns, c.rows, c.angle, c.gamma != 1.0f ? table : nullptr);
            const FrameEntry& entry = FrameTable[i];
            ASSERT_EQ(entry.stride, expected.stride);
            ASSERT_EQ(entry.height, expected.height);
            EXPECT_EQ(std::memcmp(entry.bits, expected.bits, static_cast<std::size_t>(entry.stride) * entry.height), 0)
                << "tile " << i;
            ReleaseRaster(expected.bits);
        }
        ReleaseRaster(picture.bits);
        FreeFrames();
    }
}

}  // namespace
