// The font model: the factory and the document's font cache, simple-font
// widths and boxes, descriptors, the kinds' initialisation failures, the
// embedded-program checks (with real Type 1 and TrueType programs) and the
// glyph analysis of Type 3 fonts.
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "Resource/Font/Simple/LPdfType1Font.h"
#include "Resource/Font/Simple/LPdfType3FlagCache.h"
#include "Resource/Font/Simple/LPdfType3Font.h"
#include "page_tree_fixture.h"

#include <gtest/gtest.h>

namespace {

using pagetest::PageTreeTest;

// These are absolute system paths, so the machine running the tests needs both font packages. The
// test that reads them stops with the path in its message when a file comes back empty.
const char* const kType1Program = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kTrueTypeProgram = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// /Length is taken from the byte count of the string, so binary font programs holding zero bytes
// fit too. The line break before endstream is not part of that count.
std::string Stream(const std::string& inDict, const std::string& inBytes) {
    return "<< " + inDict + " /Length " + std::to_string(inBytes.size()) + " >>\nstream\n" +
           inBytes + "\nendstream";
}

// The enclosing << >> are left out on purpose: callers add entries such as /MissingWidth or
// /FontFile before they close the dictionary.
const std::string kDescriptor = "/Type /FontDescriptor /FontName /F /Flags 32"
                                " /FontBBox [-100 -200 900 800] /Ascent 800 /Descent -200"
                                " /CapHeight 700 /ItalicAngle 0 /StemV 80";

class Fonts : public ::testing::Test {
  protected:
    // Runs before each test body, so the font folders are set up before the first font is made.
    Fonts() { InitFontFolders(); }

