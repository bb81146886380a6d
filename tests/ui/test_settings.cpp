/*
 * Checks how lists of integers, single texts and a whole settings record travel to and from a
 * stored profile, using a fake window system whose profile is a plain map. Reading tests fill the
 * map and call the reader; writing tests call the writer and inspect the map. Numbers are stored
 * as decimal text with a bar after each one, and a number without its bar does not count. The load
 * and save tests build on those lists, so their cases lean on the same rule. Record and path
 * buffer belong to the fixture and start fresh for each test, while the screen size is global and
 * has to be put back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "params/animation_parameters.h"
#include "tests/support/settings_round_trip.h"
#include "ui/fake/fake_window_system.h"
#include "ui/placement.h"
#include "ui/settings.h"

namespace {

// Fills arrays before a read, so that an element the reader skipped can be told from one it set to
// 0.
constexpr std::int32_t Untouched = 0x5A5A5A5A;

class SettingsTest : public ::testing::Test {
protected:
    // The old screen size is saved before the body replaces it. The new size must be in place
    // before SetInitialSettings, because the default position is 2/5 of it: 400, 200.
    SettingsTest() : savedScreen_(ScreenSize) {
        ScreenSize = ScreenExtent{1000, 500};
        SetInitialSettings(settings);
    }
    // ScreenSize outlives the fixture; without this, later tests in the same process would compute
    // with 1000 x 500.
    ~SettingsTest() override { ScreenSize = savedScreen_; }

    FakeWindowSystem face;
    AppSettings settings{};
    // Starts empty because LoadSettings takes the stored path only into an empty buffer.
    char loadPath[LoadPathCapacity] = "";

private:
    ScreenExtent savedScreen_;
};

// ------------------------------------------------------------ long lists

struct ReadCase {
    const char* name;
    std::optional<std::string> stored;  // nullopt: no entry at all
    // Both the size of the array and the limit passed to the reader.
    int n;
    // The expected return value: elements really taken, which may be fewer than n.
    int count;
    std::vector<std::int32_t> values;  // the array afterwards, n elements
};

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// In the wrapping row, 4294967297 is 2^32 + 1, which leaves 1, and -2147483649 lies one below the
// smallest 32-bit value, so it comes round to 2147483647.
const ReadCase ReadCases[] = {
    {"two values", "320|240|", 2, 2, {320, 240}},
    {"no final bar: the last piece is never taken", "100|200", 2, 1, {100, Untouched}},
    {"one value where two are asked", "100|", 2, 1, {100, Untouched}},
    {"a lone digit without its bar", "1", 1, 0, {Untouched}},
    {"missing entry", std::nullopt, 2, 0, {Untouched, Untouched}},
    {"empty entry", "", 1, 0, {Untouched}},
    {"a lone bar reads 0", "|", 1, 1, {0}},
    {"blanks, a sign, digits, then junk", " -5xyz|", 1, 1, {-5}},
    {"tab and plus sign", "\t+42|", 1, 1, {42}},
    {"letters only read 0", "abc|", 1, 1, {0}},
    {"an empty piece between bars", "1||3|", 3, 3, {1, 0, 3}},
    {"pieces beyond n are ignored", "1|2|3|", 2, 2, {1, 2}},
    {"values wrap at 32 bits", "4294967297|-2147483649|", 2, 2, {1, 2147483647}},
    {"bytes that are no UTF-8 read as no digits", "\xff\xfe|7\xc3|", 2, 2, {0, 7}},
    {"n of 0 reads nothing", "5|", 0, 0, {}},
};

TEST_F(SettingsTest, SettingsReadLongsTakesEachValueWithItsBar) {
    for (const ReadCase& c : ReadCases) {
        SCOPED_TRACE(c.name);
        // The fake is shared by all rows; without clearing, the missing-entry row would find the
        // text of the row before it.
        face.profile.clear();
        if (c.stored) face.profile["Key"] = *c.stored;
        // For n of 0 the vector is empty and data() may be null, so the reader has to return 0
        // without using the pointer.
        std::vector<std::int32_t> values(static_cast<std::size_t>(c.n), Untouched);
        EXPECT_EQ(SettingsReadLongs("Key", values.data(), c.n), c.count);
        // Compares the whole array, so elements past the count must still hold Untouched.
        EXPECT_EQ(values, c.values);
    }
}

TEST_F(SettingsTest, SettingsReadLongsCutsAHugeEntryAtItsBuffer) {
    // 999 characters are read: 499 complete "1|" and a lone "1".
    face.profile["Key"] = Repeat("1|", 5000);
    // More room than the text can fill, so the buffer sets the limit and not n.
    std::vector<std::int32_t> values(1000, Untouched);
    EXPECT_EQ(SettingsReadLongs("Key", values.data(), 1000), 499);
    EXPECT_EQ(values[498], 1);
    EXPECT_EQ(values[499], Untouched);

    // One number longer than the buffer loses its bar and is never taken.
    face.profile["Key"] = std::string(100000, '9') + "|";
    values.assign(1, Untouched);
    EXPECT_EQ(SettingsReadLongs("Key", values.data(), 1), 0);
    EXPECT_EQ(values[0], Untouched);
}

struct WriteCase {
    const char* name;
    std::vector<std::int32_t> values;
    std::string stored;
};

const WriteCase WriteCases[] = {
    {"a position", {320, 240}, "320|240|"}, {"one value", {1}, "1|"},
    {"negative values", {-5, 0}, "-5|0|"},  {"the extremes", {INT32_MIN, INT32_MAX}, "-2147483648|2147483647|"},
    {"nothing is still stored", {}, ""},
};

TEST_F(SettingsTest, SettingsWriteLongsWritesEachValueWithItsBar) {
    for (const WriteCase& c : WriteCases) {
        SCOPED_TRACE(c.name);
        face.profile.clear();
        const int n = static_cast<int>(c.values.size());
        EXPECT_EQ(SettingsWriteLongs("Key", c.values.data(), n), n);
        // Checked before the lookup below, because operator[] would insert an empty text itself
        // and the empty list would then seem stored.
        ASSERT_EQ(face.profile.count("Key"), 1u);
        EXPECT_EQ(face.profile["Key"], c.stored);
    }
}

TEST_F(SettingsTest, SettingsWriteLongsStopsBefore1000Characters) {
    struct LimitCase {
        std::int32_t value;
        // INT32_MIN takes 12 characters with its bar: 81 values give 972, so one more is added and
        // 82 give 984. A 0 takes 2, so 490 values give exactly 980.
        int appended;  // values appended until the text holds 980 characters or more
    };
    for (const LimitCase& c : {LimitCase{INT32_MIN, 82}, LimitCase{0, 490}}) {
        SCOPED_TRACE(c.value);
        const std::vector<std::int32_t> values(1000, c.value);
        EXPECT_EQ(SettingsWriteLongs("Key", values.data(), 1000), c.appended);
        EXPECT_LT(face.profile["Key"].size(), 1000u);
        std::vector<std::int32_t> back(1000, Untouched);
        // The reader takes up to 999 characters, so whatever the writer lets through comes back
        // complete, last bar included.
        EXPECT_EQ(SettingsReadLongs("Key", back.data(), 1000), c.appended);
        EXPECT_EQ(back[static_cast<std::size_t>(c.appended) - 1], c.value);
    }
}

TEST_F(SettingsTest, AFailedStoreReportsNothingWritten) {
    face.profileWritesFail = true;
    const std::int32_t values[] = {1, 2};
    EXPECT_EQ(SettingsWriteLongs("Key", values, 2), 0);
    EXPECT_FALSE(SettingsWriteText("Key", "text"));
}

TEST_F(SettingsTest, SettingsReadTextCutsToCapacityAndReportsEmptyText) {
    // Room for five characters and the terminator. A cut text still counts as read, while empty
    // and missing entries both return false.
    char buffer[6];
    face.profile["Key"] = "abcdefgh";
    EXPECT_TRUE(SettingsReadText("Key", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abcde");
    face.profile["Key"] = "";
    EXPECT_FALSE(SettingsReadText("Key", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(SettingsReadText("Missing", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

// ------------------------------------------------------- start-up reads

TEST_F(SettingsTest, FirstStartWithAnEmptyProfileKeepsTheDefaults) {
    LoadSettings(settings, loadPath, LoadPathCapacity);
    EXPECT_EQ(settings.windowPosX, 400);  // 2/5 of 1000
    EXPECT_EQ(settings.windowPosY, 200);  // 2/5 of 500
    EXPECT_EQ(settings.language, LanguageNotChosen);
    EXPECT_EQ(settings.showSettings, 1);
    EXPECT_EQ(settings.searchForKLA, 1);
    EXPECT_EQ(settings.autoLoad, 0);
    EXPECT_STREQ(loadPath, "");
}

struct LoadCase {
    const char* name;
    std::map<std::string, std::string> profile;
    // Filled by position: x, y, language, showSettings, searchForKLA, autoLoad. Reordering the
    // fields of AppSettings would change what each row means.
    AppSettings expected;
};

// Defaults on a 1000 x 500 screen: {400, 200, 0, 1, 1, 0}.
const LoadCase LoadCases[] = {
    {"a stored position", {{"WindowPos", "320|240|"}}, {320, 240, 0, 1, 1, 0}},
    {"a position off the lower-left corner", {{"WindowPos", "-50|-60|"}}, {-50, -60, 0, 1, 1, 0}},
    {"one value of two: both defaults", {{"WindowPos", "100|"}}, {400, 200, 0, 1, 1, 0}},
    {"the second value without its bar: both defaults", {{"WindowPos", "100|200"}}, {400, 200, 0, 1, 1, 0}},
    {"German", {{"Language", "1|"}}, {400, 200, 1, 1, 1, 0}},
    {"English", {{"Language", "2|"}}, {400, 200, 2, 1, 1, 0}},
    {"an unexpected language is kept", {{"Language", "7|"}}, {400, 200, 7, 1, 1, 0}},
    {"language 0", {{"Language", "0|"}}, {400, 200, 0, 1, 1, 0}},
    {"a language in letters reads 0", {{"Language", "abc|"}}, {400, 200, 0, 1, 1, 0}},
    {"a lone bar as language reads 0", {{"Language", "|"}}, {400, 200, 0, 1, 1, 0}},
    {"a blank, -5, xyz and a bar count as on", {{"ShowSettings", " -5xyz|"}}, {400, 200, 0, -5, 1, 0}},
    {"a lone bar switches off", {{"ShowSettings", "|"}}, {400, 200, 0, 0, 1, 0}},
    {"the digit 1 without its bar reads nothing", {{"AutoLoad", "1"}}, {400, 200, 0, 1, 1, 0}},
    {"all switches stored",
     {{"ShowSettings", "0|"}, {"SearchForKLA", "0|"}, {"AutoLoad", "1|"}, {"Language", "1|"}},
     {400, 200, 1, 0, 0, 1}},
    {"a huge entry", {{"ShowSettings", std::string(5000, '7')}}, {400, 200, 0, 1, 1, 0}},
};

TEST_F(SettingsTest, LoadSettingsReadsEachEntryOrKeepsItsDefault) {
    for (const LoadCase& c : LoadCases) {
        SCOPED_TRACE(c.name);
        face.profile = c.profile;
        // A fresh record for each row, so a kept default cannot be a value left by the previous
        // row.
        AppSettings loaded{};
        SetInitialSettings(loaded);
        LoadSettings(loaded, loadPath, LoadPathCapacity);
        // The position is taken as a pair: "100|" yields one value, and x stays 400 instead of
        // becoming 100.
        EXPECT_EQ(loaded.windowPosX, c.expected.windowPosX);
        EXPECT_EQ(loaded.windowPosY, c.expected.windowPosY);
        EXPECT_EQ(loaded.language, c.expected.language);
        EXPECT_EQ(loaded.showSettings, c.expected.showSettings);
        EXPECT_EQ(loaded.searchForKLA, c.expected.searchForKLA);
        EXPECT_EQ(loaded.autoLoad, c.expected.autoLoad);
    }
}

TEST_F(SettingsTest, AMissingSwitchKeepsTheValueItHad) {
    // Both values differ from the initial ones, so a load that reset missing entries to defaults
    // would be noticed.
    settings.showSettings = 0;
    settings.language = LanguageEnglish;
    LoadSettings(settings, loadPath, LoadPathCapacity);
    EXPECT_EQ(settings.showSettings, 0);
    EXPECT_EQ(settings.language, LanguageEnglish);
}

TEST_F(SettingsTest, TheStoredPathIsReadOnlyWhenNoneWasNamedOnTheCommandLine) {
    face.profile["Loadpath"] = "/home/me/Animations/Birthday.jpg";
    LoadSettings(settings, loadPath, LoadPathCapacity);
    EXPECT_STREQ(loadPath, "/home/me/Animations/Birthday.jpg");

    // The profile still holds the other path, so this shows that a filled buffer wins over the
    // entry.
    std::strcpy(loadPath, "/tmp/from the command line.jpg");
    LoadSettings(settings, loadPath, LoadPathCapacity);
    EXPECT_STREQ(loadPath, "/tmp/from the command line.jpg");
}

TEST_F(SettingsTest, AStoredPathRoundTripsByteForByte) {
    // The byte 0xff never occurs in valid UTF-8, so a path decoded and encoded again on the way
    // would come back changed.
    const std::string path = "/home/Jörg Müller/Animationen/Geburtstag ß \xe2\x82\xac \xff.jpg";
    SaveSettings(settings, path.c_str());
    EXPECT_EQ(face.profile["Loadpath"], path);
    LoadSettings(settings, loadPath, LoadPathCapacity);
    EXPECT_EQ(std::string(loadPath), path);
}

TEST_F(SettingsTest, AStoredPathTooLongForTheBufferIsTreatedAsMissing) {
    // A cut path would name some other file.
    const std::string longest(LoadPathCapacity - 1, 'a');
    // With its terminator this path fills the buffer exactly.
    face.profile["Loadpath"] = longest;
    LoadSettings(settings, loadPath, LoadPathCapacity);
    EXPECT_EQ(std::string(loadPath), longest);

    // The first load filled the buffer; unless it is emptied, the stored entry would not be
    // consulted at all.
    loadPath[0] = '\0';
    face.profile["Loadpath"] = longest + "b";
    LoadSettings(settings, loadPath, LoadPathCapacity);
    EXPECT_STREQ(loadPath, "");
}

// ------------------------------------------------------- writes at the end

TEST_F(SettingsTest, SaveWindowPosAndSaveSettingsStoreTheExactTexts) {
    // All four fields are moved away from their initial values, and -5 has to be stored as it is,
    // not reduced to 1.
    settings.language = LanguageGerman;
    settings.showSettings = -5;
    settings.searchForKLA = 0;
    settings.autoLoad = 1;
    SaveWindowPos(320, 240);
    // The record still holds position 400, 200; since "320|240|" must survive this call,
    // SaveSettings may not write the position.
    SaveSettings(settings, "/tmp/a b.jpg");
    const std::map<std::string, std::string> expected = {
        {"WindowPos", "320|240|"}, {"Loadpath", "/tmp/a b.jpg"}, {"Language", "1|"},
        {"ShowSettings", "-5|"},   {"SearchForKLA", "0|"},       {"AutoLoad", "1|"},
    };
    // Comparing whole maps also catches an entry nobody expected.
    EXPECT_EQ(face.profile, expected);
}

TEST_F(SettingsTest, ALanguageNeverChosenIsStoredAsZeroAndAnEmptyPathAsEmptyText) {
    // An older path is in place, so the empty one must replace it rather than be skipped.
    face.profile["Loadpath"] = "/old.jpg";
    SaveSettings(settings, "");
    EXPECT_EQ(face.profile["Language"], "0|");
    EXPECT_EQ(face.profile["Loadpath"], "");

    AppSettings next{};
    SetInitialSettings(next);
    LoadSettings(next, loadPath, LoadPathCapacity);
    EXPECT_EQ(next.language, LanguageNotChosen);
    EXPECT_STREQ(loadPath, "");
}

TEST_F(SettingsTest, EverythingSavedComesBackAtTheNextStart) {
    ExpectEverythingSavedComesBack(settings, loadPath);
}

}  // namespace
