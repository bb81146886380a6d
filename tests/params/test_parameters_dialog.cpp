// The parameters dialog through the in-memory face: what it shows, the
// clamps on OK, and that only OK closes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "parameters_printing.h"
#include "params/parameters_dialog.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"

namespace {

// Drives the parameters dialog on an in-memory window system: a test queues a script on face,
// shows the dialog, and the script types, clicks and reads while the dialog runs. Afterwards the
// test reads the global CurrentParameters and, where the call itself matters, the record in
// face.dialogRuns. The dialog also depends on the globals Settings and TheMainWindow, so language,
// frame and parameters get known values before each test. A script has to be queued before the
// dialog is shown and has to end with OK, because Escape leaves the dialog open.
class ParametersDialog : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaultParameters(CurrentParameters);
        Settings.language = LanguageEnglish;
        TheMainWindow.frame = face.CreateTestWindow(nullptr);
    }
    // The frame belongs to face, which goes away with the fixture, so the global must not keep its
    // handle for the next test.
    void TearDown() override { TheMainWindow = MainWindow{}; }

    // Runs the dialog with these fields typed and these buttons clicked, then OK.
    void RunWith(const std::vector<std::pair<ULONG, std::string>>& typed, const std::vector<ULONG>& clicked = {}) {
        // The lists are captured by copy, so the queued script does not depend on the lifetime of
        // the caller's arguments.
        face.dialogScripts.push_back([typed, clicked](FakeDialog& dialog) {
            for (const auto& [item, text] : typed) dialog.SetText(item, text);
            for (ULONG item : clicked) dialog.Click(item);
            dialog.Click(DID_OK);
        });
        ShowParametersDialog();
    }

    FakeWindowSystem face;
};

