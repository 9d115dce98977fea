// The date as shown to the user, in the system locale's date and time forms,
// with words such as "Tomorrow" for nearby days.
#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"
#include "utils/time/UDateTime.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace {

// The key naming a day near today, or nullptr.
const char* relative_day_key(int32_t year, int32_t dayOfYear, const UDateTime& today) {
    // Day numbers are compared within one year, so on 31 December the following 1 January gets no
    // word and keeps its date form.
    if (today.is_null() || year != today.year())
        return nullptr;
    switch (dayOfYear - today.day_of_year()) {
    case 2:
        return "kTheDayAfterTomorrow";
    case 1:
        return "kTomorrow";
    case 0:
        return "kToday";
    case -1:
        return "kYesterday";
    case -2:
        return "kTheDayBeforeYesterday";
    default:
        return nullptr;
    }
}

} // namespace

ustring UDateTime::relative_day_text(int32_t flags) const {
    UDateTime now(kLocal);
    now.set_now();
    return relative_day_text(flags, now);
}

ustring UDateTime::relative_day_text(int32_t flags, const UDateTime& now) const {
    if (is_null())
        return ustring();
    const QLocale locale = QLocale::system();
    ustring dateText;
    if (flags & (kShortDate | kLongDate)) {
        // The short form wins when both date flags are set.
        const QLocale::FormatType form =
            (flags & kShortDate) ? QLocale::ShortFormat : QLocale::LongFormat;
        dateText = toUstring(locale.toString(QDate(m_year, m_month, m_day), form));
        if (flags & kRelativeWords) {
            // The parameter is const, so a copy is switched to local mode before its year and day
            // number are compared.
            UDateTime today(now);
            today.set_mode(kLocal);
            if (const char* key = relative_day_key(m_year, m_day_of_year, today)) {
                const ustring word = ustring_load(ustring(key), ustring("utils"));
                // A text equal to its key is taken as a missing translation, and the plain date
                // stays.
                if (word != key)
                    dateText = word;
            }
        }
    }
    if (flags & kWithTime) {
        const ustring timeText =
            toUstring(locale.toString(QTime(m_hour, m_minute, m_second), QLocale::ShortFormat));
        // Without a date flag there is nothing to join, and the time stands alone.
        if (dateText.empty())
            return timeText;
        // The joining pattern is itself looked up in the string table, not fixed here.
        return ustring_load(ustring("%0 %1"), ustring("utils")).arg_pair(dateText, timeText);
    }
    return dateText;
}
