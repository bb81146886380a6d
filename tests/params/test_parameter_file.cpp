// The parameter file on real files in a temporary folder: the path rule, the
// byte-exact writer with its question and error, the replacement that never
// leaves a broken file, and the reader's own tokenizer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/playback.h"
#include "parameters_printing.h"
#include "params/parameter_file.h"
#include "temp_folder.h"
#include "ui/fake/fake_window_system.h"
#include "ui/settings.h"
#include "unprivileged_run.h"

namespace {

// The text expected for the default record, compared byte for byte. Its ten lines add up to 21 + 6
// + 6 + 9 + 11 + 12 + 13 + 12 + 12 + 14 = 116 bytes, so a change to a keyword, a number format or
// a line feed shows here and in the size check of the first save test.
const std::string DefaultFile =
    "Kalimbrosa_Animation\n-CX 4\n-CY 4\n-PICS 16\n-TIMER 175\n-ROTATENONE\n-WAITFIRST 0\n-WAITLAST 0\n"
    "-GAMMA 1.00\n-PLAY_FORWARD\n";

// Builds the expected question by plain concatenation, so a percent sign or a backslash in the
// name passes through unchanged. The tests compare the whole string, so it has to match the
// program's text to the letter.
std::string SubstituteInQuestion(const std::string& name) {
    return "The KLA file: " + name + "allready exists. Replace existing file?";
}
const std::string ReplaceQuestion = SubstituteInQuestion("walk.KLA");
const std::string SaveError =
    "Error on saving animation parameters (KLA file). Animation parameters could not be saved.";

// The extension starts at the last dot after the last slash. In "/pics.old/walk" the dot lies
// before that slash, so nothing is cut and ".KLA" is appended. In "pics/.hidden" the name itself
// begins with the dot, so nothing of it remains before ".KLA".
TEST(ParameterFilePath, CutsTheExtensionOfTheFileNameOnly) {
    struct Case {
        const char* jpeg;
        const char* kla;
    };
    // The last row follows from the slash rule: without a slash, "C:\PICS.OLD\WALK" is one single
    // name, and everything from its last dot on is cut, the second backslash included.
    const Case cases[] = {
        {"/pics/walk.jpg", "/pics/walk.KLA"},
        {"/pics.old/walk", "/pics.old/walk.KLA"},
        {"walk.tar.jpg", "walk.tar.KLA"},
        {"/home/ann/pics/walk.JPG", "/home/ann/pics/walk.KLA"},
        {"/home/ann/pics/walk.png", "/home/ann/pics/walk.KLA"},  // a PNG's as a JPEG's
        {"walk", "walk.KLA"},
        {"walk.", "walk.KLA"},
        {"pics/.hidden", "pics/.KLA"},
        {"", ".KLA"},
        // Only a slash separates folders; a backslash is part of a name.
        {"/home/ann/we\\ird/pics.v2/walk", "/home/ann/we\\ird/pics.v2/walk.KLA"},
        {"/home/ann/pics.v2/we\\ird", "/home/ann/pics.v2/we\\ird.KLA"},
        {"C:\\PICS.OLD\\WALK", "C:\\PICS.KLA"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParameterFilePath(c.jpeg), c.kla) << c.jpeg;
}

// The code under test works on globals: the current parameters, the playback state, the settings,
// the main window and the write function. SetUp puts the ones the tests rely on into a known
// state, and googletest builds a new fixture for each test, so each also gets its own window
// system and folder.
class ParameterFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to
        // build paths from an empty folder name.
        ASSERT_FALSE(folder.path().empty());
        SetDefaultParameters(CurrentParameters);
        SetInitialPlaybackState(Playback);
        // The expected question and error texts are English; a test that wants another language
        // sets it after this.
        Settings.language = LanguageEnglish;
        // The tests compare this handle with the owner of the dialog and of the message boxes.
        TheMainWindow.frame = face.CreateTestWindow(nullptr);
        jpeg = folder.Write("walk.jpg", TempFolder::JpegBytes());
        // Just the path: the file itself does not exist yet, so a first save has nothing to ask
        // about.
        kla = folder.Path("walk.KLA");
    }
    void TearDown() override {
        // Runs even when a failed ASSERT has left the test early, so a failing or slow writer
        // cannot leak into the next test.
        WriteParameterFileBytes = ::write;
        TheMainWindow = MainWindow{};
    }

    // The dialog as the user leaves it: these fields typed, then OK.
    void ScriptDialog(std::vector<std::pair<ULONG, std::string>> typed) {
        // The script runs later, when the save opens its dialog. By then this function has
        // returned, so the lambda holds its own copy of the typed fields.
        face.dialogScripts.push_back([typed](FakeDialog& dialog) {
            for (const auto& [item, text] : typed) dialog.SetText(item, text);
            // Comes after the texts, because OK ends the dialog and the fields have to be filled
            // by then.
            dialog.Click(DID_OK);
        });
    }

    std::vector<std::string> FolderEntries() const { return FolderEntriesOf(""); }
    std::vector<std::string> FolderEntriesOf(const std::string& subfolder) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path(subfolder)))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives no particular order, so the names are sorted by bytes.
        // Capitals come before small letters, which puts "walk.KLA" before "walk.jpg"; every
        // expected list has to be written in that order.
        std::sort(names.begin(), names.end());
        return names;
    }

    FakeWindowSystem face;
    TempFolder folder;
    std::string jpeg;
    std::string kla;
};

