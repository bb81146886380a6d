// The zoom factor and the live-reload switch in the profile: read with the
// same long lists as the other settings, the zoom held to 1 to 4, and nothing
// written while the user has never changed either.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ui/fake/fake_window_system.h"
#include "ui/preview_settings.h"

namespace {

class PreviewSettingsTest : public ::testing::Test {
protected:
    PreviewSettingsTest() { SetInitialPreviewSettings(preview); }

    FakeWindowSystem face;
    PreviewSettings preview{};
};

TEST_F(PreviewSettingsTest, StoredValuesAreReadAndTheZoomIsBroughtIntoRange) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> profile;
        std::int32_t zoom;
        std::int32_t reload;
    };
    const Case cases[] = {
        {"nothing stored", {}, 1, 0},
        {"both stored", {{"Zoom", "3|"}, {"LiveReload", "1|"}}, 3, 1},
        {"a zoom above 4", {{"Zoom", "9|"}}, 4, 0},
        {"a zoom of 0", {{"Zoom", "0|"}}, 1, 0},
        {"a negative zoom", {{"Zoom", "-2|"}}, 1, 0},
        {"a value without its bar reads nothing", {{"Zoom", "2"}, {"LiveReload", "1"}}, 1, 0},
        {"letters read 0", {{"Zoom", "x|"}, {"LiveReload", "on|"}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        face.profile = c.profile;
        PreviewSettings loaded{};
        SetInitialPreviewSettings(loaded);
        LoadPreviewSettings(loaded);
        EXPECT_EQ(loaded.zoomFactor, c.zoom);
        EXPECT_EQ(loaded.liveReload, c.reload);
    }
}

TEST_F(PreviewSettingsTest, InitialValuesAreWrittenOnlyOverAnEntryThatIsThere) {
    SavePreviewSettings(preview);
    EXPECT_TRUE(face.profile.empty());

    preview.zoomFactor = 2;
    preview.liveReload = 1;
    SavePreviewSettings(preview);
    EXPECT_EQ(face.profile, (std::map<std::string, std::string>{{"Zoom", "2|"}, {"LiveReload", "1|"}}));

    // Back to the initial values: the entries say so, rather than keeping
    // the old ones.
    SetInitialPreviewSettings(preview);
    SavePreviewSettings(preview);
    EXPECT_EQ(face.profile, (std::map<std::string, std::string>{{"Zoom", "1|"}, {"LiveReload", "0|"}}));

    PreviewSettings next{};
    LoadPreviewSettings(next);
    EXPECT_EQ(next.zoomFactor, 1);
    EXPECT_EQ(next.liveReload, 0);
}

}  // namespace
