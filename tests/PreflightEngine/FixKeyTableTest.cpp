// The fix-key table of tests/data/fixing/fix_rows*.json against the engine's
// fix run: for every row the row's fixture is checked under checks-1.mvs
// with the row's settings (in the row's ticket), fixed by fixFile with that
// check's report, and the fixed file is checked again. The row's key must
// be gone and no key may appear that the source did not have; the fixed
// file must pass qpdf --check and draw in Ghostscript, every re-encoded
// stream must filter (qpdf) to the source's data, every stream the row says
// the fix rewrites must differ from it, and the row's read-back must hold
// on what qpdf and pdfinfo say of the fixed file.
#include "Checks/AJobChecker.h"
#include "EngineTestSupport.h"
#include "PDFPreflight.h"
#include "PreflightFixtures.h"
#include "PreflightProfileSupport.h"
#include "Runs/CheckRun.h"
#include "Settings/RunSupport.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace fix_key_table_test {

using preflightfixtures::Json;
using preflightfixtures::ParseJson;
using preflightfixtures::ReadText;

namespace {

std::string FixingData() {
    return std::string(TS_SOURCE_DIR) + "/tests/data/fixing";
}

// The fixtures that make_fixtures.py wrote into the build tree.
std::string FixturePath(const std::string& inName) {
    return std::string(TS_FIXING_FIXTURES) + "/" + inName + ".pdf";
}

// The rows of every tests/data/fixing/fix_rows*.json, in file-name order,
// and the union of their "withoutRow" lists (each file holds the rows of
// some families, so that tables written side by side merge without
// conflicts).
const Json& Rows() {
    static const Json rows = [] {
        Json table;
        table.kind = Json::kObject;
        Json& all = table.members["rows"];
        all.kind = Json::kArray;
        Json& without = table.members["withoutRow"];
        without.kind = Json::kObject;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(FixingData())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("fix_rows", 0) == 0 && entry.path().extension() == ".json")
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        EXPECT_FALSE(files.empty()) << "tests/data/fixing/fix_rows*.json are missing";
        for (const std::filesystem::path& file : files) {
            Json parsed;
            const std::string name = file.filename().string();
            EXPECT_TRUE(ParseJson(ReadText(file.string()), parsed)) << name << " is not JSON";
            EXPECT_FALSE(parsed["rows"].items.empty()) << name << " has no row";
            for (const Json& row : parsed["rows"].items)
                all.items.push_back(row);
            for (const auto& [fixture, reason] : parsed["withoutRow"].members)
                EXPECT_TRUE(without.members.emplace(fixture, reason).second)
                    << fixture << " is listed without a row twice";
        }
        return table;
    }();
    return rows;
}

std::string RowName(const Json& inRow) {
    return inRow["fixture"].text + " | " + inRow["key"].text + " | " + inRow["shows"].text;
}

// JSON text of a value of the table (the settings of a key).
std::string JsonText(const Json& inValue) {
    switch (inValue.kind) {
    case Json::kNull:
        return "null";
    case Json::kBool:
        return inValue.flag ? "true" : "false";
    case Json::kNumber: {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out.precision(17);
        out << inValue.number;
        return out.str();
    }
    case Json::kString:
        return "\"" + inValue.text + "\"";
    case Json::kArray: {
        std::string out = "[";
        for (const Json& item : inValue.items)
            out += (out.size() > 1 ? "," : "") + JsonText(item);
        return out + "]";
    }
    case Json::kObject: {
        std::string out = "{";
        for (const auto& [name, value] : inValue.members)
            out += (out.size() > 1 ? ",\"" : "\"") + name + "\":" + JsonText(value);
        return out + "}";
    }
    }
    return "null";
}

