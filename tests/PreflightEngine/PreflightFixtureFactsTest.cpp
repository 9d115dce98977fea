// The preflight fixtures are what their manifest says: the facts that
// independent tools report (pdffonts, pdfimages -list, qpdf --json and
// Ghostscript's ink_cov and tiffsep devices) match the manifest fixture by
// fixture. The
// checks are later tested against these files, so a fixture that does not
// hold what it claims would make those tests meaningless.
#include "PreflightFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <set>
#include <sstream>

namespace preflight_fixture_facts_test {

using preflightfixtures::FixtureFolder;
using preflightfixtures::Json;
using preflightfixtures::Manifest;
using preflightfixtures::ParseJson;

namespace {

// Shared base of the tests below. It holds no state of its own: what a test compares comes from
// the fixture folder, from the manifest, or from a tool started through Run.
class PreflightFixtureFacts : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so a folder that could not be
        // prepared is reported as such and not as a string of tool errors. The manifest must also
        // list something, because the tests loop over its entries and an empty list would let
        // those loops pass without checking anything.
        const FixtureFolder& folder = FixtureFolder::Get();
        ASSERT_TRUE(folder.failure().empty()) << folder.failure();
        ASSERT_FALSE(Manifest()["fixtures"].items.empty());
    }

    static const std::vector<Json>& Fixtures() { return Manifest()["fixtures"].items; }

    // Runs a tool on one fixture; its standard output (and error) text.
    static std::string Run(std::vector<std::string> argv) {
        // The checks are non-fatal because gtest's ASSERT macros need a function returning void.
        // After a failure the caller still gets whatever text was captured, so its own parsing
        // must cope with empty or partial output.
        pdfroundtrip::ProgramResult r = pdfroundtrip::RunProgram(argv);
        EXPECT_TRUE(r.started) << argv[0] << " is not installed (scripts/setup installs it)";
        EXPECT_EQ(r.exitCode, 0) << argv[0] << " failed: " << r.output;
        return r.output;
    }
    static std::string Path(const Json& fixture) {
        return FixtureFolder::Get().file(fixture["file"].text);
    }
    static std::string Password(const Json& fixture) { return fixture["password"].text; }
};

// A final newline does not produce an extra empty line, so "a\nb\n" gives two entries. Blank lines
// in the middle are kept, and callers have to filter them.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    // The classic locale fixes what counts as white space, whatever global locale the test process
    // has. Runs of blanks count as one separator, so an empty table cell would shift the words
    // after it.
    in.imbue(std::locale::classic());
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Strips spaces but not tabs or line ends. For "  ab " the ends found are 2 and 3, which gives
// substr(2, 2). A string of nothing but spaces has no first character to keep and gives an empty
// string.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A subset's name has a tag of six capitals and a plus sign before it.
bool HasSubsetTag(const std::string& name) {
    // The shortest tagged name is eight characters long, as in "ABCDEF+X". The length test comes
    // first so that name[6] exists, and it leaves at least one character for callers that cut off
    // the first seven.
    if (name.size() < 8 || name[6] != '+')
        return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

TEST_F(PreflightFixtureFacts, GeneratedSetMatchesCommittedManifest) {
    // The committed manifest is the one make.sh writes now, and every PDF of
    // the folder is listed in it.
    const FixtureFolder& folder = FixtureFolder::Get();
    EXPECT_EQ(preflightfixtures::ReadText(folder.file("fixtures.json")),
              preflightfixtures::ReadText(preflightfixtures::ScriptFolder() + "/fixtures.json"))
        << "run tests/data/preflight/make.sh --manifest";
    // Comparing two sets works in both directions: a PDF that nobody listed and a listed file that
    // was not generated each make the test fail. The directory walk does not descend into
    // subfolders.
    std::set<std::string> listed;
    for (const Json& f : Fixtures())
        listed.insert(f["file"].text);
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().extension() == ".pdf")
            present.insert(entry.path().filename().string());
    EXPECT_EQ(listed, present);
}

