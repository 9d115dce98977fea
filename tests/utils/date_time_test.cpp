/*
 * Checks UDateTime, a point in time counted in seconds that is shown in UTC or local mode and can
 * also be null. Tests cover the range it can hold, the carrying over of field values, zone
 * offsets, differences and shifts, and then the ISO 8601, HTTP and compact text forms. Results are
 * mostly compared as ISO text, where null appears as an empty string. Local mode depends on the
 * process time zone, so tests that use it set TZ through a guard first.
 */
#include "utils/time/UDateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace date_time_test {

namespace {

// Sets the process time zone for one test and restores it afterwards.
class ZoneGuard {
  public:
    explicit ZoneGuard(const char* zone) {
        const char* old = std::getenv("TZ");
        // The pointer refers to the environment itself, so the text is copied before setenv can
        // replace it.
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("TZ", zone, 1);
        // Has to follow each change of TZ, here and in the destructor, or local conversions could
        // go on using the previous zone.
        tzset();
    }
    ~ZoneGuard() {
        // Set and unset are told apart, because restoring a missing variable as an empty one would
        // select UTC.
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool m_had = false;
    std::string m_old;
};

// In these strings the sign is the reverse of the usual one: CET-1 is one hour ahead of UTC and
// EST5 five hours behind. The daylight saving rules are spelled out, so these zones need no zone
// database on the machine.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kUsEastern = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kMarquesas = "<-0930>9:30"; // 9:30 west of UTC, no daylight saving

// The time defaults to noon, the same hour that set_date gives to a date without a time.
UDateTime utc(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    UDateTime v(UDateTime::kUTC);
    v.set(y, mo, d, h, mi, s);
    return v;
}

std::string iso(const UDateTime& v) {
    return v.iso8601(true).str();
}

} // namespace

TEST(DateTimeValue, NullValueFormatsEmptyAndComparesAsEarliest) {
    const UDateTime null(UDateTime::kUTC);
    EXPECT_TRUE(null.is_null());
    EXPECT_EQ(null.iso8601(true), "");
    EXPECT_EQ(null.iso8601(false), "");
    EXPECT_EQ(null.compact_text(), "");

    const UDateTime date = utc(2024, 1, 31);
    // The result is this value minus the other. Null counts as earlier than any date, so the
    // differences become the two extremes of the type, while two nulls are equal even in different
    // modes.
    EXPECT_EQ(null.seconds_between(UDateTime(UDateTime::kLocal)), 0);
    EXPECT_EQ(null.seconds_between(date), INT64_MIN);
    EXPECT_EQ(date.seconds_between(null), INT64_MAX);
    EXPECT_TRUE(null.not_later_than(date));
    EXPECT_TRUE(null.not_later_than(null));
    EXPECT_FALSE(date.not_later_than(null));
    EXPECT_FALSE(null.is_today_or_later());

    UDateTime shifted = null;
    // Shifting does not turn null into a date.
    shifted.add_seconds(3600);
    EXPECT_TRUE(shifted.is_null());
}

TEST(DateTimeValue, OnlyTheRepresentableRangeIsHeld) {
    // With UTC as the local zone both modes have the same limits, so one expected result serves
    // both. In another zone the local-mode limits would move by its offset.
    ZoneGuard zone("UTC");
    struct Case {
        int y, mo, d, h, mi, s;
        bool null;
    };
    // The range runs from the start of 1970 to the last second of 3000 and is applied after the
    // fields are normalised: month -12 of 3001 is December 2999 and therefore fits. The extreme
    // numbers have to end in null, not in a wrapped-around date. The smallest int is written as a
    // difference because 2147483648 does not fit in an int.
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0, false},
        {1969, 12, 31, 23, 59, 59, true},
        {3000, 12, 31, 23, 59, 59, false},
        {3001, 1, 1, 0, 0, 0, true},
        {1969, 6, 1, 12, 0, 0, true},
        {3001, -12, 1, 12, 0, 0, false}, // normalised into 2999
        {2024, 1, 1, 0, 0, -1, false},
        {-2147483647 - 1, 1, 1, 0, 0, 0, true},
        {2024, -2147483647 - 1, 1, 0, 0, 0, true},
        {2024, 1, 2147483647, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        for (int32_t mode : {UDateTime::kUTC, UDateTime::kLocal}) {
            UDateTime v(mode);
            v.set(c.y, c.mo, c.d, c.h, c.mi, c.s);
            EXPECT_EQ(v.is_null(), c.null) << c.y << '-' << c.mo << '-' << c.d << " mode " << mode;
        }
    }

