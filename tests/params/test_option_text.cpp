// The option-text parser in its file and embedded-text mode, and in its
// command-line mode with real files on disk; the JPEG signature test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "parameters_printing.h"
#include "params/animation_parameters.h"
#include "temp_folder.h"

namespace {

// Feeds token lists to ParseOptionText and compares the whole parameter record, the returned
// completeness and, for the command line, the global LoadPath. In text mode the first token must
// be the signature, or nothing changes; in command-line mode it is passed over as the program
// path, and tokens that are no option are tested as picture files. Parse only lends pointers into
// the caller's strings, so they are valid just for the call. Text cases begin with Start() and
// command-line cases with Defaults().
bool Parse(const std::vector<std::string>& tokens, AnimationParameters& p, bool fromCommandLine) {
    std::vector<const char*> list;
    for (const std::string& token : tokens) list.push_back(token.c_str());
    return ParseOptionText(list.data(), static_cast<int>(list.size()), p, fromCommandLine);
}

// The signature and all nine option groups, each with its default value, so parsing this over
// Start() must end exactly at Defaults().
const std::vector<std::string> CompleteText = {
    "Kalimbrosa_Animation", "-CX",        "4", "-CY",       "4", "-PICS",  "16",   "-TIMER",       "175",
    "-ROTATENONE",          "-WAITFIRST", "0", "-WAITLAST", "0", "-GAMMA", "1.00", "-PLAY_FORWARD"};

// A record far from the defaults, so that every field a parse sets shows.
AnimationParameters Start() {
    // The values follow the order of the record's fields, the first wait before the last one; a
    // change of that order would change the meaning of this and the other brace lists here.
    return AnimationParameters{9, 8, 7, 600, 5, 4, RotationLeft, 3.5f, Backward};
}

using Change = std::function<void(AnimationParameters&)>;

// One text and its outcome. The expected record is given as a change to Start(), so fields the
// text does not mention must keep their starting values; complete is the expected return value,
// true only when all nine groups are present.
struct ParseCase {
    const char* name;
    std::vector<std::string> tokens;
    Change change;  // applied to Start() gives the expected record
    bool complete;
};

// For texts without a valid signature: not even the direction may change.
const Change Unchanged = [](AnimationParameters&) {};
// A signed text always settles the direction, and without a direction keyword it becomes Forward.
// Start() plays backward, so the change shows.
const Change OnlyForward = [](AnimationParameters& p) { p.direction = Forward; };

TEST(ParseOptionText, SignedText) {
    const ParseCase cases[] = {
        {"all nine groups", CompleteText, [](AnimationParameters& p) { p = Defaults(); }, true},
        {"without the rotation",
         {"Kalimbrosa_Animation", "-CX", "4", "-CY", "4", "-PICS", "16", "-TIMER", "175", "-WAITFIRST", "0",
          "-WAITLAST", "0", "-GAMMA", "1.00", "-PLAY_FORWARD"},
         [](AnimationParameters& p) {
             // A missing group is not filled with its default: the rotation stays at the
             // RotationLeft of Start(), and the text counts as incomplete.
             const std::int32_t rotation = p.rotation;
             p = Defaults();
             p.rotation = rotation;
         },
         false},
        {"signature in lower case",
         {"kalimbrosa_animation", "-CX", "2"},
         [](AnimationParameters& p) {
             p.columns = 2;
             p.direction = Forward;
         },
         false},
        {"empty signature", {"", "-CX", "2"}, Unchanged, false},
        {"wrong signature", {"Kalimbrosa", "-CX", "2", "-PLAY_FORWARD"}, Unchanged, false},
        {"signature with a blank", {" Kalimbrosa_Animation", "-CX", "2"}, Unchanged, false},
        {"signature alone", {"Kalimbrosa_Animation"}, OnlyForward, false},
        {"no direction keyword plays forward",
         {"Kalimbrosa_Animation", "-CX", "3"},
         [](AnimationParameters& p) {
             p.columns = 3;
             p.direction = Forward;
         },
         false},
        {"both direction keywords add up",
         {"Kalimbrosa_Animation", "-PLAY_BACKWARD", "-PLAY_FORWARD"},
         [](AnimationParameters& p) { p.direction = ForwardBackward; },
         false},
        {"backward alone",
         {"Kalimbrosa_Animation", "-play_backward", "-PLAY_BACKWARD"},
         [](AnimationParameters& p) { p.direction = Backward; },
         false},
        {"interval and waits are clamped",
         {"Kalimbrosa_Animation", "-TIMER", "5", "-WAITFIRST", "-3", "-WAITLAST", "250"},
         [](AnimationParameters& p) {
             // The interval of 5 is raised to 10, the first wait of -3 to 0, and the last wait of
             // 250 is lowered to 100.
             p.intervalMs = 10;
             p.waitFirst = 0;
             p.waitLast = 100;
             p.direction = Forward;
         },
         false},
        {"interval above the range",
         {"Kalimbrosa_Animation", "-TIMER", "20001"},
         [](AnimationParameters& p) {
             p.intervalMs = 20000;
             p.direction = Forward;
         },
         false},
        {"letters read as 0 and then clamp",
         {"Kalimbrosa_Animation", "-TIMER", "fast", "-CX", "many"},
         [](AnimationParameters& p) {
             // "fast" reads as 0 and is raised to the smallest interval, 10. "many" reads as 0
             // too, but the columns have no limits and keep it.
             p.intervalMs = 10;
             p.columns = 0;
             p.direction = Forward;
         },
         false},
        {"no bounds on the grid",
         {"Kalimbrosa_Animation", "-CX", "0", "-CY", "-2", "-PICS", "-5"},
         [](AnimationParameters& p) {
             p.columns = 0;
             p.rows = -2;
             p.tileCount = -5;
             p.direction = Forward;
         },
         false},
        {"numbers wrap at 32 bits",
         {"Kalimbrosa_Animation", "-PICS", "4294967299"},
         [](AnimationParameters& p) {
             // 4294967299 is 2^32 + 3, so 3 remains after wrapping.
             p.tileCount = 3;
             p.direction = Forward;
         },
         false},
        {"later repetitions win",
         {"Kalimbrosa_Animation", "-CX", "3", "-CX", "5", "-ROTATELEFT", "-ROTATENONE"},
         [](AnimationParameters& p) {
             // The last value and the last rotation replace earlier ones, unlike the two direction
             // keywords, which combine.
             p.columns = 5;
             p.rotation = RotationNone;
             p.direction = Forward;
         },
         false},
        {"rotate right",
         {"Kalimbrosa_Animation", "-RotateRight"},
         [](AnimationParameters& p) {
             p.rotation = RotationRight;
             p.direction = Forward;
         },
         false},
        {"keywords match whole and in any case",
         {"Kalimbrosa_Animation", "-cx", "7", "-CY4", " -PICS", "2"},
         [](AnimationParameters& p) {
             // "-CY4" and " -PICS" match no keyword, so rows and tile count keep their 8 and 7,
             // and the "2" is ignored as a token of its own.
             p.columns = 7;
             p.direction = Forward;
         },
         false},
        {"a value keyword takes the next token whatever it is",
         {"Kalimbrosa_Animation", "-CX", "-CY", "5"},
         [](AnimationParameters& p) {
             // "-CY" is used up as the value of "-CX" and reads as 0. It no longer acts as a
             // keyword, so the "5" is ignored and the rows stay at 8.
             p.columns = 0;
             p.direction = Forward;
         },
         false},
        {"a value keyword at the end is not applied",
         {"Kalimbrosa_Animation", "-PLAY_BACKWARD", "-CX"},
         [](AnimationParameters& p) { p.direction = Backward; },
         false},
        {"gamma with a decimal comma",
         {"Kalimbrosa_Animation", "-GAMMA", "2,5"},
         [](AnimationParameters& p) {
             // Reading stops at the comma, so the fraction is dropped.
             p.gamma = 2.0f;
             p.direction = Forward;
         },
         false},
        {"gamma of 0",
         {"Kalimbrosa_Animation", "-GAMMA", "0"},
         [](AnimationParameters& p) {
             p.gamma = 0.0f;
             p.direction = Forward;
         },
         false},
        {"gamma is no special number",
         {"Kalimbrosa_Animation", "-GAMMA", "nan"},
         [](AnimationParameters& p) {
             p.gamma = 0.0f;
             p.direction = Forward;
         },
         false},
        {"gamma too large for a float",
         {"Kalimbrosa_Animation", "-GAMMA", "-1e300"},
         [](AnimationParameters& p) {
             // The number reader holds -1e300 at the float limit, so the conversion to the float
             // field stays finite.
             p.gamma = -FLT_MAX;
             p.direction = Forward;
         },
         false},
        {"gamma without bounds",
         {"Kalimbrosa_Animation", "-GAMMA", "12.5"},
         [](AnimationParameters& p) {
             p.gamma = 12.5f;
             p.direction = Forward;
         },
         false},
        {"unknown tokens are ignored",
         {"Kalimbrosa_Animation", "hello", "-CX", "2", "C:\\PICS\\WALK.JPG"},
         [](AnimationParameters& p) {
             p.columns = 2;
             p.direction = Forward;
         },
         false},
    };
    for (const ParseCase& c : cases) {
        AnimationParameters parsed = Start();
        // Expected and parsed records begin alike, so a field the parser changes without cause
        // makes the comparison fail.
        AnimationParameters expected = Start();
        c.change(expected);
        EXPECT_EQ(Parse(c.tokens, parsed, false), c.complete) << c.name;
        EXPECT_EQ(parsed, expected) << c.name;
    }
}

TEST(ParseOptionText, NoTokensChangeNothing) {
    // In text mode this signature alone would turn the direction to Forward, so an unchanged
    // record shows that counts of 0 and -1 are obeyed before the token is looked at.
    const char* tokens[] = {"Kalimbrosa_Animation"};
    for (bool fromCommandLine : {false, true}) {
        AnimationParameters p = Start();
        EXPECT_FALSE(ParseOptionText(nullptr, 1, p, fromCommandLine));
        EXPECT_FALSE(ParseOptionText(tokens, 0, p, fromCommandLine));
        EXPECT_FALSE(ParseOptionText(tokens, -1, p, fromCommandLine));
        EXPECT_EQ(p, Start());
    }
}

// The command line, run in a temporary folder so that relative paths name
// real files.
class CommandLine : public ::testing::Test {
protected:
    // Each step needs the one before: the old folder must be noted before the change, and the new
    // one is asked for afterwards. The system may spell it differently from folder.path(), for
    // example when the temporary folder is reached through a link, and Here() must match the
    // system's spelling.
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        ASSERT_NE(getcwd(previousFolder, sizeof previousFolder), nullptr);
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        char here[4096] = {};
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        workingFolder = here;
        folder.Write("walk.jpg", TempFolder::JpegBytes());
        folder.Write("notes.txt", "Kalimbrosa_Animation -CX 4\n");
        // The PNG signature and a little more; the name says nothing.
        folder.Write("sheet.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
        // The bare eight-byte signature, under a name that suggests something else.
        folder.Write("sheet.jpg.txt", std::string("\x89PNG\r\n\x1a\n", 8));
        folder.Write("half.png", std::string("\x89PNG", 4));
        // LoadPath is global and may still hold the path of an earlier test.
        std::memset(LoadPath, 0, sizeof LoadPath);
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time TempFolder removes it.
    void TearDown() override { ASSERT_EQ(chdir(previousFolder), 0); }

    void SetLoadPath(const char* path) { std::strcpy(LoadPath, path); }
    // A name in the working folder as the system spells that folder.
    std::string Here(const std::string& name) const { return workingFolder + "/" + name; }

    TempFolder folder;
    std::string workingFolder;
    char previousFolder[4096] = {};
};

TEST_F(CommandLine, TheLastTokenThatIsNoOptionDecidesTheLoadPath) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;  // after the program path
        const char* before;
        std::string after;
    };
    // A relative path is kept from the working folder, links not resolved.
    const std::string absolute = Here("walk.jpg");
    // The link shows whether a path is resolved: the expected result names pics/linked.jpg, not
    // the walk.jpg it points to.
    std::filesystem::create_directory(folder.Path("pics"));
    std::filesystem::create_symlink(folder.Path("walk.jpg"), folder.Path("pics/linked.jpg"));
    // Only the last candidate counts. If it is a picture, its absolute path is stored; if not,
    // LoadPath is emptied, even when a JPEG came earlier, as with "walk.jpg notes.txt". Without a
    // candidate LoadPath stays as it was. A token used as a value is no candidate, so "-CX
    // walk.jpg" leaves the path alone, whereas a final "-CX" has no value and is tested as a file
    // name.
    const Case cases[] = {
        {"a relative JPEG", {"walk.jpg"}, "", absolute},
        {"a relative JPEG with a dot folder", {"./walk.jpg"}, "", Here("./walk.jpg")},
        {"a link in a folder", {"pics/linked.jpg"}, "", Here("pics/linked.jpg")},
        {"a link through the parent", {"pics/../pics/linked.jpg"}, "", Here("pics/../pics/linked.jpg")},
        {"an absolute JPEG", {absolute}, "", absolute},
        {"a JPEG, then a text file", {"walk.jpg", "notes.txt"}, "", ""},
        {"a text file, then a JPEG", {"notes.txt", "walk.jpg"}, "", absolute},
        {"a missing file", {"gone.jpg"}, "old.jpg", ""},
        {"options only leave it", {"-CX", "5"}, "old.jpg", "old.jpg"},
        {"no arguments leave it", {}, "old.jpg", "old.jpg"},
        {"options around a JPEG", {"-CX", "5", "walk.jpg", "-PLAY_BACKWARD"}, "", absolute},
        {"a value keyword at the end is a candidate", {"walk.jpg", "-CX"}, "", ""},
        {"a value is never a candidate", {"-CX", "walk.jpg"}, "old.jpg", "old.jpg"},
        {"a folder is no JPEG", {"."}, "old.jpg", ""},
        {"a PNG", {"sheet.png"}, "", Here("sheet.png")},
        {"a PNG by its signature whatever its name", {"sheet.jpg.txt"}, "", Here("sheet.jpg.txt")},
        {"a JPEG, then a PNG", {"walk.jpg", "sheet.png"}, "", Here("sheet.png")},
        {"half a PNG signature is no picture", {"half.png"}, "old.jpg", ""},
    };
    for (const Case& c : cases) {
        SetLoadPath(c.before);
        // Stands in the place of the program path, which the parser does not examine.
        std::vector<std::string> tokens = {"kalimbrosa"};
        tokens.insert(tokens.end(), c.arguments.begin(), c.arguments.end());
        AnimationParameters p = Defaults();
        Parse(tokens, p, true);
        EXPECT_EQ(std::string(LoadPath), c.after) << c.name;
    }
}

