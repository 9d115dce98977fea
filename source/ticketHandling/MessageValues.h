// Small reads and writes of single values in a ticket message, shared by
// the ticket files, destinations and models.
#pragma once

#include "utils/record/umessage.h"

namespace ticketvalues {

// Value index of a string field; empty when absent, too short or not text.
inline ustring stringAt(const umessage& message, const ustring& key, uint64_t index = 0) {
    ustring text;
    message.get_string(key, index, text);
    return text;
}

// True only for a bool field whose first value is true.
inline bool isTrue(const umessage& message, const ustring& key) {
    bool value = false;
    return message.get_bool(key, 0, value) && value;
}

// Each replaces the field by one value of its type.
inline void replaceString(umessage& message, const ustring& key, const ustring& text) {
    message.erase(key);
    message.append<ustring>(key, umessage_details::type_string, text);
}
inline void replaceDouble(umessage& message, const ustring& key, double value) {
    message.erase(key);
    message.append<double>(key, umessage_details::type_double, value);
}
inline void replaceInt(umessage& message, const ustring& key, int value) {
    message.erase(key);
    message.append<int>(key, umessage_details::type_int, value);
}
inline void replaceBool(umessage& message, const ustring& key, bool value) {
    message.erase(key);
    message.append<bool>(key, umessage_details::type_bool, value);
}

} // namespace ticketvalues
