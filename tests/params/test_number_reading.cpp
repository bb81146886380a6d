// The number readers and the keyword comparison shared by every source of text.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <string>

#include "params/animation_parameters.h"

namespace {

// Checks the integer reader, the floating-point reader and the keyword comparison against tables
// of text and expected result. The expected values are fixed rather than taken from the C library,
// because the readers differ from it: integers wrap at 32 bits, and floating-point text has no
// special or hexadecimal forms and stays within the float range. Null reads as 0 and equals no
// keyword.
struct AtoiCase {
    const char* text;
    std::int32_t expected;
};

TEST(ReadLikeAtoi, ReadsSignAndDigitsUpToTheFirstOtherCharacter) {
    // White space is skipped, one sign is taken, and the first character that is no digit ends the
    // number. "+-5" and "- 5" therefore stop before any digit and give 0.
    const AtoiCase cases[] = {
        {"175", 175},
        {"  \t\n\v\f\r12abc", 12},
        {"+7", 7},
        {"-3", -3},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"5 6", 5},
        {"2,5", 2},
        {"0x1F", 0},
        {"0000000000000000000005", 5},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
    };
    for (const AtoiCase& c : cases) EXPECT_EQ(ReadLikeAtoi(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ReadLikeAtoi(nullptr), 0);
}

TEST(ReadLikeAtoi, WrapsAtThirtyTwoBits) {
    // The result is the value modulo 2^32 read as a signed number: 2147483648 is 2^31 and becomes
    // -2^31, and 4294967299 is 2^32 + 3 and becomes 3.
    const AtoiCase cases[] = {
        {"2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967299", 3},
        {"-4294967297", -1},
        // 10^20 mod 2^32.
        {"100000000000000000000", 1661992960},
        // 10^44 - 1, and 10^44 is a multiple of 2^32.
        {"99999999999999999999999999999999999999999999", -1},
    };
    for (const AtoiCase& c : cases) EXPECT_EQ(ReadLikeAtoi(c.text), c.expected) << '"' << c.text << '"';
}

struct StrtodCase {
    const char* text;
    double expected;
};

TEST(ReadLikeStrtod, ReadsTheDecimalFormOnly) {
    // An exponent counts only when a digit follows the "e" and its optional sign, so "1e+" reads
    // as 1. "0x1p3" ends after its leading 0.
    const StrtodCase cases[] = {
        {"2.5", 2.5},
        {"1.00", 1.0},
        {"  -2.25x", -2.25},
        {"+3", 3.0},
        {"2,5", 2.0},
        {".5", 0.5},
        {"5.", 5.0},
        {".", 0.0},
        {"", 0.0},
        {"abc", 0.0},
        {"1e3", 1000.0},
        {"1E-2", 0.01},
        {"25e-1", 2.5},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1ex", 1.0},
        {"0.000", 0.0},
        // No special or hexadecimal forms.
        {"nan", 0.0},
        {"NAN(123)", 0.0},
        {"inf", 0.0},
        {"-infinity", 0.0},
        {"0x1p3", 0.0},
        {"0X10", 0.0},
    };
    for (const StrtodCase& c : cases) EXPECT_EQ(ReadLikeStrtod(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ReadLikeStrtod(nullptr), 0.0);
}

TEST(ReadLikeStrtod, StaysWithinTheFloatRange) {
    const std::string hundredDigits = "1" + std::string(100, '0');
    const std::string tinyFraction = "0." + std::string(100, '0') + "1";
    // The limits apply to the finished value, not to the digits alone: 10^54 with "e-50" gives
    // 1e4. The tiny fraction is 10^-101, which a double could hold, yet it must read as 0.
    const StrtodCase cases[] = {
        {"1e39", FLT_MAX},
        {"-1e39", -FLT_MAX},
        {"1e400", FLT_MAX},
        {"3.4028236e38", FLT_MAX},
        {"1e99999999999999999999999", FLT_MAX},
        {hundredDigits.c_str(), FLT_MAX},
        {"3.4e38", 3.4e38},
        {"1e-400", 0.0},
        {"1e-99999999999999999999999", 0.0},
        {tinyFraction.c_str(), 0.0},
        {"0.000000000000000000000000000000000000000000000000000000000000000001e60", 1e-6},
        {"1000000000000000000000000000000000000000000000000000000e-50", 1e4},
    };
    for (const StrtodCase& c : cases) {
        const double value = ReadLikeStrtod(c.text);
        EXPECT_TRUE(std::isfinite(value)) << c.text;
        EXPECT_DOUBLE_EQ(value, c.expected) << c.text;
        EXPECT_LE(std::fabs(value), static_cast<double>(FLT_MAX)) << c.text;
    }
}

TEST(ReadLikeStrtod, TakesThePointWhateverTheLocale) {
    // The German locale uses a decimal comma, so a reader that followed the locale would turn
    // "2,5" into 2.5.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "de_DE") == nullptr)
        GTEST_SKIP() << "no German locale on this machine";
    EXPECT_EQ(ReadLikeStrtod("2.5"), 2.5);
    EXPECT_EQ(ReadLikeStrtod("2,5"), 2.0);
    // The locale belongs to the whole process and would otherwise stay changed for later tests.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(KeywordEquals, IgnoresTheCaseOfAsciiLettersOnly) {
    struct Case {
        const char* token;
        const char* keyword;
        bool equal;
    };
    // Both texts must end together: "-CX4" is too long and "-C" too short for "-CX".
    const Case cases[] = {
        {"-CX", "-CX", true},
        {"-cx", "-CX", true},
        {"-Play_Forward", "-PLAY_FORWARD", true},
        {"kalimbrosa_animation", "Kalimbrosa_Animation", true},
        {"-CX4", "-CX", false},
        {" -CX", "-CX", false},
        {"-CX ", "-CX", false},
        {"-C", "-CX", false},
        {"", "-CX", false},
        {"-PLAY_FORWARD", "-PLAY-FORWARD", false},  // "_" and "-" are no letters
        {"\xC4", "\xE4", false},                    // nor are bytes beyond ASCII
    };
    for (const Case& c : cases) EXPECT_EQ(KeywordEquals(c.token, c.keyword), c.equal) << c.token << " / " << c.keyword;
    EXPECT_FALSE(KeywordEquals(nullptr, "-CX"));
}

}  // namespace
