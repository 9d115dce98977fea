// The HTML check report, read back the way a browser would (python3's
// html.parser, through tests/data/app/check_html_report.py).
#include "app/HtmlReport.h"
#include "app/ColourSpaceName.h"

#include "JqQuery.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace umessage_details;

namespace {

namespace fs = std::filesystem;

// ---- building records ------------------------------------------------------

umessage problem(const char* severity, const ustring& text, std::vector<umessage> sub = {}) {
    umessage entry("SomeCheck");
    // A null severity leaves the sev field out altogether, which the sample's "No severity"
    // problem relies on: the page must drop it.
    if (severity)
        entry.add_string("sev", severity);
    entry.add_string("desc", text);
    for (const umessage& child : sub)
        entry.append<umessage>("sub", type_message, std::make_shared<umessage>(child), true);
    return entry;
}

// Builds a problem whose description is a message instead of plain text: t holds a template and p0
// the value for its %0. "Text below %0 pt." with "6" must read "Text below 6 pt." on the page.
umessage composedProblem(const char* severity, const char* templ, const char* value) {
    umessage entry("SomeCheck");
    entry.add_string("sev", severity);
    umessage composed;
    composed.add_string("t", templ);
    composed.add_string("p0", value);
    entry.add_message_copy("desc", composed);
    return entry;
}

// Wraps a copy of the record in a shared_ptr of its own, so a temporary can be passed. The order
// of these calls gives each record its index, by which the sample's records refer to each other.
void appendRecord(umessage& parent, const char* list, const umessage& record) {
    parent.append<umessage>(list, type_message, std::make_shared<umessage>(record), true);
}

umessage record(std::initializer_list<std::pair<const char*, const char*>> strings) {
    umessage result;
    for (const auto& [key, value] : strings)
        result.add_string(key, value);
    return result;
}

// The page lists colour spaces that carry this mark. One without it can still be the base that
// gives another space its name.
umessage usedSpace(std::initializer_list<std::pair<const char*, const char*>> strings) {
    umessage space = record(strings);
    space.append<bool>("used", type_bool, true);
    return space;
}

// Takes the record by value and returns the changed copy, so calls can be nested to add several
// keys. A single value is appended with the last argument false, several with true.
umessage withInt(umessage r, const char* key, std::vector<int> values) {
    for (int value : values)
        r.append<int>(key, type_int, value, values.size() > 1);
    return r;
}

// Each field is a list with the literal "id" first and the name second, and the page shows the
// name. A null name leaves the first entry alone and shows as an empty part: a null publisher and
// section give ", Only publication,".
umessage destination(const char* publisher, const char* publication, const char* section) {
    umessage d;
    for (const auto& [field, name] :
         {std::pair{"publisher", publisher}, std::pair{"publication", publication},
          std::pair{"section", section}}) {
        d.append<ustring>(field, type_string, "id", true);
        if (name)
            d.append<ustring>(field, type_string, name, true);
    }
    return d;
}

// The order is part of the data: base, default, font and colourspace hold indexes into these
// lists, and the tests expect results by index. A record inserted in the middle shifts the
// references behind it, so add new ones at the end and extend the expectations.
umessage sampleStructure() {
    umessage s;
    appendRecord(s, "colourspaces", usedSpace({{"family", "DeviceCMYK"}})); // 0
    // The base, index 2, is not marked as used: it lends this profile the name RGB and the RGB
    // icon but gets no line of its own.
    appendRecord(
        s, "colourspaces", // 1
        withInt(usedSpace({{"family", "ICCBased"}, {"iccName", "sRGB <v2> & co"}}), "base", {2}));
    appendRecord(s, "colourspaces", record({{"family", "DeviceRGB"}})); // 2
    appendRecord(s, "colourspaces", usedSpace({{"family", "Separation"}, {"spot", "Black"}}));
    appendRecord(s, "colourspaces", // 4
                 usedSpace({{"family", "Separation"}, {"spot", "Gold <script>"}}));
    umessage deviceN = usedSpace({{"family", "DeviceN"}}); // 5
    deviceN.append<ustring>("colourants", type_string, "Orange", true);
    deviceN.append<ustring>("colourants", type_string, "Green", true);
    appendRecord(s, "colourspaces", deviceN);
    // Here the base is a nested record and not an index; the name must come out as "Grey Indexed"
    // all the same.
    umessage indexed = usedSpace({{"family", "Indexed"}}); // 6
    indexed.add_message_copy("base", record({{"family", "DeviceGray"}}));
    appendRecord(s, "colourspaces", indexed);
    // This record is its own default, and the next one its own base. Following such a link must
    // stop: here the name stays "Grey", and the next begins with a blank, as its base adds nothing
    // before " ICC".
    appendRecord(s, "colourspaces", // 7
                 withInt(usedSpace({{"family", "DeviceGray"}}), "default", {7}));
    appendRecord(s, "colourspaces", // 8
                 withInt(usedSpace({{"family", "ICCBased"}, {"iccName", "Loop"}}), "base", {8}));
    appendRecord(s, "colourspaces", usedSpace({{"family", "Separation"}, {"spot", "All"}}));

    appendRecord(s, "fonts", record({{"type", "Type3"}, {"printerName", "Zeta"}})); // 0
    appendRecord(s, "fonts", record({{"type", "TrueType"}, {"printerName", "Alpha & Beta"}}));
    appendRecord(s, "fonts", record({{"type", "CIDFontType0"}, {"printerName", "Alpha & Beta"}}));
    appendRecord(s, "fonts", record({{"type", "Type1"}, {"printerName", ""}})); // 3
    appendRecord(s, "fonts", record({{"type", "CIDFontType2"}, {"printerName", "Mincho"}}));

    // One text item per font index. Font 1 comes before font 2, which has the same name, so that
    // name must appear once, as TrueType. Font 3 has an empty name and 99 lies beyond the five
    // fonts; both are skipped.
    for (int font : {0, 1, 2, 1, 3, 99, 4})
        appendRecord(s, "pageItems", withInt(record({{"type", "txt"}}), "font", {font}));
    // Without a name the line falls back to the id, "#7", and of the two resolutions the lower
    // one, 150, is shown.
    appendRecord(s, "pageItems",
                 withInt(withInt(record({{"type", "img"}}), "id", {7}), "dpi", {300, 150}));
    appendRecord(
        s, "pageItems",
        withInt(withInt(record({{"type", "img"}, {"name", "Photo<1>"}}), "colourspace", {1}), "dpi",
                {72}));
    appendRecord(s, "pageItems",
                 withInt(record({{"type", "img"}, {"name", "NoResolution"}}), "colourspace", {99}));
    appendRecord(s, "pageItems", record({{"type", "vec"}}));
    return s;
}

// Of the four top-level problems the first and the last must remain. The second is ignored and
// takes its fault child with it, while an ignored child, as in the first, disappears without
// harming its parent.
umessage sampleReport() {
    umessage report;
    appendRecord(report, "problems",
                 problem("fault", "RGB <b>bold</b> used",
                         {problem("warn", "Image \"a\" & 'b'"),
                          problem("note", "Note item", {problem("fault", "Deep fault")}),
                          problem("ignore", "Ignored item")}));
    appendRecord(report, "problems",
                 problem("ignore", "Ignored header", {problem("fault", "Hidden child")}));
    appendRecord(report, "problems", problem(nullptr, "No severity"));
    appendRecord(report, "problems", composedProblem("warn", "Text below %0 pt.", "6"));
    report.add_message_copy("structure", sampleStructure());
    return report;
}

AnalysisColourSpace spaceAt(const umessage& structure, int i) {
    std::shared_ptr<umessage> r;
    structure.get_message_ptr("colourspaces", uint64_t(i), r);
    return AnalysisColourSpace(r);
}

// ---- reading the page back ---------------------------------------------------

struct Page {
    std::string bytes;
    std::string parsed; // the checker's JSON line
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A failed run returns a sentence in place of the JSON. It matches no expected value, so a missing
// python3 makes the tests fail instead of passing unnoticed.
std::string parsePage(const fs::path& page) {
    const pdfroundtrip::ProgramResult run = pdfroundtrip::RunProgram(
        {pdfroundtrip::kPython3, TS_TEST_DATA_DIR "/app/check_html_report.py", page.string()});
    if (!run.started)
        return "python3 is not installed";
    return run.exitCode == 0 ? run.output : "checker failed: " + run.output;
}

// Gives each test a folder named by process id and test name, so that test processes running side
// by side do not share files. Its write() returns the page both as raw bytes and as the parser
// sees it.
class HtmlReportFile : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("html_report_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    Page write(const umessage* ticket, const umessage& check, const umessage& fix,
               const char* name = "Ad <1> & \"Co\"") {
        // The target is named report.txt but the page is read from report.html, because the writer
        // replaces the extension.
        UFileSpecCore target;
        target.set_absolute((folder / "report.txt").string().c_str());
        ustring error;
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, and this method has to
        // return a Page.
        EXPECT_TRUE(writeHtmlReport(target, ticket, check, fix, name, error)) << error.str();
        const fs::path written = folder / "report.html";
        return {readFile(written), parsePage(written)};
    }

