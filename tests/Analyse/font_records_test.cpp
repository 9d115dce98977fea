// Font records made by the records walk (the font analysis over every font
// the pages reach) against pdffonts on the same files: Ghostscript output
// (subset Type 1C, a CIDFontType2), a file our script writes (TrueType, an
// OpenType program, Type 3 without BaseFont, Widths edited to disagree, a
// printer-mark font, a Type 3 bitmap font) and
// the committed samples. One record per font object; name without prefix,
// subset, embedded and type agree; only the edited font's widths mismatch.
#include "../Folmarin/document_fixture.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "pdf_walk_records.h"
#include "run_program.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace font_records_test {

namespace {

// Both views of one file: what our walk recorded and what pdffonts listed, plus the tally of the
// walk. RecordFile clears nothing itself, so each file gets a fresh object; one carried over would
// mix the fonts of two files in the counts.
struct Records {
    BDocumentStructure structure;
    std::vector<pdfwalk::PdfFontsRow> rows;
    pdfwalk::Tally tally;
};

// Walks the file into a structure and reads pdffonts' rows of it.
void RecordFile(const std::string& inPath, Records& outRecords) {
    // Runs before the document is opened, and once more for each further file, so it has to
    // tolerate repeated calls in one process.
    InitPdfLibrary();
    std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(inPath);
    // A failing ASSERT leaves only this helper, not the test that called it. The caller goes on
    // with empty rows or fonts, so callers must check the counts themselves.
    ASSERT_TRUE(doc) << inPath;
    pdfwalk::RecordDocument(*doc, outRecords.structure, outRecords.tally);
    // The message is evaluated only when the expectation fails, so begin() is dereferenced only if
    // failed holds an entry.
    EXPECT_TRUE(outRecords.tally.failed.empty())
        << inPath << ": " << outRecords.tally.failed.begin()->first;
    std::string error;
    ASSERT_TRUE(pdfwalk::ReadPdfFonts(inPath, outRecords.rows, error)) << error;
}

// Ends every line with a newline, so no differences give "" and any difference gives a non-empty
// text. Comparing with "" therefore prints all the disagreements at once in the failure message.
std::string Joined(const std::vector<std::string>& inLines) {
    std::string text;
    for (const std::string& line : inLines)
        text += line + "\n";
    return text;
}

// Looks a record up by its object key, number and generation: object 5 is sought as "5 0", so only
// generation 0 can be found. The index yields a position in fonts. The result is null when the
// object has no record, and otherwise belongs to the structure.
const BFont* FontOfObject(const BDocumentStructure& inStructure, int inObject) {
    const int32_t* index = inStructure.fontKeyIndex.Find(std::to_string(inObject) + " 0");
    return index ? inStructure.fonts[size_t(*index)].get() : nullptr;
}

TEST(FontRecords, ScriptMadeFileAgreesWithPdffonts) {
    ASSERT_TRUE(pdfroundtrip::IsProgramInstalled("pdffonts"));
    doctest::TempFolder folder;
    const std::string pdf = folder.Path("fonts.pdf");
    const pdfroundtrip::ProgramResult made = pdfroundtrip::RunProgram(
        {pdfroundtrip::kPython3, std::string(TS_TEST_DATA_DIR) + "/analyse/make_font_fixture.py", pdf});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    Records r;
    RecordFile(pdf, r);
    // The two counts do not stop the test, so when one is wrong the comparison after them still
    // runs and can show which font disagrees.
    EXPECT_EQ(r.rows.size(), 6u);
    EXPECT_EQ(r.structure.fonts.size(), 6u);
    EXPECT_EQ(Joined(pdfwalk::CompareFontRecords(r.structure, r.rows)), "");

    struct Expected {
        int object;
        const char* name;
        int32_t type;
        bool openType, subset, embedded, widthsMismatch, printerMark, bitmap;
    };
    // The object numbers are those the script gives its fonts, so renumbering there must be
    // followed here. The openType flag is separate from the type: object 7 is expected as eType1
    // with openType set. Type 3 fonts count as embedded, and object 9, without a BaseFont, gets a
    // numbered name.
    const Expected expected[] = {
        {5, "DejaVuSans", BFont::eTrueType, false, false, true, false, false, false},
        {7, "NimbusRoman-Regular", BFont::eType1, true, true, true, false, false, false},
        {9, "Unnamed font #1", BFont::eType3, false, false, true, false, false, false},
        {11, "DejaVuSans-Edited", BFont::eTrueType, false, false, true, true, false, false},
        {15, "Helvetica", BFont::eType1, false, false, false, false, true, false},
        {16, "BitmapGlyphs", BFont::eType3, false, false, true, false, false, true},
    };
    for (const Expected& e : expected) {
        const BFont* font = FontOfObject(r.structure, e.object);
        // Must stop the test, since the checks that follow dereference font.
        ASSERT_NE(font, nullptr) << e.object;
        EXPECT_EQ(font->name, ustring(e.name)) << e.object;
        EXPECT_EQ(font->type, e.type) << e.object;
        EXPECT_EQ(font->openType, e.openType) << e.object;
        EXPECT_EQ(font->subset, e.subset) << e.object;
        EXPECT_EQ(font->embedded, e.embedded) << e.object;
        EXPECT_EQ(font->widthsMismatch, e.widthsMismatch) << e.object;
        EXPECT_EQ(font->printerMarkFont, e.printerMark) << e.object;
        EXPECT_EQ(font->bitmapType3, e.bitmap) << e.object;
    }
}

TEST(FontRecords, GhostscriptOutputAgreesWithPdffonts) {
    const char* const trueType = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(pdfroundtrip::IsProgramInstalled("gs"));
    ASSERT_TRUE(pdfroundtrip::IsProgramInstalled("pdffonts"));
    ASSERT_TRUE(std::filesystem::exists(trueType));
    doctest::TempFolder folder;
    // DejaVu Sans as a CIDFontType2 (as the CID tests make it) and two URW
    // Type 1 fonts, which pdfwrite subsets as Type 1C with prefixes.
    folder.Write("cidfmap", std::string("/DejaVuCID << /FileType /TrueType /Path (") + trueType +
                                ") /SubfontID 0 /CSI [(Japan1) 2] >> ;\n");
    // Each show uses a different font, which gives the three rows expected later. Identity-H reads
    // two bytes per character, so <00240025> selects CIDs 36 and 37.
    const std::string ps = folder.Write(
        "text.ps",
        "/NimbusSans-Regular findfont 20 scalefont setfont 72 700 moveto (Sans text) show\n"
        "/NimbusRoman-Bold findfont 20 scalefont setfont 72 660 moveto (Roman bold) show\n"
        "/DejaVuCID-Identity-H /Identity-H [/DejaVuCID /CIDFont findresource] composefont pop\n"
        "/DejaVuCID-Identity-H findfont 20 scalefont setfont 72 620 moveto <00240025> show\n"
        "showpage\n");
    const std::string pdf = folder.Path("gs.pdf");
    // The -I option lets Ghostscript find cidfmap by its bare name in the test's folder, and
    // -dNOSAFER lets it read the TrueType file that the map points to.
    const pdfroundtrip::ProgramResult gs = pdfroundtrip::RunProgram(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dNOSAFER", "-I" + folder.Path(""),
         "-sCIDFMAP=cidfmap", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, ps});
    ASSERT_EQ(gs.exitCode, 0) << gs.output;

