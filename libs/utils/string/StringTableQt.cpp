#include "utils/string/StringTableQt.h"

#include "utils/string/StringTable.h"

QString localised_qstring(const ustring& key, const ustring& table) {
    const ustring value = ustring_load(key, table);
    return QString::fromUtf8(value.c_str(), static_cast<int>(value.size()));
}
