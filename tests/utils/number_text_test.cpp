/*
 * Checks that numbers are read and written in C-locale form. Two tests run case tables through
 * read_double and NumberText, comparing values, bytes read and text exactly. The last formats with
 * plain snprintf, which follows the current locale, before, inside and after nested ClassicNumbers
 * scopes.
 */
#include "utils/string/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

// These hold under any process locale; the German run of the tests (see
// tests/support/test_locale.cpp) is where a locale-dependent step would fail.

TEST(NumberText, ReadDoubleReadsAsStrtodInTheCLocale) {
    struct Case {
        const char* text;
        double value;
        // Counted from the start of the text, skipped blanks included: " \t-2.25e2 pt" gives 2 + 7
        // = 9. It is 0 when no number is found.
        int stop; // bytes read
    };
    const Case cases[] = {
        {"0.5", 0.5, 3},
        {" \t-2.25e2 pt", -225, 9},
        {"+.5", 0.5, 3},
        {"1,5", 1, 1},
        {"0x1p3", 8, 5},
        {"1.7\n", 1.7, 3},
        {"abc", 0, 0},
        {"", 0, 0},
        {"12345678901234567890", 12345678901234567890.0, 20},
    };
    for (const Case& c : cases) {
        // Must be set even when nothing is read: "abc" expects it to equal c.text, not stay null.
        const char* end = nullptr;
        EXPECT_EQ(tsu::read_double(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.stop) << c.text;
    }
    EXPECT_TRUE(std::isinf(tsu::read_double("-inf")));
    EXPECT_TRUE(std::isnan(tsu::read_double("nan")));
}

TEST(NumberText, WritesWithAPointAndNoGrouping) {
    EXPECT_EQ(tsu::NumberText(1234567).view(), "1234567");
    EXPECT_EQ(tsu::NumberText(int64_t{-9000000000}).view(), "-9000000000");
    // Above the int64_t range, so a signed conversion on the way would show as a wrong number.
    EXPECT_EQ(tsu::NumberText(std::numeric_limits<uint64_t>::max()).view(), "18446744073709551615");
    struct Case {
        double value;
        std::chars_format format;
        int precision; // -1: the shortest text that reads back the same
        const char* text;
    };
    // 1.75 is exact in binary, so one decimal is a true tie and goes to the even digit, 1.8.
    const Case cases[] = {
        {0.1, std::chars_format::general, -1, "0.1"},
        {-1234.5, std::chars_format::general, -1, "-1234.5"},
        {1.7, std::chars_format::fixed, 1, "1.7"},
        {1.75, std::chars_format::fixed, 1, "1.8"},
        {3.14159265, std::chars_format::general, 6, "3.14159"},
        {1e20, std::chars_format::general, 6, "1e+20"},
        // A precision beyond the buffer gives the shortest text, not a cut one.
        {1e300, std::chars_format::fixed, 200, "1e+300"},
    };
    for (const Case& c : cases) {
        // With a negative precision the case's format is not used.
        const tsu::NumberText text = c.precision < 0
                                         ? tsu::NumberText(c.value)
                                         : tsu::NumberText(c.value, c.format, c.precision);
        EXPECT_EQ(text.view(), c.text) << c.value;
    }
}

TEST(NumberText, ClassicNumbersHoldsTheCLocaleForItsLifetimeOnly) {
    auto fixed = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", v);
        return std::string(buf);
    };
    const std::string before = fixed(0.5); // "0,5" under a German locale
    {
        const tsu::ClassicNumbers classic;
        EXPECT_EQ(fixed(0.5), "0.5");
        {
            const tsu::ClassicNumbers nested;
            EXPECT_EQ(fixed(-2.5), "-2.5");
        }
        // The inner object's end must bring back the outer one's state, not the process locale.
        EXPECT_EQ(fixed(0.5), "0.5");
    }
    EXPECT_EQ(fixed(0.5), before);
}
