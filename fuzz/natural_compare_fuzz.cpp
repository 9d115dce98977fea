// The natural order of names over arbitrary texts (the input split at its
// first 0xFF byte, each half read as UTF-16 so that every code unit, Unicode
// digits and lone surrogates included, occurs): a text equals itself and the
// order is antisymmetric. Where two natural sort keys decide an order it is
// naturalCompare's, and a list sorted through the keys is the list
// std::stable_sort makes with naturalCompare; for these the bytes are also
// read as names over a small alphabet of digits, zeros, letters of both
// cases, punctuation beside the digits and a few characters outside ASCII,
// so that long digit runs, leading zeros and the key's last bytes come up.
#include "widgets/NaturalCompare.h"
#include "widgets/NaturalSort.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

QString utf16(const uint8_t* data, size_t size) {
    QString text(int(size / 2), QChar());
    if (size >= 2)
        std::memcpy(text.data(), data, (size / 2) * 2);
    return text;
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

// Each byte one character of the alphabet.
QString alphabetText(const uint8_t* data, size_t size) {
    static const char16_t alphabet[] = u"0000123456789aAbkZ_:/. \u00e9\u0661\u212a";
    constexpr size_t letters = sizeof alphabet / sizeof alphabet[0] - 1;
    QString text;
    text.reserve(int(size));
    for (size_t i = 0; i < size; ++i)
        text.append(QChar(alphabet[data[i] % letters]));
    return text;
}

// Keys that decide answer naturalCompare's sign.
void checkKeys(const QString& a, const QString& b) {
    const int byKeys = compareNaturalSortKeys(naturalSortKey(a), naturalSortKey(b));
    if (byKeys != 0 && byKeys != sign(naturalCompare(a, b)))
        std::abort();
    if (byKeys != -compareNaturalSortKeys(naturalSortKey(b), naturalSortKey(a)))
        std::abort();
}

// The bytes as names over the alphabet, split at every byte 0xFE (a long
// digit run needs as many bytes), sorted through the keys and by
// std::stable_sort with naturalCompare: the same order.
void checkList(const uint8_t* data, size_t size) {
    std::vector<QString> names;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i)
        if (i == size || data[i] == 0xFE) {
            names.push_back(alphabetText(data + start, i - start));
            start = i + 1;
        }
    std::vector<int> expected(names.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&names](int x, int y) {
        return naturalCompare(names[size_t(x)], names[size_t(y)]) < 0;
    });
    if (naturalOrder(names) != expected)
        std::abort();
    for (size_t i = 0; i + 1 < names.size(); ++i)
        checkKeys(names[i], names[i + 1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0xFF, size));
    const size_t first = split != nullptr ? size_t(split - data) : size / 2;
    const size_t rest = split != nullptr ? first + 1 : first;
    const QString a = utf16(data, first);
    const QString b = utf16(data + rest, size - rest);
    if (naturalCompare(a, a) != 0 || naturalCompare(b, b) != 0)
        std::abort();
    if (sign(naturalCompare(a, b)) != -sign(naturalCompare(b, a)))
        std::abort();
    // The same bytes as UTF-8 texts (replacement characters for damage).
    const QString c = QString::fromUtf8(reinterpret_cast<const char*>(data), int(first));
    const QString d =
        QString::fromUtf8(reinterpret_cast<const char*>(data + rest), int(size - rest));
    if (sign(naturalCompare(c, d)) != -sign(naturalCompare(d, c)))
        std::abort();
    checkKeys(a, b);
    checkKeys(c, d);
    checkKeys(alphabetText(data, first), alphabetText(data + rest, size - rest));
    checkList(data, size);
    return 0;
}
