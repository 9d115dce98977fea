// The natural order of names over arbitrary texts (the input split at its
// first 0xFF byte, each half read as UTF-16 so that every code unit, Unicode
// digits and lone surrogates included, occurs): a text equals itself and the
// order is antisymmetric.
#include "main/ui/NaturalCompare.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    return 0;
}
