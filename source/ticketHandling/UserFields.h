// User fields of a ticket or destination: the nested messages under
// "userFields", one per field code, each with "value", "title", "psformat",
// "format", "shared", "required" and "ro". A field is stored only while its
// value is not empty.
#pragma once

#include "utils/record/umessage.h"

#include <memory>
#include <vector>

// The nested message at "userFields/<code>" of a ticket or destination, the
// stored pointer itself; null when absent.
std::shared_ptr<umessage> findUserField(const umessage& message, const ustring& code);

// The storing rule: creates "userFields" when missing, removes the member of
// the code, and adds a copy of field under the code when field is not null,
// not empty and its "value" is not empty.
void setUserField(umessage& destination, const ustring& code, const umessage* field);

// A field with the strings format, psformat, title and value (always
// present) and "ro" = true only when readOnly.
umessage makeUserField(const ustring& format, const ustring& psformat, const ustring& title,
                       const ustring& value, bool readOnly);

// The "title" of a field, else its code.
ustring userFieldTitle(const umessage& field, const ustring& code);

// The first string of a field path such as "bookingMatched/<id>/error", or
// the fallback when a step is missing or the value is not a string.
ustring stringAtPathOr(const umessage& message, const ustring& path, const ustring& fallback);

namespace WDestinationT {
// Names of the members of "userFields" that hold nested messages, in name
// order; empty when there is no "userFields".
std::vector<ustring> userFieldNames(const umessage& destination);
} // namespace WDestinationT
