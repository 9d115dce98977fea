/*
 * Turns free date text into a local date in a chain of steps. The text is brought to ASCII digits
 * and cut into numbers and at most one month name. Each number gets the meanings its length and
 * value permit, and these are combined into patterns such as DMY in which no letter occurs twice.
 * The first pattern on a priority list that has a candidate wins, and a partial date is completed
 * to a coming day. The month names are shared by the whole process under a mutex; the present time
 * is passed in, so it stays the same throughout a parse.
 */
#include "utils/time/UDateParser.h"

#include "utils/string/TextHelpers.h"

#include <algorithm>
#include <mutex>

namespace {

// Month lengths for day limits; February may have 29 days.
constexpr int32_t kMonthLengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// An unknown month gets the widest limit. February counts 29 days in any year, because the year
// may not be known yet when the limit is applied.
int32_t month_length(int32_t month) {
    return (month >= 1 && month <= 12) ? kMonthLengths[month - 1] : 31;
}

const char* const kEnglishLong[12] = {"january",   "february", "march",    "april",
                                      "may",       "june",     "july",     "august",
                                      "september", "october",  "november", "december"};
const char* const kEnglishShort[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};

// The four month-name lists of the process: locale long, locale short,
// English long, English short. Built once, on the first parse.
struct MonthNameLists {
    // Guards the flag and the lists while they are built or reset.
    std::mutex mutex;
    bool built = false;
    std::vector<std::vector<ustring>> lists;
};

MonthNameLists& month_name_lists() {
    static MonthNameLists lists;
    return lists;
}

// A list is usable only when it has twelve names that are real words.
void drop_unusable(std::vector<ustring>& list) {
    // The whole list goes, not just the bad name: a position stands for a month, so removing one
    // entry would shift the others. Names made of digits would match the ordinary numbers of a
    // date.
    if (list.size() != 12) {
        list.clear();
        return;
    }
    for (const ustring& name : list) {
        const bool digitsOnly =
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (name.empty() || digitsOnly) {
            list.clear();
            return;
        }
    }
}

// Separators and word characters alike end a digit run; only ':' marks it
// (a time such as 12:30 is no date).
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Appends number tokens of text[begin, end) until the token list is full.
void add_number_tokens(const ustring& text, std::size_t begin, std::size_t end, DateTokens& out) {
    std::size_t i = begin;
    // The limit counts tokens already in the list, so the calls before and after a month name
    // share one allowance.
    while (i < end && out.tokens.size() < DateTokens::kMaxTokens) {
        if (!is_digit(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < end && is_digit(text[i]))
            ++i;
        DateToken token;
        token.text = text.substr(start, i - start);
        // Runs longer than eight digits have no reading; their value is not needed.
        int32_t value = 0;
        // Eight digits stay below 100,000,000 and fit the 32-bit value; a longer run keeps the
        // value 0.
        if (i - start <= 8)
            for (std::size_t k = start; k < i; ++k)
                value = value * 10 + (text[k] - '0');
        token.value = value;
        out.tokens.push_back(token);
        // One character is added per token, so signature and tokens share their indexes;
        // parseLocalised() relies on that.
        out.signature += (i < end && text[i] == ':') ? 't' : 'd';
    }
}

int32_t digits_value(const ustring& digits, std::size_t pos, std::size_t count) {
    int32_t v = 0;
    for (std::size_t k = pos; k < pos + count && k < digits.size(); ++k)
        v = v * 10 + (digits[k] - '0');
    return v;
}

DateReading reading(const char* pattern, std::initializer_list<int32_t> values) {
    return DateReading{ustring(pattern), std::vector<int32_t>(values)};
}

// Tells whether joining two patterns would give one date two years, two months or two days.
bool shares_letter(const ustring& a, const ustring& b) {
    for (char c : a.view())
        if (b.find_char(c) != ustring::npos)
            return true;
    return false;
}

} // namespace

UDateParser::~UDateParser() = default;

// The default leaves both localised lists empty, so only the English names can match.
void UDateParser::localised_month_names(std::vector<ustring>&, std::vector<ustring>&) {}

// With no preference given, orders() uses its built-in list alone.
void UDateParser::preferred_orders(std::vector<ustring>&) {}

// Two-digit years turn at 70: 69 becomes 2069 and 70 becomes 1970. Other values pass through
// unchanged.
int32_t UDateParser::year2(int32_t n) {
    if (n >= 0 && n <= 69)
        return n + 2000;
    if (n >= 70 && n <= 99)
        return n + 1900;
    return n;
}

// Must not run while another thread is parsing: month_lists() returns a reference that is read
// after the lock is released, and this empties the lists behind it.
void UDateParser::reset_month_names_for_testing() {
    MonthNameLists& m = month_name_lists();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.built = false;
    m.lists.clear();
}

const std::vector<std::vector<ustring>>& UDateParser::month_lists() {
    MonthNameLists& m = month_name_lists();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.built) {
        std::vector<std::vector<ustring>> lists(4);
        // The first parser to get here supplies the localised names for the whole process. The
        // hook runs under a non-recursive mutex, so an override must not call month_lists(). Names
        // are searched for in lowered text and nothing here lowers them, so it should fill in
        // lower-case ones.
        localised_month_names(lists[0], lists[1]);
        for (int i = 0; i < 12; ++i) {
            lists[2].emplace_back(kEnglishLong[i]);
            lists[3].emplace_back(kEnglishShort[i]);
        }
        for (auto& list : lists)
            drop_unusable(list);
        m.lists = std::move(lists);
        m.built = true;
    }
    return m.lists;
}

