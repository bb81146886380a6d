// The user profile on the Qt face: a real INI file in a temporary
// configuration folder, entries that read back byte for byte, the file
// replaced as a whole, and folders that cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <cstring>
#include <optional>
#include <string>

#include "test_qt_face_fixture.h"
#include "ui/settings.h"

namespace {

constexpr const char* App = ProfileApplication;
constexpr const char* FileName = "KalimbrosaAnimation.ini";

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    // A null value unsets the variable. `had_` is kept apart from `old_` because qgetenv gives an
    // empty array both for an unset variable and for an empty one. Only the pointer to the name is
    // stored, so the name has to outlive the object.
    ScopedVariable(const char* name, const QByteArray* value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
        old_ = qgetenv(name);
        if (value == nullptr) {
            qunsetenv(name);
        } else {
            qputenv(name, *value);
        }
    }
    // Objects for the same variable may be nested: the inner one puts back the outer one's value,
    // and the outer one then the value from before the test.
    ~ScopedVariable() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Reads one entry through a buffer of `size` bytes. The buffer is filled with 'x', so a missing
// terminator would show up as a tail of x's in the result. `returned` receives the raw count,
// which includes the terminator.
std::string Read(const char* key, ULONG size = 4096, ULONG* returned = nullptr, const char* defaultText = nullptr) {
    std::string buffer(size, 'x');
    const ULONG copied = PrfQueryProfileString(HINI_USERPROFILE, App, key, defaultText, buffer.data(), size);
    if (returned != nullptr) *returned = copied;
    return std::string(buffer.c_str());
}

// A null text is passed on as it is and removes the entry.
bool Write(const char* key, const char* text) {
    return PrfWriteProfileString(HINI_USERPROFILE, App, key, text) != 0;
}

// Gives an empty array when the file cannot be opened, so a missing file fails a `contains` check
// instead of stopping the test.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Points XDG_CONFIG_HOME at a fresh temporary folder for each test, so the tests work on a file of
// their own and not on the profile of the user who runs them.
class QtFaceProfile : public QtFaceTest {
protected:
    QtFaceProfile() : folderPath_(QFile::encodeName(folder.path())), config_("XDG_CONFIG_HOME", &folderPath_) {}

    QString ProfilePath() const { return folder.filePath(QLatin1String(FileName)); }

    // The order of these three members matters. They are initialised from top to bottom, each from
    // the one before, and destroyed in reverse, so the variable is restored before the folder is
    // removed.
    QTemporaryDir folder;
    QByteArray folderPath_;
    ScopedVariable config_;
};

TEST_F(QtFaceProfile, TextsReadBackByteForByte) {
    // Texts that an INI layer tends to quote, escape or reinterpret: separators, blanks at the
    // ends, percent signs, line breaks, the "@ByteArray(" form that QSettings uses for itself, and
    // bytes that are not valid UTF-8.
    const char* const texts[] = {
        "320|240|",
        "1|",
        "",
        "/home/user/My Pictures/W\xC3\xA4lder & Fl\xC3\xBCsse/walk 100%|x.jpg",
        "C:\\PICS\\WALK.JPG",
        "  leading and trailing blanks  ",
        "comma, semicolon; equals = quote \" hash # and more",
        "@ByteArray(not bytes)",
        "@at the start",
        "tab\tand line\nbreak",
        "%20 looks escaped %",
        "\xFF\xFE not UTF-8 \xE4\x80",
        "\xE6\x97\xA5\xE6\x9C\xAC",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(Write("Loadpath", text));
        ULONG returned = 0;
        EXPECT_EQ(Read("Loadpath", 4096, &returned), std::string(text));
        // "1|" gives 3 and the empty text gives 1, which tells an entry that is present but empty
        // from a missing one, where the count is 0.
        EXPECT_EQ(returned, std::strlen(text) + 1);  // the terminator counts
    }
}

TEST_F(QtFaceProfile, FileHoldsTheSectionAndThePlainLists) {
    ASSERT_TRUE(Write("WindowPos", "320|240|"));
    ASSERT_TRUE(Write("Language", "1|"));
    ASSERT_TRUE(Write("Loadpath", "/home/user/walk.jpg"));
    const QByteArray file = FileBytes(ProfilePath());
    EXPECT_TRUE(file.contains("[KalimbrosaAnimation]\n")) << file.constData();
    // The line breaks on both sides make this match a complete line, so a quoted or escaped value
    // would fail.
    EXPECT_TRUE(file.contains("\nWindowPos=320|240|\n")) << file.constData();
    EXPECT_TRUE(file.contains("\nLanguage=1|\n")) << file.constData();
    EXPECT_TRUE(file.contains("\nLoadpath=/home/user/walk.jpg\n")) << file.constData();
}

TEST_F(QtFaceProfile, MissingEntriesReadNothingOrTheDefault) {
    ULONG returned = 99;
    EXPECT_EQ(Read("AutoLoad", 64, &returned), "");
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(Read("AutoLoad", 64, &returned, "0|"), "0|");
    // Two characters of the default and its terminator: a default is counted just like a stored
    // text.
    EXPECT_EQ(returned, 3u);
    // A text cut to the buffer, its terminator included.
    ASSERT_TRUE(Write("WindowPos", "320|240|"));
    EXPECT_EQ(Read("WindowPos", 4, &returned), "320");
    // Four bytes hold "320" and the terminator; the rest of "320|240|" is dropped without an
    // error.
    EXPECT_EQ(returned, 4u);
    // No text removes the entry.
    ASSERT_TRUE(Write("WindowPos", nullptr));
    EXPECT_EQ(Read("WindowPos", 64, &returned), "");
    EXPECT_EQ(returned, 0u);
    // Another profile than the user's is none at all.
    char buffer[8] = "x";
    // Not even the default "d" is delivered for a foreign profile handle: the count is 0, unlike
    // for a missing entry.
    EXPECT_EQ(PrfQueryProfileString(HINI_USERPROFILE + 7, App, "Language", "d", buffer, sizeof buffer), 0u);
    EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE + 7, App, "Language", "1|"));
}

