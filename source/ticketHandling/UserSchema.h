// The user metadata schema: which user fields an installation defines, with
// their titles and validation patterns. It lives in the data folder, either
// as a ready schema file ("TSFields.mdschema") or built from the fields file
// ("TSFields.txt", codes with predefined values) and the types file
// ("TSTypes.txt", format code and title per code). Loaded on the first
// request and kept until the DatabaseSpec preference changes.
#pragma once

#include "ticketHandling/TSFieldsTokenizer.h"

#include "utils/record/umessage.h"

#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace MetadataHandling {
// The cached user schema (never null), loaded on first use; list receives a
// copy of the fields file's entries. A syntax error in the fields file is
// thrown to the caller and nothing is cached, so every request raises until
// the file is mended.
std::shared_ptr<const umessage> UserSchema(std::vector<UserFieldEntry>& list);
} // namespace MetadataHandling

struct SchemaFormat {
    bool ok = false;
    ustring pattern;
    bool required = false;
};

// The validation pattern of a field from its four-character code and format
// code (A M N P S Z any text, B bool, D digits, E date-time, F decimal, L
// letters/digits/_/-, T time, Y date; lengths from characters 3-4 in hex).
// "1RDt" takes a list of dates. Required when the format code starts with a
// lower-case letter.
SchemaFormat schemaFormatFor(const ustring& code, const ustring& formatCode);

// The types file: lines of exactly five tab-separated columns, keyed by the
// code in column 3 (the first line of a code counts).
std::map<ustring, std::vector<ustring>> readUserFieldTypes(std::istream& input);

// Drops the cached schema when key is "DatabaseSpec".
void resetUserSchemaCache(const ustring& key);

// The lock under which the user schema and the base field schemas are
// loaded and cached.
std::mutex& fieldSchemaCacheLock();
