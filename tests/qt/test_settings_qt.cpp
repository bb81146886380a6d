// The settings store on the Qt face's profile: a real INI file in a
// configuration folder of the test's own.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileDevice>
#include <QtCore/QTemporaryDir>
#include <csignal>
#include <functional>
#include <string>

#include "params/animation_parameters.h"
#include "tests/support/settings_round_trip.h"
#include "ui/placement.h"
#include "ui/qt/testing/qt_face_testing.h"
#include "ui/settings.h"

namespace {

// Drives the settings store from both ends: some tests save through it and read the raw bytes of
// the profile, others write the bytes by hand and load them. The fixture gives each test a fresh
// folder, named by an environment variable, a fixed screen and the default settings, and puts the
// variable and the global ScreenSize back afterwards. The last test makes the disk or the folder
// refuse writes and compares the profile before and after.
constexpr const char* ConfigVariable = "XDG_CONFIG_HOME";

class SettingsQtTest : public ::testing::Test {
protected:
    SettingsQtTest()
        : hadConfig_(qEnvironmentVariableIsSet(ConfigVariable)),
          savedConfig_(qgetenv(ConfigVariable)),
          savedScreen_(ScreenSize) {
        // A folder name with a space and a non-ASCII letter of its own.
        configFolder = temp_.path() + QStringLiteral("/config folder ä");
        QDir().mkpath(configFolder);
        qputenv(ConfigVariable, QFile::encodeName(configFolder));
        // The screen comes before SetInitialSettings, because the default position depends on it:
        // the tests expect 400|200 on 1000 x 500.
        ScreenSize = ScreenExtent{1000, 500};
        SetInitialSettings(settings);
    }
    ~SettingsQtTest() override {
        if (hadConfig_) {
            qputenv(ConfigVariable, savedConfig_);
        } else {
            // qgetenv gives an empty array for an unset variable too, so hadConfig_ tells the two
            // apart; putting back an empty value would leave the variable set where it was not.
            qunsetenv(ConfigVariable);
        }
        ScreenSize = savedScreen_;
    }

    QString ProfilePath() const { return configFolder + QStringLiteral("/KalimbrosaAnimation.ini"); }

