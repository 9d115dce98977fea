/*
 * Builds, caches and hands out the schema of user-defined ticket fields. A request takes the cache
 * lock, hooks the preference handler once, loads from the data folder if nothing is cached, and
 * returns the shared schema with a copy of the field entries. Loading prefers a ready schema file
 * and otherwise joins the fields file with the types file, turning each format code into a
 * validation pattern. A change of the watched preference empties the cache, so the next request
 * loads again.
 */
#include "ticketHandling/UserSchema.h"

#include "ticketHandling/TicketSettings.h"

#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"
#include "utils/parse/UAbstractParser.h"
#include "utils/string/TextHelpers.h"

#include <cctype>
#include <fstream>
#include <map>
#include <string>

namespace {

using umessage_details::type_bool;
using umessage_details::type_message;
using umessage_details::type_string;

// Shared by the request and the preference handler, which both hold fieldSchemaCacheLock() while
// touching it. The schema pointer alone tells whether a load has happened, as empty entries are a
// valid result.
struct SchemaCache {
    std::shared_ptr<const umessage> schema; // null until loaded
    std::vector<UserFieldEntry> entries;
    // Survives a cache reset, so that the handler is not connected a second time on the next load.
    bool handlerConnected = false;
};

SchemaCache& cache() {
    static SchemaCache instance;
    return instance;
}

// The configured name of a schema file, inside the data folder unless it is
// absolute.
UFileSpecCore schemaFile(const ustring& dataFolder, const char* configKey,
                         const char* defaultName) {
    ustring name = getConfigValue(configKey);
    if (name.empty())
        name = defaultName;
    if (UFileSpecCore::is_absolute_path(name))
        return UFileSpecCore(name);
    UFileSpecCore path(dataFolder);
    path.append(name);
    return path;
}

} // namespace

std::map<ustring, std::vector<ustring>> readUserFieldTypes(std::istream& input) {
    std::map<ustring, std::vector<ustring>> types;
    std::string line;
    while (std::getline(input, line)) {
        // The file is opened in binary mode, so a CRLF line still carries its '\r' here. It would
        // otherwise end up in the last column, which is the title.
        std::string cleaned;
        for (char c : line)
            if (c != '\r' && c != '\n')
                cleaned.push_back(c);
        std::vector<ustring> columns = ustring::split(ustring(cleaned), '\t');
        // Callers index columns 3 and 4 without a check, so rows of another width must not get
        // into the map.
        if (columns.size() != 5)
            continue;
        // emplace leaves an existing key alone, which is why the first line of a code wins.
        types.emplace(columns[2], columns);
    }
    return types;
}

namespace {

// Joins the entries with the types file by field code, keeping the order of the entries. Entries
// without a types line are left out silently, those with an unusable format code are logged and
// left out. When the types file cannot be read the result is an empty schema that also lacks the
// "user" name set at the end.
std::shared_ptr<umessage> buildSchema(const std::vector<UserFieldEntry>& entries,
                                      const UFileSpecCore& typesPath) {
    auto schema = std::make_shared<umessage>();
    std::ifstream typesInput;
    if (!typesPath.is_file() || !typesPath.open_ifstream(typesInput, std::ios::binary))
        return schema;
    const auto types = readUserFieldTypes(typesInput);
    for (const UserFieldEntry& entry : entries) {
        auto found = types.find(entry.code);
        if (found == types.end())
            continue;
        const ustring& formatCode = found->second[3];
        SchemaFormat format = schemaFormatFor(entry.code, formatCode);
        if (!format.ok) {
            TS_LOG_ERROR("MetadataHandling::UserSchema") << "cannot add " << entry.code;
            continue;
        }
        auto element = std::make_shared<umessage>();
        element->append<ustring>("what", type_string, entry.code);
        element->append<ustring>("format", type_string, format.pattern);
        // The raw format code is kept beside the pattern derived from it.
        element->append<ustring>("psformat", type_string, formatCode);
        element->append<ustring>("title", type_string, found->second[4]);
        element->append<bool>("shared", type_bool, false);
        element->append<bool>("required", type_bool, format.required);
        schema->append<umessage>("elements", type_message, element, true);
    }
    schema->set_what("user");
    return schema;
}

// Loads the schema from the current data folder. Throws the fields file's
// syntax error; nothing is cached then.
void loadLocked(SchemaCache& c) {
    const ustring dataFolder = TSPreferences::readDataFolder();

    // An empty schema is stored instead of a null pointer. It counts as loaded, so later requests
    // do not search the disk again until the cache is reset.
    if (dataFolder.empty()) {
        // No data folder yet: no user schema, rather than files of the
        // working directory.
        c.entries.clear();
        c.schema = std::make_shared<umessage>();
        return;
    }
    const UFileSpecCore ready = schemaFile(dataFolder, "MDSCHEMA", "TSFields.mdschema");
    // A ready schema file wins over the two text files, which are then not read. The entries stay
    // empty in that case, since they come from the fields file.
    if (ready.is_file()) {
        auto schema = std::make_shared<umessage>();
        // A failed read may leave part of the data in the message, so it is cleared and the empty
        // schema is cached.
        if (!schema->read_file(ready))
            schema->clear();
        c.entries.clear();
        c.schema = schema;
        return;
    }
    // Parsed into a local list first. If the parser throws, the cache has not been touched and its
    // schema is still null, which makes the next request try again.
    std::vector<UserFieldEntry> entries;
    const UFileSpecCore fields = schemaFile(dataFolder, "TSFIELDS", "TSFields.txt");
    if (fields.is_file()) {
        std::ifstream input;
        if (fields.open_ifstream(input, std::ios::binary))
            readUserFieldEntries(input, fields.name(), entries);
    }
    auto schema = fields.is_file()
                      ? buildSchema(entries, schemaFile(dataFolder, "TSTYPES", "TSTypes.txt"))
                      : std::make_shared<umessage>();
    c.entries = std::move(entries);
    c.schema = schema;
}

} // namespace