// No script is queued, so the dialog changes nothing, and with no file in place there is no
// question. What remains to be seen is one run of the dialog, owned by the main window, and the
// exact bytes.
TEST_F(ParameterFile, SavingTheDefaultsWritesTheirHundredAndSixteenBytes) {
    EXPECT_TRUE(SaveParameterFile(jpeg.c_str(), CurrentParameters));
    const std::string written = TempFolder::Read(kla);
    EXPECT_EQ(written, DefaultFile);
    EXPECT_EQ(written.size(), 116u);
    EXPECT_TRUE(face.messageBoxes.empty());
    ASSERT_EQ(face.dialogRuns.size(), 1u);
    EXPECT_EQ(face.dialogRuns[0].dialogId, static_cast<ULONG>(DialogParameters));
    EXPECT_EQ(face.dialogRuns[0].owner, TheMainWindow.frame);
    // Only the file and the picture: no temporary left behind.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"walk.KLA", "walk.jpg"}));
}

TEST_F(ParameterFile, LinesFollowTheRecordPassedIn) {
    // A record of its own, so that the dialog (which edits the current
    // parameters) leaves it as it is.
    struct Case {
        const char* name;
        AnimationParameters record;
        std::string expected;
    };
    // Shared by the first three records, which all begin with 5, 3, 14, 90; the last row has -1
    // columns and spells out its own head.
    const std::string head = "Kalimbrosa_Animation\n-CX 5\n-CY 3\n-PICS 14\n-TIMER 90\n";
    const std::string waits = "-WAITFIRST 2\n-WAITLAST 100\n";
    // A record lists columns, rows, pictures, timer, first wait, last wait, rotation, gamma and
    // direction. Values outside the known ones have an outcome too: rotation 45 is written as
    // -ROTATENONE, and direction 4 gives no play line at all. Gamma is rounded to two decimals:
    // 0.125 is an exact tie and goes to the even digit, 0.12, while 12345.678 becomes 12345.68.
    const Case cases[] = {
        {"to and fro writes both directions",
         {5, 3, 14, 90, 2, 100, RotationLeft, 1.0f, ForwardBackward},
         head + "-ROTATELEFT\n" + waits + "-GAMMA 1.00\n-PLAY_FORWARD\n-PLAY_BACKWARD\n"},
        {"backward alone",
         {5, 3, 14, 90, 2, 100, RotationRight, 2.2f, Backward},
         head + "-ROTATERIGHT\n" + waits + "-GAMMA 2.20\n-PLAY_BACKWARD\n"},
        {"direction 0 plays forward",
         {5, 3, 14, 90, 2, 100, 45, 0.125f, 0},
         head + "-ROTATENONE\n" + waits + "-GAMMA 0.12\n-PLAY_FORWARD\n"},
        {"negative numbers and a large gamma",
         {-1, 3, 14, 90, 2, 100, RotationNone, 12345.678f, 4},
         "Kalimbrosa_Animation\n-CX -1\n-CY 3\n-PICS 14\n-TIMER 90\n-ROTATENONE\n" + waits + "-GAMMA 12345.68\n"},
    };
    for (const Case& c : cases) {
        AnimationParameters record = c.record;
        // The file of the previous case would bring up the replace question, for which no Yes is
        // queued. On the first pass there is nothing to remove, and that is no error.
        std::filesystem::remove(kla);
        EXPECT_TRUE(SaveParameterFile(jpeg.c_str(), record)) << c.name;
        EXPECT_EQ(TempFolder::Read(kla), c.expected) << c.name;
    }
}

TEST_F(ParameterFile, TheDialogsEditsReachOnlyTheFile) {
    // Both starting states are needed: the save halts playback while the dialog is open and then
    // has to put back the earlier state, not simply switch playback on again.
    for (bool halted : {false, true}) {
        std::filesystem::remove(kla);
        Playback.halted = halted;
        bool heldDuringDialog = false;
        // Capturing by reference works here because the dialog runs inside the save below, while
        // the flag still exists.
        face.dialogScripts.push_back([&heldDuringDialog](FakeDialog& dialog) {
            heldDuringDialog = Playback.halted;
            dialog.SetText(CtlColumns, "5");
            // 30 is more than the grid holds: 5 columns by the 4 default rows give 20 tiles, and
            // the file is expected to say -PICS 20.
            dialog.SetText(CtlTileCount, "30");
            dialog.Click(CtlRotateRight);
            dialog.Click(DID_OK);
        });
        EXPECT_TRUE(SaveParameterFile(jpeg.c_str(), CurrentParameters));
        EXPECT_TRUE(heldDuringDialog);
        EXPECT_EQ(Playback.halted, halted);
        // The edits were made on the current parameters, so this holds only if the save puts the
        // earlier values back after writing.
        EXPECT_EQ(CurrentParameters, Defaults());
        const std::string written = TempFolder::Read(kla);
        EXPECT_NE(written.find("-CX 5\n-CY 4\n-PICS 20\n"), std::string::npos) << written;
        EXPECT_NE(written.find("-ROTATERIGHT\n"), std::string::npos) << written;
    }
}

