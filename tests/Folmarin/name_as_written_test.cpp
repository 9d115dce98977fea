// A document whose objects hold a name with a '#' not followed by two hex
// digits: the object is read with the name as written (the page is kept),
// the document notes the repair, and a save writes the name so that the
// library and qpdf read the same name back.
#include "page_tree_fixture.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace name_as_written_test {

namespace {

const char* const kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const char* const kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";

// A stream object holding inData.
std::string StreamObject(const std::string& inData) {
    return "<< /Length " + std::to_string(inData.size()) + " >>\nstream\n" + inData + "\nendstream";
}

// The dictionary holding the name: the page's own, or its font resources.
TPdfElement<LPdfDict> Holder(LPdfPage& inPage, bool inInFonts) {
    TPdfElement<LPdfDict> dict = inPage.GetPageDict();
    if (!inInFonts)
        return dict;
    TPdfElement<LPdfDict> resources, fonts;
    if (!dict->FetchDictWithKey("Resources", resources) ||
        !resources->FetchDictWithKey("Font", fonts))
        return {};
    return fonts;
}

struct Case {
    const char* what;
    std::vector<std::string> objects;
    std::string name; // the name's bytes as read
    bool inFonts;     // the name is a key of the page's font resources
    int width;        // of the page's MediaBox
    std::string text; // in the page's content as written back, or empty
};

// Checks one opened document: the page is read with the name in place.
void ExpectPageWithName(LPdfPDFDoc& inDoc, const Case& inCase) {
    LPdfCatalog& catalog = *inDoc.GetCatalog();
    ASSERT_EQ(catalog.GetPageCount(), 1) << inCase.what;
    LPdfPage& page = *catalog.GetPageAt(0);
    EXPECT_EQ(int(page.GetMediaBox().width), inCase.width) << inCase.what;
    TPdfElement<LPdfDict> holder = Holder(page, inCase.inFonts);
    ASSERT_FALSE(holder.IsEmpty()) << inCase.what;
    StPdfElement value;
    EXPECT_TRUE(holder->FetchElementWithKey(inCase.name.c_str(), value, false)) << inCase.what;
    if (!inCase.text.empty())
        EXPECT_NE(doctest::PageText(inDoc, 0).find(inCase.text), std::string::npos)
            << inCase.what << ": " << doctest::PageText(inDoc, 0);
}

} // namespace

TEST(NameAsWritten, PageIsReadNotedAndSavedAsQpdfReadsIt) {
    const Case cases[] = {
        {"a page key with two bad digits",
         {kCatalog, kPages, "<< /Type /Page /Parent 2 0 R /G#zz 1 /MediaBox [0 0 102 100] >>"},
         "G#zz",
         false,
         102,
         ""},
        {"a page key ending in '#' before a number",
         {kCatalog, kPages, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 103 100] /G# 1 >>"},
         "G#",
         false,
         103,
         ""},
        {"a font resource named in the content",
         {kCatalog, kPages,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 104 100] /Resources << /Font << /F# 5 0 "
          "R >> >> /Contents 4 0 R >>",
          StreamObject("BT /F# 12 Tf (x) Tj ET"),
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         "F#",
         true,
         104,
         "/F#23 12 Tf"},
    };
    for (const Case& c : cases) {
        pagetest::PageTreeTest t(c.objects);
        ExpectPageWithName(t.Doc(), c);
        EXPECT_EQ(t.Doc().GetRepairs(),
                  std::vector<std::string>({"object 3 0: name /" + c.name +
                                            " has a '#' not followed by two hex digits; read "
                                            "as written"}))
            << c.what;

        doctest::TempFolder folder;
        const std::string saved = folder.Path("saved.pdf");
        ASSERT_TRUE(t.Doc().SavePDFDocAs(UFileSpecCore(saved.c_str()))) << c.what;
        // qpdf reads the saved objects without a warning and with the same
        // name; a content stream is saved as it was read, its name too.
        const pdfroundtrip::ProgramResult check =
            pdfroundtrip::RunProgram({"qpdf", "--check", saved});
        ASSERT_TRUE(check.started) << "qpdf is installed by scripts/setup";
        EXPECT_EQ(check.exitCode, c.text.empty() ? 0 : 3) << c.what << ": " << check.output;
        std::istringstream lines(check.output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("WARNING", 0) == 0)
                EXPECT_NE(line.find("(content"), std::string::npos) << c.what << ": " << line;
        const pdfroundtrip::ProgramResult json =
            pdfroundtrip::RunProgram({"qpdf", "--json", "--json-key=qpdf", saved});
        EXPECT_EQ(json.exitCode, 0) << c.what << ": " << json.output;
        EXPECT_NE(json.output.find("\"/" + c.name + "\":"), std::string::npos)
            << c.what << ": " << json.output;

        const std::shared_ptr<LPdfPDFDoc> again = doctest::Open(saved);
        ASSERT_NE(again, nullptr) << c.what;
        ExpectPageWithName(*again, c);
        EXPECT_TRUE(again->GetRepairs().empty()) << c.what;
    }
}

TEST(NameAsWritten, ManyNamesMakeABoundedNumberOfNotes) {
    // Each object and name once, however often the object is read; past the
    // bound one note says there are more.
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 105 100]";
    const size_t names = LPdfPDFDoc::kNotedNamesAsWritten + 40;
    for (size_t i = 0; i < names; ++i)
        page += " /N" + std::to_string(i) + "# 1";
    page += " /K [/N0# /N0#] >>";
    pagetest::PageTreeTest t({kCatalog, kPages, page});
    ASSERT_EQ(t.Catalog().GetPageCount(), 1);
    EXPECT_EQ(int(t.Page(0).GetMediaBox().width), 105);
    const std::vector<std::string>& repairs = t.Doc().GetRepairs();
    ASSERT_EQ(repairs.size(), LPdfPDFDoc::kNotedNamesAsWritten + 1);
    EXPECT_EQ(repairs.front(), "object 3 0: name /N0# has a '#' not followed by two hex digits; "
                               "read as written");
    EXPECT_EQ(repairs.back(), "more names with a '#' not followed by two hex digits; read as "
                              "written, not noted one by one");
}

TEST(NameAsWritten, ALongNameIsShownCutInItsNote) {
    // The note shows the first bytes of a long name and its length, so that
    // a damaged file's notes stay short whatever its names hold.
    const std::string name = std::string(70, 'n') + "#zz" + std::string(927, 'n');
    pagetest::PageTreeTest t(
        {kCatalog, kPages,
         "<< /Type /Page /Parent 2 0 R /" + name + " 1 /MediaBox [0 0 107 100] >>"});
    ASSERT_EQ(t.Catalog().GetPageCount(), 1);
    EXPECT_EQ(int(t.Page(0).GetMediaBox().width), 107);
    EXPECT_TRUE(t.Page(0).GetPageDict()->HasKey(name));
    EXPECT_EQ(t.Doc().GetRepairs(),
              std::vector<std::string>({"object 3 0: name /" + std::string(64, 'n') +
                                        "... (1000 bytes) has a '#' not followed by two hex "
                                        "digits; read as written"}));
}

} // namespace name_as_written_test
