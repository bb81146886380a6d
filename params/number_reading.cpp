// The number readers and the keyword comparison that option text, dialog
// fields and settings share. They depend on no locale: the C library's
// readers follow LC_NUMERIC, which the Qt face sets from the environment.
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <string>

#include "params/animation_parameters.h"

namespace {

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

const char* SkipSpace(const char* text) {
    while (IsAsciiSpace(*text)) ++text;
    return text;
}

// Decimal magnitudes outside these bounds cannot come back from the double
// conversion as a number a float can hold; they are decided without it.
constexpr long MaxDecimalExponent = 40;   // above FLT_MAX (about 3.4e38)
constexpr long MinDecimalExponent = -60;  // below the smallest float subnormal (about 1.4e-45)
// Exponent digits are summed only up to here, far beyond both bounds.
constexpr long ExponentCeiling = 1000000;

}  // namespace

std::int32_t ReadLikeAtoi(const char* text) {
    if (text == nullptr) return 0;
    const char* p = SkipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Unsigned arithmetic wraps where the C library's atoi would be undefined.
    std::uint32_t value = 0;
    for (; IsDigit(*p); ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

double ReadLikeStrtod(const char* text) {
    if (text == nullptr) return 0.0;
    const char* p = SkipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';

    // Scan the decimal form ourselves: digits, an optional point with digits,
    // an optional exponent. Anything else ("nan", "inf", "0x...") ends the
    // number where the decimal form ends.
    std::string number;
    long leadingExponent = 0;  // decimal exponent of the first significant digit, before "e"
    bool significant = false;
    bool anyDigit = false;
    long integerDigits = 0;
    for (; IsDigit(*p); ++p) {
        anyDigit = true;
        number += *p;
        if (*p != '0') significant = true;
        if (significant) ++integerDigits;
    }
    leadingExponent = integerDigits - 1;
    if (*p == '.') {
        ++p;
        number += '.';
        long fractionPosition = 0;
        for (; IsDigit(*p); ++p) {
            anyDigit = true;
            number += *p;
            ++fractionPosition;
            if (!significant && *p != '0') {
                significant = true;
                leadingExponent = -fractionPosition;
            }
        }
    }
    if (!anyDigit || !significant) return negative ? -0.0 : 0.0;

    long exponent = 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool exponentNegative = false;
        if (*q == '+' || *q == '-') exponentNegative = *q++ == '-';
        if (IsDigit(*q)) {
            for (; IsDigit(*q); ++q)
                if (exponent < ExponentCeiling) exponent = exponent * 10 + (*q - '0');
            if (exponentNegative) exponent = -exponent;
        }
    }

    const long magnitude = leadingExponent + exponent;
    double value;
    if (magnitude > MaxDecimalExponent) {
        value = FLT_MAX;
    } else if (magnitude < MinDecimalExponent) {
        value = 0.0;
    } else {
        // from_chars wants digits on both sides of a point that it is given.
        if (number.front() == '.') number.insert(number.begin(), '0');
        if (number.back() == '.') number.pop_back();
        number += 'e';
        number += std::to_string(exponent);
        value = 0.0;
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
        if (value > FLT_MAX) value = FLT_MAX;
    }
    return negative ? -value : value;
}

bool KeywordEquals(const char* token, const char* keyword) {
    if (token == nullptr || keyword == nullptr) return false;
    for (; *token != '\0' && *keyword != '\0'; ++token, ++keyword)
        if (AsciiUpper(*token) != AsciiUpper(*keyword)) return false;
    return *token == '\0' && *keyword == '\0';
}