TEST_F(ParameterFile, AnExistingFileIsReplacedOnlyAfterYes) {
    const std::string old = "Kalimbrosa_Animation\n-CX 9\n";
    folder.Write("walk.KLA", old);
    // Under the usual umask a newly created file would get 0644, so 0640 tells kept permissions
    // from default ones.
    ASSERT_EQ(chmod(kla.c_str(), 0640), 0);

    // No: nothing written, nothing more shown, the edits forgotten.
    ScriptDialog({{CtlColumns, "7"}});
    face.messageBoxAnswers.push_back(MBID_NO);
    EXPECT_FALSE(SaveParameterFile(jpeg.c_str(), CurrentParameters));
    EXPECT_EQ(TempFolder::Read(kla), old);
    // The 7 typed for the columns must be gone. The second save below depends on this too: it has
    // no script and is expected to write the plain defaults.
    EXPECT_EQ(CurrentParameters, Defaults());
    ASSERT_EQ(face.messageBoxes.size(), 1u);
    const auto& question = face.messageBoxes[0];
    EXPECT_EQ(question.text, ReplaceQuestion);
    EXPECT_EQ(question.caption, "Create KLA file");
    EXPECT_EQ(question.style, static_cast<ULONG>(MB_YESNO | MB_QUERY));
    EXPECT_EQ(question.parent, HWND_DESKTOP);
    EXPECT_EQ(question.owner, TheMainWindow.frame);
    EXPECT_FALSE(Playback.halted);

    // Yes: replaced, with the old file's permissions.
    face.messageBoxAnswers.push_back(MBID_YES);
    EXPECT_TRUE(SaveParameterFile(jpeg.c_str(), CurrentParameters));
    EXPECT_EQ(TempFolder::Read(kla), DefaultFile);
    // The list has not been cleared since the first save, so it holds that question and this one,
    // and no error.
    EXPECT_EQ(face.messageBoxes.size(), 2u);
    struct stat status;
    ASSERT_EQ(stat(kla.c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Names with %s, %n and %d would be changed, or would read arguments that do not exist, if the
// finished text were used as a printf format.
TEST_F(ParameterFile, TheQuestionNamesTheFileAsPlainText) {
    struct Case {
        const char* picture;
        std::int32_t language;
        std::string question;
    };
    // The German literal is split after \xBC because a hex escape takes in every hex digit that
    // follows, and the "be" of the next word would count as two of them.
    const Case cases[] = {
        {"100%s%n%d.jpg", LanguageEnglish, "The KLA file: 100%s%n%d.KLAallready exists. Replace existing file?"},
        {"we\\ird.jpg", LanguageEnglish, "The KLA file: we\\ird.KLAallready exists. Replace existing file?"},
        {"walk.jpg", LanguageGerman,
         "Die KLA-Datei: walk.KLAexistiert bereits. Datei \xC3\xBC"
         "berschreiben?"},
    };
    for (const Case& c : cases) {
        Settings.language = c.language;
        const std::string picture = folder.Write(c.picture, TempFolder::JpegBytes());
        // Puts a file in the place of the target, so that the question comes up. No Yes is queued
        // for it, and the save is expected to return false.
        folder.Write(ParameterFilePath(c.picture), "old");
        face.messageBoxes.clear();
        EXPECT_FALSE(SaveParameterFile(picture.c_str(), CurrentParameters));
        ASSERT_EQ(face.messageBoxes.size(), 1u);
        EXPECT_EQ(face.messageBoxes[0].text, c.question);
    }
}

// A file that cannot be made, or a write that fails or stops short: text 103,
// the old file as it was, no temporary left, the parameters restored.
TEST_F(ParameterFile, AFailedSaveShowsTheErrorAndKeepsTheOldFile) {
    using Writer = ParameterFileWriter;
    // Static, so that the writers below can count in it without capturing anything.
    static int calls;
    // The third call writes half of its bytes and returns that smaller count without setting an
    // error. The save has to compare the count with what it asked for; a check for -1 alone would
    // take this for success.
    const Writer shortThirdLine = [](int descriptor, const void* bytes, std::size_t count) -> ssize_t {
        return ++calls == 3 ? ::write(descriptor, bytes, count / 2) : ::write(descriptor, bytes, count);
    };
    // Fails at the first call, before a single byte has been written, as write does on a device
    // without space.
    const Writer fullDevice = [](int, const void*, std::size_t) -> ssize_t {
        ++calls;
        errno = ENOSPC;
        return -1;
    };
    struct Case {
        const char* name;
        Writer writer;
        int expectedCalls;
    };
    const Case cases[] = {
        {"a short write", shortThirdLine, 3},
        {"a full device", fullDevice, 1},
    };
    const std::string old = "Kalimbrosa_Animation\n-CX 9\n";
    for (const Case& c : cases) {
        folder.Write("walk.KLA", old);
        face.messageBoxes.clear();
        face.messageBoxAnswers.push_back(MBID_YES);
        // An edit makes the last checks meaningful: with untouched defaults, parameters that were
        // not restored would look the same as restored ones.
        ScriptDialog({{CtlColumns, "7"}});
        // The writers share one counter. Without the reset the short write of a later case would
        // no longer fall on its third call.
        calls = 0;
        WriteParameterFileBytes = c.writer;
        EXPECT_FALSE(SaveParameterFile(jpeg.c_str(), CurrentParameters)) << c.name;
        WriteParameterFileBytes = ::write;
        EXPECT_EQ(calls, c.expectedCalls) << c.name << ": nothing is tried after the first failure";
        EXPECT_EQ(TempFolder::Read(kla), old) << c.name;
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"walk.KLA", "walk.jpg"})) << c.name;
        ASSERT_EQ(face.messageBoxes.size(), 2u) << c.name;
        // Box 0 is the replace question answered with Yes; the error follows it.
        const auto& error = face.messageBoxes[1];
        EXPECT_EQ(error.text, SaveError);
        EXPECT_FALSE(error.hasCaption);
        EXPECT_EQ(error.style, static_cast<ULONG>(MB_OK | MB_ERROR));
        EXPECT_EQ(error.owner, TheMainWindow.frame);
        EXPECT_EQ(CurrentParameters, Defaults()) << c.name;
        EXPECT_FALSE(Playback.halted) << c.name;
    }
}

