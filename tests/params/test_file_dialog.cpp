// The open-file dialog through the in-memory face: its start text, texts,
// types, the reaction to a change of type, confirming and cancelling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "params/animation_parameters.h"
#include "params/file_dialog.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"

namespace {

// Runs the open-file dialog on a fake window system: a test queues a script that plays the user,
// calls ChooseAnimationFile or RunFileDialog, then checks the recorded run, the answer and the
// path written. A call without a queued script ends as a cancel, which several tests use just to
// see how the dialog was opened. LoadPath and the language setting are globals, so the fixture
// resets them before each test.
constexpr const char* AllFilesEntry = "<All Files>";  // the dialog's own entry, no type name

// GoogleTest builds a new fixture for each test, so scripts, recorded runs and the invalidate
// count start fresh. The face is a member and therefore exists before SetUp creates the owner
// window on it.
class FileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        Settings.language = LanguageEnglish;
        owner = face.CreateTestWindow(nullptr);
        std::memset(LoadPath, 0, sizeof LoadPath);
    }

    // Plays the user pressing OK by filling the dialog's own structure. The path is copied
    // unchecked, so it must fit szFullFile with its terminator; the longest one used here has
    // FileDialogPathCapacity - 1 characters.
    static void Confirm(FakeDialog& dialog, const char* path) {
        std::strcpy(dialog.fileDialog()->szFullFile, path);
        dialog.fileDialog()->lReturn = DID_OK;
    }

    // The user picks a type in the type box, as the dialog reports it.
    static void ChooseType(FakeDialog& dialog, const char* type) {
        // The message carries only the control and the notification code, so the box must already
        // hold the new type when it is sent.
        dialog.SetText(DID_FILTER_CB, type);
        dialog.Send(WM_CONTROL, MPFROM2SHORT(DID_FILTER_CB, CBN_EFCHANGE), 0);
    }

    FakeWindowSystem face;
    HWND owner = nullptr;
};

TEST_F(FileDialog, StartsInThePreviousPicturesFolder) {
    struct Case {
        const char* loadPath;
        const char* startText;
    };
    const Case cases[] = {
        {"/pics/walk.jpg", "/pics/*.JPG"},
        {"/walk.jpg", "/*.JPG"},
        {"", "*.JPG"},
        {"walk.jpg", "walk.jpg/*.JPG"},
        {"/pics/", "/pics/*.JPG"},
        {"pics/walk.jpg", "pics/*.JPG"},
        // Only a slash separates folders; a backslash is part of a name.
        {"/home/ann/we\\ird/pics.v2/walk", "/home/ann/we\\ird/pics.v2/*.JPG"},
        {"C:\\PICS\\WALK.JPG", "C:\\PICS\\WALK.JPG/*.JPG"},
    };
    for (const Case& c : cases) {
        std::strcpy(LoadPath, c.loadPath);
        // Dropping the earlier runs lets index 0 below mean the run of this case.
        face.fileDialogRuns.clear();
        EXPECT_FALSE(ChooseAnimationFile(owner, LoadPath, LoadPathCapacity));
        ASSERT_EQ(face.fileDialogRuns.size(), 1u);
        EXPECT_EQ(face.fileDialogRuns[0].startText, c.startText) << c.loadPath;
    }
}

TEST_F(FileDialog, OffersTheThreeTypesWithTheTextsOfTheLanguage) {
    struct Case {
        std::int32_t language;
        const char* title;
        const char* okButton;
    };
    const Case cases[] = {
        {LanguageEnglish, "Load JPEG Animation", "Load"},
        {LanguageGerman, "JPEG-Animation Laden", "Laden"},
    };
    for (const Case& c : cases) {
        Settings.language = c.language;
        face.fileDialogRuns.clear();
        ChooseAnimationFile(owner, LoadPath, LoadPathCapacity);
        ASSERT_EQ(face.fileDialogRuns.size(), 1u);
        const auto& run = face.fileDialogRuns[0];
        EXPECT_EQ(run.title, c.title);
        EXPECT_EQ(run.okButton, c.okButton);
        EXPECT_EQ(run.parent, HWND_DESKTOP);
        EXPECT_EQ(run.owner, owner);
        EXPECT_EQ(run.fl, 0x105u);
        EXPECT_EQ(run.initialType, "JPEG");
        // The order matters: the type index counts along this list, so 0 is JPEG, 1 is KLA and 2
        // is PNG.
        EXPECT_EQ(run.typeList, (std::vector<std::string>{"JPEG", "KLA", "PNG"}));
    }
}