    UDateTime v(UDateTime::kUTC);
    v.set_time(UDateTime::kLastTime);
    EXPECT_EQ(iso(v), "3000-12-31T23:59:59Z");
    // One second past the end gives null; the value does not stay at the limit.
    v.add_seconds(1);
    EXPECT_TRUE(v.is_null());
    v.set_time(-1);
    EXPECT_TRUE(v.is_null());
    // Setting a valid time makes a null value usable again.
    v.set_time(0);
    v.add_seconds(-0.9); // truncated toward zero: no shift
    EXPECT_EQ(iso(v), "1970-01-01T00:00:00Z");
    // Truncated to -1, which is one second before the first allowed time.
    v.add_seconds(-1.5);
    EXPECT_TRUE(v.is_null());
    v.set_time(0);
    // NaN has no integer value to shift by, so the result is null.
    v.add_seconds(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(v.is_null());
}

TEST(DateTimeValue, SetNormalisesFieldsAndDateOnlyIsNoon) {
    struct Case {
        int y, mo, d, h, mi, s;
        const char* expected;
    };
    // Each field may run over into the next. 30 February 2024 is one day past the 29th and becomes
    // 1 March, and month 0 is December of the year before.
    const Case cases[] = {
        {2024, 13, 1, 0, 0, 0, "2025-01-01T00:00:00Z"},
        {2024, 1, 32, 0, 0, 0, "2024-02-01T00:00:00Z"},
        {2024, 1, 31, 24, 0, 0, "2024-02-01T00:00:00Z"},
        {2024, 1, 31, 10, 60, 0, "2024-01-31T11:00:00Z"},
        {2024, 2, 30, 0, 0, 0, "2024-03-01T00:00:00Z"},
        {2023, 2, 29, 0, 0, 0, "2023-03-01T00:00:00Z"},
        {2024, 0, 1, 0, 0, 0, "2023-12-01T00:00:00Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iso(utc(c.y, c.mo, c.d, c.h, c.mi, c.s)), c.expected);

    UDateTime d(UDateTime::kUTC);
    d.set_date(2024, 3, 9);
    EXPECT_EQ(iso(d), "2024-03-09T12:00:00Z");
    // Counts from 1 and includes the leap day: 31 + 29 + 9 = 69.
    EXPECT_EQ(d.day_of_year(), 31 + 29 + 9);
    EXPECT_EQ(d.iso8601(false), "2024-03-09");
    EXPECT_EQ(d.compact_text(), "20240309120000");
}

TEST(DateTimeValue, LocalModeUsesTheZoneAndItsDaylightSaving) {
    ZoneGuard zone(kCentralEurope);
    UDateTime winter(UDateTime::kLocal);
    winter.set(2024, 1, 15, 14, 30, 5);
    EXPECT_EQ(winter.zone_offset_minutes(), 60);
    EXPECT_EQ(iso(winter), "2024-01-15T14:30:05+01:00");
    // Local fields are converted when they are set: 14:30:05 at +01:00 is stored as the same
    // instant as 13:30:05 UTC.
    EXPECT_EQ(winter.time(), utc(2024, 1, 15, 13, 30, 5).time());

    UDateTime summer(UDateTime::kLocal);
    summer.set(2024, 7, 1, 12, 0, 0);
    EXPECT_EQ(summer.zone_offset_minutes(), 120);
    EXPECT_EQ(iso(summer), "2024-07-01T12:00:00+02:00");

    // The same instant seen in UTC mode.
    summer.set_mode(UDateTime::kUTC);
    // Changing the mode changes only how the fields are read, not the instant: 12:00 at +02:00 is
    // 10:00 UTC, and going back gives 12 again.
    EXPECT_EQ(iso(summer), "2024-07-01T10:00:00Z");
    EXPECT_EQ(summer.hour(), 10);
    summer.set_mode(UDateTime::kLocal);
    EXPECT_EQ(summer.hour(), 12);
}

TEST(DateTimeValue, ZoneSuffixes) {
    struct Case {
        const char* zone;
        int32_t offset;
        const char* expected;
    };
    // Offsets are minutes east of UTC, the opposite sign to the zone strings. The suffix has one
    // sign for hours and minutes together, so -570 becomes -09:30. Offset 0 is written as Z in
    // local mode too.
    const Case cases[] = {
        {"UTC", 0, "2024-01-15T08:00:00Z"},
        {kUsEastern, -300, "2024-01-15T08:00:00-05:00"},
        {kMarquesas, -570, "2024-01-15T08:00:00-09:30"},
        {"<+0545>-5:45", 345, "2024-01-15T08:00:00+05:45"},
    };
    for (const Case& c : cases) {
        ZoneGuard zone(c.zone);
        UDateTime local(UDateTime::kLocal);
        local.set(2024, 1, 15, 8, 0, 0);
        EXPECT_EQ(local.zone_offset_minutes(), c.offset) << c.zone;
        EXPECT_EQ(iso(local), c.expected) << c.zone;
        // A UTC-mode value always ends in Z, whatever the machine's zone.
        EXPECT_EQ(iso(utc(2024, 1, 15, 8)), "2024-01-15T08:00:00Z") << c.zone;
    }
}

TEST(DateTimeValue, SecondsBetweenAndShift) {
    UDateTime a = utc(2024, 1, 31, 10, 0, 0);
    const UDateTime b = utc(2024, 1, 30, 10, 0, 0);
    EXPECT_EQ(a.seconds_between(b), 86400);
    EXPECT_EQ(b.seconds_between(a), -86400);
    EXPECT_TRUE(b.not_later_than(a));
    EXPECT_TRUE(a.not_later_than(a));
    EXPECT_FALSE(a.not_later_than(b));
    // The fraction is cut off, so the shift is exactly one day and a lands on b.
    a.add_seconds(-86400.7);
    EXPECT_EQ(a.seconds_between(b), 0);
    EXPECT_EQ(a.day(), 30);
}

TEST(DateTimeValue, TodayOrLater) {
    ZoneGuard zone(kCentralEurope);
    UDateTime now(UDateTime::kLocal);
    now.set_now();
    EXPECT_TRUE(now.is_today_or_later());

    UDateTime yesterday = now;
    // A day and a half, because it reaches past the last midnight at any hour, even on a day of 25
    // hours.
    yesterday.add_seconds(-86400.0 * 1.5);
    EXPECT_FALSE(yesterday.is_today_or_later());

    UDateTime nextYear(UDateTime::kLocal);
    // 1 January is early in its year and 31 December late in its own, so these two cases fail if
    // only the day of the year is compared and not the year first.
    nextYear.set_date(now.year() + 1, 1, 1);
    EXPECT_TRUE(nextYear.is_today_or_later());

    UDateTime lastYear(UDateTime::kLocal);
    lastYear.set_date(now.year() - 1, 12, 31);
    EXPECT_FALSE(lastYear.is_today_or_later());
}

TEST(DateTimeIso8601, ParseResults) {
    ZoneGuard zone(kCentralEurope);
    struct Case {
        const char* text;
        // The return value tells whether the text was understood, not whether a date came out:
        // 1969-12-31 returns true but leaves null, as it is out of range.
        bool ok;
        const char* utcMode;   // result of a UTC-mode value, "" for null
        const char* localMode; // result of a local-mode value
    };
    // A date alone means noon in the value's own mode, so the two columns are different instants.
    // With a time and no suffix the text is taken as UTC and both columns show one instant. An
    // offset is subtracted: 10:00+05:30 is 04:30 UTC. If the date is good but the time is not,
    // such as 25:00, the time is dropped and noon of that date remains. The range applies to the
    // instant, which is why a local text can show the year 3001.
    const Case cases[] = {
        {"2024-01-31", true, "2024-01-31T12:00:00Z", "2024-01-31T12:00:00+01:00"},
        {"20240131", true, "2024-01-31T12:00:00Z", "2024-01-31T12:00:00+01:00"},
        {"2024-01", true, "2024-01-01T12:00:00Z", "2024-01-01T12:00:00+01:00"},
        {"2024-02-30", true, "2024-03-01T12:00:00Z", "2024-03-01T12:00:00+01:00"},
        {"+2024-01-31", true, "2024-01-31T12:00:00Z", "2024-01-31T12:00:00+01:00"},
        {"2024-W05-3", false, "", ""},
        {"2024-031", false, "", ""},
        {"24-01-31", false, "", ""},
        {"", false, "", ""},
        {"   ", false, "", ""},
        {"2024-01-31T10:00:00Z", true, "2024-01-31T10:00:00Z", "2024-01-31T11:00:00+01:00"},
        {"2024-01-31T10:00:00", true, "2024-01-31T10:00:00Z", "2024-01-31T11:00:00+01:00"},
        {"2024-01-31 10:00", true, "2024-01-31T10:00:00Z", "2024-01-31T11:00:00+01:00"},
        {"20240131T100000Z", true, "2024-01-31T10:00:00Z", "2024-01-31T11:00:00+01:00"},
        {"2024-01-31T24:00", true, "2024-02-01T00:00:00Z", "2024-02-01T01:00:00+01:00"},
        {"2024-01-31T25:00", true, "2024-01-31T12:00:00Z", "2024-01-31T12:00:00+01:00"},
        {"2024-01-31T10:61", true, "2024-01-31T12:00:00Z", "2024-01-31T12:00:00+01:00"},
        {"2024-01-31T10:00:00.5Z", true, "2024-01-31T12:00:00Z", "2024-01-31T12:00:00+01:00"},
        {"2024-01-31T10:00+25", true, "2024-01-31T12:00:00Z", "2024-01-31T12:00:00+01:00"},
        {"2024-06-01T10:00:00+05:30", true, "2024-06-01T04:30:00Z", "2024-06-01T06:30:00+02:00"},
        {"2024-06-01T10:00:00-03:30", true, "2024-06-01T13:30:00Z", "2024-06-01T15:30:00+02:00"},
        {"2024-06-01T10:00:00+0530", true, "2024-06-01T04:30:00Z", "2024-06-01T06:30:00+02:00"},
        {"2024-06-01T10:00:00-03", true, "2024-06-01T13:00:00Z", "2024-06-01T15:00:00+02:00"},
        {"2024-06-01T10:00:00 +02:00", false, "", ""}, // three pieces
        {"2024-06-01 10:00:00 +02:00", false, "", ""},
        {"1969-12-31", true, "", ""},
        {"3000-12-31T23:59:59Z", true, "3000-12-31T23:59:59Z", "3001-01-01T00:59:59+01:00"},
        {"3000-12-31T23:00:00-05:00", true, "", ""},
        {"1970-01-01T00:30:00+01:00", true, "", ""},
        {"garbage", false, "", ""},
        {"2024-01-31Tgarbage", true, "2024-01-31T12:00:00Z", "2024-01-31T12:00:00+01:00"},
        {"garbage 10:00", false, "", ""},
    };
    for (const Case& c : cases) {
        for (int32_t mode : {UDateTime::kUTC, UDateTime::kLocal}) {
            UDateTime v(mode);
            v.set_date(2000, 1, 1); // parsing starts from null whatever was held
            EXPECT_EQ(v.parse_iso8601(c.text), c.ok) << c.text;
            EXPECT_EQ(iso(v), mode == UDateTime::kUTC ? c.utcMode : c.localMode)
                << c.text << " mode " << mode;
            // Parsing keeps the mode, unlike parse_http_date, which switches the value to UTC.
            EXPECT_EQ(v.mode(), mode) << c.text;
        }
    }
}

TEST(DateTimeIso8601, TimeAloneIsTodayInTheValuesMode) {
    ZoneGuard zone("UTC");
    UDateTime v(UDateTime::kUTC);
    ASSERT_TRUE(v.parse_iso8601("10:30"));
    UDateTime today(UDateTime::kUTC);
    today.set_now();
    EXPECT_EQ(v.year(), today.year());
    EXPECT_EQ(v.day_of_year(), today.day_of_year());
    EXPECT_EQ(v.hour(), 10);
    EXPECT_EQ(v.minute(), 30);
    EXPECT_EQ(v.second(), 0);
    // The form without colons, marked by a leading T. The value is reused, since each parse starts
    // afresh.
    EXPECT_TRUE(v.parse_iso8601("T103005Z"));
    EXPECT_EQ(v.second(), 5);
    // Two times without a date are refused.
    EXPECT_FALSE(v.parse_iso8601("10:30 10:30"));
}

TEST(DateTimeHttp, ThreeFormsGiveTheSameUtcValue) {
    // A zone other than UTC, so reading the GMT times as local ones would show as a shift of five
    // hours.
    ZoneGuard zone(kUsEastern);
    // The name of the weekday is not compared with the date, nor does it have to be a real one:
    // "Xyz" is accepted. The form without a comma pads a single-digit day with a space.
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-1994 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994", "Xyz, 06 Nov 1994 08:49:37 GMT"}) {
        UDateTime v(UDateTime::kLocal);
        EXPECT_TRUE(v.parse_http_date(text)) << text;
        EXPECT_EQ(v.mode(), UDateTime::kUTC) << text;
        EXPECT_EQ(iso(v), "1994-11-06T08:49:37Z") << text;
    }
}

TEST(DateTimeHttp, RefusedFormsLeaveTheValueAlone) {
    // Refused are two-digit years, month names in the wrong case or spelling, a zone other than
    // GMT and a day of one digit in the comma form.
    for (const char* text : {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 nov 1994 08:49:37 GMT",
                             "Sun, 06 anF 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 UTC",
                             "Sun, 6 Nov 1994 08:49:37 GMT", "", "Sun Nov 6 08:49:37 94"}) {
        UDateTime v = utc(2020, 5, 5);
        EXPECT_FALSE(v.parse_http_date(text)) << text;
        // A refused text leaves the old value in place, whereas a failed parse_iso8601 leaves
        // null.
        EXPECT_EQ(iso(v), "2020-05-05T12:00:00Z") << text;
    }
    // Accepted form, out-of-range year: success with a null value.
    UDateTime v(UDateTime::kLocal);
    EXPECT_TRUE(v.parse_http_date("Sun, 06 Nov 0000 08:49:37 GMT"));
    EXPECT_TRUE(v.is_null());
    EXPECT_TRUE(v.parse_http_date("Sun, 06 Nov 0094 08:49:37 GMT")); // 1-99 are 20xx
    EXPECT_EQ(v.year(), 2094);
}

TEST(DateTimeCompact, FourteenDigitsOnly) {
    ZoneGuard zone("UTC");
    struct Case {
        const char* text;
        const char* expected; // "" for null
    };
    // The length is checked first, so 13 or 15 digits give null. In the entry with xx the month
    // becomes 0, which normalises to December of the year before and turns 2024 into 2023.
    const Case cases[] = {
        {"20240131235959", "2024-01-31T23:59:59Z"},
        {"2024013123595", ""},
        {"202401312359590", ""},
        {"", ""},
        {"2024xx31235959", "2023-12-31T23:59:59Z"}, // no digits read as 0
        {"19691231235959", ""},
    };
    for (const Case& c : cases) {
        UDateTime v(UDateTime::kUTC);
        // Starts from a real date, so an empty result shows that a refused text clears the value.
        v.set_date(2000, 1, 1);
        v.parse_compact(c.text);
        EXPECT_EQ(iso(v), c.expected) << c.text;
    }
    UDateTime v(UDateTime::kUTC);
    v.parse_compact("20240131235959");
    // Writing gives back the same 14 digits that were read.
    EXPECT_EQ(v.compact_text(), "20240131235959");
}

} // namespace date_time_test