    // A document with catalog, pages and the given objects from 3 on.
    LPdfPDFDoc& Load(std::vector<std::string> inObjects) {
        // Objects are numbered by their position in the list. The catalog and the page tree take 1
        // and 2, and the caller's first object becomes 3, its second 4, and so on. The references
        // written in the tests depend on this.
        inObjects.insert(inObjects.begin(), {"<< /Type /Catalog /Pages 2 0 R >>",
                                             "<< /Type /Pages /Kids [] /Count 0 >>"});
        // The document stays alive until the test ends, and mPdfs.back() is the document of the
        // latest Load or Make. Tests that look into the font manager after Make rely on that.
        mPdfs.push_back(std::make_unique<PageTreeTest>(inObjects));
        return mPdfs.back()->Doc();
    }
    // The font of object 3.
    std::shared_ptr<LPdfFont> Make(std::vector<std::string> inObjects) {
        LPdfPDFDoc& doc = Load(std::move(inObjects));
        // The font is built straight from the object and does not go through the document's font
        // manager, so a second call on the same object gives a second font.
        return LPdfFont::NewFont(doctest::Fetch(doc, 3));
    }
    // Gives the exception text, so that tests can compare the exact condition that refused the
    // font. A font that builds gives "no failure", which then shows up as a readable mismatch.
    std::string Failure(std::vector<std::string> inObjects) {
        try {
            Make(std::move(inObjects));
        } catch (const LPdfException& e) {
            return e.text().str();
        }
        return "no failure";
    }
    std::vector<std::unique_ptr<PageTreeTest>> mPdfs;
};

TEST_F(Fonts, FactoryPicksTheKindBySubtype) {
    // Type1 and TrueType build from a BaseFont alone. The other kinds carry the further entries
    // without which their construction would be refused before the kind could be compared.
    const struct {
        const char* font;
        int32_t kind;
    } cases[] = {
        {"<< /Subtype /Type1 /BaseFont /Helvetica >>", LPdfFont::eFont_Type1},
        {"<< /Subtype /TrueType /BaseFont /Arial >>", LPdfFont::eFont_TrueType},
        {"<< /Subtype /MMType1 /BaseFont /M /FirstChar 0 /LastChar 0 /Widths [1]"
         " /FontDescriptor << /Flags 0 /FontBBox [0 0 1 1] /FontName /M /Ascent 1 /Descent 0"
         " /CapHeight 1 /ItalicAngle 0 /StemV 1 >> >>",
         LPdfFont::eFont_MMType1},
        {"<< /Subtype /Type3 /FirstChar 0 /LastChar 0 /Widths [1] /CharProcs << >>"
         " /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /Encoding << >> >>",
         LPdfFont::eFont_Type3},
        {"<< /Subtype /Type0 /BaseFont /X /Encoding /Identity-H"
         " /DescendantFonts [<< /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo"
         " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor"
         " << /Flags 4 /FontBBox [0 0 1 1] /FontName /X /Ascent 1 /Descent 0 /CapHeight 1"
         " /ItalicAngle 0 /StemV 1 >> >>] >>",
         LPdfFont::eFont_Type0},
    };
    for (const auto& c : cases) {
        auto font = Make({c.font});
        ASSERT_TRUE(font) << c.font;
        EXPECT_EQ(font->GetFontType(), c.kind);
        // The accessor has to agree with the cast, also for a kind that is no LPdfEncodedFont:
        // there the cast gives null and the accessor must too.
        EXPECT_EQ(font->GetEncodedFont(), dynamic_cast<LPdfEncodedFont*>(font.get()));
    }
    // A subtype outside the known kinds and a dictionary without a subtype fail with different
    // texts, so the two cases can be told apart.
    EXPECT_EQ(Failure({"<< /Subtype /Type1C /BaseFont /X >>"}), "Unknown font type");
    EXPECT_EQ(Failure({"<< /BaseFont /X >>"}),
              "!( inFontDict->FetchNameWithKey( \"Subtype\", typeFont ) )");
    // BaseFont is what is missing here. The condition in the text shows that the entry is required
    // of kinds other than Type 3.
    EXPECT_EQ(Failure({"<< /Subtype /Type1 >>"}),
              "Invalid Type1 Font Dictionary (error: GetFontType() != eFont_Type3)");
    // While this object lives, the subtype refused above gives a null font and no exception. It
    // has to be declared after the Failure checks, which need the exception to be thrown.
    StPdfThrowRefused refuse;
    EXPECT_EQ(Make({"<< /Subtype /Type1C /BaseFont /X >>"}), nullptr);
}

TEST_F(Fonts, ManagerKeepsOneObjectPerReference) {
    LPdfPDFDoc& doc = Load({"<< /Subtype /Type1 /BaseFont /Helvetica >>"});
    LPdfFontManager& manager = *doc.GetFontManager();
    auto a = manager.FetchCreateFont(SPdfObjRef{3, 0});
    ASSERT_TRUE(a);
    // Compares the pointers, not the contents: a second fetch of the same reference must hand out
    // the very same object.
    EXPECT_EQ(manager.FetchCreateFont(SPdfObjRef{3, 0}), a);
    manager.Clear();
    // The first font is still held by a, so its address cannot be used again, and a different
    // pointer proves that a new object was built after Clear.
    EXPECT_NE(manager.FetchCreateFont(SPdfObjRef{3, 0}), a);
    // An object the document does not have reads as null: no font, and no
    // failure of the fetch.
    std::shared_ptr<LPdfFont> missing;
    // Catching the exception here puts its text into the test report and lets the null check below
    // still run.
    try {
        missing = manager.FetchCreateFont(SPdfObjRef{40, 0});
    } catch (const LPdfException& e) {
        ADD_FAILURE() << e.text().str();
    }
    EXPECT_EQ(missing, nullptr);
}

TEST_F(Fonts, SimpleFontWidthsAndBoxes) {
    auto font = std::dynamic_pointer_cast<LPdfSimpleFont>(
        Make({"<< /Subtype /Type1 /BaseFont /F /FirstChar 32 /LastChar 34 /Widths [250 0 -1]"
              " /FontDescriptor << " +
              kDescriptor + " /MissingWidth 42 >> >>"}));
    // The three entries belong to codes 32, 33 and 34: a normal width, a zero and a negative
    // number. MissingWidth 42 differs from them all, so each fallback can be recognised.
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->HasWidths());
    EXPECT_EQ(font->GetGlyphWidth(32), 250);
    // A zero in the array is a width of its own and is not replaced by MissingWidth.
    EXPECT_EQ(font->GetGlyphWidth(33), 0);
    EXPECT_EQ(font->GetGlyphWidth(34), 42); // negative entry
    // Code 35 is one past LastChar and code 31 one before FirstChar. Both must take MissingWidth
    // and not read outside the array.
    EXPECT_EQ(font->GetGlyphWidth(35), 42);
    EXPECT_EQ(font->GetGlyphWidth(31), 42);
    // The counters start at 9 to show that the call sets them and does not add to them. In "! !"
    // the two marks count as chars and the blank as a space, so the results are 2 and 1, and the
    // width is 250 / 1000 = 0.25.
    int64_t chars = 9, spaces = 9;
    EXPECT_DOUBLE_EQ(font->GetStringWidth("! !", chars, spaces), (0 + 250 + 0) / 1000.0);
    EXPECT_EQ(chars, 2);
    EXPECT_EQ(spaces, 1);
    Rect2D box;
    bool vertical = true;
    // Two blanks give 2 * 250 / 1000 = 0.5. The descriptor spans -200 to 800 both by its FontBBox
    // and by Ascent and Descent, which scales to a lower edge of -0.2 and a height of 1.0. The
    // flag starts as true so that the call has to clear it.
    font->GetStringBounds("  ", box, chars, spaces, vertical);
    EXPECT_DOUBLE_EQ(box.width, 0.5);
    EXPECT_DOUBLE_EQ(box.y, -0.2);
    EXPECT_DOUBLE_EQ(box.height, 1.0);
    EXPECT_FALSE(vertical);

