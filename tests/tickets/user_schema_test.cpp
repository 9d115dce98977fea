// The user metadata schema: the format-code rule, the two text files, the
// ready schema file and the cache that a DatabaseSpec change drops.
#include "ticketHandling/FieldList.h"
#include "ticketHandling/UserSchema.h"

#include "ticket_test_support.h"

#include <set>
#include <thread>

using namespace tickettest;

namespace {

// The first letter of a format code picks the pattern, and its case tells whether the field is
// required: lZ1F is required, LZ00 is not. The last two characters are a hexadecimal length, so 1F
// gives {31} and 0A gives {10}, while 00 leaves the length open. Dates ignore the length, which is
// why YZzz passes. An unknown letter is refused, and so is a field code or format code of three
// characters.
TEST(SchemaFormat, FormatCodeRuleTable) {
    struct Case {
        const char* code;
        const char* formatCode;
        bool ok;
        const char* pattern;
        bool required;
    } cases[] = {
        {"BkNo", "lZ1F", true, "[A-Za-z0-9_-]{31}", true},
        {"PdKy", "SZ1F", true, ".{31}", false},
        {"ACNm", "nZ00", true, ".*", true},
        {"1RDt", "YM00", true, "\\DATE*", false},
        {"Hard", "BP00", true, "\\BOOL", false},
        {"Numb", "d?0A", true, "\\d{10}", true},
        {"Numb", "DZ00", true, "\\d+", false},
        {"When", "EZ00", true, "\\DATETIME", false},
        {"Amnt", "FZ00", true, "\\d*(\\.\\d*)?", false},
        {"Time", "tZ00", true, "\\TIME", true},
        {"Date", "YZzz", true, "\\DATE", false},
        {"Code", "LZ00", true, "[A-Za-z0-9_-]*", false},
        {"Bad1", "QZ00", false, "", false},
        {"Bad2", "SZ0", false, "", false},
        {"Bad", "SZ00", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.formatCode);
        SchemaFormat format = schemaFormatFor(c.code, c.formatCode);
        EXPECT_EQ(format.ok, c.ok);
        // For a refused code just the flag counts; the empty pattern in those rows is a filler and
        // is not compared.
        if (c.ok) {
            EXPECT_EQ(format.pattern, c.pattern);
            EXPECT_EQ(format.required, c.required);
        }
    }
}

TEST(UserSchema, BuiltFromFieldsAndTypesFiles) {
    DataFolder data;
    // Four forms of an entry: a code with values, a bare code, a code whose list names no type,
    // and a quoted code with a blank in it. The line starting with # yields no entry.
    data.write("TSFields.txt", "# codes\nBkNo (b, A, B)\nRnDt\nQcod (x)\n\"Sp ce\" (one two, )\n");
    // Columns are split at tabs: the third is the code, the fourth the format code, the fifth the
    // title. One element survives. The second BkNo line loses to the first, the RnDt lines have
    // four and six columns instead of five, QZ00 is no known format, and Unus does not occur in
    // the fields file. The first line ends in CRLF, and its title must come out without the
    // carriage return.
    data.write("TSTypes.txt", "a\tb\tBkNo\tlZ1F\tBooking #\r\n"
                              "a\tb\tBkNo\tSZ00\tSecond line\n"
                              "a\tb\tRnDt\tyZ00\n"
                              "a\tb\tRnDt\tyZ00\tDate\textra\n"
                              "a\tb\tQcod\tQZ00\tQ\n"
                              "a\tb\tUnus\tSZ00\tUnused\n");
    // The capture has to exist before the schema is built, because the refusal of Qcod is logged
    // during that call.
    LogCapture log;
    std::vector<UserFieldEntry> entries;
    auto schema = MetadataHandling::UserSchema(entries);
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->what(), "user");
    uint64_t count = 0;
    ASSERT_TRUE(schema->value_count("elements", count));
    ASSERT_EQ(count, 1u);
    const umessage element = schema->message_at("elements", 0);
    EXPECT_EQ(element.string_value("what"), "BkNo");
    EXPECT_EQ(element.string_value("format"), "[A-Za-z0-9_-]{31}");
    EXPECT_EQ(element.string_value("title"), "Booking #");
    EXPECT_TRUE(element.bool_at_path_or("required", false));
    EXPECT_TRUE(log.contains("cannot add Qcod")) << log.text();