TEST_F(ParameterFile, AFolderThatCannotBeWrittenShowsTheError) {
    folder.Write("plain.txt", "not a folder");
    // Two different failures: a folder that does not exist, and a path that goes through a regular
    // file as if it were a folder. The pictures do not exist either, since the save goes by the
    // path alone.
    std::vector<std::string> pictures = {folder.Path("missing/walk.jpg"), folder.Path("plain.txt/walk.jpg")};
    if (geteuid() != 0) {
        // Permissions do not hold back the superuser.
        std::filesystem::create_directory(folder.Path("locked"));
        pictures.push_back(folder.Path("locked/walk.jpg"));
        // Mode 0555 lets the folder be listed and entered, but no name can be created in it.
        ASSERT_EQ(chmod(folder.Path("locked").c_str(), 0555), 0);
    }
    for (const std::string& picture : pictures) {
        face.messageBoxes.clear();
        EXPECT_FALSE(SaveParameterFile(picture.c_str(), CurrentParameters)) << picture;
        // One box, so the error came without a question before it: no parameter file exists at any
        // of these paths.
        ASSERT_EQ(face.messageBoxes.size(), 1u) << picture;
        EXPECT_EQ(face.messageBoxes[0].text, SaveError);
        EXPECT_EQ(CurrentParameters, Defaults());
    }
}

// A link is written through, where it points; the question names the link,
// the name the user sees beside the picture.
TEST_F(ParameterFile, ALinkIsWrittenThroughAndAskedAboutByItsName) {
    std::filesystem::create_directory(folder.Path("shared"));
    const std::string target = folder.Write("shared/other.KLA", "old");
    std::filesystem::create_symlink(target, kla);
    face.messageBoxAnswers.push_back(MBID_YES);
    EXPECT_TRUE(SaveParameterFile(jpeg.c_str(), CurrentParameters));
    ASSERT_EQ(face.messageBoxes.size(), 1u);
    EXPECT_EQ(face.messageBoxes[0].text, ReplaceQuestion);
    // Renaming a new file onto the link's own name would have replaced the link with a regular
    // file and left the target at its old text.
    EXPECT_TRUE(std::filesystem::is_symlink(kla));
    EXPECT_EQ(TempFolder::Read(target), DefaultFile);
    EXPECT_EQ(std::filesystem::directory_iterator(folder.Path("shared"))->path().filename(), "other.KLA");
}