TEST_F(PreflightFixtureFacts, FontsAsPdffontsLists) {
    for (const Json& fixture : Fixtures()) {
        // A fixture without this key makes no claim about fonts and is skipped. One with an empty
        // list does make a claim, namely that the tool prints no rows.
        if (!fixture.has("fonts"))
            continue;
        SCOPED_TRACE(fixture["name"].text);
        std::vector<std::string> lines =
            Lines(Run({"pdffonts", "-upw", Password(fixture), Path(fixture)}));
        // Columns are laid out under the dashes of the second line.
        auto dashes = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("----", 0) == 0; });
        ASSERT_NE(dashes, lines.end());
        std::vector<std::pair<size_t, size_t>> columns;
        // Turns the ruler into pairs of start and width. "---- -- ---" gives (0,4), (5,2) and
        // (8,3). The step to end + 1 relies on a single space between the runs of dashes; a second
        // space would add a column of width zero and shift the later indexes.
        for (size_t at = 0; at < dashes->size();) {
            size_t end = dashes->find(' ', at);
            end = end == std::string::npos ? dashes->size() : end;
            columns.emplace_back(at, end - at);
            at = end + 1;
        }
        // Columns 0, 1, 3 and 4 are read below as name, type, embedded and subset, so index 4 has
        // to exist.
        ASSERT_GE(columns.size(), 5u);
        std::vector<std::string> rows(dashes + 1, lines.end());
        // Lines that end before the subset column starts, such as blank ones, are not font rows.
        // Dropping them also protects the cell lambda, because substr throws when its start lies
        // beyond the end of the string.
        rows.erase(
            std::remove_if(rows.begin(), rows.end(),
                           [&](const std::string& r) { return r.size() < columns[4].first; }),
            rows.end());
        const std::vector<Json>& expected = fixture["fonts"].items;
        // Rows and manifest entries are paired by index, so the counts must agree before the loop
        // and the manifest must list fonts in the tool's order.
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            auto cell = [&](size_t c) {
                return Trim(rows[i].substr(columns[c].first, columns[c].second));
            };
            std::string name = cell(0);
            bool tagged = HasSubsetTag(name);
            // The manifest holds the bare font name, so a subset tag (six letters and the plus
            // sign) is cut off before comparing. The tag is then checked as evidence of its own:
            // it must agree with the manifest's subset flag, just as the tool's column must.
            EXPECT_EQ(tagged ? name.substr(7) : name, expected[i]["name"].text) << rows[i];
            EXPECT_EQ(cell(1), expected[i]["type"].text) << rows[i];
            EXPECT_EQ(cell(3) == "yes", expected[i]["emb"].flag) << rows[i];
            EXPECT_EQ(cell(4) == "yes", expected[i]["sub"].flag) << rows[i];
            EXPECT_EQ(tagged, expected[i]["sub"].flag) << rows[i];
        }
    }
}

