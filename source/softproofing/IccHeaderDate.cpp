/*
 * Turns raw header bytes into a date in two steps: the fields are read and repaired as plain
 * integers, and only then handed to UDateTime. Year and month are brought into range before the
 * month's length is looked up.
 */
#include "softproofing/IccHeaderDate.h"

#include <algorithm>
#include <array>

namespace {

// The month must be 1 to 12, as it indexes the table unchecked; both ways of filling the fields
// ensure that.
int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

bool isPlainDate(const std::array<int, 6>& n) {
    // Hour, minute and second need no lower bound: numbers built from unsigned bytes cannot be
    // negative.
    return n[0] >= 1900 && n[0] <= 3000 && n[1] >= 1 && n[1] <= 12 && n[2] >= 1 && n[2] <= 31 &&
           n[3] <= 23 && n[4] < 60 && n[5] < 60;
}

IccDateFields swappedAndClamped(const std::array<int, 6>& n) {
    IccDateFields f;
    f.month = std::clamp(n[0], 1, 12);
    const int year = n[1];
    // So 99 gives 1999, 1850 gives 1900 and 4000 gives 3000.
    f.year = year >= 1900 ? std::min(year, 3000) : year < 100 ? year + 1900 : 1900;
    f.hour = std::min(n[2], 23);
    f.day = std::clamp(n[3], 1, 31);
    f.second = std::min(n[4], 59);
    f.minute = std::min(n[5], 59);
    return f;
}

} // namespace

std::optional<IccDateFields> iccHeaderDateFields(const unsigned char* data, std::size_t size) {
    if (data == nullptr || size < kIccHeaderSize)
        return std::nullopt;
    if (data[36] != 'a' || data[37] != 'c' || data[38] != 's' || data[39] != 'p')
        return std::nullopt;
    std::array<int, 6> n{};
    for (std::size_t i = 0; i < n.size(); ++i)
        n[i] = (data[24 + 2 * i] << 8) | data[25 + 2 * i];
    // Profile makers that leave the date unset write zeros.
    if (std::all_of(n.begin(), n.end(), [](int v) { return v == 0; }))
        return std::nullopt;
    IccDateFields f;
    // For example 5, 2019, 14, 31, 30, 10 fails on year 5 and is read as 31 May 2019, 14:10:30.
    if (isPlainDate(n))
        f = IccDateFields{n[0], n[1], n[2], n[3], n[4], n[5]};
    else
        f = swappedAndClamped(n);
    // 31 February 2023 passes the plain test and becomes the 28th here.
    f.day = std::min(f.day, daysInMonth(f.year, f.month));
    return f;
}

UDateTime iccHeaderDate(const unsigned char* data, std::size_t size) {
    UDateTime date(UDateTime::kLocal);
    if (const std::optional<IccDateFields> f = iccHeaderDateFields(data, size))
        date.set(f->year, f->month, f->day, f->hour, f->minute, f->second);
    return date;
}