    Records r;
    RecordFile(pdf, r);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.structure.fonts.size(), 3u);
    EXPECT_EQ(Joined(pdfwalk::CompareFontRecords(r.structure, r.rows)), "");
    int subsetType1 = 0, cidType2 = 0;
    for (const auto& font : r.structure.fonts) {
        // Each condition adds 0 or 1. The composite font is expected under its descendant's type,
        // so two Type 1 and one CIDFontType2 account for all three records.
        subsetType1 += font->type == BFont::eType1 && font->subset && font->embedded;
        cidType2 += font->type == BFont::eCIDFontType2 && font->embedded;
        EXPECT_FALSE(font->widthsMismatch) << font->name.str();
    }
    EXPECT_EQ(subsetType1, 2);
    EXPECT_EQ(cidType2, 1);
}

TEST(FontRecords, CommittedSamplesAgreeWithPdffonts) {
    const char* const samples[] = {
        "content-sample/cairo.pdf", "content-sample/ghostscript.pdf", "fonts/libreoffice-text.pdf",
        "pdf-sample/classic.pdf",   "shading/lo_gradients.pdf",       "encrypted/plain.pdf",
    };
    for (const char* sample : samples) {
        const std::string path = std::string(TS_TEST_DATA_DIR) + "/" + sample;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        Records r;
        RecordFile(path, r);
        // Without this check a file for which both sides found nothing would pass, as 0 equals 0
        // and there is nothing to compare.
        EXPECT_FALSE(r.rows.empty()) << sample;
        EXPECT_EQ(r.structure.fonts.size(), r.rows.size()) << sample;
        EXPECT_EQ(Joined(pdfwalk::CompareFontRecords(r.structure, r.rows)), "") << sample;
        for (const auto& font : r.structure.fonts)
            EXPECT_FALSE(font->widthsMismatch) << sample << " " << font->name.str();
    }
}

