// Small pieces the files of the lookup view share: its texts from the
// "lookup" table, the UTF-8 conversions of its texts and paths, and the
// ticket size limit as the user reads it.
#pragma once

#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/ustring.h"

#include <QByteArray>
#include <QString>

namespace lookupview {

inline QString lookupQ(const char* key) {
    return localised_qstring(key, "lookup");
}

inline ustring lookupU(const char* key) {
    return ustring_load(key, "lookup");
}

inline QString qtext(const ustring& text) {
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}

inline ustring utext(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return ustring(bytes.constData(), static_cast<ustring::size_type>(bytes.size()));
}

inline QString bytesLimitText() {
    return QStringLiteral("16 MiB");
}

} // namespace lookupview