TEST_F(FileDialog, AConfirmedFileBecomesTheLoadPath) {
    std::strcpy(LoadPath, "/home/ann/pics/walk.jpg");
    face.fileDialogScripts.push_back([](FakeDialog& dialog) { Confirm(dialog, "/home/ann/new/run.JPG"); });
    EXPECT_TRUE(ChooseAnimationFile(owner, LoadPath, LoadPathCapacity));
    EXPECT_STREQ(LoadPath, "/home/ann/new/run.JPG");
    // A confirmed choice invalidates once; the cancel test expects a count of 0.
    EXPECT_EQ(face.invalidateCount, 1);
}

TEST_F(FileDialog, CancellingLeavesTheLoadPathExactly) {
    const std::string before = "/home/ann/pics/walk.jpg";
    std::strcpy(LoadPath, before.c_str());
    std::memset(LoadPath + before.size() + 1, 'x', 10);  // bytes past the terminator stay too
    // The copy takes the full capacity, not just the string, so a write behind the terminator
    // would show as well.
    const std::vector<char> all(LoadPath, LoadPath + LoadPathCapacity);
    // Cancelled after typing a name, and cancelled without a script.
    face.fileDialogScripts.push_back([](FakeDialog& dialog) {
        std::strcpy(dialog.fileDialog()->szFullFile, "/tmp/other.jpg");
        dialog.fileDialog()->lReturn = DID_CANCEL;
    });
    // The first call uses up the queued script; the second finds none and is cancelled by default.
    EXPECT_FALSE(ChooseAnimationFile(owner, LoadPath, LoadPathCapacity));
    EXPECT_FALSE(ChooseAnimationFile(owner, LoadPath, LoadPathCapacity));
    EXPECT_EQ(std::vector<char>(LoadPath, LoadPath + LoadPathCapacity), all);
    EXPECT_EQ(face.invalidateCount, 0);
}

TEST_F(FileDialog, ChangingTheTypeSetsItsFilter) {
    std::vector<std::string> fileNameField;
    face.fileDialogScripts.push_back([&](FakeDialog& dialog) {
        // Type names are matched with their case: "jpeg" is no known type and gets "*.*", just as
        // the all-files entry does.
        for (const char* type : {AllFilesEntry, "JPEG", "KLA", "jpeg", "PNG", "KLA"}) {
            ChooseType(dialog, type);
            fileNameField.push_back(dialog.Text(DID_FILENAME_ED));
        }
        // Other notifications and controls leave the field alone.
        dialog.SetText(DID_FILTER_CB, "JPEG");
        // The box now says JPEG, so a dialog that reacted to either message would put "*.JPG" into
        // the field. The seventh expected entry is still "*.KLA".
        dialog.Send(WM_CONTROL, MPFROM2SHORT(DID_FILTER_CB, 2), 0);
        dialog.Send(WM_CONTROL, MPFROM2SHORT(DID_FILENAME_ED, CBN_EFCHANGE), 0);
        fileNameField.push_back(dialog.Text(DID_FILENAME_ED));
        Confirm(dialog, "/home/ann/walk.KLA");
    });
    // Starts at JPEG and must come back as 1, because KLA was the last type announced by a change
    // message; the later bare text change to JPEG does not count.
    int typeIndex = 0;
    char chosen[FileDialogPathCapacity] = {};
    EXPECT_TRUE(RunFileDialog(owner, "Title", "OK", "/home/ann", &typeIndex, chosen, sizeof chosen));
    EXPECT_EQ(fileNameField, (std::vector<std::string>{"*.*", "*.JPG", "*.KLA", "*.*", "*.PNG", "*.KLA", "*.KLA"}));
    // The type chosen last comes back to the caller.
    EXPECT_EQ(typeIndex, 1);
    EXPECT_STREQ(chosen, "/home/ann/walk.KLA");
}

// JPEG is also the type the dialog starts with, so this catches a dialog that takes the return to
// it for no change and leaves "*.*" in the field.
TEST_F(FileDialog, TheAllFilesEntryThenJpegLeavesTheJpegFilter) {
    int typeIndex = 0;
    std::string field;
    face.fileDialogScripts.push_back([&](FakeDialog& dialog) {
        ChooseType(dialog, AllFilesEntry);
        ChooseType(dialog, "JPEG");
        field = dialog.Text(DID_FILENAME_ED);
        Confirm(dialog, "/a.jpg");
    });
    char chosen[FileDialogPathCapacity] = {};
    EXPECT_TRUE(RunFileDialog(owner, "Title", "OK", "", &typeIndex, chosen, sizeof chosen));
    EXPECT_EQ(field, "*.JPG");
    EXPECT_EQ(typeIndex, 0);
}