// The same font dictionary met on every page gives one record; a placed
// graphic's fonts are added every time.
TEST(FontRecords, OneRecordPerFontDictionaryAndEveryPlacedFont) {
    ASSERT_TRUE(pdfroundtrip::IsProgramInstalled("gs"));
    doctest::TempFolder folder;
    // The font is set once and stays current after showpage, so both pages draw with the same one.
    const std::string ps = folder.Write(
        "pages.ps", "/NimbusSans-Regular findfont 20 scalefont setfont\n"
                    "72 700 moveto (one) show showpage 72 700 moveto (two) show showpage\n");
    const std::string pdf = folder.Path("pages.pdf");
    const pdfroundtrip::ProgramResult gs = pdfroundtrip::RunProgram(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, ps});
    ASSERT_EQ(gs.exitCode, 0) << gs.output;
    Records r;
    RecordFile(pdf, r);
    ASSERT_EQ(r.structure.fonts.size(), 1u);
    EXPECT_EQ(r.structure.fontKeyIndex.Size(), 1u);

    umessage unnamed, placed;
    unnamed.add_string("printerFontName", ustring(""));
    // The returned pointers are read after further fonts are added. This works because the
    // structure holds its records through pointers, so a growing list does not move them.
    const BFont* first = r.structure.AddPlacedFont(unnamed);
    placed.add_string("printerFontName", ustring("Minion Pro"));
    placed.add_string("fontFileType", ustring("OpenType CFF"));
    placed.add_string("fontStatus", ustring("missing"));
    const BFont* second = r.structure.AddPlacedFont(placed);
    const BFont* third = r.structure.AddPlacedFont(placed);
    // The number counts unnamed fonts, not positions in the list: this is the second record, yet
    // it is #1.
    EXPECT_EQ(first->name, ustring("Unnamed font #1"));
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(second->name, ustring("Minion Pro"));
    EXPECT_EQ(second->fileType, ustring("OpenType CFF"));
    EXPECT_EQ(second->status, ustring("missing"));
    // Equal messages are not merged: the walked font and three placed ones make 4 records.
    EXPECT_NE(second, third);
    EXPECT_EQ(r.structure.fonts.size(), 4u);
    // A null font is accepted and gives null back.
    EXPECT_EQ(r.structure.UseFont(nullptr), nullptr);
}

} // namespace

} // namespace font_records_test
