// The pdf-preflight program over the preflight fixtures: the shape of its
// lines and of its JSON record, the exit status against the severities it
// lists, its options (profiles by file and by name, tickets, contexts,
// passwords) and its errors. Which keys fire is the check families' matter
// and is not asserted here.
#include "PostProcessSupport.h"
#include "PreflightFixtures.h"
#include "log_sink_guard.h"
#include "utils/string/Utf8Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pdf_preflight_program_test {

#ifdef TS_PDF_PREFLIGHT

using preflightfixtures::FixtureFolder;
using preflightfixtures::Json;

namespace {

const std::string kData = preflightfixtures::ScriptFolder();

struct Outcome {
    int status = -1;
    std::string out, err;
    std::string json;
    std::string log;
};

std::string ReadFileText(const std::string& inPath) {
    return preflightfixtures::ReadText(inPath);
}

// Runs the program with --json and --log into a scratch folder; standard
// output and error are kept apart.
Outcome RunProgramWith(std::vector<std::string> inArguments) {
    const FixtureFolder& fixtures = FixtureFolder::Get();
    const std::string scratch = fixtures.scratch("pdf-preflight");
    Outcome outcome;
    std::vector<std::string> argv = {"bash", "-c", "\"$0\" \"$@\" 2>\"" + scratch + "/err\"",
                                     TS_PDF_PREFLIGHT};
    argv.insert(argv.end(), inArguments.begin(), inArguments.end());
    argv.insert(argv.end(), {"--json", scratch + "/out.json", "--log", scratch + "/out.log"});
    const pdfroundtrip::ProgramResult result = pdfroundtrip::RunProgram(argv);
    EXPECT_TRUE(result.started);
    outcome.status = result.exitCode;
    outcome.out = result.output;
    outcome.err = ReadFileText(scratch + "/err");
    outcome.json = ReadFileText(scratch + "/out.json");
    outcome.log = ReadFileText(scratch + "/out.log");
    return outcome;
}

std::vector<std::string> Lines(const std::string& inText) {
    std::vector<std::string> lines;
    std::istringstream in(inText);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A finished run: its lines and its JSON say the same, the status follows
// from the severities, the verdict closes the output.
void ExpectFinishedRun(const Outcome& inRun, const std::string& inWhat) {
    SCOPED_TRACE(inWhat);
    ASSERT_TRUE(inRun.status == 0 || inRun.status == 1) << inRun.err;
    EXPECT_EQ(inRun.err, "");
    const std::vector<std::string> lines = Lines(inRun.out);
    ASSERT_FALSE(lines.empty());
    static const std::regex keyLine(
        "([A-Za-z0-9_]+)\t(ignore|note|warn|fault)\tfix=([0-9]+)\tcount=([0-9]+)\t([^\t]*)");
    static const std::regex verdictLine(
        "verdict: faults=(yes|no) fixes=(yes|no) softproof=(yes|no)");
    std::smatch verdict;
    ASSERT_TRUE(std::regex_match(lines.back(), verdict, verdictLine)) << lines.back();

    Json json;
    ASSERT_TRUE(preflightfixtures::ParseJson(inRun.json, json)) << inRun.json;
    EXPECT_EQ(json["status"].number, inRun.status);
    EXPECT_FALSE(json.has("error"));
    EXPECT_EQ(json["keys"].kind, Json::kArray);
    ASSERT_EQ(json["keys"].items.size(), lines.size() - 1);
    EXPECT_EQ(json["verdict"]["faults"].flag, verdict[1] == "yes");
    EXPECT_EQ(json["verdict"]["fixes"].flag, verdict[2] == "yes");
    EXPECT_EQ(json["verdict"]["softproof"].flag, verdict[3] == "yes");

    std::set<std::string> keys;
    bool warnOrFault = false;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, keyLine)) << lines[i];
        const Json& entry = json["keys"].items[i];
        EXPECT_EQ(entry["key"].text, m[1].str());
        EXPECT_EQ(entry["severity"].text, m[2].str());
        EXPECT_EQ(entry["fix"].number, std::stod(m[3]));
        EXPECT_EQ(entry["count"].number, std::stod(m[4]));
        EXPECT_EQ(entry["text"].text, m[5].str());
        EXPECT_GE(std::stoi(m[4]), 1) << lines[i];
        EXPECT_FALSE(m[5].str().empty()) << lines[i];
        EXPECT_TRUE(keys.insert(m[1]).second) << "key listed twice: " << m[1];
        if (m[1] != "NoWorries" && m[1] != "NeedsSoftProof" && (m[2] == "warn" || m[2] == "fault"))
            warnOrFault = true;
    }
    EXPECT_EQ(inRun.status, warnOrFault ? 1 : 0);

    // The whole check report: the lines are its problems, one per key in
    // the order of the entries, and the verdict is its "checkReport".
    const Json& report = json["report"];
    ASSERT_EQ(report.kind, Json::kObject);
    EXPECT_FALSE(report.has("exception"));
    EXPECT_EQ(report["checkReport"]["hasFaults"].flag, verdict[1] == "yes");
    EXPECT_EQ(report["checkReport"]["needFixes"].flag, verdict[2] == "yes");
    EXPECT_EQ(report["checkReport"]["needSoftProof"].flag, verdict[3] == "yes");
    EXPECT_EQ(report["checkReport"]["forceOnHold"].kind, Json::kBool);
    EXPECT_EQ(report["pages"].kind, Json::kArray);
    std::vector<std::string> entryKeys;
    if (lines.size() > 1) {
        ASSERT_EQ(report["problems"].kind, Json::kArray);
    }
    for (const Json& entry : report["problems"].items) {
        const std::string key = entry["what"].text;
        if (std::find(entryKeys.begin(), entryKeys.end(), key) == entryKeys.end())
            entryKeys.push_back(key);
        EXPECT_TRUE(entry["desc"].kind == Json::kString || entry["desc"].kind == Json::kObject)
            << key;
        EXPECT_NE(std::string("ignore note warn fault").find(entry["sev"].text), std::string::npos)
            << key;
        for (const Json& item : entry["sub"].items)
            EXPECT_EQ(item["what"].text, key);
    }
    std::vector<std::string> lineKeys;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        lineKeys.push_back(lines[i].substr(0, lines[i].find('\t')));
    EXPECT_EQ(entryKeys, lineKeys);
    // "NoWorries" stands alone.
    if (keys.count("NoWorries")) {
        EXPECT_TRUE(keys.size() == 1 || (keys.size() == 2 && keys.count("NeedsSoftProof")));
    }
    // A fault (other than a soft-proof one) shows in the verdict.
    if (verdict[1] == "yes") {
        EXPECT_EQ(inRun.status, 1);
    }
}