std::mutex& fieldSchemaCacheLock() {
    static std::mutex lock;
    return lock;
}

// Characters 3 and 4 of the format code are a hex length, where 0 means no fixed length. For
// example "s01E" gives 1 * 16 + 14 = 30, so the pattern is ".{30}", and the lower-case 's' makes
// the field required. A code or format code that is not four characters long returns with ok
// false.
SchemaFormat schemaFormatFor(const ustring& code, const ustring& formatCode) {
    SchemaFormat result;
    if (code.size() != 4 || formatCode.size() != 4)
        return result;
    const char first = formatCode[0];
    result.required = first >= 'a' && first <= 'z';
    const int high = hex_digit_value(formatCode[2]);
    const int low = hex_digit_value(formatCode[3]);
    // A character that is no hex digit counts as length 0, so the field is accepted without a
    // length limit and not rejected.
    const int n = high < 0 || low < 0 ? 0 : high * 16 + low;
    const ustring count(std::to_string(n).c_str()); // a count, no locale
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    switch (std::toupper(static_cast<unsigned char>(first))) {
    case 'A':
    case 'M':
    case 'N':
    case 'P':
    case 'S':
    case 'Z':
        result.pattern = n == 0 ? ustring(".*") : ".{" + count + "}";
        break;
    case 'B':
        result.pattern = "\\BOOL";
        break;
    case 'D':
        result.pattern = n == 0 ? ustring("\\d+") : "\\d{" + count + "}";
        break;
    case 'E':
        result.pattern = "\\DATETIME";
        break;
    case 'F':
        result.pattern = "\\d*(\\.\\d*)?";
        break;
    case 'L':
        result.pattern = n == 0 ? ustring("[A-Za-z0-9_-]*") : "[A-Za-z0-9_-]{" + count + "}";
        break;
    case 'T':
        result.pattern = "\\TIME";
        break;
    case 'Y':
        result.pattern = "\\DATE";
        break;
    default:
        // Undoes the flag set above, so a rejected format comes back in its default state.
        result.required = false;
        return result;
    }
    // Placed after the switch, so this code still needs a known format letter; its own pattern
    // then replaces the one chosen there.
    if (code == "1RDt")
        result.pattern = "\\DATE*";
    result.ok = true;
    return result;
}

// Connected to the preference signal by UserSchema(). It takes the cache lock, which is not
// recursive, so it must not be called by a thread that already holds that lock. Schemas handed out
// earlier stay valid through their shared pointers.
void resetUserSchemaCache(const ustring& key) {
    if (key != "DatabaseSpec")
        return;
    std::lock_guard<std::mutex> hold(fieldSchemaCacheLock());
    cache().schema.reset();
    cache().entries.clear();
}

std::shared_ptr<const umessage> MetadataHandling::UserSchema(std::vector<UserFieldEntry>& list) {
    std::lock_guard<std::mutex> hold(fieldSchemaCacheLock());
    SchemaCache& c = cache();
    if (!c.handlerConnected) {
        TSPreferences& preferences = TSPreferences::instance();
        preferences.lockForWrite();
        preferences.prefChanged.connect(&resetUserSchemaCache);
        preferences.unlockWrite();
        c.handlerConnected = true;
    }
    if (!c.schema)
        loadLocked(c);
    // Copied while the lock is held, so the caller's list matches the schema returned with it.
    list = c.entries;
    return c.schema;
}
