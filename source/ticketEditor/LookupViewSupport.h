// Small pieces the files of the lookup view share: its texts from the
// "lookup" table, the message for data that holds no ticket, and the ticket
// size limit as the user reads it.
#pragma once

#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "utils/string/ustring.h"

#include <QString>

namespace lookupview {

inline QString lookupQ(const char* key) {
    return localised_qstring(key, "lookup");
}

inline ustring lookupU(const char* key) {
    return ustring_load(key, "lookup");
}

// What the user reads when a file or dropped data yields no ticket.
inline QString notTicketDataText() {
    return lookupQ("This file does not contain any Tessarin Data.\nPlease select a valid "
                   "Tessarin ticket file.");
}

inline QString bytesLimitText() {
    return QStringLiteral("16 MiB");
}

} // namespace lookupview