TEST_F(PreflightFixtureFacts, ImagesAsPdfimagesLists) {
    for (const Json& fixture : Fixtures()) {
        if (!fixture.has("images"))
            continue;
        SCOPED_TRACE(fixture["name"].text);
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line :
             Lines(Run({"pdfimages", "-list", "-upw", Password(fixture), Path(fixture)}))) {
            // Fourteen words are needed because index 13, the vertical resolution, is the last one
            // read. The leading digit tells a data row from the heading and the ruler. The size
            // test comes first so that w[0] exists, and the cast keeps a negative char from
            // reaching isdigit.
            std::vector<std::string> w = Words(line);
            // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
            if (w.size() >= 14 && std::isdigit(static_cast<unsigned char>(w[0][0])))
                rows.push_back(w);
        }
        const std::vector<Json>& expected = fixture["images"].items;
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const Json& e = expected[i];
            const std::vector<std::string>& r = rows[i];
            // A short form of the row for failure messages: page, type, size and colour.
            std::string line = r[0] + " " + r[2] + " " + r[3] + "x" + r[4] + " " + r[5];
            EXPECT_EQ(std::stod(r[0]), e["page"].number) << line;
            EXPECT_EQ(r[2], e["type"].text) << line;
            EXPECT_EQ(std::stod(r[3]), e["width"].number) << line;
            EXPECT_EQ(std::stod(r[4]), e["height"].number) << line;
            EXPECT_EQ(r[5], e["color"].text) << line;
            EXPECT_EQ(std::stod(r[7]), e["bpc"].number) << line;
            EXPECT_EQ(r[8], e["enc"].text) << line;
            // Resolution is optional in the manifest, but an entry that gives xppi is expected to
            // give yppi as well.
            if (e.has("xppi")) {
                // Whole numbers as the tool rounds them: within one of the design.
                EXPECT_NEAR(std::stod(r[12]), e["xppi"].number, 1) << line;
                EXPECT_NEAR(std::stod(r[13]), e["yppi"].number, 1) << line;
            }
        }
    }
}

// qpdf's JSON (version 2): objects under "qpdf"[1] as "obj:N G R".
class QpdfView {
  public:
    // Both members are references into the caller's document, which must outlive the view and the
    // values it returns. If the "qpdf" array has no second element, at() throws and the test fails
    // there.
    explicit QpdfView(const Json& json) : mJson(json), mObjects(json["qpdf"].items.at(1)) {}

    // A reference's value (a stream gives its dictionary); other values as
    // they are.
    const Json& resolve(const Json& value) const {
        // The shortest reference, "1 0 R", has five characters, and the length test also keeps
        // size() - 2 from wrapping around. Anything that is not a string, including null, is
        // handed back unchanged, so callers can pass an optional key and test the result with
        // isNull.
        if (value.kind != Json::kString || value.text.size() < 5 ||
            value.text.compare(value.text.size() - 2, 2, " R") != 0)
            return value;
        // "7 0 R" is looked up as "obj:7 0 R". One step is followed: references inside the
        // returned value stay references, and callers resolve them again as they go down.
        const Json& object = mObjects["obj:" + value.text];
        return object.has("stream") ? object["stream"]["dict"] : object["value"];
    }
    const Json& trailer() const { return mObjects["trailer"]["value"]; }
    const Json& catalog() const { return resolve(trailer()["/Root"]); }
    const Json& objects() const { return mObjects; }
    const Json& pages() const { return mJson["pages"]; }

  private:
    const Json& mJson;
    const Json& mObjects;
};

// A null expectation means that the box must be absent, not that it is unchecked. The fatal size
// check leaves just this function, so the caller goes on with its next box.
void ExpectBox(const Json& box, const Json& expected, const char* what) {
    if (expected.isNull()) {
        EXPECT_TRUE(box.isNull()) << what << " present";
        return;
    }
    ASSERT_EQ(box.items.size(), 4u) << what;
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(box.items[k].number, expected.items[k].number, 0.01) << what << " " << k;
}