TEST_F(CommandLine, AJpegNamedLikeAValueKeywordAtTheEndIsOpened) {
    // With this file present, the final "-CX" names a real JPEG; in the table above the same token
    // named nothing and emptied the path.
    folder.Write("-CX", TempFolder::JpegBytes());
    AnimationParameters p = Defaults();
    Parse({"kalimbrosa", "-CX"}, p, true);
    EXPECT_EQ(std::string(LoadPath), Here("-CX"));
    // The keyword had no value to apply, so the default of 4 columns remains.
    EXPECT_EQ(p.columns, 4);
}

TEST_F(CommandLine, TheProgramPathIsNotExaminedAndOptionsApply) {
    AnimationParameters p = Defaults();
    SetLoadPath("old.jpg");
    // Token 0 names a JPEG and is no signature; neither matters here.
    EXPECT_TRUE(Parse({"walk.jpg", "-CX", "3", "-CY", "2", "-PICS", "6", "-TIMER", "100", "-ROTATELEFT", "-WAITFIRST",
                       "1", "-WAITLAST", "2", "-GAMMA", "2.2", "-PLAY_BACKWARD"},
                      p, true));
    // walk.jpg exists and is a JPEG, so this path would have been replaced if token 0 had been
    // tested.
    EXPECT_STREQ(LoadPath, "old.jpg");
    // All nine groups were given, which makes the answer true although no signature is present.
    EXPECT_EQ(p, (AnimationParameters{3, 2, 6, 100, 1, 2, RotationLeft, 2.2f, Backward}));
}

