// After text to outlines, the fonts no content names any more leave the
// resources (pdffonts no longer lists them), while a font that any content
// using the resources still names stays, and resources that something the
// content pass does not walk shares stay whole.
#include "PassFixSupport.h"

#include "numbered_pdf.h"

#include <map>
#include <set>

namespace unused_fonts_test {

namespace {

// Read from the machine when the test runs, so the font has to be installed at this path; the
// bytes become the FontFile2 stream, object 9, of every row's PDF.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Rows are filled by position, so a new field has to go at the end with a default, or the strings
// of existing rows shift into the wrong fields.
struct Row {
    const char* name;
    // Becomes object 4, which a further page may name as its /Contents too, as the row with two
    // Font dictionaries does.
    std::string content;      // page 1
    std::string catalogExtra; // entries of the catalog
    std::string pageExtra;    // entries of page 1
    // Goes into object 5 next to its /Font entry, so a row can add /XObject or /Pattern but not a
    // second /Font.
    std::string resourcesExtra;
    // Each reference is added to /Kids and raises /Count by one; the page object itself has to be
    // among the row's objects.
    std::vector<std::string> extraPages; // references of further pages
    // Numbered by position: the first is 11, the second 12. The references inside the strings rely
    // on this, so inserting one in the middle means renumbering them.
    std::vector<std::string> objects;    // objects 11 on
    // The size of this set also gives the default number of removed font entries, 2 minus the
    // fonts left.
    std::set<std::string> fontsLeft;     // base fonts pdffonts lists after
    // An object that still holds a key after ("13 /HV"); empty: none.
    std::string object = {}, keptKey = {};
    // The tally's counts of the run beyond one text operator outlined.
    std::map<std::string, int64_t> counts = {};
};

// Objects: 1 catalog, 2 pages, 3 page 1, 4 its content, 5 the resources
// (shared by every page of the row), 6 their Font dictionary (/TT the
// embedded TrueType font, /HV Helvetica, not embedded, so never outlined),
// 7 to 9 the TrueType font, 10 Helvetica, then the row's objects.
std::string RowPdf(const Row& inRow, const std::string& inFontProgram) {
    // One width for each code from /FirstChar 32 to /LastChar 126, which makes 95 entries; the
    // array has to match that range.
    std::string widths = "[";
    for (int code = 32; code <= 126; ++code)
        widths += " 600";
    widths += "]";
    std::string kids = "3 0 R";
    for (const std::string& page : inRow.extraPages)
        kids += " " + page;
    // The order here is the numbering: the first string is object 1, and the references written in
    // the strings depend on it.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + inRow.catalogExtra + " >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " +
            std::to_string(1 + inRow.extraPages.size()) + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources 5 0 R /Contents 4 0 R " +
            inRow.pageExtra + " >>",
        testpdf::StreamObject("", inRow.content),
        "<< /Font 6 0 R " + inRow.resourcesExtra + " >>",
        "<< /TT 7 0 R /HV 10 0 R >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 "
        "/Widths " +
            widths + " /Encoding /WinAnsiEncoding /FontDescriptor 8 0 R >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 "
        "1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 9 0 "
        "R >>",
        testpdf::StreamObject("/Length1 " + std::to_string(inFontProgram.size()), inFontProgram),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    // Has to follow the ten fixed objects, so that the row's own start at 11.
    objects.insert(objects.end(), inRow.objects.begin(), inRow.objects.end());
    return testpdf::BuildPdf(objects);
}

// The base fonts pdffonts lists.
std::set<std::string> ListedFonts(const std::string& inPath) {
    const std::string listing = passfix::Run({"pdffonts", inPath});
    std::set<std::string> fonts;
    // Only these two names are looked for, so a font of another name in the listing would go
    // unnoticed. The space after the name keeps a longer one, such as Helvetica-Bold, from
    // counting as Helvetica.
    for (const char* font : {"DejaVuSans", "Helvetica"}) {
        if (listing.find(std::string(font) + " ") != std::string::npos)
            fonts.insert(font);
    }
    return fonts;
}

// A single Tj in the embedded font, which accounts for the one outlined operator expected by
// default. The space at the end lets a row append more content directly.
const std::string kOutlined = "BT /TT 24 Tf 10 100 Td (Hello) Tj ET ";
// Has no /Resources, so a form made from it alone depends on the resources of whatever uses it; a
// row that wants the form to have its own appends them.
const std::string kForm = "/Type /XObject /Subtype /Form /BBox [0 0 300 200] ";

} // namespace

TEST(UnusedFonts, OutlinedFontsLeaveWhatNothingElseNames) {
    const std::string program = doctest::ReadFile(kDejaVu);
    ASSERT_FALSE(program.empty()) << kDejaVu << " is missing";
    // In the row with two Font dictionaries, both pages run content 4 and form 12, once with
    // dictionary 6 and once with 14. Each dictionary loses /TT and keeps /HV, so two entries go
    // although one font is left, and "Hello" is outlined twice; hence the row's own counts. In the
    // last row, the text under 9 Tr is kept and still names /TT, so only /HV goes, while "Hello"
    // and "More" are outlined.
    const Row rows[] = {
        {"text kept as text keeps its font",
         kOutlined + "BT /HV 24 Tf 10 50 Td (Kept) Tj ET",
         "",
         "",
         "",
         {},
         {},
         {"Helvetica"}},
        {"a font no content names goes with the outlined one", kOutlined, "", "", "", {}, {}, {}},
        {"another page sharing the resources still names a font",
         kOutlined,
         "",
         "",
         "",
         {"11 0 R"},
         {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources 5 0 R /Contents 12 0 "
          "R >>",
          testpdf::StreamObject("", "BT /HV 24 Tf 10 100 Td (Two) Tj ET")},
         {"Helvetica"}},
        {"a form without resources of its own uses the page's",
         kOutlined + "/Fm Do",
         "",
         "",
         "/XObject << /Fm 11 0 R >>",
         {},
         {testpdf::StreamObject(kForm, "BT /HV 12 Tf 10 10 Td (Form) Tj ET")},
         {"Helvetica"}},
        {"a tiling pattern without resources names a font",
         kOutlined + "/Pattern cs /P1 scn 0 0 50 50 re f",
         "",
         "",
         "/Pattern << /P1 11 0 R >>",
         {},
         {testpdf::StreamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] "
                                "/XStep 20 /YStep 20",
                                "BT /HV 8 Tf 0 5 Td (p) Tj ET")},
         {"Helvetica"}},
        {"an annotation appearance without resources names a font",
         kOutlined,
         "",
         "/Annots [11 0 R]",
         "",
         {},
         {"<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /AP << /N 12 0 R >> >>",
          testpdf::StreamObject(kForm, "BT /HV 8 Tf (a) Tj ET")},
         {"Helvetica"}},
        {"an annotation appearance sharing the resources keeps them whole",
         kOutlined,
         "",
         "/Annots [11 0 R]",
         "",
         {},
         {"<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /AP << /N 12 0 R >> >>",
          testpdf::StreamObject(kForm + "/Resources 5 0 R", "0 0 10 10 re f")},
         {"DejaVuSans", "Helvetica"}},
        {"the interactive form's resources share the Font dictionary",
         kOutlined,
         "/AcroForm << /Fields [] /DR << /Font 6 0 R >> >>",
         "",
         "",
         {},
         {},
         {"DejaVuSans", "Helvetica"}},
        {"a form walked under other resources names their font too",
         kOutlined + "/Fm Do",
         "",
         "",
         "/XObject 11 0 R",
         {"13 0 R"},
         {"<< /Fm 12 0 R >>", testpdf::StreamObject(kForm, "BT /HV 12 Tf 10 10 Td (Form) Tj ET"),
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << "
          "/Font 14 0 R /XObject 11 0 R >> >>",
          "<< /TT 7 0 R /HV 10 0 R >>"},
         {"Helvetica"},
         "14",
         "/HV",
         {{"removed: unused font entries", 2}, {"text operators outlined", 2}}},
        {"text the outlining keeps keeps its font",
         kOutlined +
             "BT /TT 24 Tf 9 Tr 10 50 Td (Odd) Tj ET BT /TT 24 Tf 0 Tr 10 20 Td (More) Tj ET",
         "",
         "",
         "",
         {},
         {},
         {"DejaVuSans"},
         "",
         "",
         {{"removed: unused font entries", 1},
          {"text operators kept: rendering mode", 1},
          {"text operators outlined", 2}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        doctest::TempFolder folder;
        const std::string original = folder.Write("original.pdf", RowPdf(row, program));
        // Both fonts have to be listed beforehand, even where no content names Helvetica;
        // otherwise a font missing afterwards would prove nothing. A failure here ends the whole
        // test, not just this row.
        ASSERT_EQ(ListedFonts(original), (std::set<std::string>{"DejaVuSans", "Helvetica"}));
        passfix::FixerRun run(original);
        run.settings.add({"TrueTypeFontUsed", 1});
        PDFFixer& fixer = run.Plan();
        fixer.FixPages();
        const auto& entries = fixer.tally().entries();
        // Stops before at() would throw on a missing entry. The check that follows makes sure text
        // really was outlined, since a run that did nothing would also leave both fonts listed.
        ASSERT_TRUE(entries.count("TextToOutlines"));
        EXPECT_GT(entries.at("TextToOutlines").applied, 0);
        const std::string fixed = run.Save(folder, "fixed.pdf");
        passfix::ExpectQpdfCheck(fixed);
        EXPECT_EQ(ListedFonts(fixed), row.fontsLeft);
        // With only Helvetica left, 2 - 1 expects one removed entry; with no font left, two.
        std::map<std::string, int64_t> counts = {
            {"text operators outlined", 1},
            {"removed: unused font entries", 2 - int64_t(row.fontsLeft.size())}};
        // A row's count replaces the default of the same name and is not added to it: 2 outlined
        // operators means 2 in total, not 3.
        for (const auto& [what, n] : row.counts)
            counts[what] = n;
        // Where both fonts stay, 2 - 2 gives 0. The maps are compared whole, so a zero left in
        // would demand an entry the tally does not have.
        std::erase_if(counts, [](const auto& entry) { return entry.second == 0; });
        EXPECT_EQ(fixer.tally().counts(), counts);
        // The font listing cannot tell two Font dictionaries apart: Helvetica would still be
        // listed if only object 6 kept it. So the second dictionary is looked at directly.
        if (!row.object.empty()) {
            const std::string object = passfix::ShowObject(fixed, row.object);
            EXPECT_NE(object.find(row.keptKey), std::string::npos) << object;
        }
        // The outlined text is gone from the page; what was kept is not.
        const std::string page = passfix::PageContent(fixed);
        // Skipped where DejaVuSans stays, because kept text may still select /TT, as in the last
        // row.
        if (row.fontsLeft.count("DejaVuSans") == 0)
            EXPECT_EQ(page.find("/TT "), std::string::npos) << page;
    }
}

} // namespace unused_fonts_test