    // No descriptor: missing width 0 and a box of no height.
    auto bare = std::dynamic_pointer_cast<LPdfSimpleFont>(
        Make({"<< /Subtype /TrueType /BaseFont /F /FirstChar 32 /LastChar 32 /Widths [250] >>"}));
    EXPECT_EQ(bare->GetGlyphWidth(40), 0);
    bare->GetStringBounds("a", box, chars, spaces, vertical);
    EXPECT_EQ(box.height, 0);

    // LastChar far beyond the array: refused before anything is allocated.
    EXPECT_EQ(Failure({"<< /Subtype /TrueType /BaseFont /F /FirstChar 0 /LastChar 2000000000"
                       " /Widths [1 2] >>"}),
              "Invalid TrueType Font Dictionary (error: size_t( widthsArray->GetCount() ) != "
              "mWidths.size())");
    // Codes 32 to 34 need three widths and the array has two. A short array is refused, not filled
    // up with MissingWidth.
    EXPECT_EQ(Failure({"<< /Subtype /Type1 /BaseFont /F /FirstChar 32 /LastChar 34"
                       " /Widths [250 300] >>"}),
              "Invalid Type1 Font Dictionary (error: size_t( widthsArray->GetCount() ) != "
              "mWidths.size())");
    // The count fits here, but the item is a name where a number is needed, so reading the item
    // fails and not the size check.
    EXPECT_EQ(Failure({"<< /Subtype /Type1 /BaseFont /F /FirstChar 32 /LastChar 32"
                       " /Widths [/x] >>"}),
              "Invalid Type1 Font Dictionary (error: !( widthsArray->FetchNumberAt( i, "
              "mWidths[i] ) ))");
    // A LastChar below FirstChar reads no widths.
    auto reversed = std::dynamic_pointer_cast<LPdfSimpleFont>(
        Make({"<< /Subtype /TrueType /BaseFont /F /FirstChar 40 /LastChar 30 /Widths [1] >>"}));
    // The font still builds although the array has an item: the range is empty, so there is no
    // size to compare it with.
    EXPECT_FALSE(reversed->HasWidths());
}

