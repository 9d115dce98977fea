// Patterns: the factory and its refusals, shading and tiling patterns, the
// conversion of a coloured cell's content, and cells that paint with their
// own pattern (directly or through another pattern), followed by a
// converter that walks into every pattern its content names.
#include "Element/LPdfDict.h"
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Resource/Patterns/SPdfTilingPatternContext.h"
#include "Resource/Resources/LPdfResources.h"
#include "pdf_walk_shading.h"
#include "shading_fixture.h"

using colourtest::ColourDoc;
using colourtest::FailureOf;
using colourtest::Stream;

namespace {

// Converts a cell by converting every pattern its resources name, passing
// the cell's context down (or none), as a content walk does.
class FollowingConverter : public shadingtest::TestConverter {
  public:
    // No target colour space is given, because this converter follows patterns and is not used to
    // convert colour values. The flag decides whether nested patterns learn which cell they are
    // reached from.
    FollowingConverter(ColourDoc& ioDoc, bool inPassContext)
        : TestConverter(ioDoc, nullptr), mPassContext(inPassContext) {}

    void ConvertGfxAccessor(LPdfGfxAccessor& ioAccessor) override {
        ++mCells;
        SPdfContext* context = ioAccessor.GetParentContext();
        mKinds.push_back(context->GetContextType());
        // The cast is unchecked, so this converter may only be given accessors whose parent
        // context is a tiling cell. The kind is recorded just before, which lets a test confirm
        // it.
        auto* cell = static_cast<SPdfTilingPatternContext*>(context);
        TPdfElement<LPdfDict> patterns;
        if (!cell->GetPattern()->GetResources()->GetPdfElementHandle()->FetchDictWithKey("Pattern",
                                                                                         patterns))
            return;
        for (int64_t i = 0; i < patterns->GetCount(); ++i) {
            // A new pattern object is made for each name, even when it stands for the cell being
            // converted. A cell that paints with itself therefore cannot be recognised by
            // comparing object addresses.
            auto pattern = LPdfPattern::NewPattern(patterns->GetElementAt(i, true));
            if (pattern)
                pattern->ColorConvert(this, mPassContext ? context : nullptr);
        }
    }

    int mCells = 0;
    std::vector<uint32_t> mKinds;

  private:
    bool mPassContext;
};

// inExtra replaces the default steps as a whole, so a caller that passes its own text must give
// both XStep and YStep, or leave one out on purpose to have the pattern refused.
std::string Tiling(int inPaintType, const std::string& inResources,
                   const std::string& inExtra = "/XStep 10 /YStep 0") {
    return Stream("/PatternType 1 /PaintType " + std::to_string(inPaintType) +
                      " /TilingType 1 /BBox [0 0 10 10] " + inExtra + " /Resources " + inResources,
                  "0 0 5 5 re f");
}

} // namespace

TEST(Pattern, FactoryAndRefusals) {
    struct Case {
        std::string object;
        std::string code;
        std::string text;
    };
    // An unknown type and a missing type fail in the factory itself, with codes of their own. The
    // others fail while a pattern is being built and share one code. The Matrix of five numbers is
    // refused at the common pattern level, whose message is then wrapped by the tiling one.
    const std::vector<Case> cases = {
        {"<< /PatternType 3 >>", "erro", "Unsupported pattern type (3)"},
        {"<< /Shading 4 0 R >>", "pAsr",
         "!( inPatternDict->FetchIntWithKey( \"PatternType\", typePattern ) )"},
        {Tiling(1, "<< >>", "/YStep 10"), "parm",
         "Invalid Tiling Pattern Dictionary (error: !( mPatternDict->FetchNumberWithKey( "
         "\"XStep\", mXStep ) ))"},
        {Tiling(1, "<< >>", "/XStep 1 /YStep 1 /Matrix [1 0 0 1 0]"), "parm",
         "Invalid Tiling Pattern Dictionary (error: Invalid Pattern Dictionary (error: Invalid "
         "Matrix parameter))"},
        {"<< /PatternType 2 >>", "parm",
         "Invalid Sh Pattern Dictionary (error: !( mPatternDict->FetchDictOrStreamWithKey( "
         "\"Shading\", shDict ) ))"},
    };
    for (const Case& c : cases) {
        ColourDoc t({c.object});
        const auto failure = FailureOf([&] { EXPECT_FALSE(LPdfPattern::NewPattern(t.Obj(3))); });
        EXPECT_EQ(PdfFourCCText(failure.code), c.code) << c.object;
        // The whole text is compared, not a part of it, so a change in the nesting of the messages
        // fails here.
        EXPECT_EQ(failure.text, c.text);
    }

    ColourDoc t({"<< /PatternType 2 /Matrix [2 0 0 2 5 5] /Shading << /ShadingType 2 /ColorSpace "
                 "/DeviceGray /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 "
                 ">> >> /ExtGState << /CA 0.5 >> >>",
                 Tiling(2, "<< >>")});
    auto shPattern = std::dynamic_pointer_cast<LPdfShPattern>(LPdfPattern::NewPattern(t.Obj(3)));
    ASSERT_TRUE(shPattern);
    EXPECT_EQ(shPattern->GetMatrix(), tsu::Matrix2D(2, 0, 0, 2, 5, 5));
    ASSERT_TRUE(shPattern->GetShading());
    EXPECT_EQ(shPattern->GetShading()->GetShadingType(), 2);
    EXPECT_FALSE(shPattern->GetExtGState().IsEmpty());
    // A zero step is accepted as it stands.
    auto tiling = std::dynamic_pointer_cast<LPdfTilingPattern>(LPdfPattern::NewPattern(t.Obj(4)));
    ASSERT_TRUE(tiling);
    EXPECT_EQ(tiling->GetPaintType(), 2);
    EXPECT_EQ(tiling->GetYStep(), 0.0);
    EXPECT_EQ(tiling->GetBBox(), Rect2D(0, 0, 10, 10));
    EXPECT_TRUE(tiling->GetResources());
}

