#include "utils/string/UstringQt.h"

#include <QByteArray>

#include <algorithm>
#include <limits>

QString toQString(const ustring& text) {
    return toQString(text.view());
}

QString toQString(std::string_view text) {
    // A negative size would make Qt read up to a NUL instead.
    constexpr std::size_t kMaxSize = std::numeric_limits<int>::max();
    return QString::fromUtf8(text.data(), static_cast<int>(std::min(text.size(), kMaxSize)));
}

ustring toUstring(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return ustring(utf8.constData(), static_cast<ustring::size_type>(utf8.size()));
}