TEST_F(Fonts, DescriptorsAndTheirFailures) {
    auto font = std::dynamic_pointer_cast<LPdfDescFont>(
        Make({"<< /Subtype /Type1 /BaseFont /F /FirstChar 32 /LastChar 32 /Widths [250]"
              " /FontDescriptor << /Type /FontDescriptorX /FontName /F /Flags 34"
              " /FontBBox [-100 -200 900 800] /Ascent 800 /Descent -200 /CapHeight 700.5"
              " /ItalicAngle -12 /StemV 80 /StemH 20 /CharSet (/A/B) >> >>"}));
    // The descriptor was accepted although its /Type is not /FontDescriptor, so that entry does
    // not decide whether it is read.
    const LPdfFontDescriptor* descriptor = font->GetFontDescriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetFontName(), "F");
    EXPECT_EQ(descriptor->GetFlags(), 34);
    EXPECT_EQ(descriptor->GetCapHeight(), 700.5);
    EXPECT_EQ(descriptor->GetItalicAngle(), -12);
    EXPECT_EQ(descriptor->GetStemH(), 20);
    // /XHeight is not in the dictionary. An optional number that is absent reads as 0 and does not
    // refuse the descriptor.
    EXPECT_EQ(descriptor->GetXHeight(), 0);
    EXPECT_EQ(descriptor->GetCharSet(), "/A/B");
    // The font box is kept in the units of the file, -200 here, while GetStringBounds scales by a
    // thousandth.
    EXPECT_EQ(font->GetFontBBox().y, -200);

    // A descriptor failure is wrapped by the font's own failure. Each of the two layers opens a
    // parenthesis, which is why the expected text ends with two more than the condition itself
    // has.
    const std::string wrap =
        "Invalid Type1 Font Dictionary (error: Invalid Font Descriptor Dictionary (error: ";
    // StemV is the required entry left out; the other numbers are present, so the failure can be
    // pinned to this one fetch.
    EXPECT_EQ(Failure({"<< /Subtype /Type1 /BaseFont /F /FontDescriptor << /Flags 0"
                       " /FontBBox [0 0 1 1] /FontName /F /Ascent 1 /Descent 0 /CapHeight 1"
                       " /ItalicAngle 0 >> >>"}),
              wrap + "!( mFontDescDict->FetchNumberWithKey( \"StemV\", mStemV ) )))");
    // A multiple-master font without a descriptor is refused. The condition in the text lets just
    // Type1 and TrueType do without one.
    EXPECT_EQ(Failure({"<< /Subtype /MMType1 /BaseFont /M /FirstChar 0 /LastChar 0"
                       " /Widths [1] >>"}),
              "Invalid Multiple-Master Font Dictionary (error: !( ( GetFontType() == "
              "eFont_Type1 ) || ( GetFontType() == eFont_TrueType ) ))");
}

