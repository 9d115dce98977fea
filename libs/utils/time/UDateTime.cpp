/*
 * Turns calendar fields and date texts into one count of seconds and back. Fields enter through
 * set(), where the platform's calendar functions normalise them; set_time() then checks the range
 * and update_fields() rewrites the fields from the stored seconds, in the zone the mode names. The
 * text parsers cut out numbers and end in set() as well. Null lives in the stored time alone: the
 * calendar fields keep whatever they held before, so is_null() must be asked before they are read.
 */
#include "utils/time/UDateTime.h"

#include "utils/time/DateRegex.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Reads a decimal number by the C rules: leading white space, optional sign,
// then digits; no digits read as 0. The pieces read here are short.
int32_t read_c_number(const std::string& text) {
    return std::atoi(text.c_str());
}

// Calendar fields into a struct tm; false when a field cannot be expressed.
bool fields_to_tm(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                  int32_t second, std::tm& tm) {
    // Guards the two subtractions below, which would overflow for values near INT_MIN.
    if (year < INT_MIN + 1900 || month == INT_MIN)
        return false;
    tm = std::tm{};
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1; // daylight saving is the platform's decision
    return true;
}

struct DateParts {
    int32_t year = 0, month = 0, day = 0;
};

// The defaults matter: a time text without a zone part leaves the offset at zero and so counts as
// UTC.
struct TimeParts {
    int32_t hour = 0, minute = 0, second = 0;
    int32_t offsetSign = 1; // +1 east of UTC, -1 west
    int32_t offsetHours = 0, offsetMinutes = 0;
};

// Accepts a full date with or without hyphens ("2024-03-15", "20240315") or a year and month,
// which gets day 1. The short form needs its hyphen. Field ranges are not checked here; set()
// normalises them or ends in null.
bool match_date(const std::string& piece, DateParts& out) {
    static const boost::regex calendarDate(R"(^([+-]?\d?\d\d\d\d)-?(\d\d)-?(\d\d)$)");
    static const boost::regex yearMonth(R"(^([+-]?\d?\d\d\d\d)-(\d\d)$)");
    boost::smatch m;
    if (tsu::date_regex_match(piece, m, calendarDate)) {
        out = {read_c_number(m[1]), read_c_number(m[2]), read_c_number(m[3])};
        return true;
    }
    if (tsu::date_regex_match(piece, m, yearMonth)) {
        out = {read_c_number(m[1]), read_c_number(m[2]), 1};
        return true;
    }
    return false;
}

// The zone part after the time: empty, "Z", "+hh:mm", "+hhmm" or "+hh".
bool match_offset(const std::string& rest, TimeParts& out) {
    if (rest.empty() || rest == "Z")
        return true;
    static const boost::regex hoursMinutes(R"(^([+-]?)(\d\d):?(\d\d)$)");
    static const boost::regex hoursOnly(R"(^([+-]?)(\d\d)$)");
    boost::smatch m;
    if (tsu::date_regex_match(rest, m, hoursMinutes)) {
        out.offsetMinutes = read_c_number(m[3]);
    } else if (tsu::date_regex_match(rest, m, hoursOnly)) {
        out.offsetMinutes = 0;
    } else {
        return false;
    }
    // An offset without a sign counts as east of UTC.
    out.offsetSign = (m[1] == "-") ? -1 : 1;
    out.offsetHours = read_c_number(m[2]);
    // Two digits can reach 99, so the limits are checked after the match: "+05:30" passes, "+45"
    // does not.
    return out.offsetHours <= 24 && out.offsetMinutes <= 60;
}

// The pattern with seconds has to be tried first. Otherwise "123010" would match as 12:30 with
// "10" left over, and match_offset would take that for an offset of ten hours. On a false result
// the output may be partly filled and must not be used.
bool match_time(const std::string& piece, TimeParts& out) {
    static const boost::regex withSeconds(R"(^(\d\d):?(\d\d):?(\d\d)(.*)$)");
    static const boost::regex withoutSeconds(R"(^(\d\d):?(\d\d)(.*)$)");
    boost::smatch m;
    std::string rest;
    if (tsu::date_regex_match(piece, m, withSeconds)) {
        out.second = read_c_number(m[3]);
        rest = m[4];
    } else if (tsu::date_regex_match(piece, m, withoutSeconds)) {
        out.second = 0;
        rest = m[3];
    } else {
        return false;
    }
    out.hour = read_c_number(m[1]);
    out.minute = read_c_number(m[2]);
    // The upper limits themselves are let through: 24:00 becomes 00:00 of the next day, and a leap
    // second of 60 rolls into the next minute, both when set() normalises.
    if (out.hour > 24 || out.minute > 60 || out.second > 60)
        return false;
    return match_offset(rest, out);
}

