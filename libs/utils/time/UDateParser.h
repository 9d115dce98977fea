// Reading of free-form date texts typed by users: numbers in any order,
// month names in the user's language or in English, two-digit years. The
// pieces of the text are read in every way they could be meant; the date
// order of the user's locale picks one reading, and a partial date is
// completed to the next matching date in the future.
#pragma once

#include "utils/string/ustring.h"
#include "utils/time/UDateTime.h"

#include <cstdint>
#include <optional>
#include <vector>

// One token of a date text: a number or a month name.
struct DateToken {
    int32_t value = 0;
    ustring text;
};

// One reading of one or more tokens: a pattern of the letters 'Y', 'M', 'D'
// and one value per letter, in the same order.
struct DateReading {
    ustring pattern;
    std::vector<int32_t> values;

    bool operator==(const DateReading& o) const {
        return pattern == o.pattern && values == o.values;
    }
};

// A date text cut into tokens, with one signature letter per token:
// 'd' a number, 't' a number followed by ':', 'M' a month name.
struct DateTokens {
    static constexpr std::size_t kMaxTokens = 6;
    std::vector<DateToken> tokens;
    ustring signature;
    bool has_month = false;
};

// Year, month and day as far as they are known.
struct PartialDate {
    std::optional<int32_t> year, month, day;
};

class UDateParser {
  public:
    UDateParser() = default;
    virtual ~UDateParser();

    // Reads a date typed by the user; the result is in local mode at 12:00,
    // or null when no date is found. A partial date is completed to the next
    // matching date whose noon is still to come.
    UDateTime parseLocalised(const ustring& text);
    // The same with an explicit present moment.
    UDateTime parseLocalised(const ustring& text, const UDateTime& now);

    // ---- the steps of a parse, exposed for tests ----------------------------
    // Cuts the prepared text into at most six tokens.
    DateTokens tokenize(const ustring& prepared);
    // The readings of one token; day_limit applies to day numbers when a
    // month name is present.
    static std::vector<DateReading> readings_of(const DateToken& token, char signature,
                                                bool month_present, int32_t day_limit);
    // Folds the readings of all tokens into candidates for the whole text.
    static std::vector<DateReading>
    combine_readings(const std::vector<std::vector<DateReading>>& readings);
    // The preferred orders of this parser followed by the built-in ones.
    std::vector<ustring> orders();
    // Picks the candidate of the first preferred order.
    static PartialDate choose(const std::vector<DateReading>& candidates,
                              const std::vector<ustring>& orders);
    // Completes a partial date into the future; null when it cannot be done.
    static UDateTime complete(const PartialDate& date, const UDateTime& now);

    // Month number (1-12) and position of the month name found in the
    // lower-cased text; 0 when none.
    struct MonthHit {
        int32_t month = 0;
        std::size_t pos = 0;
        std::size_t length = 0;
    };
    MonthHit find_month_name(const ustring& lowered);

    // Forgets the process-wide month-name lists so that the next parse builds
    // them again from its hooks. For tests that switch the locale.
    static void reset_month_names_for_testing();

    // Two-digit year expansion: 0-69 in the 2000s, 70-99 in the 1900s,
    // from 100 on as written.
    static int32_t year2(int32_t n);

  protected:
    // Fills lists of twelve long and twelve short month names, lower-cased.
    // The base adds none.
    virtual void localised_month_names(std::vector<ustring>& long_names,
                                       std::vector<ustring>& short_names);
    // Fills the preferred date orders ("DMY", "DM", ...). The base adds none.
    virtual void preferred_orders(std::vector<ustring>& orders);

  private:
    const std::vector<std::vector<ustring>>& month_lists();
};

// The parser of the ticket editor's date fields: month names and the date
// order come from the default locale of the user interface.
class ULocalisedDateParser : public UDateParser {
  public:
    ~ULocalisedDateParser() override;

    // The orders of a short date format such as "dd.MM.yy": DMY, DM, MY.
    // Empty unless the format holds exactly three kinds of field.
    static std::vector<ustring> orders_from_date_format(const ustring& format);

  protected:
    void localised_month_names(std::vector<ustring>& long_names,
                               std::vector<ustring>& short_names) override;
    void preferred_orders(std::vector<ustring>& orders) override;
};
