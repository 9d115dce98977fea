// Sorting long lists of names in naturalCompare's order through one
// fixed-size key per name, made once: most comparisons of the sort are two
// integer comparisons of keys, and only the pairs the keys cannot tell
// apart go to naturalCompare.
#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

// The first bytes of a text's natural order, packed into 16 bytes so that
// byte order is naturalCompare's order as far as the bytes reach. Bytes 0..14
// encode the text: an ASCII character other than a digit is its lower case
// plus one; a run of digits is a mark that sorts where the digits '0'..'9'
// sort among characters, the number of its significant digits (0 for the
// run "0") and its digits two to a byte; the end of the text is a zero byte,
// and so are the bytes after it. The last byte says how many of the bytes
// before it are exact: the encoding stops, and the key leaves the rest to
// naturalCompare, at a character outside ASCII, at a run of digits with
// leading zeros (equal numbers end naturalCompare's comparison), at a run
// of more than 255 digits, and where the 15 bytes are full.
struct NaturalSortKey {
    std::uint64_t high = 0; // bytes 0..7, byte 0 the most significant
    std::uint64_t low = 0;  // bytes 8..14, then the count of exact bytes
};

NaturalSortKey naturalSortKey(const QString& text);

// The sign of naturalCompare of the keys' texts (-1 or 1) when the keys
// decide it: their first differing byte lies before the end of the exact
// bytes of both. 0 when they cannot tell (equal keys, or a difference past
// an inexact point): naturalCompare must answer then.
inline int compareNaturalSortKeys(const NaturalSortKey& a, const NaturalSortKey& b) {
    int at;
    bool less;
    if (a.high != b.high) {
        at = std::countl_zero(a.high ^ b.high) / 8;
        less = a.high < b.high;
    } else if (a.low != b.low) {
        at = 8 + std::countl_zero(a.low ^ b.low) / 8;
        less = a.low < b.low;
    } else {
        return 0;
    }
    const int exact = int(std::min(a.low & 0xFF, b.low & 0xFF));
    if (at >= exact)
        return 0;
    return less ? -1 : 1;
}

// The places of the texts in naturalCompare's order: element k is the index
// of the text that comes k-th. The order is exactly that of std::stable_sort
// with naturalCompare (the same sort, asked the same questions), also where
// naturalCompare calls texts equal that it does not call equal to a third
// ("x2a", "x02b", "x2c"). Keys made once, naturalCompare where they cannot
// tell.
std::vector<int> naturalOrder(const QStringList& texts);
std::vector<int> naturalOrder(const std::vector<QString>& texts);

// Sorts the texts in place in that order.
void naturalSort(QStringList& texts);
