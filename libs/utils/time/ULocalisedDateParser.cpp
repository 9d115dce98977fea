// Locale hooks of the date parser: month names and date order from the
// default locale of the user interface (QLocale::setDefault).
#include "utils/string/UstringQt.h"
#include "utils/time/UDateParser.h"

#include <QLocale>
#include <QString>

ULocalisedDateParser::~ULocalisedDateParser() = default;

void ULocalisedDateParser::localised_month_names(std::vector<ustring>& long_names,
                                                 std::vector<ustring>& short_names) {
    const QLocale locale;
    for (int month = 1; month <= 12; ++month) {
        long_names.push_back(toUstring(locale.monthName(month, QLocale::LongFormat).toLower()));
        short_names.push_back(toUstring(locale.monthName(month, QLocale::ShortFormat).toLower()));
    }
}

std::vector<ustring> ULocalisedDateParser::orders_from_date_format(const ustring& format) {
    // Keep one upper-case letter per run of equal letters: "dd.MM.yy" -> "DMY".
    ustring letters;
    char previous = 0;
    for (char c : format.view()) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter)
            continue;
        if (c != previous)
            letters += c;
        previous = c;
    }
    letters = letters.upper();
    std::vector<ustring> orders;
    if (letters.size() != 3)
        return orders;
    const ustring firstTwo = letters.substr(0, 2);
    const ustring lastTwo = letters.substr(1, 2);
    orders.push_back(letters);
    // A leading pair with the year is the less likely partial date: "24.12"
    // under YMD is month and day, not year and month.
    if (firstTwo.find_char('Y') != ustring::npos) {
        orders.push_back(lastTwo);
        orders.push_back(firstTwo);
    } else {
        orders.push_back(firstTwo);
        orders.push_back(lastTwo);
    }
    return orders;
}

void ULocalisedDateParser::preferred_orders(std::vector<ustring>& orders) {
    const std::vector<ustring> fromLocale =
        orders_from_date_format(toUstring(QLocale().dateFormat(QLocale::ShortFormat)));
    orders.insert(orders.end(), fromLocale.begin(), fromLocale.end());
}