TEST_F(ParametersDialog, ShowsTheCurrentParameters) {
    // Every value lies inside its range, and 5 tiles fit into 3 x 2 = 6 places, so the clamps on
    // OK have nothing to change and the last check can ask for equality. The six numbers differ
    // from each other, so two swapped fields would show.
    CurrentParameters = AnimationParameters{3, 2, 5, 1234, 7, 8, RotationRight, 2.5f, Backward};
    std::vector<std::pair<ULONG, std::string>> shown;
    std::vector<ULONG> checked;
    face.dialogScripts.push_back([&](FakeDialog& dialog) {
        // The order here must match that of expected below, because the vectors are compared
        // element by element.
        for (ULONG item : {CtlInterval, CtlColumns, CtlRows, CtlTileCount, CtlWaitFirst, CtlWaitLast, CtlGamma})
            shown.emplace_back(item, dialog.Text(item));
        for (ULONG item : {CtlRotateNone, CtlRotateLeft, CtlRotateRight, CtlDirectionForward, CtlDirectionBackward,
                           CtlDirectionBoth})
            if (dialog.Checked(item)) checked.push_back(item);
        dialog.Click(DID_OK);
    });
    EXPECT_EQ(ShowParametersDialog(), 1);
    const std::vector<std::pair<ULONG, std::string>> expected = {
        {CtlInterval, "1234"}, {CtlColumns, "3"},  {CtlRows, "2"},     {CtlTileCount, "5"},
        {CtlWaitFirst, "7"},   {CtlWaitLast, "8"}, {CtlGamma, "2.50"},
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(checked, (std::vector<ULONG>{CtlRotateRight, CtlDirectionBackward}));

    // Stops the test here if no run was recorded, since the lines below index the first one.
    ASSERT_EQ(face.dialogRuns.size(), 1u);
    EXPECT_EQ(face.dialogRuns[0].dialogId, static_cast<ULONG>(DialogParameters));
    EXPECT_EQ(face.dialogRuns[0].parent, HWND_DESKTOP);
    EXPECT_EQ(face.dialogRuns[0].owner, TheMainWindow.frame);
    EXPECT_EQ(face.dialogRuns[0].title, "Animation Parameters");
    EXPECT_EQ(face.dialogRuns[0].result, 1u);
    // Centred when it initialises.
    EXPECT_FALSE(face.setPosCalls.empty());
    // Unchanged values come back unchanged.
    EXPECT_EQ(CurrentParameters, (AnimationParameters{3, 2, 5, 1234, 7, 8, RotationRight, 2.5f, Backward}));
}

TEST_F(ParametersDialog, RadioGroupsFollowRotationAndDirection) {
    struct Case {
        std::int32_t rotation;
        std::int32_t direction;
        std::vector<ULONG> checked;
        std::int32_t rotationAfterOk;
        std::int32_t directionAfterOk;
    };
    const Case cases[] = {
        {RotationNone, Forward, {CtlRotateNone, CtlDirectionForward}, RotationNone, Forward},
        {RotationLeft, ForwardBackward, {CtlRotateLeft, CtlDirectionBoth}, RotationLeft, ForwardBackward},
        {RotationRight, Backward, {CtlRotateRight, CtlDirectionBackward}, RotationRight, Backward},
        // Values outside a group leave it unchecked: the rotation stays, the
        // direction becomes forward.
        {45, 0, {}, 45, Forward},
        {180, 7, {}, 180, Forward},
    };
    for (const Case& c : cases) {
        CurrentParameters.rotation = c.rotation;
        CurrentParameters.direction = c.direction;
        std::vector<ULONG> checked;
        // Capturing by reference works because the script runs inside ShowParametersDialog, while
        // this pass's checked still exists.
        face.dialogScripts.push_back([&](FakeDialog& dialog) {
            for (ULONG item : {CtlRotateNone, CtlRotateLeft, CtlRotateRight, CtlDirectionForward, CtlDirectionBackward,
                               CtlDirectionBoth})
                if (dialog.Checked(item)) checked.push_back(item);
            dialog.Click(DID_OK);
        });
        ShowParametersDialog();
        EXPECT_EQ(checked, c.checked) << c.rotation << "/" << c.direction;
        EXPECT_EQ(CurrentParameters.rotation, c.rotationAfterOk);
        EXPECT_EQ(CurrentParameters.direction, c.directionAfterOk);
    }
    // The last case left rotation 180 and direction Forward, so the clicks start from a rotation
    // group with no button set and a direction group with another one set.
    RunWith({}, {CtlRotateLeft, CtlDirectionBoth});
    EXPECT_EQ(CurrentParameters.rotation, RotationLeft);
    EXPECT_EQ(CurrentParameters.direction, ForwardBackward);
}

TEST_F(ParametersDialog, OkBringsEveryFieldIntoItsRange) {
    using Field = std::int32_t AnimationParameters::*;
    struct Case {
        ULONG item;
        const char* typed;
        Field field;
        std::int32_t expected;
    };
    // Twenty characters, of which the first 18 are all zeros. The field therefore reads as 0,
    // which a wait keeps and the column count raises to 1; reading the whole text would give 5 in
    // both cases.
    const std::string nineteenZerosAndFive = std::string(19, '0') + "5";
    // Text without a leading number ends at the lower limit, and text after a number is ignored.
    // The wrapped interval comes out as 200, not 20000, because the value is cut to 32 bits before
    // the clamp sees it.
    const Case cases[] = {
        {CtlInterval, "letters", &AnimationParameters::intervalMs, 10},
        {CtlInterval, "5", &AnimationParameters::intervalMs, 10},
        {CtlInterval, "20001", &AnimationParameters::intervalMs, 20000},
        {CtlInterval, "  250 ms", &AnimationParameters::intervalMs, 250},
        {CtlInterval, "4294967496", &AnimationParameters::intervalMs, 200},  // 2^32 + 200 wraps
        {CtlColumns, "0", &AnimationParameters::columns, 1},
        {CtlColumns, "-3", &AnimationParameters::columns, 1},
        {CtlColumns, "1000", &AnimationParameters::columns, 999},
        {CtlColumns, "", &AnimationParameters::columns, 1},
        {CtlRows, "1000", &AnimationParameters::rows, 999},
        {CtlWaitFirst, "12abc", &AnimationParameters::waitFirst, 12},
        {CtlWaitFirst, "-1", &AnimationParameters::waitFirst, 0},
        {CtlWaitLast, "101", &AnimationParameters::waitLast, 100},
        // Only the first 18 characters count.
        {CtlWaitLast, nineteenZerosAndFive.c_str(), &AnimationParameters::waitLast, 0},
        {CtlColumns, nineteenZerosAndFive.c_str(), &AnimationParameters::columns, 1},
    };
    for (const Case& c : cases) {
        // Each case types one field only, so the others are put back to defaults and no case
        // builds on the one before.
        SetDefaultParameters(CurrentParameters);
        RunWith({{c.item, c.typed}});
        EXPECT_EQ(CurrentParameters.*c.field, c.expected) << c.item << " \"" << c.typed << '"';
    }
}

TEST_F(ParametersDialog, TheTileCountStaysWithinTheGrid) {
    struct Case {
        const char* columns;
        const char* rows;
        const char* tiles;
        std::int32_t expected;
    };
    // The upper limit is the smaller of columns times rows and 999: 5 x 5 cuts 30 to 25, while 40
    // x 40 has 1600 places and still cuts 1000 to 999. The lower limit is 1, even for a grid typed
    // as 0 x 0.
    const Case cases[] = {
        {"5", "5", "30", 25},      {"3", "2", "0", 1},         {"3", "2", "6", 6},  {"0", "0", "7", 1},
        {"40", "40", "1000", 999}, {"999", "999", "999", 999}, {"2", "3", "-4", 1},
    };
    for (const Case& c : cases) {
        // No reset is needed between cases, as all three fields that decide the result are typed
        // each time.
        RunWith({{CtlColumns, c.columns}, {CtlRows, c.rows}, {CtlTileCount, c.tiles}});
        EXPECT_EQ(CurrentParameters.tileCount, c.expected) << c.columns << " x " << c.rows << ", " << c.tiles;
    }
}

TEST_F(ParametersDialog, GammaIsReadAsADecimalWithinItsRange) {
    struct Case {
        const char* typed;
        float expected;
    };
    // Reading stops at the first character that does not belong to a decimal, so a comma gives 2.0
    // and the hexadecimal form counts as 0. 1e39 is too large for a float and ends at the upper
    // limit, but inf and nan end at the lower one.
    const Case cases[] = {
        {"", 0.1f},    {"0", 0.1f},   {"12", 9.9f},   {"2,5", 2.0f}, {"1", 1.0f},       {"2.2", 2.2f},
        {"nan", 0.1f}, {"inf", 0.1f}, {"1e39", 9.9f}, {"-7", 0.1f},  {" 0.35x", 0.35f}, {"0x2", 0.1f},
    };
    for (const Case& c : cases) {
        RunWith({{CtlGamma, c.typed}});
        // The comparison is exact, so the dialog must arrive at the same float as the literal.
        EXPECT_EQ(CurrentParameters.gamma, c.expected) << '"' << c.typed << '"';
    }
}

TEST_F(ParametersDialog, OnlyOkClosesIt) {
    bool openAfterEscape = false;
    AnimationParameters duringEscape{};
    face.dialogScripts.push_back([&](FakeDialog& dialog) {
        dialog.SetText(CtlColumns, "7");
        dialog.Click(CtlRotateLeft);
        EXPECT_EQ(dialog.Command(DID_CANCEL), 0);  // Escape
        // This sends only the command and does not press the button, so the rotation clicked above
        // must survive until OK.
        dialog.Command(CtlRotateNone);
        dialog.Command(4711);
        openAfterEscape = !dialog.dismissed();
        // Copied while the dialog is still open, to show that typed and clicked values reach
        // CurrentParameters only with OK.
        duringEscape = CurrentParameters;
        dialog.Click(DID_OK);
    });
    EXPECT_EQ(ShowParametersDialog(), 1);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(duringEscape, Defaults());
    EXPECT_EQ(CurrentParameters.columns, 7);
    EXPECT_EQ(CurrentParameters.rotation, RotationLeft);
}

TEST_F(ParametersDialog, TheGermanTemplateIsUsedInAGermanRun) {
    Settings.language = LanguageGerman;
    // The German template uses the same control ids, so the script works on it unchanged.
    RunWith({{CtlColumns, "6"}});
    ASSERT_EQ(face.dialogRuns.size(), 1u);
    EXPECT_EQ(face.dialogRuns[0].dialogId, static_cast<ULONG>(GermanResourceOffset + DialogParameters));
    EXPECT_EQ(face.dialogRuns[0].title, "Animations Parameter");
    EXPECT_EQ(CurrentParameters.columns, 6);
}

}  // namespace