TEST_F(Fonts, EmbeddedProgramsAreOpenedAndChecked) {
    const std::string type1 = doctest::ReadFile(kType1Program);
    const std::string trueType = doctest::ReadFile(kTrueTypeProgram);
    // ASSERT stops the test here, since with an empty program the checks below would fail for
    // reasons that have nothing to do with the library.
    ASSERT_FALSE(type1.empty()) << kType1Program;
    ASSERT_FALSE(trueType.empty()) << kTrueTypeProgram;

    // Nimbus Sans: A is 667 of 1000; DejaVu Sans: A is 1401 of 2048 (684.08).
    auto type1Font = Make({"<< /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 65"
                           " /LastChar 66 /Widths [667 0] /FontDescriptor 4 0 R >>",
                           "<< " + kDescriptor + " /FontFile 5 0 R >>", Stream("", type1)});
    // Object 4 is the descriptor and object 5 the real program, so this goes through font
    // dictionary, descriptor and stream before the program is opened.
    EXPECT_TRUE(type1Font->CanOpenFontProgram());
    TPdfElement<LPdfDict> fontDict = type1Font->GetPdfElementHandle();
    TPdfElement<LPdfArray> widths;
    ASSERT_TRUE(fontDict->FetchArrayWithKey("Widths", widths));
    // A agrees with 667. B has an advance in the program but 0 in the array, and the check still
    // passes, so a zero entry is not taken as a disagreement.
    EXPECT_TRUE(type1Font->CheckFontProgram(65, 66, widths));
    // A width that is off fails; so does an item that is missing.
    widths->SetIntAt(0, 600);
    EXPECT_FALSE(type1Font->CheckFontProgram(65, 66, widths));
    EXPECT_FALSE(type1Font->CheckFontProgram(65, 70, widths));
    // Codes outside the range are not compared.
    EXPECT_TRUE(type1Font->CheckFontProgram(1, 2, widths));

    // WIDTH is a marker, not PDF syntax: makeTrueType puts the wanted width in its place before
    // the dictionary is parsed.
    const std::string ttDict = "<< /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65"
                               " /LastChar 65 /Widths [WIDTH] /FontDescriptor 4 0 R >>";
    auto makeTrueType = [&](const std::string& inWidth, const std::string& inProgram) {
        std::string dict = ttDict;
        // The 5 is the length of the marker WIDTH; the two have to change together.
        dict.replace(dict.find("WIDTH"), 5, inWidth);
        return Make({dict, "<< " + kDescriptor + " /FontFile2 5 0 R >>", Stream("", inProgram)});
    };
    // The program's advance is 1401 / 2048 * 1000 = 684.08. The cut value 684, the exact one and
    // 685, which is 0.92 away, must all pass: files write whole numbers, and a difference below
    // one unit is no error.
    for (const char* width : {"684", "684.08", "685"}) {
        auto font = makeTrueType(width, trueType);
        TPdfElement<LPdfArray> w;
        font->GetPdfElementHandle()->FetchArrayWithKey("Widths", w);
        EXPECT_TRUE(font->CheckFontProgram(65, 65, w)) << width;
    }
    auto wrong = makeTrueType("1401", trueType);
    TPdfElement<LPdfArray> w;
    wrong->GetPdfElementHandle()->FetchArrayWithKey("Widths", w);
    EXPECT_FALSE(wrong->CheckFontProgram(65, 65, w)); // the unscaled advance

    // A damaged program: TrueType only looks at the reference, Type 1 opens
    // it, and the check reports it.
    auto damaged = makeTrueType("684", "not a font at all");
    EXPECT_TRUE(damaged->CanOpenFontProgram());
    damaged->GetPdfElementHandle()->FetchArrayWithKey("Widths", w);
    // The damage shows up here and not in CanOpenFontProgram, so for TrueType a true answer from
    // that method does not promise a readable program.
    EXPECT_FALSE(damaged->CheckFontProgram(65, 65, w));
    auto damagedType1 = Make({"<< /Subtype /Type1 /BaseFont /X /FontDescriptor 4 0 R >>",
                              "<< " + kDescriptor + " /FontFile 5 0 R >>",
                              Stream("", "%!PS-AdobeFont-1.0 broken")});
    EXPECT_FALSE(damagedType1->CanOpenFontProgram());
    // No descriptor, or no program: nothing to open, nothing to disagree.
    auto none = Make({"<< /Subtype /Type1 /BaseFont /Helvetica >>"});
    EXPECT_FALSE(none->CanOpenFontProgram());
    EXPECT_TRUE(none->GetFontProgramStream().IsEmpty());
    // The array in w still belongs to the damaged font, yet the check passes over the whole code
    // range: without a program there is nothing to compare the widths with.
    EXPECT_TRUE(none->CheckFontProgram(0, 255, w));

    // FontFile2 is found when FontFile is absent; FontFile before FontFile3.
    auto both = Make({"<< /Subtype /MMType1 /BaseFont /M /FirstChar 0 /LastChar 0 /Widths [1]"
                      " /FontDescriptor 4 0 R >>",
                      "<< " + kDescriptor + " /FontFile3 5 0 R /FontFile 6 0 R >>",
                      Stream("/Subtype /Type1C", "x"), Stream("", "y")});
    // The stream bytes are no font at all, so for this kind the answer rests on the presence of a
    // program and not on parsing it.
    EXPECT_TRUE(both->CanOpenFontProgram());
    // The pointers are compared: the stream handed out must be the document's own object 6, the
    // one under /FontFile, although /FontFile3 stands first in the dictionary.
    EXPECT_EQ(both->GetFontProgramStream().get(), doctest::Fetch(mPdfs.back()->Doc(), 6).get());
}

