/*
 * Builds the lists of fields a ticket can have by laying schemas over each other, the later one
 * winning. A base schema is read once per flavour and kept in a cache under a shared lock;
 * ticketFieldList lays the user schema over it and adds missing standard fields and predefined
 * values. MetadataSchema merges the lists of both flavours, and currentMetadataSchema keeps one
 * such object until the user schema is replaced. Elements are matched by their "what" throughout.
 */
#include "ticketHandling/FieldList.h"

#include "ticketHandling/UserSchema.h"

#include "utils/file/ResourceFolders.h"

#include <set>

namespace {

using umessage_details::type_bool;
using umessage_details::type_message;
using umessage_details::type_string;

// The order matters: fields the schemas don't name are put in the list in this order.
constexpr const char* kStandardFields[] = {"operator",    "settings",  "country", "publisher",
                                           "publication", "section",   "style",   "colour",
                                           "size_name",   "size_value"};

struct BaseSchemas {
    std::shared_ptr<const umessage> gwg;
    std::shared_ptr<const umessage> fallback;
};

// Callers hold fieldSchemaCacheLock while they use the reference, since the slots are filled and
// reset through it.
BaseSchemas& baseSchemas() {
    static BaseSchemas schemas;
    return schemas;
}

// Entries that can't be fetched are left out, so positions in the result can differ from the
// indexes in the schema.
std::vector<std::shared_ptr<umessage>> elementsOf(const umessage& schema) {
    std::vector<std::shared_ptr<umessage>> out;
    uint64_t count = 0;
    if (!schema.contains("elements", type_message, 0) || !schema.value_count("elements", count))
        return out;
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> element;
        if (schema.get_message_ptr("elements", i, element) && element)
            out.push_back(element);
    }
    return out;
}

ustring whatOf(const umessage& element) {
    ustring what;
    element.get_string("what", 0, what);
    return what;
}

// Appends a copy, so that a later change to the list, such as adding predefined values, doesn't
// reach the cached base schema.
void appendElement(umessage& schema, const umessage& element) {
    schema.append<umessage>("elements", type_message, std::make_shared<umessage>(element), true);
}

} // namespace

std::shared_ptr<const umessage> baseFieldSchema(bool gwg) {
    std::lock_guard<std::mutex> hold(fieldSchemaCacheLock());
    std::shared_ptr<const umessage>& slot = gwg ? baseSchemas().gwg : baseSchemas().fallback;
    if (!slot) {
        auto schema = std::make_shared<umessage>();
        UFileSpecCore file = find_localised_resource(gwg ? "md/printDestinationGWG.mdschema"
                                                         : "md/printDestinationDefault.mdschema");
        // A file that fails partway must not leave half a schema, so what was read is discarded.
        // The empty schema is cached too, and a missing or unreadable file isn't tried again on
        // the next request.
        if (!file.path().empty() && !schema->read_file(file))
            schema->clear();
        slot = schema;
    }
    return slot;
}

// Schemas already handed out stay valid, as their holders share ownership. The object cached by
// currentMetadataSchema isn't dropped here.
void resetBaseFieldSchemasForTesting() {
    std::lock_guard<std::mutex> hold(fieldSchemaCacheLock());
    baseSchemas() = BaseSchemas();
}

// If one schema is empty, the other is returned unchanged, name included. Otherwise [A, B] and [B,
// C] give [A, B, C], where B is the second schema's element, and the names are joined with "+".
umessage mergeFieldSchemas(const umessage& first, const umessage& second) {
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    umessage merged;
    merged.set_what(first.what() + "+" + second.what());
    const auto firstElements = elementsOf(first);
    const auto secondElements = elementsOf(second);
    std::set<ustring> secondNames;
    for (const auto& element : secondElements)
        secondNames.insert(whatOf(*element));
    for (const auto& element : firstElements)
        if (secondNames.count(whatOf(*element)) == 0)
            appendElement(merged, *element);
    for (const auto& element : secondElements) {
        // Works on a copy because "shared" may change and the second schema must not.
        umessage copy = *element;
        const ustring what = whatOf(copy);
        // Only the first element of that name in the first schema counts. A replacement gets an
        // explicit "shared", false if neither side had it set; an element found only in the second
        // schema keeps its own as it is.
        for (const auto& replaced : firstElements) {
            if (whatOf(*replaced) != what)
                continue;
            bool shared = false, replacedShared = false;
            copy.get_bool("shared", 0, shared);
            replaced->get_bool("shared", 0, replacedShared);
            copy.erase("shared");
            copy.append<bool>("shared", type_bool, shared || replacedShared);
            break;
        }
        appendElement(merged, copy);
    }
    return merged;
}

std::shared_ptr<umessage> ticketFieldList(bool gwg) {
    std::vector<UserFieldEntry> entries;
    std::shared_ptr<const umessage> user = MetadataHandling::UserSchema(entries);
    // The user schema comes second, so its elements replace base elements of the same name.
    const umessage merged = mergeFieldSchemas(*baseFieldSchema(gwg), *user);

    auto list = std::make_shared<umessage>();
    list->set_what(merged.what());
    const auto elements = elementsOf(merged);
    std::set<ustring> named;
    for (const auto& element : elements)
        named.insert(whatOf(*element));
    // Missing standard fields go in front as elements with nothing but a name. If the schemas name
    // "operator" and "colour", the other eight come first.
    for (const char* standard : kStandardFields) {
        if (named.count(standard) != 0)
            continue;
        umessage bare;
        bare.set_what(standard);
        appendElement(*list, bare);
    }
    for (const auto& element : elements)
        appendElement(*list, *element);

    // The elements are fetched again from the new list, because appending copied them. The values
    // below reach the returned list only through these pointers to its own elements.
    const auto listed = elementsOf(*list);
    for (const UserFieldEntry& entry : entries) {
        for (const auto& element : listed) {
            if (whatOf(*element) != entry.code)
                continue;
            // Values are added after those the element already has. An entry whose code isn't in
            // the list has no effect.
            for (const ustring& value : entry.values)
                element->append<ustring>("predefined", type_string, value, true);
            break;
        }
    }
    return list;
}