// The first list with a hit decides, so localised names come before English ones and long names
// before short ones. "12 sept 2024" has no hit among the long English names, then "sep" gives
// month 9, and the stray "t" is passed over by the number scan.
UDateParser::MonthHit UDateParser::find_month_name(const ustring& lowered) {
    for (const std::vector<ustring>& list : month_lists()) {
        MonthHit best;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::size_t pos = lowered.find(list[i]);
            // The longest name in the list wins, so a name contained in another, as "1月" is in
            // "11月", cannot hide the longer one. Equal lengths keep the earlier month.
            if (pos != ustring::npos && list[i].size() > best.length) {
                best.month = static_cast<int32_t>(i + 1);
                best.pos = pos;
                best.length = list[i].size();
            }
        }
        if (best.month != 0)
            return best;
    }
    return MonthHit();
}

DateTokens UDateParser::tokenize(const ustring& prepared) {
    DateTokens out;
    // Offsets found in the lowered copy are applied to the text itself, so lowering has to keep
    // the length.
    const MonthHit hit = find_month_name(prepared.lower());
    if (hit.month == 0) {
        add_number_tokens(prepared, 0, prepared.size(), out);
        return out;
    }
    // Scanning before and after the name separately keeps the tokens in text order and keeps
    // digits inside the name from becoming numbers.
    add_number_tokens(prepared, 0, hit.pos, out);
    if (out.tokens.size() >= DateTokens::kMaxTokens)
        return out; // the numbers fill every slot; the month name is ignored
    out.tokens.push_back(DateToken{hit.month, prepared.substr(hit.pos, hit.length)});
    out.signature += 'M';
    out.has_month = true;
    add_number_tokens(prepared, hit.pos + hit.length, prepared.size(), out);
    return out;
}