// Type 3 fonts: object 3 is the font, its glyphs the streams from 4 on.
class Type3Fonts : public Fonts {
  protected:
    // Builds a font whose glyph g0 is object 4, g1 object 5 and so on. inExtra is put in before
    // the dictionary closes, which is how a test adds /Resources.
    std::shared_ptr<LPdfType3Font> MakeType3(const std::vector<std::string>& inGlyphs,
                                             const std::string& inExtra = "") {
        std::string procs;
        // The first slot is kept for the font, whose text can be written only when the list of
        // glyph procedures is complete. Without it the glyph streams would start at object 3.
        std::vector<std::string> objects = {""};
        for (size_t i = 0; i < inGlyphs.size(); ++i) {
            procs += " /g" + std::to_string(i) + " " + std::to_string(i + 4) + " 0 R";
            objects.push_back(Stream("", inGlyphs[i]));
        }
        objects[0] = "<< /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0 /Widths [500]"
                     " /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
                     " /Encoding << /Differences [0 /g0] >> /CharProcs <<" +
                     procs + " >>" + inExtra + " >>";
        return std::dynamic_pointer_cast<LPdfType3Font>(Make(objects));
    }
};

TEST_F(Type3Fonts, GlyphContentSetsTheFlags) {
    // The inline image is left open after its common entries; each case adds its own entries and
    // the ID, data and EI that end it.
    const std::string image = "BI /W 1 /H 1 /BPC 1 ";
    // A stencil mask takes its colour from outside, so it counts as an image without colour, while
    // an inline image that is no mask counts as both, with or without /IM false. A Do counts as an
    // image even where the XObject is a form, as /Fm0 is here.
    const struct {
        std::vector<std::string> glyphs;
        bool images, color;
    } cases[] = {
        {{"0 0 0 0 1 1 d1 0 0 m 1 1 l f"}, false, false},
        {{"500 0 d0 1 0 0 rg 0 0 1 1 re f"}, false, true},
        {{"500 0 d0 " + image + "/IM true ID \x80 EI"}, true, false},
        {{"500 0 d0 " + image + "/IM false /CS /G ID \x80 EI"}, true, true},
        {{"500 0 d0 " + image + "/CS /G ID \x80 EI"}, true, true},
        {{"500 0 d0 /Fm0 Do"}, true, false},
        // Every glyph counts: a mask in one glyph, a colour in another.
        {{"500 0 d0 " + image + "/IM true ID \x80 EI", "500 0 d0 0.5 g"}, true, true},
    };
    for (const auto& c : cases) {
        auto font =
            MakeType3(c.glyphs, " /Resources << /XObject << /Fm0 << /Subtype /Form >> >> >>");
        ASSERT_TRUE(font);
        EXPECT_EQ(font->GlyphsUseImages(), c.images) << c.glyphs[0];
        EXPECT_EQ(font->GlyphsUseColor(), c.color) << c.glyphs[0];
    }
    auto font = MakeType3({"0 0 0 0 1 1 d1"});
    // The FontMatrix scale of 0.001 applies to widths: 500 * 0.001 = 0.5.
    EXPECT_DOUBLE_EQ(font->GlyphSpaceToTextSpace(500), 0.5);
    // A translation in the FontMatrix moves glyphs, not widths; heights go
    // through its vertical scale and translation.
    auto moved = std::dynamic_pointer_cast<LPdfType3Font>(
        Make({"<< /Type /Font /Subtype /Type3 /FirstChar 97 /LastChar 97 /Widths [600]"
              " /FontBBox [0 -100 1000 900] /FontMatrix [0.01 0 0 -0.02 5 7] /Encoding << >>"
              " /CharProcs << >> >>"}));
    int64_t chars = 0, spaces = 0;
    // Two glyphs of 600 at the horizontal scale 0.01 give 12. The translation of 5 must not be
    // added, neither once nor per glyph.
    EXPECT_DOUBLE_EQ(moved->GetStringWidth("aa", chars, spaces), 12.0);
    Rect2D box;
    bool vertical = true;
    moved->GetStringBounds("a", box, chars, spaces, vertical);
    // The vertical scale is negative, so the top of the box becomes its lower edge: 900 * -0.02 +
    // 7 = -11, while -100 * -0.02 + 7 = 9. The height is the distance between them, 20, and stays
    // positive.
    EXPECT_DOUBLE_EQ(box.y, 900 * -0.02 + 7);
    EXPECT_DOUBLE_EQ(box.height, 20.0);
    // A Type 3 font has no FontFile; its glyphs are content streams in the document, so it counts
    // as one that can be opened.
    EXPECT_TRUE(font->CanOpenFontProgram());
    EXPECT_FALSE(font->HasResources());
    EXPECT_EQ(font->GetBaseFont(), "");
}

