// Natural order of long lists of names through one sort key per name.
#include "widgets/NaturalSort.h"

#include "widgets/NaturalCompare.h"

#include <QChar>

namespace {

// Bytes 0..14 carry the encoding, byte 15 the count of exact ones.
constexpr int kEncodedBytes = 15;
// A run of digits: between '/' + 1 and ':' + 1, where the digits would be
// as characters (plus one), so that a number sorts against a character as
// naturalCompare compares its first digit with that character.
constexpr unsigned char kRunMark = '0' + 1;
// The longest run whose number of significant digits fits in its byte.
constexpr int kLongestRun = 255;

// naturalCompare's digits: ASCII '0'..'9' and the digits of other scripts.
inline bool isDigitUnit(char16_t c) {
    if (c < 0x80)
        return unsigned(c) - u'0' < 10u;
    return QChar::isDigit(uint(c));
}

} // namespace

NaturalSortKey naturalSortKey(const QString& text) {
    unsigned char bytes[kEncodedBytes] = {};
    const auto* s = reinterpret_cast<const char16_t*>(text.constData());
    const int n = text.size();
    int exact = kEncodedBytes;
    int at = 0;
    int i = 0;
    // Each turn writes at least one byte or ends: at most 15 turns, and a
    // run of digits is read once.
    while (at < kEncodedBytes && i < n) {
        const char16_t c = s[i];
        if (c >= 0x80) {
            // Outside ASCII lower case and digits come from QChar's tables
            // (the Kelvin sign is a "k" in lower case): naturalCompare's.
            exact = at;
            break;
        }
        if (unsigned(c) - u'0' >= 10u) {
            bytes[at++] = static_cast<unsigned char>((unsigned(c) - u'A' < 26u ? c + 32 : c) + 1);
            ++i;
            continue;
        }
        int end = i + 1;
        bool ascii = true;
        while (end < n && isDigitUnit(s[end])) {
            ascii = ascii && s[end] < 0x80;
            ++end;
        }
        const int length = end - i;
        if (!ascii || (c == u'0' && length > 1) || length > kLongestRun) {
            exact = at;
            break;
        }
        const int significant = c == u'0' ? 0 : length;
        bytes[at++] = kRunMark;
        if (at == kEncodedBytes)
            break;
        bytes[at++] = static_cast<unsigned char>(significant);
        // Two digits to a byte, the first in the high half; an odd run's
        // last byte has a zero low half, in the same place in every run of
        // its length. The bytes written are whole: a run cut by the end of
        // the key loses a whole pair.
        for (int d = i; d < i + significant && at < kEncodedBytes; d += 2) {
            const int first = s[d] - u'0';
            const int second = d + 1 < i + significant ? s[d + 1] - u'0' : 0;
            bytes[at++] = static_cast<unsigned char>(first << 4 | second);
        }
        i = end;
    }
    NaturalSortKey key;
    for (int b = 0; b < 8; ++b)
        key.high = key.high << 8 | bytes[b];
    for (int b = 8; b < kEncodedBytes; ++b)
        key.low = key.low << 8 | bytes[b];
    key.low = key.low << 8 | static_cast<unsigned>(exact);
    return key;
}

namespace {

struct Entry {
    NaturalSortKey key;
    int index;
};

const QString& textAt(const QStringList& texts, int i) {
    return texts.at(i);
}

const QString& textAt(const std::vector<QString>& texts, int i) {
    return texts[static_cast<std::size_t>(i)];
}

template <typename Texts> std::vector<int> orderOf(const Texts& texts) {
    const int count = int(texts.size());
    std::vector<Entry> entries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        entries[static_cast<std::size_t>(i)] = {naturalSortKey(textAt(texts, i)), i};
    // Stable, and the answer to every question is naturalCompare's: the
    // same merges as std::stable_sort of the texts themselves.
    std::stable_sort(entries.begin(), entries.end(), [&texts](const Entry& a, const Entry& b) {
        const int byKeys = compareNaturalSortKeys(a.key, b.key);
        if (byKeys != 0)
            return byKeys < 0;
        return naturalCompare(textAt(texts, a.index), textAt(texts, b.index)) < 0;
    });
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int place = 0; place < count; ++place)
        order[static_cast<std::size_t>(place)] = entries[static_cast<std::size_t>(place)].index;
    return order;
}

} // namespace

std::vector<int> naturalOrder(const QStringList& texts) {
    return orderOf(texts);
}

std::vector<int> naturalOrder(const std::vector<QString>& texts) {
    return orderOf(texts);
}

void naturalSort(QStringList& texts) {
    const std::vector<int> order = naturalOrder(texts);
    QStringList sorted;
    sorted.reserve(texts.size());
    for (int index : order)
        sorted.append(texts.at(index));
    texts.swap(sorted);
}