TEST_F(PreflightFixtureFacts, StructureAsQpdfReports) {
    for (const Json& fixture : Fixtures()) {
        SCOPED_TRACE(fixture["name"].text);
        std::vector<std::string> argv = {"qpdf", "--json"};
        if (!Password(fixture).empty())
            argv.push_back("--password=" + Password(fixture));
        argv.push_back(Path(fixture));
        Json json;
        // A fatal failure here ends the whole test, so later fixtures are not examined.
        ASSERT_TRUE(ParseJson(Run(argv), json));
        // Well formed, every stream decodable (qpdf --check exits 0 only then).
        argv[1] = "--check";
        // The returned text is not needed, since Run itself expects exit code 0. Replacing argv[1]
        // keeps the password and path the same as in the first call.
        Run(argv);
        QpdfView q(json);

        if (fixture.has("version")) {
            EXPECT_EQ(json["qpdf"].items.at(0)["pdfversion"].text, fixture["version"].text);
        }

        // Pages: boxes, rotation and the subtypes of the annotations.
        const std::vector<Json>& pages = fixture["pages"].items;
        ASSERT_EQ(q.pages().items.size(), pages.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            // The page list gives a reference to each page object, so it is resolved to reach the
            // page dictionary. The boxes and the annotation array may be written directly or as
            // references, hence the further resolve calls.
            const Json& page = q.resolve(q.pages().items[i]["object"]);
            ExpectBox(q.resolve(page["/MediaBox"]), pages[i]["media"], "MediaBox");
            ExpectBox(q.resolve(page["/TrimBox"]), pages[i]["trim"], "TrimBox");
            ExpectBox(q.resolve(page["/BleedBox"]), pages[i]["bleed"], "BleedBox");
            EXPECT_EQ(page["/Rotate"].number, pages[i]["rotate"].number);
            std::vector<std::string> subtypes;
            for (const Json& a : q.resolve(page["/Annots"]).items)
                subtypes.push_back(q.resolve(a)["/Subtype"].text);
            std::vector<std::string> expected;
            for (const Json& a : pages[i]["annots"].items)
                expected.push_back(a.text);
            // Comparing vectors checks the order and the repeats of the annotations, not just
            // which subtypes occur.
            EXPECT_EQ(subtypes, expected);
        }

        // Encryption, trailer identifier, object streams, filters.
        EXPECT_EQ(json["encrypt"]["encrypted"].flag, fixture["encrypted"].flag);
        if (fixture.has("encryption_method")) {
            EXPECT_EQ(json["encrypt"]["parameters"]["method"].text,
                      fixture["encryption_method"].text);
        }
        // An identifier is expected unless the manifest sets trailer_id to false; leaving the key
        // out means the same as true.
        bool wantsId = !fixture.has("trailer_id") || fixture["trailer_id"].flag;
        EXPECT_EQ(q.trailer().has("/ID"), wantsId);
        bool objectStreams = false;
        std::set<std::string> filters;
        // Walks the trailer and every object. Entries that are not streams yield no dictionary and
        // add nothing.
        for (const auto& [name, object] : q.objects().members) {
            const Json& dict = object["stream"]["dict"];
            objectStreams = objectStreams || dict["/Type"].text == "/ObjStm";
            const Json& filter = dict["/Filter"];
            // A stream's filter is either one name or an array of names. A single name is taken
            // here, and the loop after it collects the names of an array.
            if (filter.kind == Json::kString)
                filters.insert(filter.text);
            for (const Json& f : filter.items)
                filters.insert(f.text);
        }
        EXPECT_EQ(objectStreams, fixture["object_streams"].flag);
        // The check goes one way: each filter the manifest names must occur somewhere in the file,
        // while further filters are not reported.
        for (const Json& f : fixture["filters"].items)
            EXPECT_EQ(filters.count(f.text), 1u) << f.text;

        // Output intents: subtype and the component count of the profile.
        const Json& intents = q.resolve(q.catalog()["/OutputIntents"]);
        const std::vector<Json>& wanted = fixture["output_intents"].items;
        // With no output intents in the catalog the list is empty, which matches a manifest that
        // wants none. The size check also guards the indexing below.
        ASSERT_EQ(intents.items.size(), wanted.size());
        for (size_t i = 0; i < wanted.size(); ++i) {
            const Json& intent = q.resolve(intents.items[i]);
            EXPECT_EQ(intent["/S"].text, wanted[i]["subtype"].text);
            const Json& profile = q.resolve(intent["/DestOutputProfile"]);
            // A null component count says that the intent has no embedded profile, so the entry
            // itself must be missing. Otherwise the count is read from /N in the profile stream's
            // dictionary, which is what resolve returns for a stream.
            if (wanted[i]["profile_components"].isNull()) {
                EXPECT_TRUE(intent["/DestOutputProfile"].isNull());
            } else {
                EXPECT_EQ(profile["/N"].number, wanted[i]["profile_components"].number);
            }
        }

        // Document information: strings come as "u:text", names as "/Name";
        // a null in the manifest means the key is absent.
        const Json& info = q.resolve(q.trailer()["/Info"]);
        // Just the keys the manifest mentions are compared. A title of "X" is expected as "u:X"
        // under "/Title", and an empty string as a bare "u:".
        for (const auto& [key, value] : fixture["info"].members) {
            const Json& actual = info["/" + key];
            if (value.isNull()) {
                EXPECT_TRUE(actual.isNull()) << key;
            } else if (!value.text.empty() && value.text[0] == '/') {
                EXPECT_EQ(actual.text, value.text) << key;
            } else {
                EXPECT_EQ(actual.text, "u:" + value.text) << key;
            }
        }
        // These facts are written here and not in the manifest, and they are tied to the fixture
        // by its name. If the fixture were renamed, this block would be skipped without any
        // failure.
        if (fixture["name"].text == "doc-features") {
            for (const char* key : {"/Title", "/CreationDate", "/ModDate"})
                EXPECT_TRUE(info[key].isNull()) << key;
            const Json& catalog = q.catalog();
            for (const char* key : {"/OCProperties", "/ViewerPreferences", "/AcroForm"})
                EXPECT_FALSE(catalog[key].isNull()) << key;
            EXPECT_FALSE(q.resolve(catalog["/Names"])["/JavaScript"].isNull());
            EXPECT_EQ(json["attachments"].members.size(), 1u);
        }
    }
}