    // The entry list mirrors the fields file, so RnDt, Qcod and "Sp ce" stay in it although they
    // gave no schema element.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].code, "BkNo");
    ASSERT_EQ(entries[0].values.size(), 2u);
    EXPECT_EQ(entries[0].values[0], "A");
    EXPECT_EQ(entries[3].code, "Sp ce");
    // An unquoted value keeps its inner blank, and the trailing comma adds no empty value.
    EXPECT_EQ(entries[3].values, std::vector<ustring>{"one two"});
}

TEST(UserSchema, ReadySchemaFileWinsAndListStaysEmpty) {
    DataFolder data;
    data.write("TSFields.mdschema", R"({"what":"mine","elements":[{"what":"ABCD"}]})");
    data.write("TSFields.txt", "BkNo (a)\n");
    // The old entry shows that the call empties the caller's list instead of leaving it as it was.
    std::vector<UserFieldEntry> entries{{"old", {}}};
    auto schema = MetadataHandling::UserSchema(entries);
    EXPECT_EQ(schema->what(), "mine");
    EXPECT_TRUE(entries.empty());
}

// A syntax error must raise on every request until the file is mended; an
// empty cached schema would leave required fields unchecked.
TEST(UserSchema, SyntaxErrorIsNotCached) {
    DataFolder data;
    data.write("TSFields.txt", "BkNo (a, \"open\n");
    data.write("TSTypes.txt", "a\tb\tBkNo\tlZ1F\tBooking #\n");
    std::vector<UserFieldEntry> entries;
    // The second round is the one that would meet a schema cached by the failed first round.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            MetadataHandling::UserSchema(entries);
            ADD_FAILURE() << "no error on attempt " << attempt;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("unexpected element in TSFields.txt at line"),
                      std::string::npos)
                << error.what();
        }
    }
    // The field list is built on the user schema and must pass the error on rather than return a
    // list without the user's fields.
    EXPECT_THROW(ticketFieldList(false), std::runtime_error);
    // Mending the file is enough: nothing resets the cache here, so the next request has to read
    // the file again.
    data.write("TSFields.txt", "BkNo (a)\n");
    auto schema = MetadataHandling::UserSchema(entries);
    EXPECT_EQ(schema->what(), "user");
    EXPECT_EQ(entries.size(), 1u);
}

TEST(UserSchema, NestedParenthesisIsASyntaxError) {
    DataFolder data;
    data.write("TSFields.txt", "BkNo (a (b))\n");
    std::vector<UserFieldEntry> entries;
    EXPECT_THROW(MetadataHandling::UserSchema(entries), std::runtime_error);
}

TEST(UserSchema, DatabaseSpecChangeReloadsOtherPreferencesKeepIt) {
    DataFolder data;
    DataFolder other;
    data.write("TSFields.mdschema", R"({"what":"first"})");
    other.write("TSFields.mdschema", R"({"what":"second"})");
    other.write("db", "");
    // Constructing the second folder pointed the preference at itself, so it is set back to the
    // first one before anything is loaded.
    TSPreferences::instance().setApplicationDataFolder(ustring(data.path()));
    std::vector<UserFieldEntry> entries;
    EXPECT_EQ(MetadataHandling::UserSchema(entries)->what(), "first");
    TSPreferences::instance().setValue("UserUnits", "mm");
    EXPECT_EQ(MetadataHandling::UserSchema(entries)->what(), "first");
    // The data folder preference still names the first folder. The second schema is found because
    // it lies beside the file that DatabaseSpec names.
    TSPreferences::instance().setValue("DatabaseSpec", ustring(other.path() + "/db"));
    EXPECT_EQ(MetadataHandling::UserSchema(entries)->what(), "second");
    // The preferences are one instance for the whole process, and DataFolder does not restore this
    // value when it is destroyed.
    TSPreferences::instance().setValue("DatabaseSpec", ustring());
}

