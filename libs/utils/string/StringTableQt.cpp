/*
 * Runs the ustring_load lookup and converts its answer into a QString.
 */
#include "utils/string/StringTableQt.h"

#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"

QString localised_qstring(const ustring& key, const ustring& table) {
    return toQString(ustring_load(key, table));
}