// The Ghostscript facts run in shards of neighbouring fixtures (one
// Ghostscript run per fixture each), so that the test runner spreads them
// over its jobs and no shard runs long.
constexpr size_t kGhostscriptShards = 6;

// Adds a shard number as test parameter to the common base, whose SetUp and helpers it inherits.
class PreflightFixtureRenders : public PreflightFixtureFacts,
                                public ::testing::WithParamInterface<size_t> {
  protected:
    // The fixtures of this shard.
    static std::vector<Json> Shard(size_t inShard) {
        const std::vector<Json>& all = Fixtures();
        // Multiplying before dividing makes each shard end where the next begins, so no fixture is
        // lost or taken twice even when the count is not a multiple of six. With 20 fixtures the
        // bounds are 0, 3, 6, 10, 13, 16 and 20. With fewer than six fixtures some shards would be
        // empty and fail the checks on the checked counter below.
        return std::vector<Json>(all.begin() + all.size() * inShard / kGhostscriptShards,
                                 all.begin() + all.size() * (inShard + 1) / kGhostscriptShards);
    }
};

TEST_P(PreflightFixtureRenders, InkedPlatesAsGhostscriptRenders) {
    // Counts the fixtures really examined, so that a shard in which none declares inks fails at
    // the end instead of passing unnoticed.
    size_t checked = 0;
    for (const Json& fixture : Shard(GetParam())) {
        if (!fixture.has("inks"))
            continue;
        ++checked;
        SCOPED_TRACE(fixture["name"].text);
        std::vector<std::string> argv = {
            "gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ink_cov", "-o", "-"};
        // Ghostscript handles its arguments in order, so the password has to come before the file
        // it opens.
        if (!Password(fixture).empty())
            argv.push_back("-sPDFPassword=" + Password(fixture));
        argv.push_back(Path(fixture));
        // One line per page: the four coverages in percent, "CMYK OK".
        std::vector<std::string> plates;
        for (const std::string& line : Lines(Run(argv))) {
            std::vector<std::string> w = Words(line);
            // Six words with "CMYK" in fifth place mark a page's result; other output is passed
            // over.
            if (w.size() != 6 || w[4] != "CMYK")
                continue;
            std::string inked;
            // Keeps the letters of the plates with any ink, in CMYK order. Coverages of 0.00000,
            // 12.50000, 0.00000 and 3.10000 give "MK". The classic locale makes the point the
            // decimal sign whatever the global locale is.
            for (int k = 0; k < 4; ++k) {
                std::istringstream in(w[k]);
                in.imbue(std::locale::classic());
                double percent = 0;
                in >> percent;
                if (percent > 0)
                    inked += "CMYK"[k];
            }
            plates.push_back(inked);
        }
        // There has to be one result per page, because the position in plates serves as the page
        // number below.
        ASSERT_EQ(plates.size(), fixture["pages"].items.size());
        for (const Json& ink : fixture["inks"].items) {
            // Manifest pages count from one, so the range is checked before one is subtracted.
            // Pages without an entry in "inks" are not compared.
            size_t page = size_t(ink["page"].number);
            ASSERT_GE(page, 1u);
            ASSERT_LE(page, plates.size());
            EXPECT_EQ(plates[page - 1], ink["plates"].text) << "page " << page;
        }
    }
    EXPECT_GT(checked, 0u) << "no fixture of this shard declares its inks";
}

