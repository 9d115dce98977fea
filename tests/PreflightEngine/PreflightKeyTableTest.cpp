// The key table of tests/data/preflight/expected_keys.json against the check
// run: for every row (a fixture under a profile, a ticket and an engine
// context) the run records exactly the keys of the row. The table is written
// from what the fixtures declare, so first the facts it relies on beyond
// those PreflightFixtureFactsTest confirms are checked with independent
// tools; then each row is run and its missing and extra keys are listed.
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Checks/AJobChecker.h"
#include "Document/LPdfPDFDoc.h"
#include "EngineTestSupport.h"
#include "PDFPreflight.h"
#include "PreflightFixtures.h"
#include "PreflightProfileSupport.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "Runs/CheckRun.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/RunSupport.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace preflight_key_table_test {

using preflightfixtures::FixtureFolder;
using preflightfixtures::Json;
using preflightfixtures::Manifest;
using preflightfixtures::ParseJson;
using preflightfixtures::ReadText;
using preflightfixtures::ScriptFolder;
using preflightprofiles::EffectiveProfile;

namespace {

const Json& Table() {
    static const Json table = [] {
        Json parsed;
        const std::string text = ReadText(ScriptFolder() + "/expected_keys.json");
        EXPECT_FALSE(text.empty()) << "tests/data/preflight/expected_keys.json is missing";
        EXPECT_TRUE(ParseJson(text, parsed)) << "expected_keys.json is not JSON";
        EXPECT_FALSE(parsed["rows"].items.empty()) << "expected_keys.json has no row";
        return parsed;
    }();
    return table;
}

std::string RowName(const Json& row) {
    std::string name = row["fixture"].text + " | " + row["profile"].text + " | " +
                       row["ticket"].text + " | " + row["context"].text;
    if (row.has("password"))
        name += " | password";
    return name;
}

std::string Join(const std::set<std::string>& keys) {
    std::string out;
    for (const std::string& key : keys)
        out += (out.empty() ? "" : ", ") + key;
    return out.empty() ? "(none)" : out;
}

// The engine contexts of contexts.json by name.
umessage NamedContext(const std::string& name) {
    const umessage file = enginetest::Record(preflightprofiles::DataText("contexts.json"));
    umessage entry, context;
    for (uint64_t i = 0; file.get_message_at("contexts", i, entry); ++i) {
        ustring entryName;
        entry.get_string("name", 0, entryName);
        if (entryName.str() == name && entry.get_message_at("context", 0, context))
            return context;
    }
    ADD_FAILURE() << "contexts.json has no context " << name;
    return umessage();
}

// What one run recorded.
struct Outcome {
    std::set<std::string> keys;
    std::string exception;
    // The separation analysis marked some image for reseparation.
    bool imageToReseparate = false;
};

using Tables = preflightprofiles::RunTables;

// Runs the row's fixture as the check job does, with the row's context (and
// password), ticket and profile.
Outcome RunRow(const Json& row) {
    const Tables& tables = Tables::Get();
    umessage context = NamedContext(row["context"].text);
    if (row.has("password"))
        context.add_string("password", ustring(row["password"].text));
    testsupport::LogSinkGuard quiet(nullptr);
    PDFPreflight engine(&context);
    engine.settings().setTables(&tables.descriptions, &tables.standards);
    engine.settings().setResourceLocator(tables.resources.locator());
    const WTicketT profile = EffectiveProfile(row["ticket"].text, row["profile"].text);
    const std::string path = FixtureFolder::Get().file(row["fixture"].text + ".pdf");

    Outcome outcome;
    umessage report;
    SettingsBinding binding(engine.settings(), profile, SettingsBinding::kRun);
    try {
        std::shared_ptr<LPdfPDFDoc> doc =
            OpenRunDocument(UFileSpecCore(ustring(path)), engine.context());
        // The checks object is seen through the run observer, the analysis
        // state through the driver's inspection.
        ScopedCheckRunObserver observer([&](const AJobChecker& inChecker, const CheckRunTimes&) {
            for (const auto& record : inChecker.Problems().records())
                outcome.keys.insert(record->key().str());
        });
        RunPreflight(engine, *doc, report, true, [&](const BDocumentStructure& inState) {
            for (const auto& item : inState.pageItems)
                if (const auto* image = dynamic_cast<const BImageItem*>(item.get()))
                    outcome.imageToReseparate =
                        outcome.imageToReseparate || (image->inkAnalysis && !image->stencilMask);
        });
    } catch (const std::exception& e) {
        outcome.exception = e.what();
    }
    return outcome;
}

class PreflightKeyTable : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FixtureFolder::Get().failure().empty()) << FixtureFolder::Get().failure();
        ASSERT_TRUE(Tables::Get().failure().empty()) << Tables::Get().failure();
        ASSERT_FALSE(Table()["rows"].items.empty());
    }
};

TEST_F(PreflightKeyTable, EveryFixtureHasItsBaseRowAndEveryRowNamesKnownData) {
    std::set<std::string> fixtures, based;
    for (const Json& f : Manifest()["fixtures"].items)
        fixtures.insert(f["name"].text);
    for (const Json& row : Table()["rows"].items) {
        SCOPED_TRACE(RowName(row));
        EXPECT_EQ(fixtures.count(row["fixture"].text), 1u) << "not a fixture of the manifest";
        for (const char* field : {"profile", "ticket"}) {
            const std::string relative = std::string(field) == "ticket"
                                             ? "/tickets/" + row[field].text
                                             : "/" + row[field].text;
            EXPECT_TRUE(std::filesystem::exists(ScriptFolder() + relative)) << relative;
        }
        EXPECT_FALSE(row["shows"].text.empty());
        for (const auto& [key, reason] : row["keys"].members)
            EXPECT_FALSE(reason.text.empty()) << key << " has no reason";
        if (row["profile"].text == "checks-1.mvs" && row["ticket"].text == "none.json" &&
            row["context"].text == "no-rights" && !row.has("password"))
            based.insert(row["fixture"].text);
    }
    EXPECT_EQ(based, fixtures) << "every fixture has a row with checks-1, no ticket, no rights";
}

