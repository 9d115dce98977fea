// The creation date read from a monitor profile's header: plain and
// swapped-half dates, clamping, and headers without a date.
#include "softproofing/IccHeaderDate.h"
#include "softproof_fixtures.h"
#include "softproofing/MonitorProfile.h"

#include <gtest/gtest.h>

#include <optional>

namespace iccheaderdatetest {

using softprooftest::fixture;
using softprooftest::fixturePath;

std::optional<IccDateFields> fieldsOf(const QByteArray& bytes) {
    return iccHeaderDateFields(reinterpret_cast<const unsigned char*>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size()));
}

TEST(IccHeaderDate, FixtureHeaders) {
    struct Case {
        const char* file;
        std::optional<IccDateFields> fields;
    };
    const Case cases[] = {
        {"dated.icc", IccDateFields{2026, 3, 1, 10, 0, 0}},
        {"swapped.icc", IccDateFields{2026, 3, 1, 10, 0, 0}},
        // month 13, hour 25, day 32, second 61, minute 75 in swapped halves
        {"clamped.icc", IccDateFields{2026, 12, 31, 23, 59, 59}},
        {"feb30.icc", IccDateFields{2025, 2, 28, 12, 0, 0}},
        {"zero.icc", std::nullopt},   // no date: not a date in 1900
        {"short.icc", std::nullopt},  // fewer than 128 bytes
        {"noacsp.icc", std::nullopt}, // no profile signature
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = fixture(c.file);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(fieldsOf(bytes), c.fields);
    }
}

TEST(IccHeaderDate, EdgesOfTheRanges) {
    // Six numbers patched into the dated profile's header.
    const QByteArray base = fixture("dated.icc");
    ASSERT_GE(base.size(), 128);
    auto header = [&](std::array<int, 6> n) {
        QByteArray bytes = base;
        for (int i = 0; i < 6; ++i) {
            bytes[24 + 2 * i] = static_cast<char>(n[static_cast<std::size_t>(i)] >> 8);
            bytes[25 + 2 * i] = static_cast<char>(n[static_cast<std::size_t>(i)] & 0xFF);
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::array<int, 6> numbers;
        IccDateFields fields;
    };
    const Case cases[] = {
        {"leap day kept", {2024, 2, 29, 0, 0, 0}, {2024, 2, 29, 0, 0, 0}},
        {"no leap day in 2100", {2100, 2, 29, 0, 0, 0}, {2100, 2, 28, 0, 0, 0}},
        {"April 31", {2026, 4, 31, 0, 0, 0}, {2026, 4, 30, 0, 0, 0}},
        {"last plain moment", {3000, 12, 31, 23, 59, 59}, {3000, 12, 31, 23, 59, 59}},
        {"swapped two-digit year", {5, 99, 1, 2, 3, 4}, {1999, 5, 2, 1, 4, 3}},
        {"swapped year past 3000", {0, 9000, 0, 0, 0, 0}, {3000, 1, 1, 0, 0, 0}},
        {"swapped year between 100 and 1900", {6, 1500, 0, 7, 0, 0}, {1900, 6, 7, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fieldsOf(header(c.numbers)), c.fields);
    }
    // Before 1970 a date cannot be held: unknown, like no date at all.
    const QByteArray old = header({6, 1500, 0, 7, 0, 0});
    EXPECT_TRUE(iccHeaderDate(reinterpret_cast<const unsigned char*>(old.constData()),
                              static_cast<std::size_t>(old.size()))
                    .is_null());
    const QByteArray dated = header({2026, 3, 1, 10, 0, 0});
    const UDateTime date = iccHeaderDate(reinterpret_cast<const unsigned char*>(dated.constData()),
                                         static_cast<std::size_t>(dated.size()));
    EXPECT_EQ(date.seconds_between(softprooftest::datedProfileDate()), 0);
    EXPECT_EQ(date.mode(), UDateTime::kLocal);
}

// Offscreen there is no display to ask: only the preference's file counts,
// and a file that cannot be read gives no date.
TEST(MonitorProfile, OffscreenOnlyThePreferenceCounts) {
    EXPECT_TRUE(rootWindowIccProfile().isEmpty());
    EXPECT_TRUE(monitorProfileFile().path().empty());
    EXPECT_TRUE(monitorCalibrationDate(0).is_null());
    {
        softprooftest::MonitorProfilePreference preference(fixturePath("dated.icc"));
        EXPECT_EQ(QString::fromStdString(monitorProfileFile().path().str()),
                  fixturePath("dated.icc"));
        EXPECT_EQ(monitorCalibrationDate(0).seconds_between(softprooftest::datedProfileDate()), 0);
        EXPECT_TRUE(monitorCalibrationDate(1).is_null()); // only screen 0 is looked up
    }
    {
        softprooftest::MonitorProfilePreference preference(fixturePath("missing.icc"));
        EXPECT_TRUE(monitorProfileFile().path().empty());
        EXPECT_TRUE(monitorCalibrationDate(0).is_null());
    }
}

} // namespace iccheaderdatetest