void ExpectError(const Outcome& inRun, const std::string& inKind, const std::string& inWhat) {
    SCOPED_TRACE(inWhat);
    EXPECT_EQ(inRun.status, 2);
    EXPECT_EQ(inRun.out, "");
    const std::vector<std::string> lines = Lines(inRun.err);
    ASSERT_EQ(lines.size(), 1u) << inRun.err;
    EXPECT_EQ(lines[0].rfind("pdf-preflight: error: " + inKind, 0), 0u) << lines[0];
    // A usage error may come before --json was read.
    if (inKind == "usage" && inRun.json.empty())
        return;
    Json json;
    ASSERT_TRUE(preflightfixtures::ParseJson(inRun.json, json)) << inRun.json;
    EXPECT_EQ(json["status"].number, 2);
    EXPECT_FALSE(json["error"]["kind"].text.empty());
    if (!inKind.empty()) {
        EXPECT_EQ(json["error"]["kind"].text, inKind);
    }
    EXPECT_FALSE(json["error"]["reason"].text.empty());
    EXPECT_FALSE(json.has("keys"));
}

class PdfPreflightProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(FixtureFolder::Get().path().empty()) << FixtureFolder::Get().failure();
    }
    std::string Fixture(const std::string& inName) { return FixtureFolder::Get().file(inName); }
    std::string Scratch(const std::string& inName) {
        return FixtureFolder::Get().scratch("program-" + inName);
    }
};

// The fixtures run in shards of neighbouring fixtures, so that the test
// runner spreads the program's runs over its jobs and no shard runs long.
constexpr size_t kFixtureShards = 8;

class PdfPreflightFixtures : public PdfPreflightProgram,
                             public ::testing::WithParamInterface<size_t> {};

TEST_P(PdfPreflightFixtures, EveryFixtureEndsInLinesJsonAndAStatusThatAgree) {
    const std::string profile = kData + "/checks-1.mvs";
    const std::vector<Json>& fixtures = preflightfixtures::Manifest()["fixtures"].items;
    // Enough fixtures for every shard to check several.
    ASSERT_GE(fixtures.size(), 20u);
    size_t checked = 0;
    const size_t first = fixtures.size() * GetParam() / kFixtureShards;
    const size_t end = fixtures.size() * (GetParam() + 1) / kFixtureShards;
    for (size_t index = first; index < end; ++index) {
        const Json& fixture = fixtures[index];
        const std::string file = fixture["file"].text;
        std::vector<std::string> arguments = {Fixture(file), "--profile", profile};
        // The locked fixture is an error case of its own below.
        if (!fixture["password"].text.empty())
            continue;
        const Outcome run = RunProgramWith(arguments);
        // The library does not open AES-256 yet: the empty-password copy
        // may end in an error, which must still be one.
        if (file == "doc-encrypted-open.pdf" && run.status == 2) {
            ExpectError(run, "", file);
            continue;
        }
        ExpectFinishedRun(run, file);
        ++checked;
    }
    EXPECT_GE(checked, 20u / kFixtureShards);
}

