#include "utils/time/DateNormalise.h"

#include "utils/time/DateRegex.h"
#include "utils/time/UDateTime.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// Decimal value of a run of digits, saturated at INT_MAX: a huge number is
// out of the date range anyway and must not overflow.
int32_t saturated_number(const std::string& digits) {
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int32_t>(v);
}

} // namespace

ustring day_month_year_to_iso(const ustring& text) {
    static const boost::regex pattern(R"(^(\d+)[-| ](\w\w\w)[-| ](\d+)$)");
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string s = ustring::trimmed(text).str();
    boost::smatch m;
    if (!tsu::date_regex_match(s, m, pattern))
        return ustring();
    const std::string monthName = m[2];
    int32_t month = 0;
    for (int i = 0; i < 12; ++i)
        if (monthName == kMonths[i])
            month = i + 1;
    if (month == 0)
        return ustring();
    const int32_t year = saturated_number(m[3]);
    const int32_t day = saturated_number(m[1]);
    // Noon of the day names the same calendar day in UTC as in local time
    // (no zone moves noon across midnight), and UTC does not consult the
    // zone files on every conversion as local time does. Only a day within
    // a zone's offset of either end of the range is decided in local time.
    UDateTime date(UDateTime::kUTC);
    date.set_date(year, month, day);
    constexpr int64_t kMargin = 2 * 24 * 3600;
    if (date.is_null() || date.time() < UDateTime::kFirstTime + kMargin ||
        date.time() > UDateTime::kLastTime - kMargin) {
        date = UDateTime(UDateTime::kLocal);
        date.set_date(year, month, day);
    }
    return date.iso8601(false);
}

ustring normalise_date_text(const ustring& text) {
    // Whether the text is ISO 8601 does not depend on the zone; UTC spares
    // the zone look-up of local time.
    UDateTime probe(UDateTime::kUTC);
    if (probe.parse_iso8601(text))
        return text;
    return day_month_year_to_iso(text);
}

ustring normalise_date_list(const ustring& text) {
    ustring result;
    for (const ustring& piece : ustring::split(text, ',')) {
        const ustring normalised = normalise_date_text(piece);
        if (normalised.empty())
            continue;
        if (!result.empty())
            result += ',';
        result += normalised;
    }
    return result;
}