TEST_F(Type3Fonts, FontsShownInGlyphsAndCycles) {
    // Glyph of object 3 shows text in itself (through the font's resources,
    // 5 0 R naming object 3) and in a coloured Type 3 font (object 6).
    auto font = std::dynamic_pointer_cast<LPdfType3Font>(
        Make({"<< /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0 /Widths [500]"
              " /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /Encoding << >>"
              " /CharProcs << /a 4 0 R >> /Resources 5 0 R >>",
              Stream("", "500 0 d0 BT /Self 1 Tf (a) Tj /Other 1 Tf (a) Tj ET"),
              "<< /Font << /Self 3 0 R /Other 6 0 R >> >>",
              "<< /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0 /Widths [500]"
              " /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /Encoding << >>"
              " /CharProcs << /a 7 0 R >> >>",
              Stream("", "500 0 d0 1 0 0 1 k")}));
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->HasResources());
    EXPECT_FALSE(font->GlyphsUseImages());
    // Object 3 sets no colour itself. The answer comes from the k operator in the glyph of object
    // 6, found although the walk also meets object 3 again on the way.
    EXPECT_TRUE(font->GlyphsUseColor());

    // A direct font that shows itself (its resources are the object that
    // holds it): made anew for every glyph, it is still walked once.
    auto direct = Make({"<< /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0 /Widths [500]"
                        " /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /Encoding << >>"
                        " /CharProcs << /a 4 0 R >> /Resources 5 0 R >>",
                        Stream("", "500 0 d0 BT /D 1 Tf (a) Tj ET"),
                        "<< /Font << /D << /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0"
                        " /Widths [500] /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0]"
                        " /Encoding << >> /CharProcs << /a 4 0 R /b 6 0 R >> /Resources 5 0 R >>"
                        " >> >>",
                        Stream("", "500 0 d0 BI /W 1 /H 1 /IM true ID \x80 EI")});
    EXPECT_TRUE(direct->GlyphsUseColor());
    EXPECT_FALSE(direct->GlyphsUseImages());
    // The outer font has one glyph and the direct font two: 1 + 2 = 3. The procedure in object 4
    // belongs to both dictionaries and counts once for each, but meeting the direct font again
    // adds nothing.
    EXPECT_EQ(mPdfs.back()->Doc().GetFontManager()->GetType3Flags().GetGlyphsWalked(), 3);
}

// A Type 3 font nested inLevels deep as direct dictionaries, each level's
// inGlyphs glyphs showing text in the next level; the innermost glyphs hold
// inInnermost. Object 3 is the outer font, glyph procedures follow from 4.
std::vector<std::string> NestedType3(int inLevels, int inGlyphs, const std::string& inInnermost) {
    std::vector<std::string> objects = {""};
    std::string font;
    // Goes from the innermost level outwards, because each font is written into the resources of
    // the next one and its text has to be complete by then.
    for (int level = inLevels - 1; level >= 0; --level) {
        std::string procs;
        for (int i = 0; i < inGlyphs; ++i) {
            // An item at index k of the list becomes object k + 3. The list starts with one
            // reserved slot, so the first glyph gets number 1 + 3 = 4, and the number must be
            // taken before the push below.
            procs += " /g" + std::to_string(i) + " " + std::to_string(objects.size() + 3) + " 0 R";
            objects.push_back(Stream("", level == inLevels - 1 ? "500 0 d0 " + inInnermost
                                                               : "500 0 d0 BT /F 1 Tf (a) Tj ET"));
        }
        // On the right-hand side font is still the level built before this one. It is empty in the
        // first round, so the innermost font gets no resources.
        font = "<< /Type /Font /Subtype /Type3 /FirstChar 97 /LastChar 97 /Widths [500]"
               " /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0]"
               " /Encoding << /Differences [97 /g0] >> /CharProcs <<" +
               procs + " >>" +
               (font.empty() ? "" : " /Resources << /Font << /F " + font + " >> >>") + " >>";
    }
    objects[0] = font;
    return objects;
}

