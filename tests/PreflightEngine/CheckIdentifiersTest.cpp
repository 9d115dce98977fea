// The check identifiers and record keys: the groups and their sizes, one
// shipped description per identifier and nothing else described, and
// byte-for-byte look-up.
#include "Checks/CheckIdentifiers.h"
#include "EngineTestSupport.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using enginetest::ListFixture;

namespace {

// The member names of the outermost object of a JSON text, duplicates
// included, so that a name written twice (which a record reader keeps once)
// is seen.
std::vector<std::string> TopLevelNames(const std::string& json) {
    // This is a small scanner rather than a parser. A string counts as a name only directly after
    // the outermost opening brace or after a comma at depth 1. For {"a":"b","c":{"d":1}} it
    // returns a and c: "b" follows a name, and "d" lies at depth 2.
    std::vector<std::string> names;
    int depth = 0;
    bool expectName = false;
    for (size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (c == '"') {
            std::string text;
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                // The character after a backslash is kept as it stands, so an escaped quote does
                // not end the string. Other escapes are not decoded: \n in a name yields a plain
                // n.
                if (json[i] == '\\' && i + 1 < json.size())
                    ++i;
                text += json[i];
            }
            if (depth == 1 && expectName)
                names.push_back(text);
            // Cleared after any string, so that a string value is not taken for the next name.
            expectName = false;
        } else if (c == '{' || c == '[') {
            ++depth;
            // A nested object or array switches names off, and an outermost array never switches
            // them on.
            expectName = depth == 1 && c == '{';
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectName = true;
        }
    }
    return names;
}

} // namespace

TEST(CheckIdentifiers, GroupSizesAndDistinctTexts) {
    std::map<CheckIdentifierGroup, int> counts;
    std::set<ustring> texts;
    for (const CheckIdentifierEntry& entry : AllCheckIdentifiers()) {
        SCOPED_TRACE(entry.identifier->str());
        // A group not seen before starts at zero, so a group without entries would fail its count
        // below rather than go unnoticed.
        ++counts[entry.group];
        EXPECT_TRUE(texts.insert(*entry.identifier).second) << "listed twice";
        EXPECT_FALSE(entry.identifier->empty());
        // Settings, and only settings, begin "Setting_".
        EXPECT_EQ(entry.identifier->find("Setting_") == 0,
                  entry.group == CheckIdentifierGroup::kSettings);
        // Addresses are compared, not texts: the look-up must return the very element of the table
        // being walked, which is why the loop takes entries by reference.
        EXPECT_EQ(FindCheckIdentifier(entry.identifier->view()), &entry);
    }
    // The group counts below add up to this total: 23 + 5 + 198 + 56 + 1 + 39 = 322. An identifier
    // added to the table changes both its group's count and this one.
    EXPECT_EQ(texts.size(), 322u);
    EXPECT_EQ(counts[CheckIdentifierGroup::kSettings], 23);
    EXPECT_EQ(counts[CheckIdentifierGroup::kClosingResults], 5);
    EXPECT_EQ(counts[CheckIdentifierGroup::kCheckProblems], 198);
    EXPECT_EQ(counts[CheckIdentifierGroup::kModelProblems], 56);
    EXPECT_EQ(counts[CheckIdentifierGroup::kApplicationProblem], 1);
    EXPECT_EQ(counts[CheckIdentifierGroup::kNamedByNoCode], 39);

    // A few constants in their groups, spelled as the profiles spell them.
    struct Case {
        const ustring& constant;
        const char* text;
        CheckIdentifierGroup group;
    } cases[] = {
        {checkid::NoWorries, "NoWorries", CheckIdentifierGroup::kClosingResults},
        {checkid::PDFMultiPage, "PDFMultiPage", CheckIdentifierGroup::kCheckProblems},
        {checkid::WrongPluginVersion, "WrongPluginVersion", CheckIdentifierGroup::kModelProblems},
        {checkid::NoPDFCreated, "NoPDFCreated", CheckIdentifierGroup::kApplicationProblem},
        {checkid::TypeAreaWarning, "TypeAreaWarning", CheckIdentifierGroup::kNamedByNoCode},
        {checkid::PlacedGraphicHasOveriddenProfile, "PlacedGraphicHasOveriddenProfile",
         CheckIdentifierGroup::kNamedByNoCode},
        {checkid::Setting_TACSampleSize, "Setting_TACSampleSize", CheckIdentifierGroup::kSettings},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.constant, c.text);
        const CheckIdentifierEntry* entry = FindCheckIdentifier(c.text);
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(entry, nullptr) << c.text;
        EXPECT_EQ(entry->group, c.group) << c.text;
    }
}