// Lists the meanings one token can have. An empty result means the token is ignored, as for a time
// mark or a run of five digits.
std::vector<DateReading> UDateParser::readings_of(const DateToken& token, char signature,
                                                  bool month_present, int32_t day_limit) {
    std::vector<DateReading> r;
    if (signature == 'M') {
        r.push_back(reading("M", {token.value}));
        return r;
    }
    if (signature == 't')
        return r;
    const std::size_t length = token.text.size();
    const int32_t v = token.value;
    if (length == 1 || length == 2) {
        if (!month_present) {
            // Without a month name, 45 can only be a year, 25 a year or a day, and 7 a year, a day
            // or a month.
            if (v < 1 || v > 31) {
                r.push_back(reading("Y", {year2(v)}));
            } else if (v > 12) {
                r.push_back(reading("Y", {year2(v)}));
                r.push_back(reading("D", {v}));
            } else {
                r.push_back(reading("Y", {v + 2000}));
                r.push_back(reading("D", {v}));
                r.push_back(reading("M", {v}));
            }
        } else if (v < 1 || v > day_limit) {
            // A number beyond the named month's length can only be a year: in "30 Feb" the limit
            // is 29, so the text reads as February 2030.
            r.push_back(reading("Y", {year2(v)}));
        } else {
            r.push_back(reading("Y", {year2(v)}));
            r.push_back(reading("D", {v}));
        }
    } else if (length == 3) {
        r.push_back(reading("Y", {v}));
    } else if (length == 4) {
        if (!month_present) {
            // The four digits are also tried as two pairs. "1225" can be December 2025, 25
            // December or the year 1225; the order list decides between them.
            const int32_t e = digits_value(token.text, 0, 2);
            const int32_t f = digits_value(token.text, 2, 2);
            if (f >= 1 && f <= 12)
                r.push_back(reading("YM", {year2(e), f}));
            if (e >= 1 && e <= 12)
                r.push_back(reading("MY", {e, year2(f)}));
            if (e >= 1 && e <= 12 && f >= 1 && f <= 31)
                r.push_back(reading("MD", {e, f}));
        }
        r.push_back(reading("Y", {v}));
    } else if (length >= 6 && length <= 8 && !month_present) {
        // Two digits each go to day and month, and the remaining two to four to the year, tried at
        // either end. "311224" reads as YMD 2031-12-24 or as DMY 31-12-2024, and the built-in
        // order prefers DMY. "20241231" passes the range checks only as YMD.
        const std::size_t yearDigits = length - 4;
        auto yearOf = [&](std::size_t pos) {
            const int32_t y = digits_value(token.text, pos, yearDigits);
            return yearDigits == 2 ? year2(y) : y;
        };
        const int32_t yearFirst = yearOf(0);
        const int32_t g = digits_value(token.text, yearDigits, 2);
        const int32_t h = digits_value(token.text, yearDigits + 2, 2);
        const int32_t l = digits_value(token.text, 0, 2);
        const int32_t m = digits_value(token.text, 2, 2);
        const int32_t yearLast = yearOf(4);
        if (h >= 1 && h <= 31 && g >= 1 && g <= 12)
            r.push_back(reading("YMD", {yearFirst, g, h}));
        if (g >= 1 && g <= 31 && h >= 1 && h <= 12)
            r.push_back(reading("YDM", {yearFirst, g, h}));
        if (l >= 1 && l <= 31 && m >= 1 && m <= 12)
            r.push_back(reading("DMY", {l, m, yearLast}));
        if (m >= 1 && m <= 31 && l >= 1 && l <= 12)
            r.push_back(reading("MDY", {l, m, yearLast}));
    }
    return r;
}

// Starts from one empty reading and extends it token by token. For "31.12.2024", 31 gives Y and D,
// and 12 extends these to DY, YD, YM and DM. The last token can only be a year, so DM alone can
// take it, leaving DMY with 31, 12, 2024.
std::vector<DateReading>
UDateParser::combine_readings(const std::vector<std::vector<DateReading>>& readings) {
    std::vector<DateReading> current(1);
    for (const std::vector<DateReading>& tokenReadings : readings) {
        if (tokenReadings.empty())
            continue;
        std::vector<DateReading> next;
        for (const DateReading& r : tokenReadings) {
            for (const DateReading& c : current) {
                if (c.pattern.size() >= 6 || shares_letter(c.pattern, r.pattern))
                    continue;
                DateReading extended = c;
                extended.pattern += r.pattern;
                extended.values.insert(extended.values.end(), r.values.begin(), r.values.end());
                next.push_back(std::move(extended));
            }
        }
        // A token that fits no partial reading is skipped, and what was found so far stays.
        if (!next.empty())
            current = std::move(next);
    }
    return current;
}

// Earlier entries have priority, so a subclass's preferences come before the built-in ones. "5 6
// 2024" is 5 June by default and 6 May if MDY is preferred. A pattern on neither list, as YDM is
// by default, is not chosen.
std::vector<ustring> UDateParser::orders() {
    std::vector<ustring> list;
    preferred_orders(list);
    for (const char* o : {"DMY", "YMD", "D", "M", "Y", "MD", "DM", "MY", "YM", "MDY"})
        if (std::find(list.begin(), list.end(), ustring(o)) == list.end())
            list.emplace_back(o);
    return list;
}

PartialDate UDateParser::choose(const std::vector<DateReading>& candidates,
                                const std::vector<ustring>& orders) {
    PartialDate date;
    // The order list is the outer loop, so its priority outweighs the sequence of the candidates.
    // With no match the date stays empty, and complete() then returns its fresh value.
    for (const ustring& order : orders) {
        for (const DateReading& c : candidates) {
            if (c.pattern != order)
                continue;
            for (std::size_t i = 0; i < c.pattern.size() && i < c.values.size(); ++i) {
                switch (c.pattern[i]) {
                case 'Y':
                    date.year = c.values[i];
                    break;
                case 'M':
                    date.month = c.values[i];
                    break;
                case 'D':
                    date.day = c.values[i];
                    break;
                default:
                    break;
                }
            }
            return date;
        }
    }
    return date;
}