std::vector<ustring> predefinedValues(const umessage& element) {
    std::vector<ustring> values;
    uint64_t count = 0;
    if (!element.value_count("predefined", count))
        return values;
    for (uint64_t i = 0; i < count; ++i) {
        ustring value;
        if (element.get_string("predefined", i, value))
            values.push_back(value);
    }
    return values;
}

// Two values are returned as they stand. A single value made of y, m, d and "-" is turned into a
// regular expression for a date written as year-month-day, and any other single value becomes a
// pattern with an empty replacement. For "ddmmyy" the replacement is "$3$2$1", which turns
// 2024-03-15 into 150324.
std::pair<ustring, ustring> fileNameFormat(const umessage& element) {
    uint64_t count = 0;
    ustring first, second;
    if (!element.value_count("filenameformat", count) ||
        !element.get_string("filenameformat", 0, first) || first.empty())
        return {};
    if (count >= 2 && element.get_string("filenameformat", 1, second))
        return {first, second};
    // Lower case lets "YYYY-MM-DD" count as a date layout too.
    const ustring format = first.lower();
    if (format.find_first_not_of("ymd-") != ustring::npos)
        return {format, ustring()};
    ustring replacement;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '-') {
            replacement.push_back('-');
            ++i;
            continue;
        }
        // A run of the same letter gives one group whatever its length: "yy" and "yyyy" both
        // become "$1", and the pattern chosen below decides how many digits that group holds.
        replacement += c == 'y' ? "$1" : c == 'm' ? "$2" : "$3";
        while (i < format.size() && format[i] == c)
            ++i;
    }
    // Without "yyy" the first two year digits are matched outside the group, so they are consumed
    // and don't appear in the result.
    ustring pattern = format.contains("yyy") ? ustring("(\\d\\d\\d\\d)-(\\d\\d)-(\\d\\d)")
                                             : ustring("\\d\\d(\\d\\d)-(\\d\\d)-(\\d\\d)");
    return {pattern, replacement};
}

// Replaces what out held. The first title for a code wins, in the order fixed names, GWG, default,
// user schema; in mergeFieldSchemas the later one wins.
void nameTemplateIdentifiers(std::vector<std::pair<ustring, ustring>>& out) {
    out = {{"NAME", "Filename"},       {"PAGE", "Page number"},        {"OPER", "Operator name"},
           {"PUBR", "Publisher name"}, {"PUBC", "Publication code"},   {"PUBN", "Publication name"},
           {"SECN", "Section name"},   {"SIZE", "Description of size"}};
    std::set<ustring> listed;
    for (const auto& fixed : out)
        listed.insert(fixed.first);
    std::vector<UserFieldEntry> entries;
    const std::shared_ptr<const umessage> schemas[] = {
        baseFieldSchema(true), baseFieldSchema(false), MetadataHandling::UserSchema(entries)};
    for (const auto& schema : schemas) {
        for (const auto& element : elementsOf(*schema)) {
            const ustring code = whatOf(*element);
            if (!listed.insert(code).second)
                continue;
            ustring title;
            element->get_string("title", 0, title);
            out.emplace_back(code, title);
        }
    }
}

// For a field in both lists the default flavour's element is kept. Its predefined values replace
// those of the GWG element, so values both lists got from the user entries aren't doubled.
MetadataSchema::MetadataSchema()
    : mSchema(std::make_shared<umessage>(
          mergeFieldSchemas(*ticketFieldList(true), *ticketFieldList(false)))) {}

// Copies the first match into element, so the caller can change it without touching the schema.
// Without a match element is left alone.
bool MetadataSchema::findElement(const ustring& code, umessage& element) const {
    if (!mSchema)
        return false;
    for (const auto& candidate : elementsOf(*mSchema)) {
        if (whatOf(*candidate) == code) {
            element = *candidate;
            return true;
        }
    }
    return false;
}

std::size_t MetadataSchema::size() const {
    uint64_t count = 0;
    if (!mSchema || !mSchema->value_count("elements", count))
        return 0;
    return static_cast<std::size_t>(count);
}

std::shared_ptr<umessage> MetadataSchema::elementAt(std::size_t index) const {
    std::shared_ptr<umessage> element;
    if (mSchema)
        mSchema->get_message_ptr("elements", index, element);
    return element;
}

std::shared_ptr<const MetadataSchema> currentMetadataSchema() {
    static std::mutex lock;
    // Holding the old schema keeps its address from being reused, so comparing pointers reliably
    // tells a new schema from the old one.
    static std::shared_ptr<const umessage> builtFor;
    static std::shared_ptr<const MetadataSchema> cached;
    std::vector<UserFieldEntry> entries;
    std::shared_ptr<const umessage> user = MetadataHandling::UserSchema(entries);
    // Taken after UserSchema has returned and held while building, so concurrent callers wait for
    // one object and don't each build their own.
    std::lock_guard<std::mutex> hold(lock);
    if (!cached || builtFor != user) {
        // The predefined values come from the entries: a new schema comes
        // with new entries, so the user schema pointer decides.
        cached = std::make_shared<const MetadataSchema>();
        // Set only after the build succeeded: if the constructor throws, the old pair stays and
        // the next call tries again.
        builtFor = user;
    }
    return cached;
}
