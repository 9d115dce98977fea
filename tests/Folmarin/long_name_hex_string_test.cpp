// Pages and page-tree nodes whose dictionaries hold a name longer than 127
// bytes or a hex string with bytes that are no hex digits: every page of the
// tree is kept, the name is read whole and the string with its hex digits
// alone, the mended strings are noted as repairs, and a save (the round
// trip's full rewrite) is read back the same by qpdf and by the library.
#include "page_tree_fixture.h"
#include "pdf_roundtrip_lib.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace long_name_hex_string_test {

namespace {

const char* const kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const char* const kContent = "<< /Length 25 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream";

// A name of inLength bytes cycling through "ab #", and its written form
// (' ' and '#' escaped), so that the writer's escapes are read back too.
std::string LongName(size_t inLength) {
    std::string name;
    for (size_t i = 0; i < inLength; ++i)
        name += "ab #"[i % 4];
    return name;
}
std::string Written(const std::string& inName) {
    std::string out;
    for (const char c : inName)
        out += c == ' ' ? "#20" : c == '#' ? "#23" : std::string(1, c);
    return out;
}

// One page (object 3, width 103) whose dictionary holds inEntry.
std::vector<std::string> PageWith(const std::string& inEntry) {
    return {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R " + inEntry +
                " /MediaBox [0 0 103 100] /Contents 4 0 R >>",
            kContent};
}

// A node (object 3) holding inEntry over two pages (widths 104 and 105).
std::vector<std::string> NodeWith(const std::string& inEntry) {
    return {kCatalog,
            "<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
            "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] " + inEntry + " /Count 2 >>",
            "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 104 100] /Contents 6 0 R >>",
            "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 105 100] /Contents 6 0 R >>",
            kContent};
}

struct Case {
    std::string what;
    std::vector<std::string> objects;
    std::vector<int> widths; // of the pages, in order
    std::string key;         // of object 3
    bool isName;             // the value: a name, else a hex string
    std::string value;       // its bytes as read (ASCII)
    std::vector<std::string> repairs;
};

const std::string kSkipped = "object 3 0: hex string has a byte that is no hex digit; skipped";
const std::string kUnclosed =
    "object 3 0: hex string has no '>' before the next token; ended there";

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const size_t length : {127u, 128u, 1000u, 100000u}) {
        const std::string name = LongName(length);
        cases.push_back({"a page holding a name of " + std::to_string(length) + " bytes",
                         PageWith("/L /" + Written(name)),
                         {103},
                         "L",
                         true,
                         name,
                         {}});
    }
    for (const size_t length : {150u, 1000u, 100000u}) {
        const std::string name = LongName(length);
        cases.push_back({"a node holding a name of " + std::to_string(length) + " bytes",
                         NodeWith("/L /" + Written(name)),
                         {104, 105},
                         "L",
                         true,
                         name,
                         {}});
    }
    const std::string key = LongName(1000);
    cases.push_back({"a page whose key is a name of 1000 bytes",
                     PageWith("/" + Written(key) + " 1"),
                     {103},
                     key,
                     false,
                     "",
                     {}});
    cases.push_back(
        {"a page holding <41zz42>", PageWith("/H <41zz42>"), {103}, "H", false, "AB", {kSkipped}});
    cases.push_back({"a node holding <41zz42>",
                     NodeWith("/H <41zz42>"),
                     {104, 105},
                     "H",
                     false,
                     "AB",
                     {kSkipped}});
    // The keys after the string (the MediaBox, the Contents) stay the page's.
    cases.push_back(
        {"a page holding <41<42>", PageWith("/H <41<42>"), {103}, "H", false, "AB", {kSkipped}});
    cases.push_back({"a page holding <4142 without its '>'",
                     PageWith("/H <4142 /X 1"),
                     {103},
                     "H",
                     false,
                     "AB",
                     {kUnclosed}});
    cases.push_back({"a node holding <4z142 without its '>'",
                     NodeWith("/H <4z142 /X 1"),
                     {104, 105},
                     "H",
                     false,
                     "AB",
                     {kSkipped, kUnclosed}});
    return cases;
}

// The pages of the document and object 3's value under the case's key.
void ExpectRead(LPdfPDFDoc& inDoc, const Case& inCase, TPdfElement<LPdfDict> inHolder,
                const std::string& inWhen) {
    const std::string what = inCase.what + " (" + inWhen + ")";
    LPdfCatalog& catalog = *inDoc.GetCatalog();
    ASSERT_EQ(catalog.GetPageCount(), int32_t(inCase.widths.size())) << what;
    for (size_t i = 0; i < inCase.widths.size(); ++i)
        EXPECT_EQ(int(catalog.GetPageAt(int32_t(i))->GetMediaBox().width), inCase.widths[i])
            << what << ", page " << i;
    ASSERT_FALSE(inHolder.IsEmpty()) << what;
    if (inCase.value.empty()) {
        int32_t value = 0;
        EXPECT_TRUE(inHolder->FetchIntWithKey(inCase.key, value)) << what;
        EXPECT_EQ(value, 1) << what;
    } else if (inCase.isName) {
        std::string name;
        EXPECT_TRUE(inHolder->FetchNameWithKey(inCase.key, name)) << what;
        EXPECT_EQ(name, inCase.value) << what;
    } else {
        std::string bytes;
        EXPECT_TRUE(inHolder->FetchStringWithKey(inCase.key, bytes)) << what;
        EXPECT_EQ(bytes, inCase.value) << what;
    }
}