TEST(CheckIdentifiers, EachHasExactlyOneShippedDescription) {
    // The raw file is scanned as well as the loaded table, since only the text still shows a name
    // that was written twice.
    std::ifstream in(enginetest::SourcePath("resources/PDFDetectableProblemDescriptions.json"),
                     std::ios::binary);
    ASSERT_TRUE(in.good()) << "PDFDetectableProblemDescriptions.json is missing";
    std::stringstream text;
    text << in.rdbuf();
    std::map<std::string, int> described;
    for (const std::string& name : TopLevelNames(text.str()))
        ++described[name];
    ASSERT_FALSE(described.empty());
    for (const CheckIdentifierEntry& entry : AllCheckIdentifiers()) {
        // Indexing the map gives 0 for an identifier without description and 2 for one described
        // twice, so both fail. It also inserts the missing name, which is harmless to the loop
        // below because that name is an identifier.
        EXPECT_EQ(described[entry.identifier->str()], 1) << entry.identifier->str();
        EXPECT_FALSE(enginetest::CommittedTable().find(*entry.identifier).empty());
    }
    // Nothing is described that is not an identifier.
    for (const auto& [name, count] : described)
        EXPECT_NE(FindCheckIdentifier(name), nullptr) << name;
}

TEST(CheckIdentifiers, LookUpIsByteForByte) {
    // Each text misses an existing identifier by letter case, a trailing space or a trailing
    // newline; the empty text must find nothing either.
    for (const char* text : {"hairline", "HAIRLINE", "Hairline ", "", "NoWorries\n"})
        EXPECT_EQ(FindCheckIdentifier(text), nullptr) << text;
    EXPECT_NE(FindCheckIdentifier("Hairline"), nullptr);
    EXPECT_TRUE(enginetest::CommittedTable().find(ustring("hairline")).empty());
    for (const CheckIdentifierEntry& entry : AllCheckIdentifiers())
        EXPECT_NE(*entry.identifier, checkid::EmptyIdentifier);

    // A profile entry whose name differs from a check's only in case sets
    // nothing: the check keeps its description's default. (The fixture has no
    // colour-style profiles, which the resolution logs.)
    testsupport::LogSinkGuard quiet(nullptr);
    ListFixture f(R"({"Hairline": {"type": "boolean", "defaults": {"sev": "warn"}}})");
    f.bind(R"({"mvs":{"checks":{"hairline":{"sev":"fault"}}}})");
    // The severity stays 3, the "warn" of the description, because "hairline" in the profile does
    // not reach "Hairline".
    EXPECT_EQ(f.list.getSetting(checkid::Hairline).severity, 3);
    EXPECT_TRUE(f.list.getSetting(ustring("hairline")).empty());
    f.bind(R"({"mvs":{"checks":{"Hairline":{"sev":"fault"}}}})");
    // The counterpart with the exact spelling: "fault" now arrives as 4, which shows that the
    // first result came from the name and not from a profile that was ignored.
    EXPECT_EQ(f.list.getSetting(checkid::Hairline).severity, 4);
}

TEST(CheckIdentifiers, RecordKeys) {
    std::set<ustring> keys;
    for (const ustring* key : AllRecordKeys()) {
        EXPECT_FALSE(key->empty());
        // A repeated key fails here by name; the size below then fixes the number of distinct
        // keys.
        EXPECT_TRUE(keys.insert(*key).second) << key->str() << " listed twice";
    }
    EXPECT_EQ(keys.size(), 100u);
    EXPECT_EQ(recordkey::PDFLevelPath, "PDFLevel/PDF%1");
    EXPECT_EQ(recordkey::operator_, "operator");
    EXPECT_EQ(recordkey::StyleSpotAsProcess, "Style/SpotAsProcess");
    EXPECT_EQ(recordkey::spot_as_process, "spot_as_process");
}