// The row's profile: checks-1.mvs with the row's settings in place of its
// own, in the row's ticket (one without destinations when it names none);
// with the check's report when given.
WTicketT RowProfile(const Json& inRow, const umessage* inPreviousReport) {
    const std::string ticketName = inRow.has("ticket") ? inRow["ticket"].text : "none.json";
    umessage ticket = enginetest::Record(preflightprofiles::DataText("tickets/" + ticketName));
    umessage profile = enginetest::Record(preflightprofiles::DataText("checks-1.mvs"));
    std::shared_ptr<umessage> checks;
    EXPECT_TRUE(profile.get_message_ptr("checks", 0, checks) && checks);
    for (const auto& [key, settings] : inRow["settings"].members) {
        checks->erase(ustring(key));
        checks->add_message_copy(ustring(key), enginetest::Record(JsonText(settings)));
    }
    ticket.append<umessage>("mvs", umessage_details::type_message,
                            std::make_shared<umessage>(profile));
    if (inPreviousReport != nullptr)
        ticket.add_message_copy("previous_report", *inPreviousReport);
    return WTicketT(std::make_shared<umessage>(ticket));
}

using Tables = preflightprofiles::RunTables;

struct Engine {
    umessage context;
    PDFPreflight engine{&context};
    Engine() {
        engine.settings().setTables(&Tables::Get().descriptions, &Tables::Get().standards);
        engine.settings().setResourceLocator(Tables::Get().resources.locator());
    }
};

// The keys a check run of the file records, and its report.
std::set<std::string> CheckKeys(const std::string& inPath, const WTicketT& inProfile,
                                umessage& outReport) {
    testsupport::LogSinkGuard quiet(nullptr);
    Engine engine;
    std::set<std::string> keys;
    SettingsBinding binding(engine.engine.settings(), inProfile, SettingsBinding::kRun);
    std::shared_ptr<LPdfPDFDoc> doc =
        OpenRunDocument(UFileSpecCore(ustring(inPath)), engine.engine.context());
    ScopedCheckRunObserver observer([&](const AJobChecker& inChecker, const CheckRunTimes&) {
        for (const auto& record : inChecker.Problems().records())
            keys.insert(record->key().str());
    });
    RunPreflight(engine.engine, *doc, outReport, true);
    return keys;
}

pdfroundtrip::ProgramResult RunTool(const std::vector<std::string>& inArgv) {
    return pdfroundtrip::RunProgram(inArgv);
}

Json QpdfJson(const std::string& inPath) {
    const pdfroundtrip::ProgramResult r = RunTool({"qpdf", "--json", inPath});
    EXPECT_TRUE(r.started && r.exitCode == 0) << "qpdf --json " << inPath << ": " << r.output;
    Json json;
    EXPECT_TRUE(ParseJson(r.output, json)) << inPath;
    return json;
}

// The objects of qpdf's JSON ("trailer", "obj:N G R").
const Json& Objects(const Json& inJson) {
    static const Json none;
    return inJson["qpdf"].items.size() > 1 ? inJson["qpdf"].items[1] : none;
}

// The value a path names: tokens from "trailer" or "obj:N G R", references
// followed, numbers indexing arrays. Null when something on the way is
// missing.
Json Resolve(const Json& inObjects, const std::string& inPath) {
    std::istringstream tokens(inPath);
    std::string token;
    Json at;
    int steps = 0;
    auto follow = [&](Json value) {
        // A reference: "N G R".
        for (int guard = 0; guard < 32 && value.kind == Json::kString && value.text.size() > 4 &&
                            value.text.compare(value.text.size() - 2, 2, " R") == 0;
             ++guard) {
            const Json& object = inObjects["obj:" + value.text];
            value = object.has("stream") ? object["stream"]["dict"] : object["value"];
        }
        return value;
    };
    while (tokens >> token) {
        if (steps++ == 0) {
            // "obj:N" names object N of generation 0.
            if (token.rfind("obj:", 0) == 0 && !inObjects.has(token))
                token += " 0 R";
            const Json& object = inObjects[token];
            at = follow(object.has("stream") ? object["stream"]["dict"] : object["value"]);
            continue;
        }
        if (at.kind == Json::kArray) {
            const size_t index = size_t(std::stoul(token));
            at = index < at.items.size() ? follow(at.items[index]) : Json();
        } else {
            at = follow(at[token]);
        }
    }
    return at;
}