TEST_F(CommandLine, TheLongestPathThePlatformOpensIsKeptWhole) {
    // Repeated slashes still name walk.jpg, up to the platform's limit.
    const std::size_t longestLength = LoadPathCapacity - 1;
    const std::string name = "/walk.jpg";
    // The slashes fill the gap to the exact length: with a folder path of 30 characters and the 9
    // of the name, LoadPathCapacity - 40 of them are needed. The folder path must be short enough
    // for this, because the unsigned subtraction would wrap below zero.
    std::string longest = folder.path() + std::string(longestLength - folder.path().size() - name.size(), '/') + name;
    ASSERT_EQ(longest.size(), longestLength);
    // Makes sure that the system itself opens so long a path, so that a failure further down
    // points to the parser.
    ASSERT_TRUE(IsJpegFile(longest.c_str()));
    AnimationParameters p = Defaults();
    Parse({"kalimbrosa", longest}, p, true);
    EXPECT_EQ(std::string(LoadPath), longest);
    // One more character and the platform opens nothing.
    Parse({"kalimbrosa", "/" + longest}, p, true);
    // The previous parse left the long path here; a candidate that cannot be opened empties it
    // instead of leaving it.
    EXPECT_STREQ(LoadPath, "");
}

TEST(IsJpegFile, TestsTheStartOfImageSignatureOnRealFiles) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::string bytes;
        bool jpeg;
    };
    // The three bytes FF D8 FF decide, at the very start of the file: the fourth may differ or be
    // absent, while two bytes are too few. The explicit lengths keep zero bytes in the strings,
    // which would otherwise end at the first one.
    const Case cases[] = {
        {"jfif.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01", 13), true},
        {"exif.jpg", std::string("\xFF\xD8\xFF\xE1\x12\x34", 6), true},
        {"three.jpg", std::string("\xFF\xD8\xFF", 3), true},
        {"two.jpg", std::string("\xFF\xD8", 2), false},
        {"empty.jpg", "", false},
        {"png.jpg", std::string("\x89PNG\r\n\x1A\n", 8), false},
        {"shifted.jpg", std::string("\x00\xFF\xD8\xFF", 4), false},
        {"text.jpg", "Kalimbrosa_Animation", false},
    };
    for (const Case& c : cases) {
        const std::string path = folder.Write(c.name, c.bytes);
        EXPECT_EQ(IsJpegFile(path.c_str()), c.jpeg) << c.name;
    }
    // A missing file, a folder, an empty name and null are all answered with false.
    EXPECT_FALSE(IsJpegFile(folder.Path("missing.jpg").c_str()));
    EXPECT_FALSE(IsJpegFile(folder.path().c_str()));
    EXPECT_FALSE(IsJpegFile(""));
    EXPECT_FALSE(IsJpegFile(nullptr));
}

TEST(SetDefaultParameters, WritesTheNineDefaults) {
    // Every field of Start() differs from its default, so one that SetDefaultParameters left out
    // would show.
    AnimationParameters p = Start();
    SetDefaultParameters(p);
    // The values are written out here because Defaults() itself calls SetDefaultParameters and
    // would prove nothing.
    EXPECT_EQ(p, (AnimationParameters{4, 4, 16, 175, 0, 0, RotationNone, 1.0f, Forward}));
}

}  // namespace
