/*
 * Checks that lengths held in points are converted, rounded and printed in seven units, that
 * unknown unit names and indices end up as millimetres, and that 16-byte identifiers are created
 * and printed in a fixed form. The first test pins the order of the unit table by index, so
 * reordering the table fails here. The last test installs a lookup for string table files that
 * would outlive it, and so has to clear it at its end.
 */
#include "utils/geom/UUnits.h"
#include "utils/geom/UUnitsLocalised.h"
#include "utils/string/StringTable.h"
#include "utils/system/Uuid.h"

#include <gtest/gtest.h>

#include <set>

TEST(Units, NamesAreMatchedIgnoringCaseWithMillimetresAsFallback) {
    struct Case {
        const char* name;
        int32_t index;
    };
    // Matching takes the whole name: "inch" is not accepted for "inches", and the trailing space
    // in "mm " is not trimmed, so both fall back to index 2.
    const Case cases[] = {
        {"MM", 2},      {"Mm", 2},     {"mm", 2},  {"millimetres", 2}, {"", 2},
        {"Picas", 3},   {"INCHES", 0}, {"cm", 1},  {"pt", 4},          {"Agates", 5},
        {"ciceros", 6}, {"inch", 2},   {"mm ", 2},
    };
    for (const Case& c : cases) {
        const UUnits u{ustring(c.name)};
        EXPECT_EQ(u.unit(), c.index) << c.name;
    }
    EXPECT_EQ(UUnits::default_unit_name(), "mm");
    EXPECT_EQ(UUnits(int32_t{6}).name(), "ciceros");
    // An index outside the table is never stored.
    EXPECT_EQ(UUnits(int32_t{7}).name(), "mm");
    // Starting from inches shows that a bad index resets the unit to millimetres instead of
    // leaving the old one in place.
    UUnits u(int32_t{0});
    u.set_unit(-1);
    EXPECT_EQ(u.unit(), UUnits::kMillimetres);
}

TEST(Units, TextShowsTheUnitsDecimals) {
    struct Case {
        int32_t unit;
        double points;
        const char* text;
    };
    // One inch is 72 points. The number of decimals depends on the unit: one point is 1/72 =
    // 0.01389 inches and shows as 0.014, while 0.126 points shows as 0.13. A tiny negative length
    // must print as 0, without a minus sign.
    const Case cases[] = {
        {UUnits::kInches, 72, "1"},          {UUnits::kCentimetres, 72, "2.54"},
        {UUnits::kMillimetres, 72, "25.4"},  {UUnits::kPicas, 72, "6"},
        {UUnits::kPoints, 72, "72"},         {UUnits::kAgates, 72, "14"},
        {UUnits::kCiceros, 72, "5.629"},     {UUnits::kMillimetres, 0.001, "0"},
        {UUnits::kMillimetres, -0.001, "0"}, {UUnits::kInches, 1, "0.014"},
        {UUnits::kPoints, 0.126, "0.13"},    {UUnits::kMillimetres, 595.276, "210"},
        {UUnits::kPoints, -3.5, "-3.5"},
    };
    for (const Case& c : cases) {
        const UUnits u(c.unit);
        EXPECT_EQ(u.to_text(c.points), c.text) << u.name() << ' ' << c.points;
    }
}

TEST(Units, ConversionsAndRoundingAsShown) {
    const UUnits mm(int32_t{UUnits::kMillimetres});
    EXPECT_DOUBLE_EQ(mm.to_points(25.4), 72.0);
    EXPECT_DOUBLE_EQ(mm.from_points(72.0), 25.4);
    EXPECT_DOUBLE_EQ(UUnits(int32_t{UUnits::kCiceros}).to_points(1), 4.512 * 72 / 25.4);
    // A4 width in points shows as 210 mm, and comparisons use what is shown.
    EXPECT_EQ(mm.rounded_in_unit(595.2756), 210.0);
    EXPECT_EQ(mm.rounded_in_unit(0.001), 0.0);
    EXPECT_EQ(UUnits(int32_t{UUnits::kInches}).rounded_in_unit(100), 1.389);
}

TEST(Units, HalfUpRounding) {
    struct Case {
        double value;
        int32_t decimals;
        double expected;
    };
    // 1.25, 2.5 and 0.125 are exact in binary, so they are true ties; rounding to even would give
    // 1.2, 2 and 0.12. 3e9 does not fit a signed 32-bit integer, so the rounding cannot go through
    // one.
    const Case cases[] = {
        {1.25, 1, 1.3},     {1.24, 1, 1.2}, {2.5, 0, 3},   {0.125, 2, 0.13},
        {99.994, 2, 99.99}, {7, 3, 7},      {3e9, 0, 3e9}, {1e10 + 0.4, 0, 1e10},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(round_to_decimals(c.value, c.decimals), c.expected)
            << c.value << " to " << c.decimals;
}

TEST(Uuid, TextIsUpperCaseHexInStorageOrder) {
    Uuid bytes{};
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(uuid_text(bytes), "00010203-0405-0607-0809-0A0B0C0D0E0F");
    bytes.fill(0xAB);
    EXPECT_EQ(uuid_text(bytes), "ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB");
}

TEST(Uuid, NewIdentifiersAreRandomVersion4) {
    std::set<ustring> seen;
    for (int i = 0; i < 100; ++i) {
        const Uuid id = uuid_create();
        // The version is the high half of byte 6, and the top two bits of byte 8 must be 10, the
        // standard variant.
        EXPECT_EQ(id[6] >> 4, 4);
        EXPECT_EQ(id[8] & 0xC0, 0x80);
        seen.insert(uuid_text(id));
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Units, LocalisedShortNamesFollowTheNumber) {
    set_string_table_file_lookup([](const ustring& file) {
        return file == "UnitNamesShort.strings"
                   ? ustring(TS_TEST_DATA_DIR "/units/UnitNamesShort.strings")
                   : ustring();
    });
    struct Case {
        const char* unit;
        double points;
        const char* text;
        bool nonZero;
    };
    const Case cases[] = {
        {"mm", 72, "25.4 mm", true},  {"inches", 36, "0.5\"", true},
        {"cm", 72, "2.54cm", true}, // no table entry: the table name shows
        {"mm", 0.001, "0 mm", false}, {"pt", -2, "-2 pt", true},
    };
    for (const Case& c : cases) {
        const UUnitsLocalised u{ustring(c.unit)};
        EXPECT_EQ(u.to_text(c.points), c.text) << c.unit;
        // The old text must be replaced, not appended to. The result tells whether the shown
        // number is non-zero, so 0.001 points, shown as 0 mm, gives false.
        ustring filled("stale");
        EXPECT_EQ(u.formatWithShortName(filled, c.points), c.nonZero) << c.unit;
        EXPECT_EQ(filled, c.text) << c.unit;
    }
    EXPECT_EQ(UUnitsLocalised(int32_t{UUnits::kPicas}).short_name(), "p");
    set_string_table_file_lookup(nullptr);
}