INSTANTIATE_TEST_SUITE_P(Shards, PdfPreflightFixtures, ::testing::Range<size_t>(0, kFixtureShards));

TEST_F(PdfPreflightProgram, ProfilesTicketsAndContextsAreTakenFromTheirFiles) {
    const std::string pdf = Fixture("pages-bleed.pdf");
    std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"the built-in default", {pdf}},
        {"a built-in profile by name", {pdf, "--profile", "PDFX-4 Ads"}},
        {"the mono variant", {pdf, "--profile", kData + "/checks-1-mono.mvs"}},
        {"the spot-as-process variant",
         {pdf, "--profile", kData + "/checks-1-spot_as_process.mvs"}},
        {"the PDF/X variant", {pdf, "--profile", kData + "/checks-1-pdfx.mvs"}},
    };
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/tickets"))
        cases.push_back(
            {"ticket " + entry.path().filename().string(),
             {pdf, "--profile", kData + "/checks-1.mvs", "--ticket", entry.path().string()}});
    // Each named context of contexts.json in a file of its own.
    Json contexts;
    ASSERT_TRUE(preflightfixtures::ParseJson(ReadFileText(kData + "/contexts.json"), contexts));
    const std::string folder = Scratch("contexts");
    for (const Json& context : contexts["contexts"].items) {
        std::ostringstream text;
        text << "{";
        for (const auto& [name, value] : context["context"].members) {
            text << (text.str().size() > 1 ? "," : "") << "\"" << name << "\":";
            if (value.kind == Json::kBool)
                text << (value.flag ? "true" : "false");
            else if (value.kind == Json::kNumber)
                text << value.number;
            else
                text << "\"" << value.text << "\"";
        }
        text << "}";
        const std::string path = folder + "/" + context["name"].text + ".json";
        std::ofstream(path) << text.str();
        cases.push_back({"context " + context["name"].text,
                         {pdf, "--profile", kData + "/checks-1.mvs", "--ticket",
                          kData + "/tickets/one-destination.json", "--context", path}});
    }
    ASSERT_GE(cases.size(), 5u + 6u + 4u) << "tickets or contexts are missing";
    for (const auto& [what, arguments] : cases)
        ExpectFinishedRun(RunProgramWith(arguments), what);

    // The same options give the same answer.
    const Outcome once = RunProgramWith({pdf, "--profile", kData + "/checks-1.mvs"});
    const Outcome again = RunProgramWith({pdf, "--profile", kData + "/checks-1.mvs"});
    EXPECT_EQ(once.out, again.out);
    EXPECT_EQ(once.json, again.json);
}

TEST_F(PdfPreflightProgram, ErrorsEndWithStatusTwoAndOneLine) {
    const std::string folder = Scratch("errors");
    const std::string pdf = Fixture("pages-bleed.pdf");
    const std::string text = folder + "/notes.pdf";
    std::ofstream(text) << "this is not a PDF file\n";
    const std::string damaged = folder + "/damaged.pdf";
    std::ofstream(damaged) << "%PDF-1.4\nnothing else";
    const std::string brokenJson = folder + "/broken.json";
    std::ofstream(brokenJson) << "{\"checks\": {";
    const std::string locked = Fixture("doc-encrypted-locked.pdf");
    const std::string rc4 = std::string(TS_SOURCE_DIR) + "/tests/data/encrypted/rc4-128.pdf";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* kind;
    } cases[] = {
        {"no input", {}, "usage"},
        {"two inputs", {pdf, pdf}, "usage"},
        {"an unknown option", {pdf, "--fast"}, "usage"},
        {"an option without its value", {pdf, "--profile"}, "usage"},
        {"an option given twice", {pdf, "--ticket", brokenJson, "--ticket", brokenJson}, "usage"},
        {"a missing file", {folder + "/missing.pdf"}, "unreadable"},
        {"not a PDF", {text}, "not-pdf"},
        {"a PDF without objects", {damaged}, "exception"},
        {"locked, no password", {locked}, "locked"},
        {"locked, wrong password", {rc4, "--password", "wrong"}, "locked"},
        {"an unknown profile name", {pdf, "--profile", "NoSuchProfile"}, "profile"},
        {"a missing profile file", {pdf, "--profile", folder + "/none.mvs"}, "profile"},
        {"a profile that is not JSON", {pdf, "--profile", brokenJson}, "profile"},
        {"a missing ticket", {pdf, "--ticket", folder + "/none.json"}, "ticket"},
        {"a ticket that is not JSON", {pdf, "--ticket", brokenJson}, "ticket"},
        {"a context that is not JSON", {pdf, "--context", brokenJson}, "context"},
    };
    for (const Case& c : cases)
        ExpectError(RunProgramWith(c.arguments), c.kind, c.what);
}

