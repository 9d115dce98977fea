// The natural order of names: numbers by value, letters without case.
#include "widgets/NaturalCompare.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

TEST(NaturalCompare, OrdersNamesByTheValueOfTheirNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected; // sign, except where the exact value is fixed
    } cases[] = {
        {"file9", "file10", -1},
        {"File2", "file2", 0},
        {"a", "ab", -1},
        {"x2a", "x02b", 0}, // equal numbers end the comparison
        {"", "", 0},
        {"", "a", -1},
        {"a1", "a12", -1},
        {"a12", "a3", 1},
        {"a1b", "a1", 1},
        {"a", "a1", -1},
        {"a1", "ab", -1}, // digits before letters
        {"x12a", "x12b", -1},
        {"007", "7", 0},
        {"img0010", "img9", 1},
        // Runs longer than any machine integer compare by digits, not by a
        // wrapped value: 2^32 + 1 must not equal 1, 2^64 must not equal 0.
        {"n4294967297", "n1", 1},
        {"n18446744073709551616", "n0", 1},
        {"v12345678901234567890", "v12345678901234567891", -1},
        {"v99999999999999999999", "v100000000000000000000", -1},
        {"v00000000000000000001", "v1", 0},
        {"\xd9\xa3", "\xd9\xa1\xd9\xa0", -1}, // Arabic-Indic 3 < 10
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(sign(naturalCompare(a, b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(naturalCompare(b, a)), -c.expected) << c.b << " vs " << c.a;
        EXPECT_EQ(naturalCompareFolded(naturalFold(a), naturalFold(b)), naturalCompare(a, b))
            << c.a << " vs " << c.b;
    }
    // Exact results the callers may see.
    EXPECT_EQ(naturalCompare(QStringLiteral("ab"), QStringLiteral("a")), 1);
    EXPECT_EQ(naturalCompare(QStringLiteral("File2"), QStringLiteral("file2")), 0);
}

// Long lists are sorted on texts folded once: the folded comparison gives
// exactly naturalCompare's answer, also where lower-casing a whole text
// would change its length or leave characters out of place.
TEST(NaturalCompare, FoldedTextsCompareAsTheTexts) {
    const char* const texts[] = {
        "Harbour Living 12",
        "harbour living 9",
        "HARBOUR",
        "\xc3\x84rger 2",
        "\xc3\xa4rger 10",
        "\xc4\xb0stanbul 3",
        "istanbul 3",
        "\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1",
        "\xcf\x83\xce\xbf\xcf\x86\xce\xaf\xce\xb1",
        "Stra\xc3\x9f"
        "e 5",
        "STRASSE 5",
        "x02b",
        "x2a",
        "\xf0\x9d\x90\x80 1",
        "\xd9\xa3",
        "",
        "A1b",
        "a1B",
    };
    for (const char* x : texts)
        for (const char* y : texts) {
            const QString a = QString::fromUtf8(x), b = QString::fromUtf8(y);
            EXPECT_EQ(naturalFold(a).size(), a.size()) << x;
            EXPECT_EQ(naturalCompareFolded(naturalFold(a), naturalFold(b)), naturalCompare(a, b))
                << x << " vs " << y;
        }
}

// The ASCII road answers exactly what the character tables answer, also
// where ASCII and other characters meet: capitals whose lower case is ASCII
// (dotted I, the Kelvin sign), digits of other scripts beside ASCII digits,
// characters with a digit value that are no digits, surrogate pairs.
TEST(NaturalCompare, TheAsciiRoadAnswersAsTheTables) {
    const char* const texts[] = {
        "",
        "a",
        "A",
        "ab",
        "file9",
        "File10",
        "file010",
        "x2a",
        "x02b",
        "n18446744073709551616",
        "img0010",
        "\xc4\xb0stanbul", // dotted capital I: lower case "i"
        "istanbul",
        "\xe2\x84\xaa"
        "elvin", // Kelvin sign: lower case "k"
        "kelvin",
        "Kelvin2",
        "\xc3\x89t\xc3\xa9", // "Été"
        "\xc3\xa9t\xc3\xa9",
        "ete",
        "a\xd9\xa1"
        "2", // Arabic-Indic 1, then ASCII 2
        "a12",
        "a\xd9\xa3",
        "a\xef\xbc\x91\xef\xbc\x90", // full-width 10
        "a9",
        "a\xc2\xb2", // superscript two: a digit value, no digit
        "a2",
        "p\xf0\x9f\x93\x84"
        "1", // a character outside the basic plane
        "p\xf0\x9f\x93\x84"
        "01",
        "p1",
        "Z",
        "_",
        "~",
        "\x7f",
        "\xc2\x80",
    };
    for (const char* x : texts) {
        for (const char* y : texts) {
            const QString a = QString::fromUtf8(x), b = QString::fromUtf8(y);
            EXPECT_EQ(naturalCompare(a, b), naturalCompareThroughTables(a, b)) << x << " vs " << y;
        }
    }
}