// The object numbers of the streams a path names: its last step is read
// without following the reference, so that a stream (or an array of them,
// as page contents may be) gives its number.
std::vector<std::string> StreamNumbers(const Json& inObjects, const std::string& inPath) {
    const size_t last = inPath.find_last_of(' ');
    if (last == std::string::npos)
        return {};
    const Json at = Resolve(inObjects, inPath.substr(0, last));
    const std::string step = inPath.substr(last + 1);
    Json raw;
    if (at.kind == Json::kArray) {
        const size_t index = size_t(std::stoul(step));
        raw = index < at.items.size() ? at.items[index] : Json();
    } else {
        raw = at[step];
    }
    std::vector<std::string> numbers;
    for (const Json& item : raw.kind == Json::kArray ? raw.items : std::vector<Json>{raw})
        if (item.kind == Json::kString && item.text.size() > 4 &&
            item.text.compare(item.text.size() - 2, 2, " R") == 0)
            numbers.push_back(item.text.substr(0, item.text.find(' ')));
    return numbers;
}

std::vector<std::string> Tokens(const std::string& inText) {
    std::istringstream in(inText);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;)
        tokens.push_back(token);
    return tokens;
}

// Whether the phrase's tokens follow one another in the tokens.
bool HasPhrase(const std::vector<std::string>& inTokens, const std::string& inPhrase) {
    const std::vector<std::string> phrase = Tokens(inPhrase);
    return !phrase.empty() && std::search(inTokens.begin(), inTokens.end(), phrase.begin(),
                                          phrase.end()) != inTokens.end();
}

// The object number a path names: "obj:N", or a path whose last entry is a
// reference; empty when it names none.
std::string ReferencedObject(const Json& inObjects, const std::string& inPath) {
    const size_t last = inPath.find_last_of(' ');
    std::string reference;
    if (inPath.rfind("obj:", 0) == 0 && last == std::string::npos) {
        reference = inPath.substr(4) + " 0 R";
    } else if (last != std::string::npos) {
        const Json container = Resolve(inObjects, inPath.substr(0, last));
        const std::string token = inPath.substr(last + 1);
        const Json& value =
            container.kind == Json::kArray
                ? (std::stoul(token) < container.items.size() ? container.items[std::stoul(token)]
                                                              : Json())
                : container[token];
        if (value.kind == Json::kString)
            reference = value.text;
    }
    if (reference.size() < 5 || reference.compare(reference.size() - 2, 2, " R") != 0)
        return std::string();
    return reference.substr(0, reference.find(' '));
}

// A field of what pdfinfo printed of the file.
std::string PdfInfoField(const pdfroundtrip::ProgramResult& r, const std::string& inPath,
                         const std::string& inField) {
    EXPECT_TRUE(r.started && r.exitCode == 0) << "pdfinfo " << inPath << ": " << r.output;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(inField + ":", 0) == 0) {
            const size_t value = line.find_first_not_of(' ', inField.size() + 1);
            return value == std::string::npos ? "" : line.substr(value);
        }
    return "(no " + inField + ")";
}

std::string Join(const std::set<std::string>& inKeys) {
    std::string out;
    for (const std::string& key : inKeys)
        out += (out.empty() ? "" : ", ") + key;
    return out.empty() ? "(none)" : out;
}