// Month number of an English three-letter abbreviation ("Jan" = 1), 0 when
// the text is none. Only whole abbreviations count, so "anF" is refused.
int32_t http_month(const std::string& name) {
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (name.size() != 3)
        return 0;
    for (std::size_t i = 0; i < months.size(); i += 3)
        if (months.compare(i, 3, name) == 0)
            return static_cast<int32_t>(i / 3 + 1);
    return 0;
}

} // namespace

// Any mode other than kUTC is treated as local time. A null value returns early with its old
// fields untouched.
void UDateTime::update_fields() {
    if (is_null())
        return;
    const std::time_t t = static_cast<std::time_t>(m_time);
    std::tm tm{};
    const bool ok =
        (m_mode == kUTC) ? gmtime_r(&t, &tm) != nullptr : localtime_r(&t, &tm) != nullptr;
    if (!ok) {
        set_null();
        return;
    }
    m_second = tm.tm_sec;
    m_minute = tm.tm_min;
    m_hour = tm.tm_hour;
    m_day = tm.tm_mday;
    m_month = tm.tm_mon + 1;
    m_year = tm.tm_year + 1900;
    m_day_of_year = tm.tm_yday + 1;
}

void UDateTime::set_time(int64_t seconds) {
    if (seconds == kNullTime || seconds < kFirstTime || seconds > kLastTime) {
        set_null();
        return;
    }
    // The time has to be stored first, because update_fields() reads it.
    m_time = seconds;
    update_fields();
}

void UDateTime::set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                    int32_t second) {
    // These raw numbers are provisional. On success set_time() replaces them with the normalised
    // ones, so 31 April ends up as 1 May.
    m_year = year;
    m_month = month;
    m_day = day;
    m_hour = hour;
    m_minute = minute;
    m_second = second;
    std::tm tm{};
    if (!fields_to_tm(year, month, day, hour, minute, second, tm)) {
        set_null();
        return;
    }
    const std::time_t t = (m_mode == kUTC) ? timegm(&tm) : std::mktime(&tm);
    // -1 is also the failure answer; it lies before the range either way.
    if (t == static_cast<std::time_t>(-1)) {
        set_null();
        return;
    }
    set_time(static_cast<int64_t>(t));
}

void UDateTime::set_now() {
    set_time(static_cast<int64_t>(std::time(nullptr)));
}

void UDateTime::set_mode(int32_t mode) {
    m_mode = mode;
    update_fields();
}

void UDateTime::add_seconds(double seconds) {
    if (is_null() || seconds == 0.0)
        return;
    // Anything that is no number or shifts beyond the range cannot stay a date.
    if (!(std::fabs(seconds) < 1e15)) {
        set_null();
        return;
    }
    set_time(m_time + static_cast<int64_t>(std::trunc(seconds)));
}

// The null cases come first because subtracting the null marker could overflow. Their results make
// a null value sort before every date, so not_later_than() holds for a null value against
// anything.
int64_t UDateTime::seconds_between(const UDateTime& other) const {
    if (is_null() && other.is_null())
        return 0;
    if (is_null())
        return std::numeric_limits<int64_t>::min();
    if (other.is_null())
        return std::numeric_limits<int64_t>::max();
    return m_time - other.m_time;
}

bool UDateTime::is_today_or_later() const {
    if (is_null())
        return false;
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    if (localtime_r(&now, &today) == nullptr)
        return false;
    const int32_t year = today.tm_year + 1900;
    const int32_t dayOfYear = today.tm_yday + 1;
    // The day of the year decides only within the same year: day 1 of 2025 is later than day 366
    // of 2024.
    return m_year > year || (m_year == year && m_day_of_year >= dayOfYear);
}

int32_t UDateTime::zone_offset_minutes() const {
    std::tm asUtc{};
    if (!fields_to_tm(m_year, m_month, m_day, m_hour, m_minute, 0, asUtc))
        return 0;
    // Copied before timegm(), which normalises its argument and changes the daylight saving flag
    // that mktime() needs at -1.
    std::tm asLocal = asUtc;
    const std::time_t utc = timegm(&asUtc);
    const std::time_t local = std::mktime(&asLocal);
    if (utc == static_cast<std::time_t>(-1) || local == static_cast<std::time_t>(-1))
        return 0;
    // The same clock reading is taken once as UTC and once as local time. Two hours east of
    // Greenwich, local noon is 10:00 UTC, so the difference is +120 minutes.
    return static_cast<int32_t>((static_cast<int64_t>(utc) - static_cast<int64_t>(local)) / 60);
}

ustring UDateTime::iso8601(bool with_time) const {
    if (is_null())
        return ustring();
    if (!with_time)
        return ustring::format("%04d-%02d-%02d", m_year, m_month, m_day);
    const int32_t offset = (m_mode == kUTC) ? 0 : zone_offset_minutes();
    ustring zone("Z");
    if (offset != 0) {
        // The sign is printed separately, since division and remainder of a negative offset would
        // both be negative: -210 gives 210 and then "-03:30".
        const int32_t magnitude = offset < 0 ? -offset : offset;
        zone =
            ustring::format("%c%02d:%02d", offset > 0 ? '+' : '-', magnitude / 60, magnitude % 60);
    }
    return ustring::format("%04d-%02d-%02dT%02d:%02d:%02d%s", m_year, m_month, m_day, m_hour,
                           m_minute, m_second, zone.c_str());
}