// A full date is taken as it stands, even one in the past. A partial one is filled in by trying
// days forward from the present until one is later than now.
UDateTime UDateParser::complete(const PartialDate& date, const UDateTime& now) {
    UDateTime result(UDateTime::kLocal);
    if (date.year && date.month && date.day) {
        result.set_date(*date.year, *date.month, *date.day);
        return result;
    }
    if (!date.year && !date.month && !date.day)
        return result;

    auto candidate = [&](int32_t y, int32_t m, int32_t d) {
        UDateTime c(UDateTime::kLocal);
        c.set_date(y, m, d);
        return c;
    };
    // Null candidates count as passed, so the walks below step over them instead of returning
    // them.
    auto passed = [&](const UDateTime& c) { return c.is_null() || c.not_later_than(now); };
    // Years past the representable range never give a date; stop there.
    constexpr int32_t kLastYear = 3000;

    const int32_t thisYear = now.year();
    const int32_t thisMonth = now.month();
    const int32_t today = now.day();

    if (date.day && !date.month) {
        // Day known (with or without year): walk month by month.
        int32_t y = date.year ? *date.year : thisYear;
        int32_t m = thisMonth;
        // Every date in a year before the present one has passed.
        if (y < thisYear) {
            y = thisYear;
            m = 1;
        }
        for (;;) {
            if (y > kLastYear)
                return UDateTime(UDateTime::kLocal);
            // With now at 20 March 2025 and only day 5 known, 5 March has passed and 5 April is
            // returned.
            UDateTime c = candidate(y, m, *date.day);
            if (!passed(c))
                return c;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    if (date.month && !date.day) {
        const int32_t m = *date.month;
        const int32_t length = month_length(m);
        int32_t y = date.year ? *date.year : thisYear;
        // The walk starts at today's day number. On 20 March 2025, "June" gives 20 June 2025,
        // while "Feb" runs through its remaining days, wraps to the next year and gives 1 February
        // 2026.
        int32_t d = today;
        for (;;) {
            if (y > kLastYear)
                return UDateTime(UDateTime::kLocal);
            UDateTime c = candidate(y, m, d);
            if (!passed(c))
                return c;
            if (++d > length) {
                if (date.year)
                    return UDateTime(UDateTime::kLocal); // the known month is over
                d = 1;
                ++y;
            }
        }
    }
    // The year is unknown here, since a full date has already returned above.
    if (date.month && date.day) {
        // Month and day: this year, else the next one that works.
        for (int32_t y = thisYear; y <= kLastYear; ++y) {
            UDateTime c = candidate(y, *date.month, *date.day);
            if (!passed(c))
                return c;
        }
        return UDateTime(UDateTime::kLocal);
    }
    // Year only: from today on, day by day, to the end of that year.
    const int32_t y = *date.year;
    // On 20 March 2025, "2027" gives 20 March 2027, while "2024" runs out at the end of December
    // and gives no date.
    int32_t m = thisMonth;
    int32_t d = today;
    for (;;) {
        UDateTime c = candidate(y, m, d);
        if (!passed(c))
            return c;
        if (++d > month_length(m)) {
            d = 1;
            if (++m > 12)
                return UDateTime(UDateTime::kLocal);
        }
    }
}

UDateTime UDateParser::parseLocalised(const ustring& text) {
    UDateTime now(UDateTime::kLocal);
    now.set_now();
    return parseLocalised(text, now);
}

UDateTime UDateParser::parseLocalised(const ustring& text, const UDateTime& now) {
    if (text.empty())
        return UDateTime(UDateTime::kLocal);
    // The digit scan knows ASCII digits only, so full-width digits and kanji numerals must be
    // converted before it.
    const ustring prepared = replace_kanji_numerals(fullwidth_to_ascii(text));
    const DateTokens tokens = tokenize(prepared);
    // The limit is settled before any number is read, because the month name may follow the day,
    // as in "30 Feb".
    const int32_t dayLimit = [&] {
        for (std::size_t i = 0; i < tokens.tokens.size(); ++i)
            if (tokens.signature[i] == 'M')
                return month_length(tokens.tokens[i].value);
        return 31;
    }();
    std::vector<std::vector<DateReading>> readings;
    for (std::size_t i = 0; i < tokens.tokens.size(); ++i)
        readings.push_back(
            readings_of(tokens.tokens[i], tokens.signature[i], tokens.has_month, dayLimit));
    const PartialDate date = choose(combine_readings(readings), orders());
    return complete(date, now);
}
