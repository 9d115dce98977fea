// The graphics-state tracker: the operator table, state records through q/Q
// and nested content, colours, ExtGState parameters, clipping, resource
// lookups, fonts and text positions and bounds.
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "Resource/Resources/LPdfResources.h"
#include "page_tree_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace FM;

namespace {

// Page resources: ExtGStates, colour spaces, a simple font F1 (A 500,
// space 250, B 750), a vertical Type 0 font V1 and a form Fm0 whose own
// resources name another F1 (A 1000) and CS1 as DeviceRGB.
const std::vector<std::string> kObjects = {
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
    "<< /Type /Page /Parent 2 0 R /Resources 4 0 R >>",
    "<< /ExtGState << /GS0 << /CA 0.5 /ca 0 /OP true >> /GS1 << /op true >>"
    " /GS2 << /HT /Default /TR /Identity /RI /Saturation /LW 3 /ML 4 /FL 2 /OPM 1 >>"
    " /GS3 << /HT << /HalftoneType 5 >> /BM /Multiply /SMask /None >>"
    " /GS4 << /Font [5 0 R 9] >> >>"
    " /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF0000 00FF80>] /CS1 /DeviceCMYK >>"
    " /Font << /F1 5 0 R /V1 6 0 R >> /XObject << /Fm0 7 0 R >> >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 66"
    " /Widths [250 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500 750]"
    " /FontDescriptor << /FontBBox [0 -200 1000 800] /Flags 32 /FontName /Helvetica /Ascent 800"
    " /Descent -200 /CapHeight 700 /ItalicAngle 0 /StemV 80 >> >>",
    "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V"
    " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /DW 1000"
    " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
    " /FontDescriptor << /FontName /X /Flags 4 /FontBBox [0 -200 1000 800] /Ascent 800"
    " /Descent -200 /CapHeight 700 /ItalicAngle 0 /StemV 80 >> >>] >>",
    "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0"
    " /Resources << /Font << /F1 8 0 R >> /ColorSpace << /CS1 /DeviceRGB >> >> >>\nstream\n"
    "\nendstream",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 65 /LastChar 65"
    " /Widths [1000] >>",
};

// One tracker serves a whole test. Each Walk or Bounds replaces the commands in mCommands, but
// mState carries on, so a later call starts from the font, spacing, clip and open q records the
// earlier ones left. A check can therefore depend on operators several calls above it.
class Tracker : public ::testing::Test {
  protected:
    Tracker() : mPdf(kObjects) {
        InitFontFolders();
        // This push also opens the record the page content works in. That is why the record count
        // stands at 2 when no q is open, and why surplus Qs stop there.
        mState.PushResources(mPdf.Page(0).GetResources());
    }

    // Reads the content (without the Q the reader adds for an open q) and
    // applies every command; the answers of update.
    std::vector<bool> Walk(const std::string& inContent) {
        Read(inContent);
        std::vector<bool> answers;
        for (auto it = mCommands.begin(); it != mCommands.end(); ++it)
            answers.push_back(mState.update(it));
        return answers;
    }
    // The bounds of the text command, taken before it is applied.
    Rect2D Bounds(const std::string& inContent) {
        // The loop overwrites bounds for every command, so the result belongs to the last one. The
        // text command must come at the end of the content, after the operators that set it up.
        Read(inContent);
        Rect2D bounds;
        for (auto it = mCommands.begin(); it != mCommands.end(); ++it) {
            bounds = mState.GetTextCommandBounds(it);
            mState.update(it);
        }
        return bounds;
    }
    void Read(const std::string& inContent) {
        // The capture ends with Read, before update runs. Messages from update therefore still
        // reach a LogCapture that the test itself holds.
        elemtest::LogCapture quiet;
        ContentStreamReader reader(std::vector<std::string_view>{inContent});
        readCommandStream(reader, nullptr, mCommands);
        for (int64_t i = 0; i < reader.Stats().addedQ; ++i)
            mCommands.RemoveCommandAt(mCommands.GetCount() - 1 - size_t(i));
    }
    GraphicState::State& Top() { return mState.topState(); }
    // Object 7 is the form Fm0, as objects count from 1 in kObjects. Its F1 and CS1 reuse names of
    // the page with other meanings, so a lookup shows which level answered.
    std::shared_ptr<LPdfResources> FormResources() { return ResourcesOfContent(mPdf.Dict(7)); }