// The stream objects whose Filter entry the fix changed while their image
// entries stayed: an image converted to other colours or resampled holds
// other data, which no re-encoding check applies to.
std::vector<std::string> ReencodedStreams(const Json& inSource, const Json& inFixed) {
    std::vector<std::string> changed;
    for (const auto& [name, object] : Objects(inSource).members) {
        if (!object.has("stream"))
            continue;
        const Json& fixed = Objects(inFixed)[name];
        if (!fixed.has("stream"))
            continue;
        const Json& before = object["stream"]["dict"];
        const Json& after = fixed["stream"]["dict"];
        const auto same = [&](const char* inKey) {
            return JsonText(before[inKey]) == JsonText(after[inKey]);
        };
        if (!same("/Filter") && same("/ColorSpace") && same("/Width") && same("/Height") &&
            same("/BitsPerComponent"))
            changed.push_back(name.substr(4, name.find(' ') - 4));
    }
    return changed;
}

std::string FilteredData(const std::string& inPath, const std::string& inNumber) {
    const pdfroundtrip::ProgramResult r = RunTool({"qpdf", inPath, "--show-object=" + inNumber,
                                                   "--filtered-stream-data", "--decode-level=all"});
    EXPECT_TRUE(r.started && r.exitCode == 0)
        << "qpdf --show-object=" << inNumber << " " << inPath << ": " << r.output;
    return r.output;
}

// What qpdf and pdfinfo say of one file, each asked once: a row reads the
// same streams in several of its checks, and the rows of one fixture read
// the same source.
class FileFacts {
  public:
    explicit FileFacts(std::string inPath) : mPath(std::move(inPath)) {}
    const Json& json() {
        if (!mJson)
            mJson = std::make_unique<Json>(QpdfJson(mPath));
        return *mJson;
    }
    const std::string& filtered(const std::string& inNumber) {
        auto it = mFiltered.find(inNumber);
        if (it == mFiltered.end())
            it = mFiltered.emplace(inNumber, FilteredData(mPath, inNumber)).first;
        return it->second;
    }
    std::string info(const std::string& inField) {
        if (!mInfo)
            mInfo = std::make_unique<pdfroundtrip::ProgramResult>(RunTool({"pdfinfo", mPath}));
        return PdfInfoField(*mInfo, mPath, inField);
    }

  private:
    std::string mPath;
    std::unique_ptr<Json> mJson;
    std::map<std::string, std::string> mFiltered;
    std::unique_ptr<pdfroundtrip::ProgramResult> mInfo;
};

// The facts of a fixture, kept for the process (the fixtures never change).
FileFacts& FixtureFacts(const std::string& inPath) {
    static std::map<std::string, std::unique_ptr<FileFacts>> facts;
    std::unique_ptr<FileFacts>& slot = facts[inPath];
    if (!slot)
        slot = std::make_unique<FileFacts>(inPath);
    return *slot;
}

class FixKeyTable : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Tables::Get().failure().empty()) << Tables::Get().failure();
        for (const char* tool : {"qpdf", "gs", "pdfinfo"})
            ASSERT_TRUE(pdfroundtrip::IsProgramInstalled(tool))
                << tool << " is not installed (scripts/setup installs it)";
        ASSERT_TRUE(std::filesystem::exists(std::string(TS_FIXING_FIXTURES) + "/manifest.json"))
            << "the build did not run tests/data/fixing/make_fixtures.py";
        ASSERT_FALSE(Rows()["rows"].items.empty());
    }
};

