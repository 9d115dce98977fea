// The ticket editor's conversions between the ticket's UTF-8 text and Qt's
// strings. Both keep every byte of the text, embedded zeros included.
#pragma once

#include "utils/string/ustring.h"

#include <QByteArray>
#include <QString>

// UTF-8 text of a QString.
inline ustring toUstring(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return ustring(utf8.constData(), static_cast<ustring::size_type>(utf8.size()));
}

// The QString of UTF-8 text.
inline QString toQString(const ustring& text) {
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}