    QByteArray ProfileBytes() const {
        QFile file(ProfilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void WriteProfile(const QByteArray& bytes) const {
        QFile file(ProfilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir temp_;
    QString configFolder;
    QtWindowSystem face;
    AppSettings settings{};
    char loadPath[LoadPathCapacity] = "";

private:
    bool hadConfig_;
    QByteArray savedConfig_;
    ScreenExtent savedScreen_;
};

TEST_F(SettingsQtTest, TheEntriesAreStoredInTheirOwnSectionWithTheExactTexts) {
    settings.language = LanguageGerman;
    settings.showSettings = -5;
    settings.searchForKLA = 0;
    settings.autoLoad = 1;
    // settings still holds the default position, so finding 320|240 in the file also shows that
    // SaveSettings does not write its own position over the one stored here.
    SaveWindowPos(320, 240);
    SaveSettings(settings, "/home/me/film.jpg");

    const QByteArray file = ProfileBytes();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.startsWith("[KalimbrosaAnimation]\n")) << file.constData();
    for (const char* line : {"\nWindowPos=320|240|\n", "\nLanguage=1|\n", "\nShowSettings=-5|\n", "\nSearchForKLA=0|\n",
                             "\nAutoLoad=1|\n", "\nLoadpath=/home/me/film.jpg\n"})
        EXPECT_TRUE(file.contains(line)) << line << " in\n" << file.constData();
}

TEST_F(SettingsQtTest, AFirstStartWithoutAProfileKeepsTheDefaults) {
    LoadSettings(settings, loadPath, LoadPathCapacity);
    EXPECT_EQ(settings.windowPosX, 400);
    EXPECT_EQ(settings.windowPosY, 200);
    EXPECT_EQ(settings.language, LanguageNotChosen);
    EXPECT_EQ(settings.showSettings, 1);
    EXPECT_EQ(settings.searchForKLA, 1);
    EXPECT_EQ(settings.autoLoad, 0);
    EXPECT_STREQ(loadPath, "");
    // Reading creates nothing.
    EXPECT_FALSE(QFile::exists(ProfilePath()));
}

TEST_F(SettingsQtTest, PathsRoundTripByteForByte) {
    // A hex escape swallows every hex digit behind it, so in these texts the character after an
    // escape must not be 0-9, a-f or A-F.
    const std::string paths[] = {
        "/home/Jörg Müller/Animationen/Geburtstag ß.jpg",
        "/tmp/a, b; c = \"d\" #e [f] \\g.jpg",
        " leading and trailing blanks ",
        "/tmp/not UTF-8 \xff\xfe\x80.jpg",
        "/tmp/\xe2\x82\xac \xf0\x9f\x8e\x9e tab\there.jpg",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        SaveSettings(settings, path.c_str());
        loadPath[0] = '\0';
        LoadSettings(settings, loadPath, LoadPathCapacity);
        EXPECT_EQ(std::string(loadPath), path);
    }
}

TEST_F(SettingsQtTest, EverythingSavedComesBackAtTheNextStart) {
    ExpectEverythingSavedComesBack(settings, loadPath);
}

struct EditedCase {
    const char* name;
    QByteArray lines;  // below the section header, as someone typed them
    // In the order windowPosX, windowPosY, language, showSettings, searchForKLA, autoLoad.
    AppSettings expected;
    const char* loadPath;
};

// Defaults on a 1000 x 500 screen: {400, 200, 0, 1, 1, 0}.
const EditedCase EditedCases[] = {
    {"one value of two", "WindowPos=100|\n", {400, 200, 0, 1, 1, 0}, ""},
    {"the second value without its bar", "WindowPos=100|200\n", {400, 200, 0, 1, 1, 0}, ""},
    {"a lone bar", "ShowSettings=|\nLanguage=|\n", {400, 200, 0, 0, 1, 0}, ""},
    {"a digit without its bar", "AutoLoad=1\n", {400, 200, 0, 1, 1, 0}, ""},
    {"an unexpected language", "Language=7|\n", {400, 200, 7, 1, 1, 0}, ""},
    {"quoted blanks, a sign and junk", "ShowSettings=\" -5xyz|\"\n", {400, 200, 0, -5, 1, 0}, ""},
    {"a comma inside a list", "WindowPos=1,5|2|\n", {1, 2, 0, 1, 1, 0}, ""},
    {"bytes that are no UTF-8", "Language=\xff\xfe|\nSearchForKLA=\x80\n", {400, 200, 0, 1, 1, 0}, ""},
    {"a huge entry", "AutoLoad=" + QByteArray(200000, '7') + "|\n", {400, 200, 0, 1, 1, 0}, ""},
    {"a huge path", "Loadpath=/" + QByteArray(LoadPathCapacity + 10, 'p') + "\n", {400, 200, 0, 1, 1, 0}, ""},
    {"an empty path", "Loadpath=\n", {400, 200, 0, 1, 1, 0}, ""},
    {"a line without =, then good lines", "garbage\nLanguage=1|\nLoadpath=/x.jpg\n", {400, 200, 1, 1, 1, 0}, "/x.jpg"},
    {"another application's section is not ours",
     "Language=2|\n[SomethingElse]\nLanguage=1|\nAutoLoad=1|\n",
     {400, 200, 2, 1, 1, 0},
     ""},
};

// A number counts only with its closing bar, and the position only as a pair: 100|200 without the
// last bar leaves 400, 200. A bar with nothing before it reads as 0, so ShowSettings falls from 1
// to 0, while junk behind the digits is passed over: " -5xyz|" gives -5. A path too long for the
// buffer is dropped, not cut short.
TEST_F(SettingsQtTest, AHandEditedProfileFallsBackEntryByEntry) {
    for (const EditedCase& c : EditedCases) {
        SCOPED_TRACE(c.name);
        WriteProfile("[KalimbrosaAnimation]\n" + c.lines);
        // Fresh defaults and an emptied path for each case, or /x.jpg from one case could pass on
        // into the next, which expects none.
        AppSettings loaded{};
        SetInitialSettings(loaded);
        loadPath[0] = '\0';
        LoadSettings(loaded, loadPath, LoadPathCapacity);
        EXPECT_EQ(loaded.windowPosX, c.expected.windowPosX);
        EXPECT_EQ(loaded.windowPosY, c.expected.windowPosY);
        EXPECT_EQ(loaded.language, c.expected.language);
        EXPECT_EQ(loaded.showSettings, c.expected.showSettings);
        EXPECT_EQ(loaded.searchForKLA, c.expected.searchForKLA);
        EXPECT_EQ(loaded.autoLoad, c.expected.autoLoad);
        EXPECT_STREQ(loadPath, c.loadPath);
    }
}

TEST_F(SettingsQtTest, AProfileThatIsNotTextAtAllReadsAsEmpty) {
    QByteArray noise;
    // 7919 is odd, so any 256 bytes in a row hold each byte value once, line breaks, brackets and
    // = among them; the first is 0, the second 239.
    for (int i = 0; i < 70000; ++i) noise.append(static_cast<char>((i * 7919) & 0xFF));
    WriteProfile(noise);
    LoadSettings(settings, loadPath, LoadPathCapacity);
    EXPECT_EQ(settings.windowPosX, 400);
    EXPECT_EQ(settings.language, LanguageNotChosen);
    EXPECT_EQ(settings.showSettings, 1);
}

// Each way of making the store unwritable, with its undoing. The first works
// for every user; a read-only folder stops only users other than root.
struct Blocker {
    const char* name;
    std::function<bool(const QString& folder)> block;  // false: cannot be set up here
    // Runs even when block returned false, so it must cope with a block that did not take hold.
    std::function<void(const QString& folder)> unblock;
};

rlimit savedFileSize{};
void (*savedFileSizeSignal)(int) = SIG_DFL;

const Blocker Blockers[] = {
    {"no file can grow (a full disk)",
     [](const QString&) {
         // Past the limit the system sends SIGXFSZ, which ends the process by default. Ignored
         // before the limit drops, it lets the write fail with an error instead.
         savedFileSizeSignal = std::signal(SIGXFSZ, SIG_IGN);
         getrlimit(RLIMIT_FSIZE, &savedFileSize);
         rlimit none = savedFileSize;
         // Only the soft limit drops; the hard one stays, so the process may raise it again
         // without privileges.
         none.rlim_cur = 0;
         return setrlimit(RLIMIT_FSIZE, &none) == 0;
     },
     [](const QString&) {
         setrlimit(RLIMIT_FSIZE, &savedFileSize);
         std::signal(SIGXFSZ, savedFileSizeSignal);
     }},
    {"a read-only folder",
     [](const QString& folder) {
         // Without write permission on the folder no file can be created, renamed or removed in
         // it, though the existing profile could still be opened for writing; the test expects the
         // store to refuse even so.
         QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         QFile probe(folder + QStringLiteral("/probe"));
         // Root can write here in spite of the permissions, so an actual attempt decides. The
         // probe is removed again, and the round is skipped.
         if (probe.open(QIODevice::WriteOnly)) {
             probe.remove();
             return false;
         }
         return true;
     },
     [](const QString& folder) {
         QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
     }},
};

TEST_F(SettingsQtTest, AStoreThatCannotBeWrittenLosesNothingThatWasThere) {
    int blocked = 0;
    for (const Blocker& blocker : Blockers) {
        SCOPED_TRACE(blocker.name);
        const AppSettings before{11, 22, LanguageGerman, 0, 1, 1};
        SaveWindowPos(before.windowPosX, before.windowPosY);
        SaveSettings(before, "/before.jpg");
        const QByteArray bytes = ProfileBytes();
        ASSERT_FALSE(bytes.isEmpty());

        const bool active = blocker.block(configFolder);
        const std::int32_t position[] = {99, 98};
        const int written = active ? SettingsWriteLongs("WindowPos", position, 2) : -1;
        const bool textWritten = active && SettingsWriteText("Loadpath", "/after.jpg");
        // Undone before the checks, so that their messages can still be written to a log file and
        // the next round can save again.
        blocker.unblock(configFolder);
        if (!active) continue;
        ++blocked;

        EXPECT_EQ(written, 0);
        EXPECT_FALSE(textWritten);
        EXPECT_EQ(ProfileBytes(), bytes);
        const QStringList leftovers = QDir(configFolder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(leftovers, QStringList{QStringLiteral("KalimbrosaAnimation.ini")});
    }
    // Keeps the test from passing when no blocker took hold.
    EXPECT_GE(blocked, 1);
}

}  // namespace
