// The background choice in the profile and what the client is painted with:
// one long list under a key of its own, written only once the choice differs
// from the checkerboard; the checkerboard under alpha, and beside a picture
// the white of old until a colour is chosen or a picture with alpha shows.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ui/background.h"
#include "ui/fake/fake_window_system.h"

namespace {

class BackgroundTest : public ::testing::Test {
protected:
    BackgroundTest() { SetInitialBackground(Background); }
    ~BackgroundTest() override { SetInitialBackground(Background); }

    FakeWindowSystem face;
};

TEST_F(BackgroundTest, AStoredColourIsReadAndAnythingElseLeavesTheCheckerboard) {
    struct Case {
        const char* name;
        const char* stored;  // nullptr: no entry
        std::int32_t colour;
    };
    const Case cases[] = {
        {"nothing stored", nullptr, CheckerboardBackground},
        {"the checkerboard", "-1|", CheckerboardBackground},
        {"black", "0|", 0x000000},
        {"white", "16777215|", 0xFFFFFF},
        {"any colour", "1193046|", 0x123456},
        {"above the largest colour", "16777216|", CheckerboardBackground},
        {"below the checkerboard", "-2|", CheckerboardBackground},
        {"a value that wraps", "4294967295|", CheckerboardBackground},
        {"without its bar nothing is read", "0", CheckerboardBackground},
        {"an empty entry", "", CheckerboardBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        face.profile.clear();
        if (c.stored != nullptr) face.profile["Background"] = c.stored;
        BackgroundChoice loaded{0x555555};
        SetInitialBackground(loaded);
        LoadBackground(loaded);
        EXPECT_EQ(loaded.colour, c.colour);
    }
}

TEST_F(BackgroundTest, TheCheckerboardIsWrittenOnlyOverAnEntryThatIsThere) {
    BackgroundChoice choice{};
    SetInitialBackground(choice);
    SaveBackground(choice);
    EXPECT_TRUE(face.profile.empty());

    choice.colour = 0x808080;
    SaveBackground(choice);
    EXPECT_EQ(face.profile, (std::map<std::string, std::string>{{"Background", "8421504|"}}));

    SetInitialBackground(choice);
    SaveBackground(choice);
    EXPECT_EQ(face.profile, (std::map<std::string, std::string>{{"Background", "-1|"}}));
    BackgroundChoice next{0};
    LoadBackground(next);
    EXPECT_EQ(next.colour, CheckerboardBackground);
}

TEST_F(BackgroundTest, FillsUnderAndBesideThePicture) {
    struct Case {
        std::int32_t choice;
        BackgroundFill under;
        BackgroundFill besideOpaque;
        BackgroundFill besideAlpha;
    };
    const BackgroundFill checkerboard{CheckerLight, CheckerDark};
    const BackgroundFill white{0xFFFFFF, 0xFFFFFF};
    const BackgroundFill grey{0x808080, 0x808080};
    const BackgroundFill black{0, 0};
    const Case cases[] = {
        {CheckerboardBackground, checkerboard, white, checkerboard},
        {0x808080, grey, grey, grey},
        {0x000000, black, black, black},
        {0xFFFFFF, white, white, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        Background.colour = c.choice;
        EXPECT_EQ(UnderPictureFill(), c.under);
        EXPECT_EQ(BesidePictureFill(false), c.besideOpaque);
        EXPECT_EQ(BesidePictureFill(true), c.besideAlpha);
    }
    EXPECT_NE(CheckerLight, CheckerDark);
}

}  // namespace