    fs::path folder;
};

TEST_F(HtmlReportFile, PageReadsBackWithEscapedTextsAndTitledIcons) {
    umessage ticket;
    appendRecord(ticket, "destinations", destination("Daily <News> & Co", "Weekend", "Sport"));
    appendRecord(ticket, "destinations", destination(nullptr, "Only publication", nullptr));
    // Both reports are given, with different contents, to show which one is used. An empty fix
    // report, as in the next test, makes the page show the check report.
    const Page page = write(&ticket, problem("fault", "check report, not shown"), sampleReport());

    EXPECT_EQ(jqQuery(page.parsed, "[.title, .charset, .crLf, .strangeElements, .untitledIcons]"),
              R"j(["Ad <1> & \"Co\"","utf-8",false,[],0])j");
    EXPECT_EQ(jqQuery(page.parsed, "[.destinations[].text]"),
              R"j(["Daily <News> & Co, Weekend, Sport",", Only publication,"])j");
    // The fix report is the one shown; problems of other severities are left
    // out together with their sub-problems.
    EXPECT_EQ(jqQuery(page.parsed, ".problems"),
              R"j([{"icons":["Fault"],"sub":[{"icons":["Warning"],"text":"Image \"a\" & 'b'"},)j"
              R"j({"icons":["Note"],"sub":[{"icons":["Fault"],"text":"Deep fault"}],)j"
              R"j("text":"Note item"}],"text":"RGB <b>bold</b> used"},)j"
              R"j({"icons":["Warning"],"text":"Text below 6 pt."}])j");
    // Nine rows for ten records, because index 2 is not marked as used. Each row pairs the icon's
    // title with the text beside it; for the profile based on itself they differ in the leading
    // blank, which only the title keeps.
    EXPECT_EQ(jqQuery(page.parsed, "[.colourSpaces[] | [.icons[0], .text]]"),
              R"j([["CMYK","CMYK"],["RGB ICC \"sRGB <v2> & co\"","RGB ICC \"sRGB <v2> & co\""],)j"
              R"j(["Black","Black"],["Spot \"Gold <script>\"","Spot \"Gold <script>\""],)j"
              R"j(["Duotone (Orange,Green)","Duotone (Orange,Green)"],)j"
              R"j(["Grey Indexed","Grey Indexed"],["Grey","Grey"],)j"
              R"j([" ICC \"Loop\"","ICC \"Loop\""],["Registration","Registration"]])j");
    // Fonts by name, each once (the first type seen wins); the unnamed and the
    // dangling font are left out.
    EXPECT_EQ(jqQuery(page.parsed, "[.fonts[] | [.icons[0], .text]]"),
              R"j([["Alpha & Beta","Alpha & Beta"],["Mincho","Mincho"],["Zeta","Zeta"]])j");
    EXPECT_EQ(jqQuery(page.parsed, "[.images[] | [.icons[0], .text]]"),
              R"j([["Image","#7. 150 DPI"],)j"
              R"j(["Image","Photo<1>. RGB ICC \"sRGB <v2> & co\". 72 DPI"],)j"
              R"j(["Image","NoResolution"]])j");
    // Checked in the raw bytes, because the parser turns an escaped <b> back into the same text.
    EXPECT_EQ(page.bytes.find("<b>"), std::string::npos);
    EXPECT_NE(page.bytes.find("Faults, Warnings &amp; Notes:"), std::string::npos);
}