TEST(UserSchema, ConfiguredNamesAndConcurrentFirstLoad) {
    DataFolder data;
    data.write("fields.list", "BkNo (z)\n");
    data.write("types.list", "a\tb\tBkNo\tlZ1F\tBooking #\n");
    setConfigValue("TSFIELDS", "fields.list");
    setConfigValue("TSTYPES", "types.list");
    // DataFolder left the cache empty, so the eight threads compete for the first load. Each has
    // its own entry list and its own slot in a vector sized beforehand, which leaves the schema
    // code as the shared part.
    std::vector<std::thread> threads;
    std::vector<ustring> results(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&results, i] {
            std::vector<UserFieldEntry> entries;
            results[i] = MetadataHandling::UserSchema(entries)->what();
        });
    for (auto& thread : threads)
        thread.join();
    // The names are cleared after the joins, since a thread still loading would otherwise look for
    // the default files.
    clearConfigValues();
    for (const ustring& what : results)
        EXPECT_EQ(what, "user");
}

// Flattens a field list to the names of its elements, in order, as repeated "order" strings.
// Without elements the count stays 0 and the result is empty.
umessage elementsOnly(const std::shared_ptr<umessage>& list) {
    umessage out;
    uint64_t count = 0;
    list->value_count("elements", count);
    for (uint64_t i = 0; i < count; ++i)
        out.add_string("order", list->message_at("elements", i).what());
    return out;
}

TEST(FieldList, MergeOrderSharedAndPredefined) {
    umessage base = fromJson(R"({"what":"base","elements":[
        {"what":"section","shared":true},{"what":"colour"},{"what":"BkNo"}]})");
    umessage user = fromJson(R"({"what":"user","elements":[{"what":"section"},{"what":"Zzzz"}]})");
    // The section field is in both schemas: it gives up its place in the base and appears at its
    // place among the user's fields, so 3 + 2 elements merge into 4.
    umessage merged = mergeFieldSchemas(base, user);
    EXPECT_EQ(merged.what(), "base+user");
    std::vector<ustring> order;
    for (uint64_t i = 0; i < 4; ++i)
        order.push_back(merged.message_at("elements", i).what());
    EXPECT_EQ(order, (std::vector<ustring>{"colour", "BkNo", "section", "Zzzz"}));
    // The user's section does not say shared; the flag is carried over from the base element.
    EXPECT_TRUE(merged.message_at("elements", 2).bool_at_path_or("shared", false));
    // With one side empty the other comes back unchanged, without a joined name.
    EXPECT_EQ(mergeFieldSchemas(umessage(), user), user);
    EXPECT_EQ(mergeFieldSchemas(base, umessage()), base);
}

TEST(FieldList, StandardFieldsComeFirstAndPredefinedValuesAttach) {
    DataFolder data;
    data.write("TSFields.txt", "BkNo (A, b)\nNone (x)\n");
    data.write("TSTypes.txt", "a\tb\tBkNo\tlZ1F\tBooking #\n");
    auto list = ticketFieldList(false);
    const umessage order = elementsOnly(list);
    std::vector<ustring> names;
    // A missing entry reads as an empty string, so a list that is too short fails the comparison
    // below.
    for (uint64_t i = 0; i < 10; ++i)
        names.push_back(order.string_or("order", i, ""));
    EXPECT_EQ(names,
              (std::vector<ustring>{"operator", "settings", "country", "publisher", "publication",
                                    "section", "style", "colour", "size_name", "size_value"}));
    MetadataSchema schema(list);
    umessage bkNo;
    ASSERT_TRUE(schema.findElement("BkNo", bkNo));
    EXPECT_EQ(predefinedValues(bkNo), (std::vector<ustring>{"A", "b"}));
    EXPECT_EQ(bkNo.string_value("title"), "Booking #");
    // None has a predefined value but no line in the types file, and values alone do not make a
    // field.
    EXPECT_FALSE(schema.findElement("None", bkNo));
}

