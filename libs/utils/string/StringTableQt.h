// String-table texts for Qt: kept apart from StringTable.h so that only the
// callers that work with Qt types link Qt.
#pragma once

#include "utils/string/ustring.h"

#include <QString>

// The translation of key in the named table as ustring_load answers it, read
// as UTF-8 into a QString.
QString localised_qstring(const ustring& key, const ustring& table);