TEST_F(QtFaceProfile, WritingReplacesTheFileWholeAndKeepsOtherSections) {
    {
        // The inner block closes the file, and so flushes it, before its inode is read and the
        // profile is written.
        QFile file(ProfilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Other]\nkept=yes\n\n[KalimbrosaAnimation]\nLanguage=2|\n");
    }
    struct stat before {};
    ASSERT_EQ(stat(QFile::encodeName(ProfilePath()).constData(), &before), 0);
    ASSERT_TRUE(Write("Language", "1|"));
    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(ProfilePath()).constData(), &after), 0);
    // A new file renamed into place, not the old one rewritten.
    EXPECT_NE(before.st_ino, after.st_ino);
    // Hidden files are listed too, so a temporary file left behind would be noticed even under a
    // dotted name.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{FileName});
    EXPECT_TRUE(FileBytes(ProfilePath()).contains("kept=yes"));
    EXPECT_EQ(Read("Language"), "1|");
}

// A profile damaged by hand or by another program: the first exit writes
// the window's position and the settings all the same.
TEST_F(QtFaceProfile, AProfileThatDoesNotParseIsWrittenOnTheFirstExit) {
    {
        QFile file(ProfilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no profile at all\n[KalimbrosaAnimation\n\x01\x02 junk without equals\n");
    }
    AppSettings exiting{};
    SetInitialSettings(exiting);
    exiting.language = LanguageGerman;
    // Two separate saves into the damaged file: the second has to keep what the first wrote, which
    // the check for WindowPos below confirms.
    SaveWindowPos(320, 240);
    SaveSettings(exiting, "/home/ann/walk.jpg");

    const QByteArray file = FileBytes(ProfilePath());
    EXPECT_TRUE(file.contains("\nWindowPos=320|240|\n")) << file.constData();
    // Loading goes into a second object, so the values compared have come through the file and not
    // from `exiting`.
    AppSettings read{};
    SetInitialSettings(read);
    char loadPath[4096] = "";
    LoadSettings(read, loadPath, sizeof loadPath);
    EXPECT_EQ(read.windowPosX, 320);
    EXPECT_EQ(read.windowPosY, 240);
    EXPECT_EQ(read.language, LanguageGerman);
    EXPECT_STREQ(loadPath, "/home/ann/walk.jpg");
}

TEST_F(QtFaceProfile, MissingConfigurationFolderIsMade) {
    const QByteArray deeper = QFile::encodeName(folder.filePath(QStringLiteral("new/deeper")));
    // Overrides the fixture's variable until the end of the test. Two levels, "new" and "deeper",
    // are missing, so making only the last one would not do.
    ScopedVariable config("XDG_CONFIG_HOME", &deeper);
    ASSERT_TRUE(Write("Language", "2|"));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("new/deeper/KalimbrosaAnimation.ini"))));
}

