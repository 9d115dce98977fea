// UTF-8 text and Qt's strings: the one conversion each way for every caller
// that works with Qt types. Both go by size, so a text keeps its embedded
// NULs; ill-formed input is converted as Qt converts it (an ill-formed UTF-8
// sequence becomes U+FFFD, a lone surrogate becomes '?').
#pragma once

#include "utils/string/ustring.h"

#include <QString>

#include <string_view>

// The QString of UTF-8 text. A view longer than a QString can index is cut
// at that length.
QString toQString(const ustring& text);
QString toQString(std::string_view text);

// The UTF-8 text of a QString.
ustring toUstring(const QString& text);