// A date format turns into a pattern that captures year, month and day, and a replacement that
// reorders them: with dd-mm-yyyy, 2024-03-09 becomes 09-03-2024. For yymmdd the century stays
// outside the first group, giving 240309. Upper and lower case are equal. Text lacking one of the
// three parts, such as yy.mm, is taken as a pattern with an empty replacement, and an array
// supplies both directly.
TEST(FieldList, FileNameFormats) {
    struct Case {
        const char* json;
        const char* pattern;
        const char* replacement;
    } cases[] = {
        {R"({"filenameformat":"YYYY-MM-DD"})", "(\\d\\d\\d\\d)-(\\d\\d)-(\\d\\d)", "$1-$2-$3"},
        {R"({"filenameformat":"dd-mm-yyyy"})", "(\\d\\d\\d\\d)-(\\d\\d)-(\\d\\d)", "$3-$2-$1"},
        {R"({"filenameformat":"yymmdd"})", "\\d\\d(\\d\\d)-(\\d\\d)-(\\d\\d)", "$1$2$3"},
        {R"({"filenameformat":"yy.mm"})", "yy.mm", ""},
        {R"j({"filenameformat":["A(.)","B$1"]})j", "A(.)", "B$1"},
        {R"({"title":"x"})", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto [pattern, replacement] = fileNameFormat(fromJson(c.json));
        EXPECT_EQ(pattern, c.pattern);
        EXPECT_EQ(replacement, c.replacement);
    }
}

TEST(FieldList, NameTemplateIdentifiersAreUnique) {
    DataFolder data;
    data.write("TSFields.txt", "BkNo\nOwnF\n");
    data.write("TSTypes.txt", "a\tb\tBkNo\tlZ1F\tBooking #\na\tb\tOwnF\tSZ00\tOwn\n");
    // The junk pair must be gone afterwards: the call replaces the list rather than appending to
    // it.
    std::vector<std::pair<ustring, ustring>> ids{{"junk", ""}};
    nameTemplateIdentifiers(ids);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front().first, "NAME");
    std::set<ustring> seen;
    for (const auto& id : ids)
        EXPECT_TRUE(seen.insert(id.first).second) << id.first;
    EXPECT_TRUE(seen.count("OwnF"));
    // GVer stands in neither text file, so the identifiers also cover names beyond the user's
    // fields.
    EXPECT_TRUE(seen.count("GVer"));
}

// The authored base schemas: every element's format is what the format-code
// rule gives for its codes, so ticket readers and editor agree.
TEST(BaseFieldSchemas, FormatsFollowTheFormatCodeRule) {
    for (bool gwg : {true, false}) {
        auto schema = baseFieldSchema(gwg);
        uint64_t count = 0;
        ASSERT_TRUE(schema->value_count("elements", count)) << "base schema missing";
        // These counts are fixed, so adding or removing an element in a base schema means changing
        // them too.
        EXPECT_EQ(count, gwg ? 20u : 10u);
        for (uint64_t i = 0; i < count; ++i) {
            const umessage element = schema->message_at("elements", i);
            SCOPED_TRACE(element.what().str());
            SchemaFormat format = schemaFormatFor(element.what(), element.string_value("psformat"));
            ASSERT_TRUE(format.ok);
            EXPECT_EQ(element.string_value("format"), format.pattern);
        }
    }
    umessage advertiser;
    // The wrapper gets a copy, which keeps the schema returned by baseFieldSchema out of its
    // hands.
    MetadataSchema merged(std::make_shared<umessage>(*baseFieldSchema(false)));
    ASSERT_TRUE(merged.findElement("ACNm", advertiser));
    EXPECT_TRUE(advertiser.bool_at_path_or("shared", false));
    umessage runDate;
    ASSERT_TRUE(merged.findElement("RnDt", runDate));
    // The three groups are joined without separators; how many digits of the year they hold
    // depends on the pattern, which is not compared here.
    EXPECT_EQ(fileNameFormat(runDate).second, "$1$2$3");
}

} // namespace