TEST_F(PreflightKeyTable, FactsTheTableAddsToTheManifest) {
    // PreflightFixtureFactsTest confirms fonts, images, boxes, versions,
    // filters, intents, Info entries and inks; the table also relies on
    // these, read here with qpdf and the file system.
    struct Fact {
        const char* fixture;
        int unfiltered;      // streams other than XML metadata whose filters are
                             // all ASCII ones (none at all included)
        bool overHalfMB;     // above 0.5 MB (PDFFileSize's warn limit)
        bool title, creator; // Info has a Title; a Creator that is not empty
    } facts[] = {
        {"colours-spaces", 1, false, true, true},  {"fonts-mixed", 1, true, true, true},
        {"fonts-urw", 0, false, false, false},     {"doc-features", 2, false, false, false},
        {"doc-objstm", 2, false, false, false},    {"pages-geometry", 0, false, true, true},
        {"images-encoding", 0, false, true, true}, {"pdfx-default-cmyk", 0, false, true, true},
    };
    for (const Fact& fact : facts) {
        SCOPED_TRACE(fact.fixture);
        const std::string path = FixtureFolder::Get().file(std::string(fact.fixture) + ".pdf");
        EXPECT_EQ(std::filesystem::file_size(path) > 524288u, fact.overHalfMB);
        pdfroundtrip::ProgramResult r = pdfroundtrip::RunProgram({"qpdf", "--json", path});
        ASSERT_TRUE(r.started && r.exitCode == 0) << "qpdf: " << r.output;
        Json json;
        ASSERT_TRUE(ParseJson(r.output, json));
        int unfiltered = 0;
        std::string infoRef;
        for (const auto& [name, object] : json["qpdf"].items.at(1).members) {
            if (name == "trailer")
                infoRef = object["value"]["/Info"].text;
            const Json& dict = object["stream"]["dict"];
            if (!object.has("stream") || dict["/Type"].text == "/Metadata" ||
                dict["/Type"].text == "/XRef" || dict["/Type"].text == "/ObjStm")
                continue;
            std::vector<std::string> filters;
            if (dict["/Filter"].kind == Json::kString)
                filters.push_back(dict["/Filter"].text);
            for (const Json& f : dict["/Filter"].items)
                filters.push_back(f.text);
            bool ascii = true;
            for (const std::string& f : filters)
                ascii = ascii && (f == "/ASCIIHexDecode" || f == "/ASCII85Decode");
            unfiltered += ascii ? 1 : 0;
        }
        EXPECT_EQ(unfiltered, fact.unfiltered);
        const Json& info = json["qpdf"].items.at(1)["obj:" + infoRef]["value"];
        EXPECT_EQ(!info["/Title"].isNull(), fact.title);
        EXPECT_EQ(!info["/Creator"].isNull() && info["/Creator"].text != "u:", fact.creator);
    }
}

// The rows are run in shards (row index modulo the shard count), so that
// the test runner spreads the check runs over its jobs.
constexpr size_t kRowShards = 8;

class PreflightKeyTableRows : public PreflightKeyTable,
                              public ::testing::WithParamInterface<size_t> {};

TEST_P(PreflightKeyTableRows, EveryRowRecordsExactlyItsKeys) {
    const std::vector<Json>& rows = Table()["rows"].items;
    for (size_t index = GetParam(); index < rows.size(); index += kRowShards) {
        const Json& row = rows[index];
        const Outcome outcome = RunRow(row);
        std::set<std::string> expected;
        for (const auto& [key, reason] : row["keys"].members)
            expected.insert(key);
        // Keys that follow the separation analysis: expected exactly when
        // the analysis reports the fact.
        for (const auto& [key, reason] : row["measured"].members)
            if (outcome.imageToReseparate)
                expected.insert(key);
        std::set<std::string> missing, extra;
        for (const std::string& key : expected)
            if (!outcome.keys.count(key))
                missing.insert(key);
        for (const std::string& key : outcome.keys)
            if (!expected.count(key))
                extra.insert(key);
        // Disputes: the code departs from the rules there and the table
        // names the difference. A dispute that no longer holds fails, so
        // the table follows the code once it is settled.
        for (const auto& [key, dispute] : row["disputed"].members) {
            const std::string& side = dispute["code"].text;
            std::set<std::string>& differences = side == "omits" ? missing : extra;
            EXPECT_TRUE(side == "omits" || side == "adds") << RowName(row) << ": " << key;
            EXPECT_EQ(differences.erase(key), 1u)
                << RowName(row) << ": the dispute over " << key << " no longer holds";
            std::cout << "[ DISPUTED ] " << RowName(row) << ": the code " << side << " " << key
                      << " (" << dispute["why"].text << ")\n";
        }
        EXPECT_EQ(outcome.exception, row["exception"].text) << RowName(row);
        EXPECT_TRUE(missing.empty() && extra.empty())
            << RowName(row) << "\n  missing: " << Join(missing) << "\n  extra:   " << Join(extra);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, PreflightKeyTableRows, ::testing::Range<size_t>(0, kRowShards));

} // namespace

} // namespace preflight_key_table_test