    // Declared before mState so that it is destroyed after it: the tracker looks names up in
    // resources that belong to this document.
    pagetest::PageTreeTest mPdf;
    GraphicState mState;
    PDFCommandStream mCommands;
};

// For results that go through fractions such as 128 * 257 / 65535. Values that are stored as given
// are compared exactly.
bool Near(double inA, double inB) {
    return std::fabs(inA - inB) < 1e-9;
}

// Lists the matrix in the operand order of cm, so one comparison covers all six numbers and a
// failure prints them together.
std::vector<double> M(const tsu::Matrix2D& inM) {
    return {inM.a, inM.b, inM.c, inM.d, inM.tx, inM.ty};
}

TEST(OperatorTable, HoldsTheContentOperators) {
    const auto& table = GraphicState::RegisterOperators();
    // Adding or dropping an operator has to change this count too.
    EXPECT_EQ(table.size(), 73u);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    // These are lower bounds that update enforces: five numbers before cm, whose minimum is 6,
    // leave the CTM alone and log an error.
    const std::pair<const char*, uint64_t> minimums[] = {
        {"cm", 6}, {"d1", 6}, {"\"", 3}, {"K", 4}, {"RG", 3}, {"BDC", 2}, {"re", 4},
        {"Tf", 2}, {"sh", 1}, {"Do", 1}, {"q", 0}, {"W*", 0}, {"v", 4},   {"TJ", 1},
    };
    for (const auto& [name, minimum] : minimums) {
        // An assertion that stops the test, because the next line dereferences the result, which
        // is null for an unknown name.
        ASSERT_NE(GraphicState::FindOperator(name), nullptr) << name;
        EXPECT_EQ(GraphicState::FindOperator(name)->minimumOperands, minimum) << name;
    }
    EXPECT_EQ(GraphicState::FindOperator("xyz"), nullptr);
}

TEST_F(Tracker, StartsWithTheInitialRecord) {
    const GraphicState::State& s = Top();
    EXPECT_EQ(s.fillColorSpace.family, "DeviceGray");
    EXPECT_EQ(s.strokeColor.components, std::vector<double>{0.0});
    EXPECT_EQ(s.lineWidth, 1.0);
    EXPECT_EQ(s.miterLimit, 10.0);
    // A percentage, as the operand of Tz is: 100 means unscaled, and 50 halves the horizontal
    // advance.
    EXPECT_EQ(s.horizontalScaling, 100.0);
    EXPECT_EQ(s.fontSize, 1.0);
    EXPECT_EQ(s.renderingIntent, "default");
    EXPECT_TRUE(s.ctm.is_identity());
    // The text matrices are members of the tracker and not of the record, so q and Q neither save
    // nor restore them. The current path is kept the same way.
    EXPECT_TRUE(mState.textMatrix.is_identity());
    EXPECT_TRUE(s.clipPath.Get().IsEmpty());
}

TEST_F(Tracker, AppliesStateOperators) {
    Walk("1 0 0 1 10 20 cm 2 0 0 2 0 0 cm 0.5 J 2.9 Tr 3 w 4 M 2 j /Perceptual ri 0.5 i");
    // The operand matrix applies first: the scale works in the moved space.
    EXPECT_EQ(M(Top().ctm), (std::vector<double>{2, 0, 0, 2, 10, 20}));
    // Integer parameters drop the fraction instead of rounding: 0.5 J gives 0 and 2.9 Tr gives 2,
    // while the real-valued flatness below keeps its 0.5.
    EXPECT_EQ(Top().lineCap, 0);
    EXPECT_EQ(Top().textRenderingMode, 2);
    EXPECT_EQ(Top().lineWidth, 3);
    EXPECT_EQ(Top().miterLimit, 4);
    EXPECT_EQ(Top().lineJoin, 2);
    EXPECT_EQ(Top().renderingIntent, "Perceptual");
    EXPECT_EQ(Top().flatness, 0.5);

    // T* moves to the next line by the leading, which is downwards: a leading of 3 gives y = -3.
    Walk("BT 3 TL T*");
    EXPECT_EQ(M(mState.textMatrix), (std::vector<double>{1, 0, 0, 1, 0, -3}));
    // BT resets both text matrices, so the -3 from above is gone. TD stores the negated y operand
    // as the leading, here -7, and then moves like Td.
    Walk("BT 5 7 TD");
    EXPECT_EQ(Top().leading, -7);
    EXPECT_EQ(M(mState.textLineMatrix), (std::vector<double>{1, 0, 0, 1, 5, 7}));
    EXPECT_EQ(M(mState.textMatrix), (std::vector<double>{1, 0, 0, 1, 5, 7}));
    // There is no BT here; Tm replaces the matrix outright. Td then moves in the scaled text
    // space: 1 + 2 * 1 = 3 on both axes.
    Walk("2 0 0 2 1 1 Tm 1 1 Td 4 Tc 5 Tw 50 Tz 2 Ts");
    EXPECT_EQ(M(mState.textMatrix), (std::vector<double>{2, 0, 0, 2, 3, 3}));
    EXPECT_EQ(Top().charSpacing, 4);
    EXPECT_EQ(Top().wordSpacing, 5);
    EXPECT_EQ(Top().horizontalScaling, 50);
    EXPECT_EQ(Top().textRise, 2);
}

TEST_F(Tracker, QAndQRestoreTheRecordButNotTextOrPath) {
    Walk("3 w q 5 w BT 1 2 Td 0 0 m Q");
    EXPECT_EQ(Top().lineWidth, 3);
    EXPECT_EQ(mState.textMatrix.tx, 1);
    EXPECT_EQ(mState.currentPath.GetCount(), 1u);
    // An extra Q never pops the record the content began with.
    Walk("Q Q Q 7 w");
    // One record lies below the one the content began with, hence 2. The 7 w after the surplus Qs
    // still lands in the content's own record.
    EXPECT_EQ(mState.GetStateCount(), 2u);
    EXPECT_EQ(Top().lineWidth, 7);
}

TEST_F(Tracker, RejectsUnknownOperatorsAndBadOperands) {
    elemtest::LogCapture log;
    EXPECT_EQ(Walk("xyz"), std::vector<bool>{false});
    EXPECT_NE(log.Text().find("cmd xyz not handled"), std::string::npos);
    // A known operator with too few operands still answers true. False is the answer for an
    // operator that is not in the table.
    EXPECT_EQ(Walk("1 0 0 1 5 cm"), std::vector<bool>{true});
    EXPECT_TRUE(Top().ctm.is_identity());
    EXPECT_NE(log.Text().find("error cm"), std::string::npos);
    // The colour space is set before the wrong operand is met.
    Walk("/DeviceRGB cs 0.2 sc");
    EXPECT_EQ(Top().fillColorSpace.family, "DeviceRGB");
    EXPECT_EQ(Top().fillColor.components, std::vector<double>{0.0});
    // Tf takes its operands from left to right, so the name is already stored when the string
    // turns up in place of the size.
    Walk("/F1 (x) Tf");
    EXPECT_EQ(Top().fontName, "F1");
}

TEST_F(Tracker, Colours) {
    // A pattern name without numbers empties the components, so the 0 of the initial colour does
    // not linger beside the pattern.
    Walk("/P0 scn");
    EXPECT_TRUE(Top().fillColor.components.empty());
    EXPECT_EQ(Top().fillColor.patternName, "P0");
    Walk("0.1 0.2 /P1 scn 1 0 0 RG 0 0 0 1 k 0.5 G");
    EXPECT_EQ(Top().fillColor.components, (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(Top().fillColorSpace.family, "DeviceCMYK");
    EXPECT_EQ(Top().strokeColor.components, std::vector<double>{0.5});
    // A space found in the resources keeps its resource name next to the family it resolves to. A
    // name that cannot be resolved leaves the space as it was, here the DeviceCMYK that k set.
    Walk("/CS1 CS 1 2 3 4 SC /Nope cs");
    EXPECT_EQ(Top().strokeColorSpace.name, "CS1");
    EXPECT_EQ(Top().strokeColor.components, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Top().fillColorSpace.family, "DeviceCMYK");
    // Indexed colours read as their table entry.
    Walk("/CS0 cs 1 sc");
    const GraphicState::Color color = mState.GetFillColor();
    ASSERT_EQ(color.components.size(), 3u);
    EXPECT_EQ(color.components[0], 0.0);
    EXPECT_EQ(color.components[1], 1.0);
    EXPECT_TRUE(Near(color.components[2], 128 * 257 / 65535.0));
}

TEST_F(Tracker, ExtGStates) {
    // GS0 has OP but no op, and OP alone then sets the overprint of fills as well. The ca of 0
    // must be taken as a value and not as a missing entry.
    Walk("/GS0 gs");
    EXPECT_EQ(Top().strokeAlpha, 0.5);
    EXPECT_EQ(Top().fillAlpha, 0.0);
    EXPECT_TRUE(Top().strokeOverprint);
    EXPECT_TRUE(Top().fillOverprint);
    // The q stays open when Walk returns, so Top() is the inner record. The Q at the start of the
    // next Walk closes it.
    Walk("q /GS1 gs");
    EXPECT_TRUE(Top().fillOverprint);
    Walk("Q q 0 0 0 0 k");
    // GS0 left this true. Clearing it by hand makes visible that GS1, which has only op, changes
    // the fill side and not the stroke side.
    Top().strokeOverprint = false;
    Walk("/GS1 gs");
    EXPECT_FALSE(Top().strokeOverprint);
    Walk("/GS2 gs");
    // HT may be a name or a dictionary: the name Default gives type 0, while GS3 below supplies a
    // dictionary whose HalftoneType is read.
    EXPECT_EQ(Top().halftoneType, 0);
    EXPECT_TRUE(Top().hasTransferFunction);
    EXPECT_EQ(Top().renderingIntent, "Saturation");
    EXPECT_EQ(Top().lineWidth, 3);
    EXPECT_EQ(Top().miterLimit, 4);
    EXPECT_EQ(Top().flatness, 2);
    EXPECT_EQ(Top().overprintMode, 1);
    Walk("/GS3 gs");
    EXPECT_EQ(Top().halftoneType, 5);
    EXPECT_EQ(Top().blendMode.getName(), "Multiply");
    EXPECT_EQ(Top().softMask.getName(), "None");
    // The Font entry names the font by reference and not by a resource name, so gs sets the font
    // object and the size 9 directly. An ExtGState that is not found then leaves both in place.
    Walk("/GS4 gs");
    ASSERT_NE(Top().font, nullptr);
    EXPECT_EQ(Top().fontSize, 9);
    EXPECT_EQ(Top().font->GetBaseFont(), "Helvetica");
    Walk("/Missing gs");
    EXPECT_EQ(Top().fontSize, 9);
}

TEST_F(Tracker, PathsAndClipping) {
    Walk("0 0 10 20 re");
    const auto& verbs = mState.currentPath.GetVerbs();
    // A rectangle is one move and four segments with verb 1, without a closing verb of its own.
    // Point 2 is the corner opposite the start.
    EXPECT_EQ(verbs, (std::vector<uint8_t>{LPdfPath::kMove, 1, 1, 1, 1}));
    EXPECT_EQ(mState.currentPath.GetPoints()[2].x, 10);
    EXPECT_EQ(mState.currentPath.GetPoints()[2].y, 20);
    Walk("n 5 5 m 1 1 2 2 v 3 3 y f");
    EXPECT_TRUE(mState.currentPath.IsEmpty());

    // Without a clip the box is practically unbounded instead of empty, so intersecting it with a
    // first clip gives that clip.
    const Rect2D none = mState.GetClipBox();
    EXPECT_LT(none.x, -1e300);
    EXPECT_GT(none.width, 1e300);
    // Clips narrow each other, under the CTM of each.
    Walk("q 0 0 100 100 re W n 1 0 0 1 50 50 cm 0 0 100 100 re W* n");
    const Rect2D both = mState.GetClipBox();
    EXPECT_EQ(both.x, 50);
    EXPECT_EQ(both.y, 50);
    EXPECT_EQ(both.width, 50);
    EXPECT_EQ(both.height, 50);
    Walk("Q");
    EXPECT_LT(mState.GetClipBox().x, -1e300);
    // A q shares the clipping path and the colours with the state it saves
    // instead of copying them: a q costs the same however large they are.
    Walk("q 0 0 m 5 0 l 5 5 l h W n 0.1 0.2 0.3 0.4 0.5 scn");
    // The addresses are compared, not the contents: an equal copy would pass a comparison by value
    // and hide the cost of copying.
    const LPdfPath* path = &Top().clipPath.Get();
    const std::vector<double>* colour = &Top().fillColor.components.Get();
    Walk("q");
    EXPECT_EQ(&Top().clipPath.Get(), path);
    EXPECT_EQ(&Top().fillColor.components.Get(), colour);
    EXPECT_EQ(Top().fillColor.components.size(), 5u);
    Walk("Q Q");
    // W and W* with no current path clip nothing, alone or after a clip.
    Walk("q W n W* n");
    EXPECT_LT(mState.GetClipBox().x, -1e300);
    // The second W n finds the path already cleared by the first n. Treating that empty path as a
    // clip would shrink the box to nothing instead of leaving it 100 wide.
    Walk("0 0 100 100 re W n W n");
    EXPECT_EQ(mState.GetClipBox().width, 100);
    Walk("Q");
}

TEST_F(Tracker, NestedContentResolvesInnermostFirstAndEndsClean) {
    const size_t records = mState.GetStateCount();
    Walk("2 w");
    // Entering nested content takes a PushResources with a matching PopResources. The pop also
    // discards records the content left open, so a missing Q in a form cannot shift the levels of
    // its caller.
    mState.PushResources(FormResources());
    // The form leaves a q open and changes the line width.
    Walk("q 9 w /CS1 cs");
    EXPECT_EQ(Top().fillColorSpace.family, "DeviceRGB");
    mState.PopResources();
    EXPECT_EQ(mState.GetStateCount(), records);
    EXPECT_EQ(Top().lineWidth, 2);
    Walk("/CS1 cs");
    EXPECT_EQ(Top().fillColorSpace.family, "DeviceCMYK");

    // An empty resources entry is skipped.
    mState.PushResources(nullptr);
    GraphicState::ColorSpace space;
    EXPECT_TRUE(mState.FetchColorSpace("CS0", space));
    EXPECT_TRUE(mState.FetchColorSpace("RGB", space));
    EXPECT_EQ(space.family, "DeviceRGB");
    mState.PopResources();

    TPdfElement<LPdfDict> xobject;
    EXPECT_TRUE(mState.FetchXObjectElement("Fm0", xobject));
    mState.RemoveXObject("Fm0");
    EXPECT_FALSE(mState.FetchXObjectElement("Fm0", xobject));

    // A pattern starts from the state the enclosing content began with.
    Walk("3 0 0 3 0 0 cm 0 0 m");
    mState.PushPatternState(tsu::Matrix2D(1, 0, 0, 1, 5, 5));
    EXPECT_EQ(M(Top().ctm), (std::vector<double>{1, 0, 0, 1, 5, 5}));
    EXPECT_TRUE(mState.currentPath.IsEmpty());
    mState.RestoreState();
    EXPECT_EQ(Top().ctm.a, 3);
}

TEST_F(Tracker, TextAdvances) {
    // A, space, B: widths 1.5 in all; A = 2, B = 1.
    Walk("BT /F1 10 Tf 1 Tc 2 Tw 50 Tz (A B) Tj");
    EXPECT_TRUE(Near(mState.textMatrix.tx, ((1.5 * 10) + 3 * 1 + 1 * 2) * 0.5));
    // A TJ number moves by -n/1000 x size x scaling.
    Walk("BT 0 Tc 0 Tw [(A) -1000 (B)] TJ");
    EXPECT_TRUE(Near(mState.textMatrix.tx, (5 + 10 + 7.5) * 0.5));
    // Showing text moves the text matrix only. The line matrix stays at the start of the line,
    // from where Td and T* move.
    EXPECT_EQ(mState.textLineMatrix.tx, 0);
    // A font that no resources define moves nothing.
    Walk("BT /Nope 10 Tf (AB) Tj");
    EXPECT_EQ(mState.textMatrix.tx, 0);
    // Vertical writing: downwards, a positive number further down.
    Walk("BT /V1 10 Tf <00010002> Tj");
    EXPECT_TRUE(Near(mState.textMatrix.ty, -20));
    Walk("BT [<0001> 500] TJ");
    EXPECT_TRUE(Near(mState.textMatrix.ty, -10 - 5));
    // Character and word spacing add to the displacement, which is
    // negative: the step downwards gets shorter.
    Walk("BT 2 Tc <00010002> Tj");
    EXPECT_TRUE(Near(mState.textMatrix.ty, -20 + 2 * 2));
}

TEST_F(Tracker, TextBounds) {
    // The width equals the advance, 10. Vertically the box runs from -200 to 800 thousandths of
    // the size 10, so y is -2 and the height 10.
    const Rect2D tj = Bounds("BT /F1 10 Tf 1 Tc 2 Tw 50 Tz (A B) Tj");
    EXPECT_EQ(tj.x, 0);
    EXPECT_TRUE(Near(tj.width, 10));
    EXPECT_TRUE(Near(tj.y, -2));
    EXPECT_TRUE(Near(tj.height, 10));
    // The number moves the next string only: B at |A| + 10, a later string
    // right after B.
    const Rect2D array = Bounds("BT 0 Tc 0 Tw 100 Tz [(A) -1000 (B) (A)] TJ");
    EXPECT_EQ(array.x, 0);
    EXPECT_TRUE(Near(array.width, 5 + 10 + 7.5 + 5));
    // A name where Tj expects a string gives an unset rectangle, and so does a command that shows
    // no text.
    EXPECT_TRUE(Bounds("/F1 Tj").is_unset());
    EXPECT_TRUE(Bounds("0 0 m").is_unset());
    EXPECT_TRUE(Bounds("BT /F1 10 Tf 1 2 (A) \"").width > 0);
}

TEST_F(Tracker, FontsAreCachedByTheirDictionary) {
    Walk("BT /F1 10 Tf (A) Tj");
    EXPECT_TRUE(Near(mState.textMatrix.tx, 5));
    // The form's F1 is another font.
    mState.PushResources(FormResources());
    Walk("BT /F1 10 Tf (A) Tj");
    EXPECT_TRUE(Near(mState.textMatrix.tx, 10));
    mState.PopResources();
    Walk("BT /F1 10 Tf (A) Tj");
    EXPECT_TRUE(Near(mState.textMatrix.tx, 5));
    std::shared_ptr<LPdfFont> a, b;
    ASSERT_TRUE(mState.FetchFont("F1", a));
    ASSERT_TRUE(mState.FetchFont("F1", b));
    EXPECT_EQ(a, b); // one object per indirect font
}

TEST_F(Tracker, ValuesBecomeDocumentElements) {
    ContentStreamReader reader(std::vector<std::string_view>{
        "BI /W 2 /H 1 /BPC 8 /CS /G /D [1 0] /DP <</K -1 /N null>> /S (a\\)b) /X <4142> ID ab EI"});
    readCommandStream(reader, nullptr, mCommands);
    // The BI command carries the whole image as one stream operand. Conversion keeps the
    // abbreviated keys, resolves the escape in S and the hex digits in X, and carries the image
    // data along.
    const StPdfElement element =
        GraphicState::ValueToElement(mCommands.begin().GetOperand(0), &mPdf.Doc());
    ASSERT_TRUE(element.isStream());
    const TPdfElement<LPdfDict> dict = element.getStream();
    EXPECT_EQ(dict->GetIntWithKey("W"), 2);
    EXPECT_EQ(dict->GetNameStringWithKey("CS"), "G");
    EXPECT_EQ(dict->GetArrayWithKey("D")->GetCount(), 2);
    // A null value is left out; the rest of the dictionary converts.
    EXPECT_EQ(dict->GetDictWithKey("DP")->GetCount(), 1);
    std::string bytes;
    EXPECT_TRUE(dict->FetchStringWithKey("S", bytes));
    EXPECT_EQ(bytes, "a)b");
    EXPECT_TRUE(dict->FetchStringWithKey("X", bytes));
    EXPECT_EQ(bytes, "AB");
    std::shared_ptr<LPdfPDFStream> stream;
    ASSERT_TRUE(dict->GetStreamPtr(stream));
    EXPECT_EQ(stream->GetDecodedBytes(), "ab");
    // A null on its own becomes an empty element, in line with its being left out of a dictionary.
    EXPECT_TRUE(GraphicState::ValueToElement(PDFNull::New(), &mPdf.Doc()).IsEmpty());
    EXPECT_TRUE(GraphicState::ValueToElement(PDFNumber::NewReal(2.5), &mPdf.Doc()).isReal());
}

TEST_F(Tracker, FontCacheKeepsTheElevenLatestFonts) {
    // Twelve fonts of one dictionary each; the first used again before the
    // twelfth stays, the second goes.
    std::string fonts;
    for (int i = 0; i < 12; ++i)
        fonts += " /N" + std::to_string(i) + " << /Type /Font /Subtype /Type1 /BaseFont /A" +
                 std::to_string(i) + " /FirstChar 65 /LastChar 65 /Widths [" +
                 std::to_string(100 * (i + 1)) + "] >>";
    pagetest::PageTreeTest pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 9 9] >>",
         "<< /Type /Page /Parent 2 0 R /Resources << /Font <<" + fonts + " >> >> >>"});
    GraphicState state;
    state.PushResources(pdf.Page(0).GetResources());
    // Holding the fonts keeps an evicted one alive, so a newly made font cannot get the same
    // address and look like the old one.
    std::vector<std::shared_ptr<LPdfFont>> made;
    auto use = [&](int inIndex) {
        state.topState().fontName = "N" + std::to_string(inIndex);
        return state.GetFont();
    };
    // Fonts 0 to 10 fill the cache. Using 0 again makes 1 the oldest, so font 11 pushes out 1 and
    // not 0.
    for (int i = 0; i < 11; ++i)
        made.push_back(use(i));
    use(0);
    use(11);
    // Direct font dictionaries are made anew when they are not cached.
    EXPECT_EQ(use(0), made[0]);
    EXPECT_NE(use(1), made[1]);
    EXPECT_EQ(use(1)->GetBaseFont(), "A1");
}