ustring UDateTime::compact_text() const {
    if (is_null())
        return ustring();
    return ustring::format("%04d%02d%02d%02d%02d%02d", m_year, m_month, m_day, m_hour, m_minute,
                           m_second);
}

void UDateTime::parse_compact(const ustring& text) {
    set_null();
    if (text.size() != 14)
        return;
    const std::string s = text.str();
    set(read_c_number(s.substr(0, 4)), read_c_number(s.substr(4, 2)), read_c_number(s.substr(6, 2)),
        read_c_number(s.substr(8, 2)), read_c_number(s.substr(10, 2)),
        read_c_number(s.substr(12, 2)));
}

// A true result says that the text was recognised; the value can still be null when the date lies
// outside the range. If a date is followed by a time that does not match, the time is dropped and
// the date is set at noon.
bool UDateTime::parse_iso8601(const ustring& text) {
    set_null();
    const char separator = text.find_char(' ') != ustring::npos ? ' ' : 'T';
    const std::vector<ustring> pieces = ustring::split(text, separator);
    if (pieces.empty() || pieces.size() > 2)
        return false;

    DateParts date;
    TimeParts time;
    if (match_date(pieces[0].str(), date)) {
        if (pieces.size() == 1 || !match_time(pieces[1].str(), time)) {
            set_date(date.year, date.month, date.day);
            return true;
        }
    } else {
        if (pieces.size() != 1 || !match_time(pieces[0].str(), time))
            return false;
        // A time on its own is placed on the current day, taken in the value's own mode.
        UDateTime today(m_mode);
        today.set_now();
        date = {today.year(), today.month(), today.day()};
    }

    // The time is written in UTC plus an offset: set it as UTC, remove the
    // offset, then express the instant in the value's own mode.
    const int32_t savedMode = m_mode;
    m_mode = kUTC;
    set(date.year, date.month, date.day, time.hour, time.minute, time.second);
    const int64_t offsetSeconds =
        time.offsetSign * (int64_t(time.offsetHours) * 3600 + int64_t(time.offsetMinutes) * 60);
    // The offset is subtracted: "10:00:00+02:00" is set as 10:00 UTC, then moved by -7200 seconds
    // to 08:00 UTC.
    add_seconds(static_cast<double>(-offsetSeconds));
    // The fields were computed as UTC up to here, so restoring the mode requires another
    // update_fields() for the same instant.
    m_mode = savedMode;
    update_fields();
    return true;
}

// Unlike parse_iso8601(), a failed parse leaves the old value and mode as they were, because
// nothing is written until the pattern and the month name have both been accepted.
bool UDateTime::parse_http_date(const ustring& text) {
    // RFC 1123, RFC 850 with a four-digit year, asctime.
    static const boost::regex rfc1123(
        R"(^\w{3},\s(\d\d)\s(\w{3})\s(\d{4})\s(\d{2}):(\d{2}):(\d{2}) GMT$)");
    static const boost::regex rfc850(
        R"(^\w{6,9},\s(\d\d)-(\w{3})-(\d{4})\s(\d{2}):(\d{2}):(\d{2}) GMT$)");
    static const boost::regex asctime(
        R"(^\w{3}\s(\w{3})\s{1,2}(\d{1,2})\s(\d{2}):(\d{2}):(\d{2})\s(\d{4})$)");

    const std::string s = text.str();
    boost::smatch m;
    std::string monthName;
    int32_t day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (tsu::date_regex_match(s, m, rfc1123) || tsu::date_regex_match(s, m, rfc850)) {
        day = read_c_number(m[1]);
        monthName = m[2];
        year = read_c_number(m[3]);
        hour = read_c_number(m[4]);
        minute = read_c_number(m[5]);
        second = read_c_number(m[6]);
    } else if (tsu::date_regex_match(s, m, asctime)) {
        // asctime puts the month before the day and the year last, so the groups are numbered
        // differently from the two forms above.
        monthName = m[1];
        day = read_c_number(m[2]);
        hour = read_c_number(m[3]);
        minute = read_c_number(m[4]);
        second = read_c_number(m[5]);
        year = read_c_number(m[6]);
    } else {
        return false;
    }
    const int32_t month = http_month(monthName);
    if (month == 0)
        return false;
    // The patterns demand four digits, so this concerns years padded with zeros: "0024" is read as
    // 2024.
    if (year >= 1 && year <= 99)
        year += 2000;
    m_mode = kUTC;
    set(year, month, day, hour, minute, second);
    return true;
}