TEST_F(HtmlReportFile, IconsComeFromTheResourceOfEachKey) {
    const Page page = write(nullptr, sampleReport(), umessage());
    // Each icon's markup is inlined once per use, sized 18 x 18; the key's
    // file decides the shape, so the fonts' icons differ by type.
    const auto svgOf = [](const char* key) {
        return readResourceText(ustring(key) + ".svg").str();
    };
    for (const char* key : {"fault", "warn", "note", "page", "cmykColour", "rgbColour", "plateK",
                            "plates", "greyColour", "patternColour", "registrationColour",
                            "trueTypeFont", "type3Font", "CIDType2Font"}) {
        SCOPED_TRACE(key);
        const std::string svg = svgOf(key);
        // An empty resource would let the search below succeed for nothing: find gives npos, npos
        // + 1 is 0, the substring is empty, and an empty string is found in any page.
        ASSERT_FALSE(svg.empty());
        // Skips everything up to the first '>', where the page's size for the icon may differ from
        // the resource, and compares the 60 characters after it.
        const std::string body = svg.substr(svg.find('>') + 1, 60);
        EXPECT_NE(page.bytes.find(body), std::string::npos);
    }
    // 20 is 5 problems, 9 colour spaces, 3 fonts and 3 images with one icon each. A record added
    // to the sample can change this count.
    EXPECT_EQ(jqQuery(page.parsed, "[.destinations, .svgCount]"), "[null,20]");
    EXPECT_NE(page.bytes.find("<p>No destination specified.</p><br/>"), std::string::npos);
}