TEST(Type0Font, CodesFollowTheEmbeddedCMap) {
    InitFontFolders();
    const std::string kCIDFontKeys =
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>"
        " /FontDescriptor << /FontName /X /Flags 4 /FontBBox [0 -200 1000 800] /Ascent 800"
        " /Descent -200 /CapHeight 700 /ItalicAngle 0 /StemV 80 >>";
    // Bytes 00 to 7F are codes of one byte; 8140 to 9FFC take two. The range maps 20 to CID 1 and
    // counts on, so A, code 41, becomes 0x41 - 0x20 + 1 = 34.
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "2 begincodespacerange <00> <7F> <8140> <9FFC> endcodespacerange\n"
                             "1 begincidrange <20> <7E> 1 endcidrange\n"
                             "1 begincidchar <8140> 633 endcidchar\n"
                             "endcmap CMapName currentdict /CMap defineresource pop end end";
    pagetest::PageTreeTest pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 9 9] >>",
         "<< /Type /Page /Parent 2 0 R /Resources << /Font << /C 4 0 R /R 6 0 R >> >> >>",
         "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 5 0 R /DescendantFonts"
         " [<< /Subtype /CIDFontType0 /BaseFont /X /DW 500 /W [1 [250] 633 [1000]]" +
             kCIDFontKeys + " >>] >>",
         "<< /Type /CMap /CMapName /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (Test)"
         " /Supplement 0 >> /Length " +
             std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream",
         "<< /Type /Font /Subtype /Type0 /BaseFont /Y /Encoding /90ms-RKSJ-H /DescendantFonts"
         " [<< /Subtype /CIDFontType0 /BaseFont /Y /DW 1000" +
             kCIDFontKeys + " >>] >>"});
    GraphicState state;
    state.PushResources(pdf.Page(0).GetResources());
    std::shared_ptr<LPdfFont> font;
    ASSERT_TRUE(state.FetchFont("C", font));
    int64_t chars = 0, spaces = 0;
    // A space (CID 1), a two-byte code (CID 633), "A" (CID 34: the default).
    EXPECT_DOUBLE_EQ(font->GetEncodedFont()->GetStringWidth(" \x81\x40"
                                                            "A",
                                                            chars, spaces),
                     1.75);
    // Three codes were read, but the space is counted in spaces and not in chars.
    EXPECT_EQ(chars, 2);
    EXPECT_EQ(spaces, 1);
    ASSERT_TRUE(state.FetchFont("R", font));
    // Shift-JIS: one byte below 0x81, two from a lead byte on.
    EXPECT_DOUBLE_EQ(font->GetEncodedFont()->GetStringWidth("ab\x82\xa0", chars, spaces), 3);
}

TEST(GraphicStateLimits, DeepQNestingIsCountedNotStored) {
    GraphicState state;
    state.PushResources(nullptr);
    // The room left after the records that exist before the first q, so the loop goes exactly 100
    // saves past the limit.
    const size_t stored = GraphicState::kMaxStates - state.GetStateCount();
    for (size_t i = 0; i < stored + 100; ++i)
        state.SaveState();
    EXPECT_EQ(state.GetStateCount(), GraphicState::kMaxStates);
    // This marks the topmost stored record. It must survive the 100 restores that only undo the
    // counted saves; the next restore pops it and uncovers the initial width of 1.
    state.topState().lineWidth = 7;
    // The Q of the q that were not stored pop nothing.
    for (size_t i = 0; i < 100; ++i)
        state.RestoreState();
    EXPECT_EQ(state.topState().lineWidth, 7);
    state.RestoreState();
    EXPECT_EQ(state.topState().lineWidth, 1);
}

} // namespace