// The dictionary of the first page, or of the node above the pages.
TPdfElement<LPdfDict> Holder(LPdfPDFDoc& inDoc, size_t inPages) {
    TPdfElement<LPdfDict> page = inDoc.GetCatalog()->GetPageAt(0)->GetPageDict();
    if (inPages == 1)
        return page;
    TPdfElement<LPdfDict> node;
    page->FetchDictWithKey("Parent", node);
    return node;
}

} // namespace

TEST(LongNameHexString, EveryPageIsKeptAndSavedAsQpdfReadsIt) {
    for (const Case& c : Cases()) {
        pagetest::PageTreeTest t(c.objects);
        ExpectRead(t.Doc(), c, t.Dict(3), "opened");
        EXPECT_EQ(t.Doc().GetRepairs(), c.repairs) << c.what;

        doctest::TempFolder folder;
        const std::string saved = folder.Path("saved.pdf");
        pdfroundtrip::Options options;
        options.input = t.FilePath();
        options.output = saved;
        const pdfroundtrip::Report report = pdfroundtrip::Run(options);
        EXPECT_EQ(report.pages, int32_t(c.widths.size())) << c.what;
        EXPECT_EQ(report.load.broken, 0) << c.what;

        // qpdf reads the saved file without a warning, lists every page
        // and reads the same name or string.
        const pdfroundtrip::ProgramResult check =
            pdfroundtrip::RunProgram({"qpdf", "--check", saved});
        ASSERT_TRUE(check.started) << "qpdf is installed by scripts/setup";
        EXPECT_EQ(check.exitCode, 0) << c.what << ": " << check.output;
        const pdfroundtrip::ProgramResult pages =
            pdfroundtrip::RunProgram({"qpdf", "--json", "--json-key=pages", saved});
        EXPECT_EQ(pages.exitCode, 0) << c.what;
        size_t listed = 0;
        for (size_t at = pages.output.find("\"object\":"); at != std::string::npos;
             at = pages.output.find("\"object\":", at + 1))
            ++listed;
        EXPECT_EQ(listed, c.widths.size()) << c.what << ": " << pages.output;
        // The objects as qpdf reads them, written to a file: a long name
        // makes more text than a program's kept output.
        const std::string objects = folder.Path("objects.json");
        const pdfroundtrip::ProgramResult json =
            pdfroundtrip::RunProgram({"qpdf", "--json", "--json-key=qpdf", saved, objects});
        EXPECT_EQ(json.exitCode, 0) << c.what << ": " << json.output;
        const std::string entry = "\"/" + c.key + "\": " +
                                  (c.value.empty() ? "1"
                                   : c.isName      ? "\"/" + c.value + "\""
                                                   : "\"u:" + c.value + "\"");
        EXPECT_NE(doctest::ReadFile(objects).find(entry), std::string::npos) << c.what;

        const std::shared_ptr<LPdfPDFDoc> again = doctest::Open(saved);
        ASSERT_NE(again, nullptr) << c.what;
        ExpectRead(*again, c, Holder(*again, c.widths.size()), "saved");
        EXPECT_TRUE(again->GetRepairs().empty()) << c.what;
    }
}

TEST(LongNameHexString, ContentWithALongNameAndAMendedHexStringIsRead) {
    // The marked-content tag and the font's resource name are 1000 bytes
    // long; the text's hex string has two bytes that are no hex digits.
    const std::string tag(1000, 'T');
    const std::string font(1000, 'F');
    const std::string content =
        "/" + tag + " BMC BT /" + font + " 24 Tf 10 40 Td <48zz65> Tj ET EMC";
    pagetest::PageTreeTest t(
        {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Resources << /Font << /" + font +
             " 5 0 R >> >> /Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    ASSERT_EQ(t.Catalog().GetPageCount(), 1);
    TPdfElement<LPdfDict> resources, fonts;
    ASSERT_TRUE(t.Page(0).GetPageDict()->FetchDictWithKey("Resources", resources));
    ASSERT_TRUE(resources->FetchDictWithKey("Font", fonts));
    EXPECT_TRUE(fonts->HasKey(font));
    EXPECT_EQ(doctest::PageText(t.Doc(), 0),
              "/" + tag + " BMC\nBT\n/" + font + " 24 Tf\n10 40 Td\n<4865> Tj\nET\nEMC\n");
}

TEST(LongNameHexString, ManyMendedHexStringsMakeABoundedNumberOfNotes) {
    // Each object and kind of repair once, however often the object is read
    // and however many of its strings were mended; past the bound one note
    // says there are more.
    std::vector<std::string> objects = {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 106 100] >>"};
    const size_t holders = LPdfPDFDoc::kNotedHexStrings + 10;
    for (size_t i = 0; i < holders; ++i)
        objects.push_back("<< /A <4z1> /B [<4z2> <4z3>] >>");
    pagetest::PageTreeTest t(objects);
    ASSERT_EQ(t.Catalog().GetPageCount(), 1);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < holders; ++i) {
            std::string bytes;
            EXPECT_TRUE(t.Dict(int(4 + i))->FetchStringWithKey("A", bytes));
            EXPECT_EQ(bytes, "A");
        }
    const std::vector<std::string>& repairs = t.Doc().GetRepairs();
    ASSERT_EQ(repairs.size(), LPdfPDFDoc::kNotedHexStrings + 1);
    EXPECT_EQ(repairs.front(), "object 4 0: hex string has a byte that is no hex digit; skipped");
    EXPECT_EQ(repairs.back(), "more hex strings with bytes that are no hex digits or without "
                              "'>'; mended, not noted one by one");
}

} // namespace long_name_hex_string_test
