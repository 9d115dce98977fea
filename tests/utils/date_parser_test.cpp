/*
 * Checks how dates typed by people are read, how date texts are normalised to ISO form, and how
 * days near today are put into words. Parser tests supply a date order, month names and a fixed
 * current time, and compare the chosen day, which has to be at noon. Normalising and wording are
 * tested through their own functions, with expected wording built from the system locale. Much of
 * this rests on process-wide state (the TZ variable, the default QLocale, the parser's month names
 * and the string table lookup), so guards and fixtures set it and put it back.
 */
#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"
#include "utils/time/DateNormalise.h"
#include "utils/time/UDateParser.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Sets TZ for the length of a scope. A variable that was unset before is unset again and not left
// empty, because an empty TZ means UTC while a missing one means the system's zone. Guards may
// nest, as scopes undo them in reverse order.
class ZoneGuard {
  public:
    explicit ZoneGuard(const char* zone) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        // Copied at once, since setenv may change or free the storage that getenv points to.
        if (m_had)
            m_old = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ; not every conversion function rereads the
        // variable by itself.
        tzset();
    }
    ~ZoneGuard() {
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

// A parser with a fixed date order and optional month names of its own.
class FixedParser : public UDateParser {
  public:
    // Orders are strings of the letters D, M and Y. Without month names the parser falls back on
    // its English ones, which is how "3 march 2024" is read in the tests below.
    explicit FixedParser(std::vector<ustring> orders, std::vector<ustring> longNames = {})
        : m_orders(std::move(orders)), m_longNames(std::move(longNames)) {}

  protected:
    // Fills the long names only; the list of short names stays as the caller passed it.
    void localised_month_names(std::vector<ustring>& longNames, std::vector<ustring>&) override {
        longNames = m_longNames;
    }
    void preferred_orders(std::vector<ustring>& orders) override { orders = m_orders; }

  private:
    std::vector<ustring> m_orders;
    std::vector<ustring> m_longNames;
};

// The full order comes first, then two-part orders for incomplete dates: "24.12" is read through
// DM. An order missing here can still be found among the parser's defaults.
const std::vector<ustring> kDMY = {"DMY", "DM", "MY"};
const std::vector<ustring> kMDY = {"MDY", "MD", "DY"};
const std::vector<ustring> kYMD = {"YMD", "MD", "YM"};

UDateTime localAt(int y, int mo, int d, int h, int mi) {
    UDateTime v(UDateTime::kLocal);
    v.set(y, mo, d, h, mi, 0);
    return v;
}

// Adds " not noon" when the hour is not 12, so every comparison of a day also checks the time of
// day the parser chose.
std::string day(const UDateTime& v) {
    return v.is_null() ? "null" : v.iso8601(false).str() + (v.hour() == 12 ? "" : " not noon");
}

class DateParserTest : public testing::Test {
  protected:
    // Month names outlive a single parser, so they are cleared before each test as well as after
    // it; otherwise names from an earlier locale could be used.
    void SetUp() override { UDateParser::reset_month_names_for_testing(); }
    void TearDown() override {
        UDateParser::reset_month_names_for_testing();
        QLocale::setDefault(QLocale::c());
    }
    // Has to be declared before m_now: members are initialised in order, and m_now is a local time
    // that depends on this zone. The string describes Central European time, one hour ahead of
    // UTC, with daylight saving from the last Sunday of March to the last Sunday of October.
    ZoneGuard m_zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
    // Saturday 15 June 2024, 10:00 local: noon of today is still to come.
    UDateTime m_now = localAt(2024, 6, 15, 10, 0);
};

TEST_F(DateParserTest, LocaleOrderChoosesAmongReadings) {
    struct Case {
        const char* text;
        const std::vector<ustring>* orders;
        const char* expected;
    };
    // Six digits without separators are split by the preferred order: 240315 is 24 March 2015
    // under DMY and 15 March 2024 under YMD. The 2024 in 2024-03-15 can only be a year, since 20
    // is no month, so that text gives the same day even under DMY. Runs of 5 or 11 digits have no
    // reading and give null.
    const Case cases[] = {
        {"03/04/2024", &kDMY, "2024-04-03"},
        {"03/04/2024", &kMDY, "2024-03-04"},
        {"03/04/2024", &kYMD, "2024-04-03"}, // no Y-first reading: DMY from the defaults
        {"3 march 2024", &kDMY, "2024-03-03"},
        {"march 3 2024", &kDMY, "2024-03-03"},
        {"3.3.24", &kDMY, "2024-03-03"},
        {"3rd Mar, 2024", &kMDY, "2024-03-03"},
        {"240315", &kDMY, "2015-03-24"},
        {"240315", &kYMD, "2024-03-15"},
        {"150324", &kDMY, "2024-03-15"},
        {"20240315", &kYMD, "2024-03-15"},
        {"15032024", &kDMY, "2024-03-15"},
        {"2024-03-15", &kDMY, "2024-03-15"},
        {"12th September 1999", &kMDY, "1999-09-12"},
        {"Sept 5 2024", &kDMY, "2024-09-05"}, // "sep" is found inside "sept"
        {"31 feb 2024", &kDMY, "2031-02-15"}, // 31 is past February: a year, completed
        {"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94/12/03", &kYMD, "2024-12-03"},
        {"2025\xE5\xB9\xB4\xE5\x8D\x81\xE4\xBA\x8C\xE6\x9C\x88\xE4\xB8\x89\xE6\x97\xA5", &kYMD,
         "2025-12-03"}, // 2025年十二月三日
        {"", &kDMY, "null"},
        {"no date here", &kDMY, "null"},
        {"1/2/3/4/5/6/7/8", &kDMY, "2003-02-01"}, // later numbers find no free letter
        {"99999999999", &kDMY, "null"},
        {"12345", &kDMY, "null"},
    };
    for (const Case& c : cases) {
        // A parser for each case, because the orders are fixed when it is constructed.
        FixedParser parser(*c.orders);
        EXPECT_EQ(day(parser.parseLocalised(c.text, m_now)), c.expected)
            << c.text << " with " << (*c.orders)[0];
    }
}

TEST_F(DateParserTest, PartialDatesCompleteIntoTheFuture) {
    struct Case {
        const char* text;
        const std::vector<ustring>* orders;
        UDateTime now;
        const char* expected;
    };
    // Completion looks for a noon that is still to come, so the hour of now matters: "15.6" is
    // today at 10:00 but a year later at 13:00.
    const UDateTime morning = m_now;                         // 2024-06-15 10:00
    const UDateTime afternoon = localAt(2024, 6, 15, 13, 0); // noon has passed
    // Reads a day and a year and leaves the month to be completed. With "20 2024" 20 June is still
    // ahead; with "10 2024" 10 June has passed, so July is taken. The year 2020 is over, and "10
    // 2020" moves on to the next tenth after now, also 10 July 2024.
    const std::vector<ustring> dayYear = {"DY"};
    // The missing part decides how far a date moves. A day alone moves by months: 30 stays in
    // June, 14 becomes 14 July. A day with a month moves by years: "10.6" becomes 2025. The
    // running month named after noon gives tomorrow, and a past month gives the first of that
    // month next year. A past year alone, or a past month with its year, cannot be completed and
    // gives null.
    const Case cases[] = {
        {"24.12", &kDMY, morning, "2024-12-24"},
        {"10.6", &kDMY, morning, "2025-06-10"},
        {"15.6", &kDMY, morning, "2024-06-15"},
        {"15.6", &kDMY, afternoon, "2025-06-15"},
        {"30", &kDMY, morning, "2024-06-30"},
        {"14", &kDMY, morning, "2024-07-14"},
        {"15", &kDMY, afternoon, "2024-07-15"},
        {"12:30", &kDMY, morning, "2024-06-30"}, // 12 ends at ':' and has no reading
        {"aug", &kDMY, morning, "2024-08-15"},
        {"june", &kDMY, morning, "2024-06-15"},
        {"june", &kDMY, afternoon, "2024-06-16"},
        {"feb", &kDMY, morning, "2025-02-01"},
        {"2025", &kDMY, morning, "2025-06-15"},
        {"2024", &kDMY, afternoon, "2024-06-16"},
        {"2023", &kDMY, morning, "null"},
        {"6/2024", &kDMY, morning, "2024-06-15"},
        {"feb 2024", &kDMY, morning, "null"},
        {"dec 2024", &kDMY, morning, "2024-12-15"},
        {"20 2024", &dayYear, morning, "2024-06-20"},
        {"10 2024", &dayYear, morning, "2024-07-10"},
        {"10 2020", &dayYear, morning, "2024-07-10"},
        {"10 3500", &dayYear, morning, "null"}, // beyond the range: gives up
    };
    for (const Case& c : cases) {
        FixedParser parser(*c.orders);
        EXPECT_EQ(day(parser.parseLocalised(c.text, c.now)), c.expected)
            << c.text << " at " << c.now.iso8601(true);
    }
}

TEST_F(DateParserTest, MonthNameOnTheLastDayOfAMonthRunsIntoTheNextMonth) {
    FixedParser parser(kDMY);
    // The missing day is taken from now. 31 February 2024 then runs over by two days, as that
    // February has 29, and becomes 2 March.
    EXPECT_EQ(day(parser.parseLocalised("feb", localAt(2024, 1, 31, 10, 0))), "2024-03-02");
}

TEST_F(DateParserTest, ReadingsOfNumberTokens) {
    struct Case {
        const char* digits;
        bool monthPresent;
        int32_t dayLimit;
        std::vector<DateReading> expected;
    };
    // The order within each list is part of the contract. Short years are completed, 7 to 2007 and
    // 75 to 1975, while three-digit years stay: 2001203 splits into 200, 12, 3. A reading is
    // dropped when a part is out of range, so 13 is no month and 30 is no day when the limit is
    // 29. Once a month is present, readings that contain one disappear, which leaves 1205 only as
    // a year.
    const Case cases[] = {
        {"7", false, 31, {{"Y", {2007}}, {"D", {7}}, {"M", {7}}}},
        {"13", false, 31, {{"Y", {2013}}, {"D", {13}}}},
        {"0", false, 31, {{"Y", {2000}}}},
        {"75", false, 31, {{"Y", {1975}}}},
        {"30", true, 29, {{"Y", {2030}}}},
        {"29", true, 29, {{"Y", {2029}}, {"D", {29}}}},
        {"123", false, 31, {{"Y", {123}}}},
        {"1205",
         false,
         31,
         {{"YM", {2012, 5}}, {"MY", {12, 2005}}, {"MD", {12, 5}}, {"Y", {1205}}}},
        {"1205", true, 31, {{"Y", {1205}}}},
        {"12345", false, 31, {}},
        {"240315", false, 31, {{"YMD", {2024, 3, 15}}, {"DMY", {24, 3, 2015}}}},
        {"240315", true, 31, {}},
        {"0102", false, 31, {{"YM", {2001, 2}}, {"MY", {1, 2002}}, {"MD", {1, 2}}, {"Y", {102}}}},
        {"1202",
         false,
         31,
         {{"YM", {2012, 2}}, {"MY", {12, 2002}}, {"MD", {12, 2}}, {"Y", {1202}}}},
        {"2001203",
         false,
         31,
         {{"YMD", {200, 12, 3}}, {"YDM", {200, 12, 3}}, {"DMY", {20, 1, 203}}}},
        {"123456789", false, 31, {}},
    };
    for (const Case& c : cases) {
        // The token carries the digits as well as the value, because leading zeros decide the
        // split: 0102 has the value 102 but reads as 01 and 02.
        const DateToken token{std::atoi(c.digits), ustring(c.digits)};
        EXPECT_EQ(UDateParser::readings_of(token, 'd', c.monthPresent, c.dayLimit), c.expected)
            << c.digits;
    }
    // The kind 't' marks a number that ended at a colon. It has no reading as a date part, even
    // though 12 would fit a day or a month.
    EXPECT_TRUE(UDateParser::readings_of(DateToken{12, "12"}, 't', false, 31).empty());
}

TEST_F(DateParserTest, TokensStopAtSixAndAMonthNameAfterThemIsIgnored) {
    FixedParser parser(kDMY);
    // The six numbers use up all the tokens, so the month name is not reached and has_month stays
    // false.
    const DateTokens t = parser.tokenize("1 2 3 4 5 6 7 march");
    EXPECT_EQ(t.signature, "dddddd");
    EXPECT_FALSE(t.has_month);

    // The month name takes one of the six places, so the numbers after 5 are cut off. The 1 before
    // the colon becomes 't', and the ending of "3rd" does not stop it from being a number. The
    // month token keeps the text as typed and has the month number as its value.
    const DateTokens m = parser.tokenize("1:2, 3rd MARCH 4 5 6 7 8");
    EXPECT_EQ(m.signature, "tddMdd");
    EXPECT_EQ(m.tokens[3].text, "MARCH");
    EXPECT_EQ(m.tokens[3].value, 3);
}

TEST_F(DateParserTest, LocaleMonthNamesComeFirstAndBadListsAreDropped) {
    const std::vector<ustring> german = {"januar",    "februar", "märz",     "april",
                                         "mai",       "juni",    "juli",     "august",
                                         "september", "oktober", "november", "dezember"};
    FixedParser parser(kDMY, german);
    EXPECT_EQ(day(parser.parseLocalised("3. märz 2024", m_now)), "2024-03-03");
    EXPECT_EQ(day(parser.parseLocalised("3 mai 2024", m_now)), "2024-05-03");
    // The locale list has a hit, so the English "mar" inside "märz" is never used.
    EXPECT_EQ(parser.find_month_name("märz").month, 3);

    // Without this the next parser would still work with the German names found above.
    UDateParser::reset_month_names_for_testing();
    std::vector<ustring> digits = german;
    // One entry made of digits spoils the whole list. "5" is then not found, shown by month 0, and
    // "may" is found because the English names are still there.
    digits[4] = "5";
    FixedParser numeric(kDMY, digits);
    EXPECT_EQ(numeric.find_month_name("5").month, 0);
    EXPECT_EQ(numeric.find_month_name("may").month, 5);
}

TEST_F(DateParserTest, LocalisedParserFollowsTheDefaultLocale) {
    // The default locale is process-wide; TearDown sets it back to the C locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ULocalisedDateParser german;
    EXPECT_EQ(day(german.parseLocalised("03.04.2024", m_now)), "2024-04-03");
    EXPECT_EQ(day(german.parseLocalised("3. März 2024", m_now)), "2024-03-03");
    EXPECT_EQ(day(german.parseLocalised("3 Dezember 2024", m_now)), "2024-12-03");

    // The American parser must not inherit the German month names. Its order also differs:
    // 03/04/2024 is now 4 March.
    UDateParser::reset_month_names_for_testing();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ULocalisedDateParser american;
    EXPECT_EQ(day(american.parseLocalised("03/04/2024", m_now)), "2024-03-04");

    // Month names are not reset here, as the text holds digits only.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    ULocalisedDateParser japanese;
    EXPECT_EQ(day(japanese.parseLocalised("2024/03/04", m_now)), "2024-03-04");
}

TEST(DateOrders, FromShortDateFormat) {
    struct Case {
        const char* format;
        std::vector<ustring> expected;
    };
    // Three orders come from a format: the full one, the pair without the year, and the year with
    // its neighbour. "M/d/yy" thus gives MDY, MD and DY. A format that also has a time, or an
    // empty one, gives no orders.
    const Case cases[] = {
        {"dd.MM.yy", {"DMY", "DM", "MY"}},
        {"M/d/yy", {"MDY", "MD", "DY"}},
        {"yyyy/MM/dd", {"YMD", "MD", "YM"}},
        {"yy-dd-MM", {"YDM", "DM", "YD"}},
        {"d MMM yyyy", {"DMY", "DM", "MY"}},
        {"dd.MM.yyyy HH:mm", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ULocalisedDateParser::orders_from_date_format(c.format), c.expected) << c.format;
}

TEST(DateNormalise, DayMonthYearTexts) {
    // In this zone midnight UTC still belongs to the previous local day, so mixing up the two
    // would show as a result one day off.
    ZoneGuard zone("America/Los_Angeles");
    struct Case {
        const char* text;
        const char* expected;
    };
    // Month names have to be the English short forms with this capitalisation, and the year needs
    // four digits. A day past the end of the month runs over, 32 January becoming 1 February, but
    // a day number too large to hold is refused. Surrounding white space is ignored.
    const Case cases[] = {
        {"2024-12-31", "2024-12-31"},
        {"20241231", "20241231"}, // accepted ISO texts stay as written
        {"31-Dec-2024", "2024-12-31"},
        {"31 Dec 2024", "2024-12-31"},
        {"  1-Jan-2025\t", "2025-01-01"},
        {"31|Dec|2024", "2024-12-31"},
        {"31-dec-2024", ""},
        {"31-Dec-24", ""},
        {"32-Jan-2024", "2024-02-01"},
        {"31-Dez-2024", ""},
        {"31--Dec-2024", ""},
        {"99999999999999-Dec-2024", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalise_date_text(c.text), c.expected) << c.text;

    // Refused and empty items vanish together with their commas, so a list with no usable item
    // becomes an empty string.
    EXPECT_EQ(normalise_date_list("31-Dec-2024,2025-01-01,garbage"), "2024-12-31,2025-01-01");
    EXPECT_EQ(normalise_date_list(",,garbage,"), "");
}

// Noon of the day, in local time, must lie in the range of dates: near either
// end the zone decides whether a day is kept.
TEST(DateNormalise, DaysAtTheEndsOfTheRangeFollowTheLocalZone) {
    struct Case {
        const char* zone;
        const char* text;
        const char* expected;
    };
    // The sign in Etc names is reversed: GMT-14 is 14 hours ahead of UTC. Noon on 1 January 1970
    // there is 22:00 UTC on the day before, just too early. In GMT+12 noon on 31 December 1969 is
    // exactly 00:00 UTC on 1 January 1970, the first instant allowed.
    const Case cases[] = {
        {"America/Los_Angeles", "1-Jan-1970", "1970-01-01"},
        {"America/Los_Angeles", "31-Dec-1969", ""},
        {"America/Los_Angeles", "31-Dec-3000", "3000-12-31"},
        {"America/Los_Angeles", "1-Jan-3001", ""},
        {"Etc/GMT-14", "1-Jan-1970", ""}, // noon is still 1969 in UTC
        {"Etc/GMT-14", "2-Jan-1970", "1970-01-02"},
        {"Etc/GMT+12", "31-Dec-1969", "1969-12-31"}, // noon is 1970 in UTC
        {"Etc/GMT+12", "31-Dec-3000", ""},           // noon is 3001 in UTC
        {"Etc/GMT+12", "30-Dec-3000", "3000-12-30"},
        {"Europe/Berlin", "29-Feb-2024", "2024-02-29"}, // a day in the middle of the range
        {"Europe/Berlin", "31-Mar-2024", "2024-03-31"}, // the day the clocks change
    };
    for (const Case& c : cases) {
        // Lives for one round of the loop, so each zone is undone before the next is set.
        ZoneGuard zone(c.zone);
        EXPECT_EQ(normalise_date_text(c.text), c.expected) << c.zone << " " << c.text;
    }
}

// The "utils" table of these tests: relative words, no kYesterday, and
// "%0 at %1" for date and time.
class RelativeDayTextTest : public testing::Test {
  protected:
    // Sends requests for the one table to the test data and answers all others with an empty path.
    // The lookup is global, so TearDown has to remove it.
    void SetUp() override {
        set_string_table_file_lookup([](const ustring& file) {
            return file == "utils.strings" ? ustring(TS_TEST_DATA_DIR "/dates/utils.strings")
                                           : ustring();
        });
    }
    void TearDown() override { set_string_table_file_lookup(nullptr); }

    static UDateTime local(int year, int month, int day, int hour, int minute) {
        UDateTime v(UDateTime::kLocal);
        v.set(year, month, day, hour, minute, 0);
        return v;
    }
    // Expected dates come from the system locale, not the default one, so the tests hold whatever
    // language and date format the machine uses.
    static ustring longDate(const UDateTime& v) {
        return toUstring(
            QLocale::system().toString(QDate(v.year(), v.month(), v.day()), QLocale::LongFormat));
    }
    static ustring shortDate(const UDateTime& v) {
        return toUstring(
            QLocale::system().toString(QDate(v.year(), v.month(), v.day()), QLocale::ShortFormat));
    }
    static ustring shortTime(const UDateTime& v) {
        return toUstring(QLocale::system().toString(QTime(v.hour(), v.minute(), v.second()),
                                                    QLocale::ShortFormat));
    }
};

TEST_F(RelativeDayTextTest, NearbyDaysAreNamed) {
    const UDateTime now = local(2025, 6, 15, 10, 0);
    const UDateTime tomorrow = local(2025, 6, 16, 9, 30);
    // The first argument is a sum of flags: 1 short date, 2 long date, 4 time, 8 a day word in
    // place of the date. 14 asks for the word and the time, with the long date as fallback. 8
    // alone gives nothing, because no date was asked for that a word could replace.
    EXPECT_EQ(tomorrow.relative_day_text(14, now), "Tomorrow at " + shortTime(tomorrow));
    EXPECT_EQ(tomorrow.relative_day_text(8, now), "");
    EXPECT_EQ(tomorrow.relative_day_text(4, now), shortTime(tomorrow));
    EXPECT_EQ(tomorrow.relative_day_text(2, now), longDate(tomorrow));
    EXPECT_EQ(tomorrow.relative_day_text(1, now), shortDate(tomorrow));
    EXPECT_EQ(tomorrow.relative_day_text(5, now),
              shortDate(tomorrow) + " at " + shortTime(tomorrow));

    struct Case {
        UDateTime now;
        UDateTime value;
        const char* word; // nullptr: the date itself
    };
    // Distance is counted in calendar days, not hours: midnight of 17 June is only 38 hours after
    // now but already the day after tomorrow. In the last case the leap day lies between the
    // dates, from day 59 of 2024 to day 61.
    const Case cases[] = {
        {now, local(2025, 6, 17, 0, 0), "The day after tomorrow"},
        {now, local(2025, 6, 15, 23, 59), "Today"},
        {now, local(2025, 6, 14, 12, 0), nullptr}, // the table has no kYesterday
        {now, local(2025, 6, 13, 12, 0), "The day before yesterday"},
        {now, local(2025, 6, 18, 12, 0), nullptr},
        {now, local(2025, 6, 12, 12, 0), nullptr},
        {now, local(2024, 6, 15, 12, 0), nullptr},
        // Words are given within the current year only.
        {local(2025, 12, 31, 10, 0), local(2026, 1, 1, 12, 0), nullptr},
        {local(2025, 12, 31, 10, 0), local(2025, 12, 29, 12, 0), "The day before yesterday"},
        {local(2026, 1, 1, 0, 0), local(2025, 12, 31, 12, 0), nullptr},
        {local(2024, 2, 28, 23, 0), local(2024, 3, 1, 12, 0), "The day after tomorrow"},
    };
    for (const Case& c : cases) {
        // Flag 1 within the 9 supplies the short date whenever there is no word.
        const ustring expected = c.word != nullptr ? ustring(c.word) : shortDate(c.value);
        EXPECT_EQ(c.value.relative_day_text(9, c.now), expected) << c.value.iso8601(false);
    }
    // The same instant held in UTC mode; the mode of now must not change the word.
    UDateTime inUtc(now);
    inUtc.set_mode(UDateTime::kUTC);
    EXPECT_EQ(tomorrow.relative_day_text(9, inUtc), "Tomorrow");
    // A null value gives an empty text even with all four flags set.
    EXPECT_EQ(UDateTime(UDateTime::kLocal).relative_day_text(15), "");
}

} // namespace