// What stands at the file's place decides how it is written. Run as user
// nobody, since root may write anything.
TEST_F(ParameterFile, WritingRespectsWhatIsThere) {
    if (RanAsNobody()) return;
    const std::string old = "Kalimbrosa_Animation\n-CX 9\n";
    // Carries the name walk.KLA and so belongs to the file being saved, which makes it the save's
    // to clear away. The next name belongs to run.KLA and has to survive.
    const std::string leftover = ".walk.KLA.kalimbrosa-99999-0.tmp";
    const std::string othersTemporary = ".run.KLA.kalimbrosa-1-0.tmp";
    // A failed ASSERT in a lambda returns from the lambda alone; the case then goes on and its
    // later checks fail as well.
    const auto oldFile = [this, old](mode_t mode) {
        folder.Write("walk.KLA", old);
        ASSERT_EQ(chmod(kla.c_str(), mode), 0);
    };
    // Without write permission on the folder no temporary can be created and nothing renamed. An
    // existing file can still be opened and written, if its own mode allows it.
    const auto lockFolder = [this] { ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0); };
    struct Case {
        const char* name;
        bool asked;
        bool saved;        // else text 103 was shown
        std::string text;  // of walk.KLA afterwards, when a regular file
        // Decided by the inode number. A replacement is created while the old file still exists,
        // so the two cannot share a number.
        bool sameFile;     // the old file itself was written
        // The full st_mode with its type bits. That keeps a file of mode 000, which is S_IFREG,
        // apart from 0 for no file.
        mode_t mode;       // of walk.KLA afterwards; 0: there is none
        std::vector<std::string> entries;
        std::function<void()> arrange;
        std::function<void()> check = [] {};
    };
    const std::vector<std::string> alone = {"walk.KLA", "walk.jpg"};
    const std::vector<std::string> linked = {"other.KLA", "walk.KLA", "walk.jpg"};
    const std::vector<std::string> withOthers = {othersTemporary, "walk.KLA", "walk.jpg"};
    // The names the temporaries had when they were counted up from the
    // process number: planted as folders, which a save can neither open
    // nor remove.
    constexpr int PlantedNames = 100;
    // They carry this process's own number, so a scheme that counts up from it would run into each
    // of the hundred in turn.
    std::vector<std::string> planted;
    for (int n = 0; n < PlantedNames; ++n)
        planted.push_back(".walk.KLA.kalimbrosa-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp");
    std::vector<std::string> withPlanted = planted;
    withPlanted.insert(withPlanted.end(), alone.begin(), alone.end());
    // The sort goes by characters, not by number: "-10.tmp" comes before "-2.tmp". The loop's
    // order would not match what FolderEntries returns.
    std::sort(withPlanted.begin(), withPlanted.end());
    const std::vector<std::string> withPrivate = {"private", "walk.KLA", "walk.jpg"};
    // Replacing by a new file needs a writable folder and a single name. With a second hard link a
    // rename would leave the other name on the old text, so that file is written in place. The old
    // file's mode still counts: 0444 refuses the save though the folder would allow a replacement,
    // while 0200 is enough because the old text need not be read. Opening a FIFO for writing would
    // block until a reader came. For links the mode and inode are those of the link itself, hence
    // S_IFLNK.
    const Case cases[] = {
        {"a plain file is replaced by a new one", true, true, DefaultFile, false, S_IFREG | 0640, alone,
         [&] { oldFile(0640); }},
        {"a read-only file stays untouched", true, false, old, true, S_IFREG | 0444, alone, [&] { oldFile(0444); }},
        {"a file of mode 000 is asked about and stays", true, false, old, true, S_IFREG, alone, [&] { oldFile(0); }},
        {"a write-only file is replaced, keeping its mode", true, true, DefaultFile, false, S_IFREG | 0200, alone,
         [&] { oldFile(0200); }},
        {"a writable file in a read-only folder is written in place", true, true, DefaultFile, true, S_IFREG | 0644,
         alone,
         [&] {
             oldFile(0644);
             lockFolder();
         }},
        {"no file in a read-only folder", false, false, "", false, 0, {"walk.jpg"}, lockFolder},
        {"a file with a second name is written in place, for both", true, true, DefaultFile, true, S_IFREG | 0644,
         linked,
         [&] {
             oldFile(0644);
             ASSERT_EQ(link(kla.c_str(), folder.Path("other.KLA").c_str()), 0);
         }},
        {"a temporary left by a killed save goes, another file's stays", true, true, DefaultFile, false, S_IFREG | 0640,
         withOthers,
         [&] {
             oldFile(0640);
             folder.Write(leftover, "Kalimbrosa_Anim");
             folder.Write(othersTemporary, "Kalimbrosa_Anim");
         }},
        {"a leftover goes also when the file is written in place", true, true, DefaultFile, true, S_IFREG | 0644,
         linked,
         [&] {
             oldFile(0644);
             ASSERT_EQ(link(kla.c_str(), folder.Path("other.KLA").c_str()), 0);
             folder.Write(leftover, "Kalimbrosa_Anim");
         }},
        {"a FIFO is asked about and never opened", true, false, "", true, S_IFIFO | 0644, alone,
         [&] { ASSERT_EQ(mkfifo(kla.c_str(), 0644), 0); }},
        {"temporary names planted beside it do not block the save, and stay", true, true, DefaultFile, false,
         S_IFREG | 0640, withPlanted,
         [&] {
             oldFile(0640);
             for (const std::string& name : planted) ASSERT_EQ(mkdir(folder.Path(name).c_str(), 0755), 0);
         }},
        {"a link of one's own is written through, in place", true, true, "", true, S_IFLNK | 0777, withPrivate,
         [&] {
             ASSERT_EQ(mkdir(folder.Path("private").c_str(), 0700), 0);
             folder.Write("private/mine.KLA", old);
             ASSERT_EQ(symlink("private/mine.KLA", kla.c_str()), 0);
         },
         [&] {
             EXPECT_EQ(TempFolder::Read(folder.Path("private/mine.KLA")), DefaultFile);
             EXPECT_EQ(FolderEntriesOf("private"), std::vector<std::string>{"mine.KLA"});
         }},
        {"a link to nowhere is not followed", true, false, "", true, S_IFLNK | 0777, withPrivate,
         [&] {
             ASSERT_EQ(mkdir(folder.Path("private").c_str(), 0700), 0);
             ASSERT_EQ(symlink("private/none.KLA", kla.c_str()), 0);
         },
         [&] { EXPECT_TRUE(FolderEntriesOf("private").empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have locked the folder, and nothing could be removed from it or
        // arranged in it until it is writable again.
        ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
        // The names are collected before the first removal, so the folder is not changed while it
        // is being iterated. Some cases leave folders behind, which is why remove_all is used.
        for (const std::string& name : FolderEntries())
            if (name != "walk.jpg") std::filesystem::remove_all(folder.Path(name));
        face.messageBoxes.clear();
        // Assigned, not appended: a case that asks nothing leaves its Yes unused, and it must not
        // pile up for the next one.
        face.messageBoxAnswers = {MBID_YES};
        c.arrange();
        struct stat before {};
        // Taken after the case is arranged and before the save, without following links, so that
        // the inode of a link or a FIFO is its own.
        const bool existed = lstat(kla.c_str(), &before) == 0;

        EXPECT_EQ(SaveParameterFile(jpeg.c_str(), CurrentParameters), c.saved);

        std::vector<std::string> shown;
        for (const auto& box : face.messageBoxes) shown.push_back(box.text);
        // The question comes before anything is written and the error after the attempt, so this
        // order is fixed.
        std::vector<std::string> expected;
        if (c.asked) expected.push_back(ReplaceQuestion);
        if (!c.saved) expected.push_back(SaveError);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(FolderEntries(), c.entries);
        c.check();
        struct stat after {};
        // No entry at that name at all, which is right just for the case with mode 0. There is no
        // mode, inode or text to compare, so the rest is skipped.
        if (lstat(kla.c_str(), &after) != 0) {
            EXPECT_EQ(c.mode, 0u);
            continue;
        }
        EXPECT_EQ(after.st_mode, c.mode);
        EXPECT_EQ(existed && after.st_ino == before.st_ino, c.sameFile);
        if (S_ISREG(after.st_mode)) {
            // Comes after the mode and inode checks, since it changes the mode. User nobody could
            // not read the files of mode 000 and 0200 without it.
            ASSERT_EQ(chmod(kla.c_str(), 0600), 0);  // to read what is in it
            EXPECT_EQ(TempFolder::Read(kla), c.text);
        }
        // Picks out the cases with a second hard link. The chmod above reached this name as well,
        // because both names share one inode, and so must the new text.
        if (c.entries == linked) {
            EXPECT_EQ(TempFolder::Read(folder.Path("other.KLA")), c.text);
        }
    }
    // Unlocks the folder once more, so that the fixture can clear it away whichever case came
    // last.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
}

// The temporary's name carries the file's name, cut so that it still fits
// the longest name a folder takes.
TEST_F(ParameterFile, TheLongestFileNameIsReplacedToo) {
    constexpr std::size_t LongestName = 255;
    // 251 letters and a four-character extension make exactly 255, for the picture and the
    // parameter file alike. Anything put around the full name would make it too long.
    const std::string base(LongestName - 4, 'w');
    const std::string picture = folder.Write(base + ".jpg", TempFolder::JpegBytes());
    folder.Write(base + ".KLA", "old");
    face.messageBoxAnswers.push_back(MBID_YES);
    EXPECT_TRUE(SaveParameterFile(picture.c_str(), CurrentParameters));
    EXPECT_EQ(TempFolder::Read(folder.Path(base + ".KLA")), DefaultFile);
    EXPECT_EQ(FolderEntries().size(), 3u);  // its picture, its file and walk.jpg: no temporary left
}

// A sticky folder that everyone may write, as /tmp, arranged by root: links
// of another user, of the folder's owner and names planted by another user.
// Then, as user nobody, the links are followed as the kernel's rule for
// protected links says, whether or not the system has the rule switched on.
constexpr const char* SharedFolderVariable = "KAL_TEST_SHARED_FOLDER";
// The numbers are used directly with chown, so no user names have to be looked up.
constexpr uid_t Nobody = 65534;
constexpr uid_t AnotherUser = 1;  // daemon
constexpr int PlantedByAnother = 100;

// Has the form of a temporary for fresh.KLA, the file that the last case of the shared folder test
// creates.
std::string PlantedTemporary(int n) {
    return ".fresh.KLA.kalimbrosa-planted" + std::to_string(n) + ".tmp";
}

// Runs as root, which is needed to give files to other users. Afterwards the shared folder belongs
// to root, the private one to nobody, and the links in the shared folder differ only in who owns
// them and where they lead.
void ArrangeSharedFolder(const std::string& base) {
    const std::string shared = base + "/shared";
    const std::string mine = base + "/private";
    // User nobody has to pass through this folder to reach the two inside it.
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0), 0);
    // The mode is set by chmod because mkdir applies the umask, which would take write permission
    // from others. Created with mode 0, the folder is closed to other users until then.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    for (const char* name : {"mine.KLA", "owners.KLA"}) {
        const std::string file = mine + "/" + name;
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before the owner changes.
        std::ofstream(file, std::ios::binary) << "Kalimbrosa_Animation\n-CX 9\n";
        ASSERT_EQ(chown(file.c_str(), Nobody, Nobody), 0);
    }
    ASSERT_EQ(chown(mine.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(symlink((mine + "/mine.KLA").c_str(), (shared + "/planted.KLA").c_str()), 0);
    // lchown changes the link itself. Plain chown would follow it and give away mine.KLA instead
    // of making the link another user's.
    ASSERT_EQ(lchown((shared + "/planted.KLA").c_str(), AnotherUser, AnotherUser), 0);
    // Stays with root, who also owns the shared folder: this is the link of the folder's owner.
    ASSERT_EQ(symlink((mine + "/owners.KLA").c_str(), (shared + "/owners.KLA").c_str()), 0);
    for (int n = 0; n < PlantedByAnother; ++n) {
        const std::string file = shared + "/" + PlantedTemporary(n);
        std::ofstream(file, std::ios::binary) << "planted";
        // In a sticky folder a file can be removed by its owner, the folder's owner or root. User
        // nobody is none of these, so the save cannot clear these names away.
        ASSERT_EQ(chown(file.c_str(), AnotherUser, AnotherUser), 0);
    }
}

TEST_F(ParameterFile, InASharedFolderOnlyLinksOfTheUserOrTheFolderOwnerAreFollowed) {
    const std::string old = "Kalimbrosa_Animation\n-CX 9\n";
    // As root the test splits in two: this process arranges the folder, has the test run as nobody
    // and then checks the files itself. The child takes the path below.
    if (geteuid() == 0 && !InUnprivilegedChild()) {
        const std::string base =
            RunAsNobodyInArrangedFolder("kal-shared-XXXXXX", SharedFolderVariable, ArrangeSharedFolder);
        // What the child saw, seen again from outside it.
        EXPECT_EQ(TempFolder::Read(base + "/private/mine.KLA"), old) << "the planted link's target was written";
        EXPECT_EQ(TempFolder::Read(base + "/private/owners.KLA"), DefaultFile);
        // The planted files must still have their own text: the save neither wrote into them nor
        // removed them.
        for (int n = 0; n < PlantedByAnother; ++n)
            EXPECT_EQ(TempFolder::Read(base + "/shared/" + PlantedTemporary(n)), "planted");
        std::filesystem::remove_all(base);
        return;
    }
    // The path of the arranged folder reaches the child through the environment. Started directly
    // by an ordinary user, the test finds no such variable and is skipped.
    const char* base = std::getenv(SharedFolderVariable);
    if (base == nullptr) GTEST_SKIP() << "needs root to arrange the shared folder";
    const std::string shared = std::string(base) + "/shared";
    const std::string mine = std::string(base) + "/private";
    // Created by the running user, so this link's owner is the one who follows it. The link may
    // come first, since a symlink needs no existing target; the file is written next.
    ASSERT_EQ(symlink((mine + "/own.KLA").c_str(), (shared + "/own.KLA").c_str()), 0);
    std::ofstream(mine + "/own.KLA", std::ios::binary) << old;
    struct Case {
        const char* picture;
        bool asked;
        bool saved;  // else text 103 was shown
        std::string file;
        std::string text;
    };
    // The planted link belongs neither to nobody nor to root, the folder's owner, so the save
    // asks, gets its Yes and still refuses. The other two links each meet one of these conditions.
    // The last row has no file yet, so it asks nothing and has to get past the planted
    // temporaries.
    const Case cases[] = {
        {"planted.jpg", true, false, mine + "/mine.KLA", old},
        {"owners.jpg", true, true, mine + "/owners.KLA", DefaultFile},
        {"own.jpg", true, true, mine + "/own.KLA", DefaultFile},
        {"fresh.jpg", false, true, shared + "/fresh.KLA", DefaultFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        face.messageBoxes.clear();
        face.messageBoxAnswers = {MBID_YES};
        EXPECT_EQ(SaveParameterFile((shared + "/" + c.picture).c_str(), CurrentParameters), c.saved);
        std::vector<std::string> shown;
        for (const auto& box : face.messageBoxes) shown.push_back(box.text);
        std::vector<std::string> expected;
        // The name of the link in the shared folder, not that of its target: "planted.KLA", though
        // the link leads to mine.KLA.
        if (c.asked) expected.push_back(SubstituteInQuestion(ParameterFilePath(c.picture)));
        if (!c.saved) expected.push_back(SaveError);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(TempFolder::Read(c.file), c.text);
    }
}

// Killed at a random moment while it writes a file in place (one with a
// second name), the save leaves no fewer bytes than the shorter of the old
// and the new text. Each line is written slowly, so that the kills land
// inside the writing.
TEST_F(ParameterFile, AnInPlaceSaveKilledAtAnyMomentLeavesAtLeastTheShorterText) {
    if (RanAsNobody()) return;
    constexpr int KillsPerCase = 100;
    constexpr int MicrosecondsPerLine = 200;
    // Ten lines at 200 microseconds each take at least 2000, so delays from 0 to 4000 reach from
    // before the first write to past the last one.
    constexpr int LatestKillMicroseconds = 4000;
    static const ParameterFileWriter slowWriter = [](int descriptor, const void* bytes, std::size_t count) {
        usleep(MicrosecondsPerLine);
        return ::write(descriptor, bytes, count);
    };
    const std::string longer = "Kalimbrosa_Animation\n" + std::string(300, '#') + "\n";
    const std::string shorter = "Kalimbrosa_Animation\n-CX 9\n";
    // The second name makes the save write in place; with a single name the file would be replaced
    // as a whole and no half-written text could be seen.
    ASSERT_EQ(link(folder.Write("walk.KLA", "").c_str(), folder.Path("other.KLA").c_str()), 0);
    // A fixed seed repeats the same delays in every run. Where each kill lands still depends on
    // the scheduling.
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> delay(0, LatestKillMicroseconds);
    for (const std::string& old : {longer, shorter}) {
        // The longer text has 21 + 300 + 1 = 322 bytes, so at least the 116 new ones must remain.
        // The shorter has 27, so at least those must remain.
        const std::size_t least = std::min(old.size(), DefaultFile.size());
        int midway = 0;
        for (int kill = 0; kill < KillsPerCase; ++kill) {
            folder.Write("walk.KLA", old);  // the same file, truncated and filled again
            face.messageBoxAnswers = {MBID_YES};
            // Set before the fork, so that the child inherits it; the parent goes back to the
            // plain write right after.
            WriteParameterFileBytes = slowWriter;
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            // _exit ends the child without running destructors, so it does not take the temporary
            // folder away from the parent or carry on with the remaining tests.
            if (child == 0) _exit(SaveParameterFile(jpeg.c_str(), CurrentParameters) ? 0 : 1);
            WriteParameterFileBytes = ::write;
            usleep(static_cast<useconds_t>(delay(random)));
            ::kill(child, SIGKILL);
            int status = 0;
            // Waiting makes sure the child is gone and writes nothing more when the file is read.
            // A child that finished before the signal is collected here in the same way.
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // Read through the second name, which also shows that the two names still lead to one
            // file.
            const std::string left = TempFolder::Read(folder.Path("other.KLA"));
            EXPECT_GE(left.size(), least) << "kill " << kill << " left " << left.size() << " bytes";
            // Counts the kills that left a mixture, neither the whole old text nor the whole new
            // one. The number is printed and not checked, since it depends on timing.
            if (left != old && left != DefaultFile) ++midway;
        }
        std::printf("old text of %zu bytes: %d of %d kills landed while it was written\n", old.size(), midway,
                    KillsPerCase);
    }
}

// Without a picture there is no place for the file, so the save has to return before it opens the
// dialog or shows an error.
TEST_F(ParameterFile, NothingIsSavedBesideNoPicture) {
    EXPECT_FALSE(SaveParameterFile("", CurrentParameters));
    EXPECT_FALSE(SaveParameterFile(nullptr, CurrentParameters));
    EXPECT_TRUE(face.dialogRuns.empty());
    EXPECT_TRUE(face.messageBoxes.empty());
}

TEST_F(ParameterFile, AWrittenFileReadsBackTheSameRecord) {
    AnimationParameters written{3, 2, 5, 1234, 7, 8, RotationRight, 1.234f, ForwardBackward};
    ASSERT_TRUE(SaveParameterFile(jpeg.c_str(), written));
    // Begins with the defaults, which differ from the written record in every field, so a value
    // the reader missed would show.
    AnimationParameters read = Defaults();
    EXPECT_TRUE(ReadParameterFile(jpeg.c_str(), read));
    // The file holds "1.23", so the third decimal of 1.234 is lost on the way and the comparison
    // has to allow for it.
    written.gamma = 1.23f;  // two decimals
    EXPECT_EQ(read, written);
}

// The reader on hand-made files, each read into the same start record.
TEST_F(ParameterFile, ReadingKeepsToItsTokenRules) {
    // Differs from the defaults in every field, and its direction is Backward. That shows that a
    // file with a valid signature and no play keyword sets the direction to Forward, while a
    // rejected signature leaves the whole record alone.
    const AnimationParameters start{9, 8, 7, 600, 5, 4, RotationLeft, 3.5f, Backward};
    using Change = std::function<void(AnimationParameters&)>;
    const Change unchanged = [](AnimationParameters&) {};
    const Change defaults = [](AnimationParameters& p) { p = Defaults(); };
    // The change turns a copy of the start record into the expected one, so a row names just the
    // fields that the file alters. A file with a wrong signature still counts as found; one that
    // ends with 0 columns does not.
    struct Case {
        const char* name;
        std::string bytes;
        Change change;
        bool found;
    };
    // The limit lies between these two: 99 characters are still closed by the following space,
    // while 100 take in everything after them.
    const std::string longToken(100, 'A');
    const std::string nearlyLong(99, 'A');
    // The signature and nine options of two tokens each: 19 tokens.
    std::string nineteen = "Kalimbrosa_Animation\n";
    // One token for the signature and 9 x 2 for the options make 19. A following -PLAY_BACKWARD is
    // the twentieth and counts; in "-CY 2" the keyword is the twentieth and its value the
    // twenty-first, so the rows keep their old number.
    for (int i = 0; i < 9; ++i) nineteen += "-CX 1\n";
    std::string beyond999 = "Kalimbrosa_Animation\n-CX 3\n";
    // Spaces fill the 27 bytes up to 994, and "-CY 7" with its line feed brings them to 1000. A
    // reader that stops at 999 sees the 7 but not what ends it, so the token is dropped and the
    // rows stay at 8.
    beyond999 += std::string(994 - beyond999.size(), ' ') + "-CY 7\n";  // its line feed is byte 1000
    // A token counts once white space has ended it, so a last line without a line feed loses its
    // last word: -PLAY_BACKWARD in one row, the 2.50 of gamma in another, where gamma stays at
    // 3.5. Numbers out of range are bounded: 1e999 becomes FLT_MAX, and "inf" as a column count
    // gives 0, which makes the file count as not found.
    const Case cases[] = {
        {"the written form", DefaultFile, defaults, true},
        {"other order, lower case, tabs and CR LF",
         "kalimbrosa_animation\r\n-play_forward\r\n-gamma\t1.00\r\n-waitlast 0\t-waitfirst 0\r\n-rotatenone "
         "-timer\t175\r\n-pics 16\r\n-cy 4\r\n-cx 4\r\n",
         defaults, true},
        {"the last line without its line feed loses its token", "Kalimbrosa_Animation\n-CX 2\n-PLAY_BACKWARD",
         [](AnimationParameters& p) {
             p.columns = 2;
             p.direction = Forward;
         },
         true},
        {"a gamma line without its line feed loses the value", "Kalimbrosa_Animation\n-CX 2\n-GAMMA 2.50",
         [](AnimationParameters& p) {
             p.columns = 2;
             p.direction = Forward;
         },
         true},
        {"a blank line first", "\n" + DefaultFile, unchanged, true},
        {"a space first", " " + DefaultFile, unchanged, true},
        {"a byte-order mark first", "\xEF\xBB\xBF" + DefaultFile, unchanged, true},
        {"an empty file", "", unchanged, true},
        {"another signature", "Kalimbrosa_Animation2\n-CX 2\n", unchanged, true},
        {"columns of 0", "Kalimbrosa_Animation\n-CX 0\n",
         [](AnimationParameters& p) {
             p.columns = 0;
             p.direction = Forward;
         },
         false},
        {"only the first 999 bytes", beyond999,
         [](AnimationParameters& p) {
             p.columns = 3;
             p.direction = Forward;
         },
         true},
        {"the twentieth token counts", nineteen + "-PLAY_BACKWARD\n",
         [](AnimationParameters& p) {
             p.columns = 1;
             p.direction = Backward;
         },
         true},
        {"the twenty-first does not: a keyword without its value", nineteen + "-CY 2\n",
         [](AnimationParameters& p) {
             p.columns = 1;
             p.direction = Forward;
         },
         true},
        {"a token of 99 characters still ends", "Kalimbrosa_Animation " + nearlyLong + " -CY 7\n",
         [](AnimationParameters& p) {
             p.rows = 7;
             p.direction = Forward;
         },
         true},
        {"a token of 100 characters swallows the rest",
         "Kalimbrosa_Animation -CX 3 " + longToken + " -CY 7 -PLAY_FORWARD\n",
         [](AnimationParameters& p) {
             p.columns = 3;
             p.direction = Forward;
         },
         true},
        {"gamma stays a finite float", "Kalimbrosa_Animation -GAMMA 1e999 -CX inf\n",
         [](AnimationParameters& p) {
             p.gamma = FLT_MAX;
             p.columns = 0;
             p.direction = Forward;
         },
         false},
    };
    for (const Case& c : cases) {
        folder.Write("walk.KLA", c.bytes);
        // A fresh copy for each row, so nothing read from one file carries over into the next.
        AnimationParameters read = start;
        AnimationParameters expected = start;
        c.change(expected);
        EXPECT_EQ(ReadParameterFile(jpeg.c_str(), read), c.found) << c.name;
        EXPECT_EQ(read, expected) << c.name;
    }
}

TEST_F(ParameterFile, NoFileIsNotFound) {
    AnimationParameters read = Defaults();
    EXPECT_FALSE(ReadParameterFile(jpeg.c_str(), read));
    EXPECT_FALSE(ReadParameterFile("", read));
    EXPECT_FALSE(ReadParameterFile(nullptr, read));
    // One comparison after all three calls: none of them may have touched the record.
    EXPECT_EQ(read, Defaults());
    EXPECT_FALSE(CanOpenForReading(kla.c_str()));
    // An empty file is enough: the check asks whether the file can be opened, not what is in it.
    folder.Write("walk.KLA", "");
    EXPECT_TRUE(CanOpenForReading(kla.c_str()));
    EXPECT_FALSE(CanOpenForReading(nullptr));
}

}  // namespace