TEST_F(FileDialog, EveryConfirmedNameIsAccepted) {
    MRESULT validated = 0;
    // The script sends only the validation message and confirms nothing, so the reply is all that
    // is tested; 1 accepts the name.
    face.fileDialogScripts.push_back([&](FakeDialog& dialog) { validated = dialog.Send(FDM_VALIDATE, 0, 0); });
    ChooseAnimationFile(owner, LoadPath, LoadPathCapacity);
    EXPECT_EQ(validated, 1);
}

TEST_F(FileDialog, TheTypeIndexChoosesTheStartFilter) {
    struct Case {
        int typeIndex;
        const char* folder;
        const char* startText;
        const char* initialType;  // empty: none
        int typeIndexAfter;       // also after a cancel
    };
    // Indexes 3 and 7 lie past the last type: they open with "*.*", no initial type, and come back
    // as -1. An index of -1 also gives "*.*" but still shows JPEG as the initial type. "/pics" and
    // "/pics/" both lead to a single slash before the filter, and an empty folder adds none.
    const Case cases[] = {
        {0, "/pics/", "/pics/*.JPG", "JPEG", 0}, {1, "/pics", "/pics/*.KLA", "KLA", 1},
        {-1, "/pics", "/pics/*.*", "JPEG", -1},  {2, "/pics/", "/pics/*.PNG", "PNG", 2},
        {3, "/pics/", "/pics/*.*", "", -1},      {7, "", "*.*", "", -1},
    };
    for (const Case& c : cases) {
        face.fileDialogRuns.clear();
        int typeIndex = c.typeIndex;
        // Known text in the buffer shows that a cancel writes nothing to it, not even a
        // terminator.
        char chosen[16] = "untouched";
        EXPECT_FALSE(RunFileDialog(owner, "T", "B", c.folder, &typeIndex, chosen, sizeof chosen));
        EXPECT_STREQ(chosen, "untouched");
        ASSERT_EQ(face.fileDialogRuns.size(), 1u);
        EXPECT_EQ(face.fileDialogRuns[0].startText, c.startText) << c.typeIndex;
        EXPECT_EQ(face.fileDialogRuns[0].initialType, c.initialType) << c.typeIndex;
        EXPECT_EQ(typeIndex, c.typeIndexAfter) << c.typeIndex;
    }
}

TEST_F(FileDialog, TextsAreCutToNinetyBytesOnACharacterBoundary) {
    const std::string ascii(120, 'a');
    const std::string umlaut = std::string(89, 'a') + "\xC3\xBC" + "berschreiben";  // the "ü" spans bytes 90 and 91
    int typeIndex = 0;
    char chosen[8] = {};
    RunFileDialog(owner, ascii.c_str(), umlaut.c_str(), "", &typeIndex, chosen, sizeof chosen);
    ASSERT_EQ(face.fileDialogRuns.size(), 1u);
    EXPECT_EQ(face.fileDialogRuns[0].title, std::string(90, 'a'));
    // A cut after exactly 90 bytes would keep the first byte of the "ü" without its second, so the
    // text ends one byte earlier, at 89.
    EXPECT_EQ(face.fileDialogRuns[0].okButton, std::string(89, 'a'));
}

TEST_F(FileDialog, TheChosenPathIsCutToTheCallersBuffer) {
    // One slash and FileDialogPathCapacity - 2 letters make the longest path that fits the
    // dialog's buffer together with its terminator.
    const std::string longPath = "/" + std::string(FileDialogPathCapacity - 2, 'p');
    face.fileDialogScripts.push_back([&](FakeDialog& dialog) { Confirm(dialog, longPath.c_str()); });
    int typeIndex = 0;
    char chosen[10];
    // No zero byte is left in the buffer, so the terminator needed below has to come from
    // RunFileDialog.
    std::memset(chosen, 'x', sizeof chosen);
    EXPECT_TRUE(RunFileDialog(owner, "T", "B", "", &typeIndex, chosen, sizeof chosen));
    // Ten bytes hold nine characters and the terminator. The shortened path still counts as a
    // confirmed choice.
    EXPECT_EQ(std::string(chosen), longPath.substr(0, 9));

    // The longest path the dialog returns fits the load path whole.
    face.fileDialogScripts.push_back([&](FakeDialog& dialog) { Confirm(dialog, longPath.c_str()); });
    // This holds only while LoadPathCapacity is at least FileDialogPathCapacity.
    EXPECT_TRUE(ChooseAnimationFile(owner, LoadPath, LoadPathCapacity));
    EXPECT_EQ(std::string(LoadPath), longPath);
}

}  // namespace