TEST(HtmlReport, IconKeysOfColourSpacesAndFontTypes) {
    // Entry i of the expected keys belongs to colour space i. Index 1 takes the icon of its RGB
    // base and index 6 that of its nested grey base; index 8 leads only to itself and falls back
    // to patternColour.
    const umessage s = sampleStructure();
    const std::vector<std::string> expected = {
        "cmykColour", "rgbColour",  "rgbColour",  "plateK",        "plates",
        "plates",     "greyColour", "greyColour", "patternColour", "registrationColour"};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(colourSpaceIconKey(s, spaceAt(s, int(i))).str(), expected[i]) << i;
    // Different spellings of a type lead to one key, such as CIDFontType2 and "cid type 2". A
    // "(CID)" after TrueType or Type 1 does not change the key, and OpenType or an empty type
    // falls back to type1Font.
    const std::vector<std::pair<const char*, const char*>> fonts = {
        {"Type1", "type1Font"},
        {"MMType1", "multiMasterFont"},
        {"Type3", "type3Font"},
        {"TrueType", "trueTypeFont"},
        {"CIDFontType0", "CIDType0Font"},
        {"CIDFontType2", "CIDType2Font"},
        {"TrueType (CID)", "trueTypeFont"},
        {"Type 1 (CID)", "type1Font"},
        {"CID Type 0", "CIDType0Font"},
        {"cid type 2", "CIDType2Font"},
        {"Type 3", "type3Font"},
        {"Multiple Master", "multiMasterFont"},
        {"OpenType", "type1Font"},
        {"", "type1Font"}};
    for (const auto& [type, key] : fonts)
        EXPECT_EQ(fontTypeIconKey(type).str(), key) << type;
}

// A report whose problems nest deeper than the writer follows, and colour
// spaces whose links run in a circle, are written in bounded work.
TEST(HtmlReport, NestingAndLinkLoopsAreBounded) {
    umessage deepest = problem("fault", "level 200");
    // Wraps from the inside out, so level 0 ends up outermost, with 201 levels in all.
    for (int level = 199; level >= 0; --level)
        deepest =
            problem("warn", ustring::from_std_string("level " + std::to_string(level)), {deepest});
    umessage report;
    appendRecord(report, "problems", deepest);
    std::ostringstream out;
    writeProblemList(out, report, "problems", "F", "W", "N");
    const std::string html = out.str();
    size_t lists = 0;
    for (size_t at = html.find("<ul"); at != std::string::npos; at = html.find("<ul", at + 1))
        ++lists;
    EXPECT_EQ(lists, size_t(kMaxProblemListDepth));
    // Levels count from 0, so the last one written is the depth less one. The "</li>" right behind
    // its text shows that no further list was opened inside it.
    EXPECT_NE(html.find("level " + std::to_string(kMaxProblemListDepth - 1) + "</li>"),
              std::string::npos);
    EXPECT_EQ(html.find("level " + std::to_string(kMaxProblemListDepth) + "</li>"),
              std::string::npos);

    // Two spaces that are each other's default, and a base loop of three.
    umessage s;
    // Space 0 takes the name of its default, 1, whose own default leads back to 0, where the
    // search stops. The names therefore come out swapped: Lab for 0 and RGB for 1.
    appendRecord(s, "colourspaces", withInt(record({{"family", "DeviceRGB"}}), "default", {1}));
    appendRecord(s, "colourspaces", withInt(record({{"family", "Lab"}}), "default", {0}));
    // The loop runs 2, 3, 4 and back to 2, and names are built from the base outward. 4 gives "
    // Indexed" with nothing before it, as 2 was already visited; 3 adds ICC with empty quotes for
    // its missing profile name; 2 adds the last " Indexed".
    appendRecord(s, "colourspaces", withInt(record({{"family", "Indexed"}}), "base", {3}));
    appendRecord(s, "colourspaces", withInt(record({{"family", "ICCBased"}}), "base", {4}));
    appendRecord(s, "colourspaces", withInt(record({{"family", "Indexed"}}), "base", {2}));
    const auto space = [&s](int i) { return spaceAt(s, i); };
    EXPECT_EQ(colourSpaceName(s, space(0)).str(), "Lab");
    EXPECT_EQ(colourSpaceName(s, space(1)).str(), "RGB");
    EXPECT_EQ(colourSpaceName(s, space(2)).str(), " Indexed ICC \"\" Indexed");
    EXPECT_EQ(colourSpaceIconKey(s, space(2)).str(), "patternColour");
}