TEST(Pattern, OnlyColouredCellsAreConverted) {
    ColourDoc t({Tiling(1, "<< >>"), Tiling(2, "<< >>")});
    FollowingConverter converter(t, true);
    // Paint type 2 is an uncoloured cell: it takes its colour from the place where it is used, so
    // its content has none to convert and the converter is not called. The same converter then
    // counts the coloured cell, which is why the total after both is 1.
    LPdfPattern::NewPattern(t.Obj(4))->ColorConvert(&converter, nullptr);
    EXPECT_EQ(converter.mCells, 0);
    LPdfPattern::NewPattern(t.Obj(3))->ColorConvert(&converter, nullptr);
    EXPECT_EQ(converter.mCells, 1);
    EXPECT_EQ(converter.mKinds,
              std::vector<uint32_t>{SPdfTilingPatternContext::kContextColoredTiling});
}

TEST(Pattern, CellsThatPaintWithThemselvesAreRefused) {
    // 3 paints with itself; 4 paints with 5, which paints with 4.
    ColourDoc t({Tiling(1, "<< /Pattern << /P0 3 0 R >> >>"),
                 Tiling(1, "<< /Pattern << /P1 5 0 R >> >>"),
                 Tiling(1, "<< /Pattern << /P2 4 0 R >> >>")});
    // Without the context a nested pattern is told nothing about the cell around it, and the cycle
    // must still be found. Otherwise the conversion would recurse without end.
    for (const bool passContext : {true, false}) {
        for (const int start : {3, 4}) {
            FollowingConverter converter(t, passContext);
            const auto failure = FailureOf(
                [&] { LPdfPattern::NewPattern(t.Obj(start))->ColorConvert(&converter, nullptr); });
            EXPECT_EQ(PdfFourCCText(failure.code), "parm");
            EXPECT_EQ(failure.text, "Pattern paints with itself");
            // A cell is counted when its content is entered, and the refusal comes before a second
            // entry. Starting at 3 enters one cell; starting at 4 enters 4 and 5 and stops on the
            // way back into 4.
            EXPECT_EQ(converter.mCells, start == 3 ? 1 : 2);
        }
    }
    // The accessor of a cell inside its own cell's context is refused too.
    auto tiling = std::dynamic_pointer_cast<LPdfTilingPattern>(LPdfPattern::NewPattern(t.Obj(3)));
    ASSERT_TRUE(tiling);
    auto again = std::dynamic_pointer_cast<LPdfTilingPattern>(LPdfPattern::NewPattern(t.Obj(3)));
    // The context is made from one pattern object and tested with another built from the same
    // object 3, so the match has to rest on what the pattern stands for and not on the pointer.
    SPdfTilingPatternContext cell(tiling.get(), nullptr);
    EXPECT_TRUE(again->EnclosesContext(&cell));
    EXPECT_EQ(FailureOf([&] { again->NewGfxAccessor(&cell); }).text, "Pattern paints with itself");
    // The self-reference in the resources does not prevent opening the cell from outside; it is
    // refused only when the cell is already being painted.
    EXPECT_TRUE(tiling->NewGfxAccessor(nullptr));
}

TEST(Pattern, WalkCountsCyclesAndGoesOn) {
    // The page reaches pattern 4, which names itself, and form 6, which leads to form 7 and back
    // to 6. Form 7 also names pattern 4, so the same cell is reached by a second path.
    pagetest::PageTreeTest t({
        /*1*/ "<< /Type /Catalog /Pages 2 0 R >>",
        /*2*/ "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        /*3*/
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Pattern << /P0 4 0 R "
        "/P1 5 0 R >> /XObject << /F0 6 0 R >> /Shading << /Sh0 << /ShadingType 9 >> >> >> >>",
        /*4*/ Tiling(1, "<< /Pattern << /P0 4 0 R >> >>"),
        /*5*/
        "<< /PatternType 2 /Shading << /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 0 0 0 "
        "1] /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >>",
        /*6*/
        Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F1 7 0 R >> >>", ""),
        /*7*/
        Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F0 6 0 R >> /Pattern "
               "<< /P2 4 0 R >> >>",
               ""),
    });
    pdfwalk::Tally tally;
    pdfwalk::WalkShadingLayer(t.Doc(), tally);
    // Pattern 4 is named by the page, by form 7 and by itself, yet it adds one tiling pattern and
    // one cycle, so meeting it again must not raise the counts. The refused shading is tallied as
    // a failure and does not keep the walk from the type 3 shading or the forms.
    EXPECT_EQ(tally.seen["pattern cycles"], 1);
    EXPECT_EQ(tally.seen["form cycles"], 1);
    EXPECT_EQ(tally.seen["tiling patterns"], 1);
    EXPECT_EQ(tally.seen["shading type 3"], 1);
    EXPECT_EQ(tally.failed.size(), 1u); // the unsupported ShadingType 9
}
