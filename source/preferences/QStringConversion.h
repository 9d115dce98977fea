// Texts between ustring and QString, UTF-8 both ways, for the windows of
// this folder.
#pragma once

#include "utils/string/ustring.h"

#include <QString>

namespace preftext {

inline QString qs(const ustring& text) {
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}

inline ustring us(const QString& text) {
    return ustring(text.toUtf8().toStdString());
}

} // namespace preftext
