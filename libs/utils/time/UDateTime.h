// One point in time (seconds since 1970-01-01T00:00:00Z) together with its
// calendar fields in one of two zone modes, local time or UTC.
//
// An absent date is the null value: the smallest 64-bit time. Values outside
// 1970-01-01T00:00:00Z .. 3000-12-31T23:59:59Z are never held; setting one
// makes the value null. A date given without a time is placed at 12:00:00, so
// that it stays on the same calendar day in every zone of the world.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>
#include <limits>

class UDateTime {
  public:
    enum Mode : int32_t { kLocal = 0, kUTC = 1 };

    static constexpr int64_t kNullTime = std::numeric_limits<int64_t>::min();
    static constexpr int64_t kFirstTime = 0;            // 1970-01-01T00:00:00Z
    static constexpr int64_t kLastTime = 32535215999LL; // 3000-12-31T23:59:59Z

    // Flags of relative_day_text.
    enum RelativeDayFlags : int32_t {
        kShortDate = 1,
        kLongDate = 2,
        kWithTime = 4,
        kRelativeWords = 8,
    };

    explicit UDateTime(int32_t mode = kLocal) : m_mode(mode) {}

    // Stores the time (the null marker included) and recomputes the fields.
    void set_time(int64_t seconds);
    // Sets date and time in the value's mode; out-of-range numbers are
    // normalised (month 13 is January of the next year, 24:00 the next day).
    void set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
             int32_t second);
    void set_date(int32_t year, int32_t month, int32_t day) { set(year, month, day, 12, 0, 0); }
    void set_now();
    void set_null() { m_time = kNullTime; }
    // Changes the mode and recomputes the fields for the same instant.
    void set_mode(int32_t mode);
    // Shifts a non-null value by the amount truncated toward zero.
    void add_seconds(double seconds);

    bool is_null() const { return m_time == kNullTime; }
    // This time minus the other. Both null: 0; only this null: the smallest
    // 64-bit value; only the other null: the largest.
    int64_t seconds_between(const UDateTime& other) const;
    bool not_later_than(const UDateTime& other) const { return seconds_between(other) <= 0; }
    // The value's calendar day is today (local time) or later.
    bool is_today_or_later() const;
    // Offset of local time from UTC at the value's calendar time, in minutes
    // (positive east of Greenwich).
    int32_t zone_offset_minutes() const;

    // "YYYY-MM-DD", or with time "YYYY-MM-DDThh:mm:ss" and "Z" or "+hh:mm";
    // the empty text for a null value.
    ustring iso8601(bool with_time) const;
    // "YYYYMMDDhhmmss"; the empty text for a null value.
    ustring compact_text() const;
    bool parse_iso8601(const ustring& text);
    // RFC 1123, RFC 850 with a four-digit year, or asctime; UTC mode on success.
    bool parse_http_date(const ustring& text);
    // Exactly fourteen characters "YYYYMMDDhhmmss", else the value stays null.
    void parse_compact(const ustring& text);

    // The value as shown to the user: short or long date of the system
    // locale, optionally the time, and words for nearby days.
    ustring relative_day_text(int32_t flags) const;
    // The same, with nearby days named against the given present moment
    // (taken in local time) instead of the clock.
    ustring relative_day_text(int32_t flags, const UDateTime& now) const;

    int32_t mode() const { return m_mode; }
    int64_t time() const { return m_time; }
    int32_t second() const { return m_second; }
    int32_t minute() const { return m_minute; }
    int32_t hour() const { return m_hour; }
    int32_t day() const { return m_day; }
    int32_t month() const { return m_month; }
    int32_t year() const { return m_year; }
    int32_t day_of_year() const { return m_day_of_year; }

  private:
    // Recomputes the calendar fields from the time in the value's mode.
    void update_fields();

    int32_t m_mode;
    int64_t m_time = kNullTime;
    int32_t m_second = 0;
    int32_t m_minute = 0;
    int32_t m_hour = 0;
    int32_t m_day = 0;
    int32_t m_month = 0;
    int32_t m_year = 0;
    int32_t m_day_of_year = 0;
};