TEST_F(Type3Fonts, NestedDirectFontsAreWalkedOncePerDictionary) {
    // Every glyph shows a font made anew from its direct dictionary: each
    // dictionary's glyphs are walked once, not once per glyph above them.
    auto font = Make(NestedType3(6, 4, "0 0 m 1 1 l S"));
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->GlyphsUseImages());
    EXPECT_FALSE(font->GlyphsUseColor());
    // The cache belongs to the document of the latest Make. After the next Make this reference
    // still names the older document's cache.
    LPdfType3FlagCache& cache = mPdfs.back()->Doc().GetFontManager()->GetType3Flags();
    // Six dictionaries with four glyphs each give 24. Walking the next font again for each glyph
    // above it would take 4 + 16 + 64 + 256 + 1024 + 4096 = 5460.
    EXPECT_EQ(cache.GetGlyphsWalked(), 6 * 4);
    // A second object for the same dictionary takes the kept answer.
    auto again = LPdfFont::NewFont(doctest::Fetch(mPdfs.back()->Doc(), 3));
    // NewFont goes around the font manager and gives a separate object, so the unchanged count
    // shows that the answer is kept by dictionary and not by font object.
    EXPECT_FALSE(again->GlyphsUseColor());
    EXPECT_EQ(cache.GetGlyphsWalked(), 6 * 4);
    // Glyph names that share one procedure walk it once.
    std::string procs;
    for (int i = 0; i < 50; ++i)
        procs += " /g" + std::to_string(i) + " 4 0 R";
    auto shared = Make({"<< /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0 /Widths [500]"
                        " /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /Encoding << >>"
                        " /CharProcs <<" +
                            procs + " >> >>",
                        Stream("", "500 0 d0 0 0 m S")});
    EXPECT_FALSE(shared->GlyphsUseColor());
    // Asks the manager of the new document, since the variable cache still counts for the one
    // before. Fifty names lead to object 4, and it is walked once.
    EXPECT_EQ(mPdfs.back()->Doc().GetFontManager()->GetType3Flags().GetGlyphsWalked(), 1);
}

TEST_F(Type3Fonts, NestingIsLookedIntoSixteenDeep) {
    // The innermost level sets a colour: seen from 16 levels, not from 17.
    EXPECT_TRUE(Make(NestedType3(16, 1, "1 g"))->GlyphsUseColor());
    // One level too many gives the plain answer "no colour" and not an exception, so the limit
    // also bounds what the flag can promise.
    EXPECT_FALSE(Make(NestedType3(17, 1, "1 g"))->GlyphsUseColor());
}

TEST_F(Type3Fonts, RequiredEntries) {
    // The dictionary is left open so that each case can leave out or spoil a single entry and
    // close it.
    const std::string start = "<< /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0";
    const std::string wrap = "Invalid Type3 Font Dictionary (error: ";
    EXPECT_EQ(Failure({start + " /Widths [1] /CharProcs << >> /FontBBox [0 0 1 1]"
                               " /Encoding << >> >>"}),
              wrap + "!( mFontDict->FetchArrayWithKey( \"FontMatrix\", fontMatrixArray ) ))");
    // An encoding given by name is refused for Type 3: it has to be a dictionary.
    EXPECT_EQ(Failure({start + " /Widths [1] /CharProcs << >> /FontBBox [0 0 1 1]"
                               " /FontMatrix [1 0 0 1 0 0] /Encoding /WinAnsiEncoding >>"}),
              wrap + "!( mEncoding.isDict() ))");
    // Widths may be absent in Type1 and TrueType fonts alone, so a Type 3 font without them fails
    // the same condition as a multiple-master font without a descriptor.
    EXPECT_EQ(Failure({start + " /CharProcs << >> /FontBBox [0 0 1 1]"
                               " /FontMatrix [1 0 0 1 0 0] /Encoding << >> >>"}),
              wrap +
                  "!( ( GetFontType() == eFont_Type1 ) || ( GetFontType() == eFont_TrueType ) ))");
}

} // namespace