TEST_F(FixKeyTable, RowsNameWrittenFixturesAndKnownKeys) {
    Json manifest;
    ASSERT_TRUE(ParseJson(ReadText(std::string(TS_FIXING_FIXTURES) + "/manifest.json"), manifest));
    std::set<std::string> written;
    for (const Json& file : manifest["files"].items)
        written.insert(file["name"].text);
    std::set<std::string> used;
    for (const Json& row : Rows()["rows"].items) {
        SCOPED_TRACE(RowName(row));
        EXPECT_EQ(written.count(row["fixture"].text + ".pdf"), 1u) << "not a written fixture";
        used.insert(row["fixture"].text + ".pdf");
        EXPECT_TRUE(row["settings"].has(row["key"].text)) << "the row's key has no settings";
        EXPECT_TRUE(enginetest::CommittedDescriptions().has_field(ustring(row["key"].text)))
            << "not a key of the problem descriptions";
        EXPECT_FALSE(row["readback"].items.empty()) << "nothing is read back";
        for (const auto& [key, reason] : row["newKeys"].members)
            EXPECT_FALSE(reason.text.empty()) << key << " has no reason";
    }
    // Every fixture serves some row, or is listed without one with its
    // reason (and only then).
    const Json& without = Rows()["withoutRow"];
    for (const std::string& file : written) {
        const bool listed = without.has(file);
        EXPECT_NE(used.count(file) == 1u, listed) << file;
        if (listed)
            EXPECT_FALSE(without[file].text.empty()) << file << " has no reason";
    }
}

// The rows run in shards of neighbouring rows (the rows of one fixture stand
// together, and share what qpdf says of it), so that the test runner spreads
// the check and fix runs over its jobs and no shard runs long.
constexpr size_t kRowShards = 24;

class FixKeyTableRows : public FixKeyTable, public ::testing::WithParamInterface<size_t> {};