// An XMP packet in Latin-1 with stray bytes lands in the report as it is
// read; the JSON output is still UTF-8, each bad sequence one U+FFFD.
TEST_F(PdfPreflightProgram, TheJsonIsUtf8WhateverBytesTheFileHolds) {
    const std::string packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>Caf\xE9 \x80\xC0\xAF\x01"
        "</dc:format></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    const std::string path = Scratch("utf8") + "/latin1-xmp.pdf";
    std::ofstream(path, std::ios::binary) << posttest::PagesPdf(1, "", packet);
    const Outcome run = RunProgramWith({path});
    // The XMP toolkit may say on standard error that the packet is not XML.
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
    EXPECT_TRUE(is_well_formed_utf8(run.json));
    Json json;
    ASSERT_TRUE(preflightfixtures::ParseJson(run.json, json));
    const std::string kBad = "\xEF\xBF\xBD";
    EXPECT_NE(json["report"]["xmpmetadata"].text.find("Caf" + kBad + " " + kBad + kBad + kBad +
                                                      "\x01</dc:format>"),
              std::string::npos)
        << json["report"]["xmpmetadata"].text;
}

TEST_F(PdfPreflightProgram, ThePasswordNeverAppearsInWhatItWrites) {
    // The corpus convention puts the password into the file name; the
    // password is a word the program never writes of its own. Every run
    // gives it (or it with a letter more) as --password.
    const std::string word = "Quetzal7";
    const std::string folder = Scratch("password");
    const std::string plain = std::string(TS_SOURCE_DIR) + "/tests/data/encrypted/plain.pdf";
    const std::string open = folder + "/invoice.pw-" + word + ".pdf";
    ASSERT_EQ(pdfroundtrip::RunProgram({"qpdf", "--allow-weak-crypto", "--encrypt", word, "owner",
                                        "128", "--use-aes=n", "--", plain, open})
                  .exitCode,
              0);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {"opened with it", {open, "--password", word}, -1},
        {"opened with it under a profile",
         {open, "--password", word, "--profile", kData + "/checks-1.mvs"},
         -1},
        {"a wrong one", {open, "--password", word + "x"}, 2},
        {"a profile path holding it",
         {open, "--password", word, "--profile", folder + "/" + word + ".mvs"},
         2},
        {"a ticket path holding it",
         {open, "--password", word, "--ticket", folder + "/" + word + ".json"},
         2},
        {"the AES-256 fixture",
         {FixtureFolder::Get().file("doc-encrypted-locked.pdf"), "--password", word},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome run = RunProgramWith(c.arguments);
        if (c.status == 2) {
            EXPECT_EQ(run.status, 2) << run.err;
        } else {
            ExpectFinishedRun(run, c.what);
            EXPECT_FALSE(run.log.empty());
        }
        const std::string given = c.arguments[2];
        for (const std::string* text : {&run.out, &run.err, &run.json, &run.log})
            EXPECT_EQ(text->find(given), std::string::npos) << *text;
    }
}

// The password is masked in the texts of the report, never in its JSON
// syntax: a password that is also a JSON word leaves the output readable.
TEST_F(PdfPreflightProgram, APasswordLikeJsonSyntaxKeepsTheJsonReadable) {
    const std::string word = "true";
    const std::string plain = std::string(TS_SOURCE_DIR) + "/tests/data/encrypted/plain.pdf";
    const std::string open = Scratch("json-password") + "/invoice.pw-" + word + ".pdf";
    ASSERT_EQ(pdfroundtrip::RunProgram({"qpdf", "--allow-weak-crypto", "--encrypt", word, "owner",
                                        "128", "--use-aes=n", "--", plain, open})
                  .exitCode,
              0);
    const Outcome run = RunProgramWith({open, "--password", word});
    ExpectFinishedRun(run, "password true");
    Json json;
    ASSERT_TRUE(preflightfixtures::ParseJson(run.json, json));
    EXPECT_EQ(json["report"]["checkReport"]["forceOnHold"].kind, Json::kBool);
    EXPECT_EQ(run.json.find("pw-" + word), std::string::npos);
}

} // namespace

#else

TEST(PdfPreflightProgram, BuiltWithTheBenchmarks) {
    GTEST_SKIP() << "pdf-preflight is built with the benchmarks (TS_BENCH)";
}

#endif

} // namespace pdf_preflight_program_test
