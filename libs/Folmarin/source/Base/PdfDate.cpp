/*
 * Turns PDF date text into a UDateTime and back. Parsing first checks every character against its
 * position, then reads digit pairs without further checks, and applies a zone offset in UTC mode
 * before the value goes back to local mode. The validity test runs the parser itself, so the two
 * cannot disagree.
 */
#include "Base/PdfDate.h"

#include <cstdlib>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int32_t TwoDigits(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// Each position of the text after "D:" has one allowed kind of character.
bool IsValidAt(size_t inPos, char c) {
    if (inPos == 14)
        return c == '+' || c == '-' || c == 'Z';
    if (inPos == 17 || inPos == 20)
        return c == '\'';
    return IsDigit(c);
}

} // namespace

UDateTime ParsePdfDate(const ustring& inText) {
    UDateTime result(UDateTime::kLocal);
    if (inText.size() < 2)
        return result;
    const char* p = inText.c_str();
    size_t len = inText.size();
    if (p[0] == 'D' && p[1] == ':') {
        p += 2;
        len -= 2;
    }
    if (len == 0)
        return result;
    for (size_t i = 0; i < len; ++i)
        if (!IsValidAt(i, p[i]))
            return result;
    if (len < 4)
        return result;

    int32_t year = TwoDigits(p) * 100 + TwoDigits(p + 2);
    // Fields the text leaves out keep these defaults, so "D:2024" is read as 1 January 2024,
    // 00:00:00.
    int32_t fields[5] = {1, 1, 0, 0, 0}; // month, day, hour, minute, second
    int read = 0;
    // A pair is read just when both its digits are there: "202405" has length 6 and fills the
    // month, while the odd last digit of "2024051" is ignored.
    for (; read < 5 && len >= size_t(4 + 2 * (read + 1)); ++read)
        fields[read] = TwoDigits(p + 4 + 2 * read);

    if (read == 5 && len > 14) {
        char sign = p[14];
        int32_t zoneHours = len >= 17 ? TwoDigits(p + 15) : 0;
        int32_t zoneMinutes = len >= 20 ? TwoDigits(p + 18) : 0;
        result.set_mode(UDateTime::kUTC);
        result.set(year, fields[0], fields[1], fields[2], fields[3], fields[4]);
        // A '+' zone is ahead of UTC, so its offset is subtracted: 12:00 with +01'00' becomes
        // 11:00 UTC. After 'Z' the digits change nothing.
        if (sign == '+') {
            result.add_seconds(-double(zoneHours) * 3600.0);
            result.add_seconds(-double(zoneMinutes) * 60.0);
        } else if (sign == '-') {
            result.add_seconds(double(zoneHours) * 3600.0);
            result.add_seconds(double(zoneMinutes) * 60.0);
        }
        result.set_mode(UDateTime::kLocal);
        return result;
    }
    result.set(year, fields[0], fields[1], fields[2], fields[3], fields[4]);
    return result;
}

bool IsValidPdfDate(const ustring& inText) {
    return !ParsePdfDate(inText).is_null();
}

ustring FormatPdfDate(const UDateTime& inDate) {
    int32_t m = inDate.mode() == UDateTime::kUTC ? 0 : inDate.zone_offset_minutes();
    // Division truncates toward zero, so h and r share the sign of m, which is printed once: -210
    // gives h = -3 and r = -30, written -03'30'.
    int32_t h = m / 60;
    int32_t r = m - 60 * h;
    char zone = m == 0 ? 'Z' : (m > 0 ? '+' : '-');
    return ustring::format("D:%4.4hu%2.2hu%2.2hu%2.2hu%2.2hu%2.2hu%c%2.2hu'%2.2hu'",
                           (unsigned short)inDate.year(), (unsigned short)inDate.month(),
                           (unsigned short)inDate.day(), (unsigned short)inDate.hour(),
                           (unsigned short)inDate.minute(), (unsigned short)inDate.second(), zone,
                           (unsigned short)std::abs(h), (unsigned short)std::abs(r));
}