TEST_F(QtFaceProfile, FolderThatCannotBeWrittenFailsTheWrite) {
    // Below a plain file no folder can be made, not even by root.
    {
        QFile blocker(folder.filePath(QStringLiteral("file")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QByteArray impossible = QFile::encodeName(folder.filePath(QStringLiteral("file/config")));
    ScopedVariable config("XDG_CONFIG_HOME", &impossible);
    EXPECT_FALSE(Write("Language", "1|"));
    // Reading from a folder that cannot exist behaves like a missing entry.
    EXPECT_EQ(Read("Language"), "");
}

TEST_F(QtFaceProfile, ReadOnlyFolderLosesNothingThatWasThere) {
    // Permission bits do not stop root, so the test runs itself again in a child process under
    // user id 65534. InChild() ends the recursion: a child that is still root skips. The name
    // given to RunChildTest has to follow any renaming of this test.
    if (geteuid() == 0) {
        // Root writes into read-only folders: run it as nobody.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (InChild() || setpriv.isEmpty()) GTEST_SKIP() << "root writes into read-only folders";
        QProcessEnvironment nobody;
        nobody.insert(QStringLiteral("HOME"), QDir::tempPath());
        EXPECT_TRUE(RunChildTest(QStringLiteral("QtFaceProfile.ReadOnlyFolderLosesNothingThatWasThere"), nobody,
                                 {setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups")}));
        return;
    }
    ASSERT_TRUE(Write("Language", "1|"));
    const QByteArray before = FileBytes(ProfilePath());
    // Mode 0500 blocks new files in the folder but leaves the existing one writable for its owner.
    // The write must fail because its replacement cannot be created, not fall back to rewriting
    // the old file.
    ASSERT_EQ(chmod(folderPath_.constData(), 0500), 0);
    EXPECT_FALSE(Write("Language", "2|"));
    // Restored before the remaining checks, since the temporary folder could not be emptied at the
    // end without write permission.
    chmod(folderPath_.constData(), 0700);
    EXPECT_EQ(FileBytes(ProfilePath()), before);
    EXPECT_EQ(Read("Language"), "1|");
}

TEST_F(QtFaceProfile, WithoutConfigurationVariableTheFileIsInTheHomeConfigFolder) {
    const QByteArray home = folderPath_;
    ScopedVariable homeVariable("HOME", &home);
    // Unset, or relative (which the convention says to ignore).
    const std::optional<QByteArray> configs[] = {std::nullopt, QByteArray("relative/config")};
    for (const std::optional<QByteArray>& config : configs) {
        SCOPED_TRACE(config ? "relative" : "unset");
        ScopedVariable variable("XDG_CONFIG_HOME", config ? &*config : nullptr);
        // Removes the file of the previous round, which would otherwise satisfy the existence
        // check by itself.
        QFile::remove(folder.filePath(QStringLiteral(".config/KalimbrosaAnimation.ini")));
        ASSERT_TRUE(Write("AutoLoad", "1|"));
        EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral(".config/KalimbrosaAnimation.ini"))));
    }
}

TEST_F(QtFaceProfile, SettingsStoreRoundTripsThroughTheFile) {
    // The logic's own reading and writing, through the face and a real file.
    AppSettings written{};
    SetInitialSettings(written);
    written.language = LanguageGerman;
    written.autoLoad = 1;
    const char* path = "/tmp/Bilder mit \xC3\xBC/walk.jpg";
    SaveSettings(written, path);
    // A negative position keeps its sign in the file: -12 and 345 become "-12|345|".
    SaveWindowPos(-12, 345);
    AppSettings read{};
    SetInitialSettings(read);
    char loadPath[4096] = "";
    LoadSettings(read, loadPath, sizeof loadPath);
    EXPECT_EQ(read.language, LanguageGerman);
    EXPECT_EQ(read.autoLoad, 1);
    EXPECT_EQ(read.windowPosX, -12);
    EXPECT_EQ(read.windowPosY, 345);
    EXPECT_STREQ(loadPath, path);
    EXPECT_TRUE(FileBytes(ProfilePath()).contains("\nWindowPos=-12|345|\n"));
}