TEST_P(FixKeyTableRows, KeyGoesAndTheFixedFileHolds) {
    const std::vector<Json>& rows = Rows()["rows"].items;
    const size_t first = rows.size() * GetParam() / kRowShards;
    const size_t end = rows.size() * (GetParam() + 1) / kRowShards;
    for (size_t index = first; index < end; ++index) {
        const Json& row = rows[index];
        SCOPED_TRACE(RowName(row));
        const std::string source = FixturePath(row["fixture"].text);
        ASSERT_TRUE(std::filesystem::exists(source)) << source;
        enginetest::TempFolder out;

        // The check of the source, then its fix with that check's report.
        umessage report;
        const std::set<std::string> before = CheckKeys(source, RowProfile(row, nullptr), report);
        ASSERT_EQ(before.count(row["key"].text), 1u)
            << "the source does not show the key; it shows " << Join(before);
        umessage fixReport;
        {
            testsupport::LogSinkGuard quiet(nullptr);
            Engine engine;
            engine.engine.fixFile(UFileSpecCore(ustring(source)), RowProfile(row, &report),
                                  UFileSpecCore(ustring(out.path())), fixReport);
        }
        ASSERT_FALSE(fixReport.has_field("exception")) << fixReport.string_value("exception").str();
        const std::string fixed = out.path() + "/" + row["fixture"].text + ".pdf";
        ASSERT_TRUE(std::filesystem::exists(fixed));

        // The key is gone and nothing new appears.
        umessage recheck;
        const std::set<std::string> after = CheckKeys(fixed, RowProfile(row, nullptr), recheck);
        std::set<std::string> added;
        for (const std::string& key : after)
            if (!before.count(key) && !row["newKeys"].has(key))
                added.insert(key);
        EXPECT_EQ(after.count(row["key"].text), 0u) << "the key is still there";
        EXPECT_TRUE(added.empty()) << "new keys: " << Join(added);

        // Independent readers accept and draw the fixed file.
        const pdfroundtrip::ProgramResult check = RunTool({"qpdf", "--check", fixed});
        EXPECT_TRUE(check.started && check.exitCode == 0) << "qpdf --check: " << check.output;
        const pdfroundtrip::ProgramResult draw =
            RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r36", "-o",
                     "/dev/null", fixed});
        EXPECT_TRUE(draw.started && draw.exitCode == 0) << "gs: " << draw.output;
        EXPECT_EQ(draw.output.find("Error"), std::string::npos) << "gs: " << draw.output;

        // Re-encoding is lossless: what qpdf filters from each re-encoded
        // stream is what it filters from the source's. A row whose fix
        // rewrites streams on purpose names them: as a list of object numbers
        // (each must decode to other data), or as a count when the fix's own
        // data is judged by the read-back alone.
        FileFacts& sourceFacts = FixtureFacts(source);
        FileFacts fixedFacts(fixed);
        const Json& sourceJson = sourceFacts.json();
        const Json& fixedJson = fixedFacts.json();
        const Json& rewrittenEntry = row["rewritten"];
        std::set<std::string> rewritten;
        for (const Json& number : rewrittenEntry.items)
            rewritten.insert(number.text);
        const std::vector<std::string> changed = ReencodedStreams(sourceJson, fixedJson);
        if (rewrittenEntry.kind == Json::kArray || !row.has("rewritten")) {
            size_t reencoded = 0;
            for (const std::string& number : changed) {
                if (rewritten.count(number) != 0)
                    continue;
                ++reencoded;
                EXPECT_EQ(fixedFacts.filtered(number), sourceFacts.filtered(number))
                    << "object " << number << " decodes to other data";
            }
            EXPECT_EQ(double(reencoded), row["reencoded"].number) << "re-encoded streams";
            for (const std::string& number : rewritten)
                EXPECT_NE(fixedFacts.filtered(number), sourceFacts.filtered(number))
                    << "object " << number << " is not rewritten";
        } else {
            EXPECT_EQ(double(changed.size()), row["reencoded"].number + rewrittenEntry.number)
                << "re-encoded and rewritten streams";
        }

        // The change, as qpdf and pdfinfo read it.
        for (const Json& readback : row["readback"].items) {
            if (readback.has("content")) {
                // Content streams, as qpdf filters them, hold or lack
                // phrases of whitespace-separated tokens.
                const std::vector<std::string> numbers =
                    StreamNumbers(Objects(fixedJson), readback["content"].text);
                EXPECT_FALSE(numbers.empty()) << readback["content"].text << " names no stream";
                std::string text;
                for (const std::string& number : numbers)
                    text += fixedFacts.filtered(number) + "\n";
                const std::vector<std::string> tokens = Tokens(text);
                for (const Json& phrase : readback["has"].items)
                    EXPECT_TRUE(HasPhrase(tokens, phrase.text))
                        << readback["content"].text << " lacks \"" << phrase.text << "\":\n"
                        << text;
                for (const Json& phrase : readback["lacks"].items)
                    EXPECT_FALSE(HasPhrase(tokens, phrase.text))
                        << readback["content"].text << " has \"" << phrase.text << "\":\n"
                        << text;
                continue;
            }
            if (readback.has("pdfinfo")) {
                EXPECT_EQ(fixedFacts.info(readback["pdfinfo"].text), readback["equals"].text)
                    << "pdfinfo " << readback["pdfinfo"].text;
                continue;
            }
            if (readback.has("stream")) {
                // What qpdf filters from the stream the path refers to.
                const std::string number =
                    ReferencedObject(Objects(fixedJson), readback["stream"].text);
                ASSERT_FALSE(number.empty()) << readback["stream"].text << " names no stream";
                const std::string& data = fixedFacts.filtered(number);
                if (readback.has("contains")) {
                    EXPECT_NE(data.find(readback["contains"].text), std::string::npos)
                        << readback["stream"].text << ": " << data;
                }
                if (readback.has("lacks")) {
                    EXPECT_EQ(data.find(readback["lacks"].text), std::string::npos)
                        << readback["stream"].text << ": " << data;
                }
                continue;
            }
            const std::string& path = readback["path"].text;
            const Json value = Resolve(Objects(fixedJson), path);
            if (readback.has("absent"))
                EXPECT_TRUE(value.isNull()) << path << " is " << JsonText(value);
            if (readback.has("present"))
                EXPECT_FALSE(value.isNull()) << path << " is missing";
            if (readback.has("equals"))
                EXPECT_EQ(JsonText(value), JsonText(readback["equals"])) << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, FixKeyTableRows, ::testing::Range<size_t>(0, kRowShards));

} // namespace

} // namespace fix_key_table_test