TEST_P(PreflightFixtureRenders, SpotPlatesAsGhostscriptSeparates) {
    // tiffsep writes one file per plate a page uses, named
    // "p<page>(<colorant>).tif"; the spot colorants are those beyond the
    // four process plates ("All" paints every plate and has none of its own).
    static const std::set<std::string> kProcess = {"Cyan", "Magenta", "Yellow", "Black"};
    size_t checked = 0;
    for (const Json& fixture : Shard(GetParam())) {
        if (!fixture.has("inks"))
            continue;
        ++checked;
        SCOPED_TRACE(fixture["name"].text);
        // The listing below takes in every matching file, so the folder must hold this fixture's
        // plates alone. Using the fixture's name keeps the output of different fixtures apart.
        std::string folder = FixtureFolder::Get().scratch(fixture["name"].text);
        // Ghostscript puts the page number in place of %d. The very low resolution is enough
        // because the file names are read and the pixels are not.
        std::vector<std::string> argv = {"gs",
                                         "-q",
                                         "-dSAFER",
                                         "-dBATCH",
                                         "-dNOPAUSE",
                                         "-r10",
                                         "-sDEVICE=tiffsep",
                                         "-o",
                                         folder + "/p%d.tif"};
        if (!Password(fixture).empty())
            argv.push_back("-sPDFPassword=" + Password(fixture));
        argv.push_back(Path(fixture));
        Run(argv);
        std::map<int, std::set<std::string>> spots;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            // Cuts from the first opening bracket to the last ").tif", so a colorant with brackets
            // in its own name stays whole. "p2(Spot A).tif" has them at 2 and 9, which gives "Spot
            // A" on page 2. The page's composite image, "p2.tif", has no bracket and is skipped.
            size_t open = name.find('('), close = name.rfind(").tif");
            if (name[0] != 'p' || open == std::string::npos || close == std::string::npos)
                continue;
            std::string colorant = name.substr(open + 1, close - open - 1);
            if (!kProcess.count(colorant))
                spots[std::stoi(name.substr(1, open - 1))].insert(colorant);
        }
        for (const Json& ink : fixture["inks"].items) {
            int page = int(ink["page"].number);
            std::set<std::string> expected;
            for (const Json& s : ink["spots"].items)
                expected.insert(s.text);
            // Looking up a page without spot plates creates an empty set, so a manifest entry with
            // no spots matches it.
            EXPECT_EQ(spots[page], expected) << "page " << page;
        }
    }
    EXPECT_GT(checked, 0u) << "no fixture of this shard declares its inks";
}

// The range excludes its upper end, giving shards 0 to 5 for both parameterised tests. It must use
// the same constant as Shard, or some fixtures would go unrendered.
INSTANTIATE_TEST_SUITE_P(Shards, PreflightFixtureRenders,
                         ::testing::Range<size_t>(0, kGhostscriptShards));

} // namespace

} // namespace preflight_fixture_facts_test