// Every image line repeats its colour space's name: names are kept short, so
// the page grows with the report and not with images times name length.
TEST(HtmlReport, RepeatedColourSpaceNamesAreShort) {
    umessage s;
    // Of these 40 colourants the name may keep the first 32, I0 to I31, followed by an ellipsis.
    umessage deviceN = usedSpace({{"family", "DeviceN"}});
    for (int i = 0; i < 40; ++i)
        deviceN.append<ustring>("colourants", type_string,
                                ustring::from_std_string("I" + std::to_string(i)), true);
    appendRecord(s, "colourspaces", deviceN);
    const std::string longName(5000, 'x');
    appendRecord(
        s, "colourspaces",
        withInt(usedSpace({{"family", "ICCBased"}, {"iccName", longName.c_str()}}), "base", {2}));
    appendRecord(s, "colourspaces", record({{"family", "DeviceCMYK"}}));
    for (int space : {0, 1})
        appendRecord(s, "pageItems",
                     withInt(record({{"type", "img"}, {"name", "im"}}), "colourspace", {space}));

    std::string names;
    for (int i = 0; i < 32; ++i)
        names += (i ? "," : "") + std::string("I") + std::to_string(i);
    EXPECT_EQ(colourSpaceName(s, spaceAt(s, 0)).str(), "DeviceN (" + names + ",\u2026)");

    umessage report;
    report.add_message_copy("structure", s);
    std::ostringstream out;
    writeHtmlReport(out, nullptr, report, "ad");
    // Lines with an inline icon are left out of the measurement, since their length depends on the
    // icon's markup and not on the names.
    std::istringstream lines(out.str());
    size_t longest = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("<svg") == std::string::npos)
            longest = std::max(longest, line.size());
    EXPECT_LT(longest, 300u);
    // The profile name of 5000 characters must keep at least 200 of them. The limit of 300 for a
    // whole line bounds the cut from the other side.
    EXPECT_NE(out.str().find("CMYK ICC &quot;" + std::string(200, 'x')), std::string::npos);
}

TEST_F(HtmlReportFile, UnwritableTargetIsReportedAndNothingIsLeftBehind) {
    // The target's name is taken by a folder that holds a file: the finished
    // report cannot take its name.
    fs::create_directories(folder / "report.html");
    std::ofstream(folder / "report.html" / "kept.txt") << "kept";
    UFileSpecCore target;
    // The extension .pdf becomes .html, so the name the report has to take is that of the folder
    // made above.
    target.set_absolute((folder / "report.pdf").string().c_str());
    ustring error;
    EXPECT_FALSE(writeHtmlReport(target, nullptr, sampleReport(), umessage(), "x", error));
    EXPECT_NE(error.str().find("report.html"), std::string::npos) << error.str();
    EXPECT_EQ(readFile(folder / "report.html" / "kept.txt"), "kept");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"report.html"}); // no temporary file left

    // A folder that is a file.
    std::ofstream(folder / "plain") << "x";
    // The parent of this target is a plain file, so nothing can be created below it, and the
    // message has to name that path.
    UFileSpecCore inFile;
    inFile.set_absolute((folder / "plain" / "report.html").string().c_str());
    EXPECT_FALSE(writeHtmlReport(inFile, nullptr, sampleReport(), umessage(), "x", error));
    EXPECT_NE(error.str().find("plain"), std::string::npos) << error.str();
}

} // namespace
