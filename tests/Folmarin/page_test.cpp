// The page: inheritance through Parent, box defaults and attribute kinds,
// checking at build time, removal up the tree, unrotating and scaling the
// page geometry, the box writers and the content accessor.
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Gfx/Gfx_Core/LPdfGfxParserStream.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "Gfx/Gfx_Core/SPdfPageContext.h"
#include "Parsing/LPdfParser.h"
#include "Resource/Resources/LPdfResources.h"
#include "page_tree_fixture.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using pagetest::BoxOf;
using pagetest::Edges;
using pagetest::PageTreeTest;

namespace {

// Given first to the fixture, this becomes object 1. The strings after it are numbered 2, 3 and so
// on in order, so the page tree root must come second.
const char* const kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";

// Takes two corners, not a corner and a size. Rect2D itself is built from a width and height, so
// Rect2D(5, 5, 100, 100) has the edges 5, 5, 105, 105.
std::vector<double> EdgesOf(double inX1, double inY1, double inX2, double inY2) {
    return {inX1, inY1, inX2, inY2};
}

// Object 3 is page 0 and inherits everything, object 4 is page 1 and overrides some entries, and
// object 5 has a Parent but no Type and is in no Kids array.
TEST(Page, InheritsFromTheNearestTypedAncestorOnly) {
    PageTreeTest t({kCatalog,
                    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792]"
                    " /CropBox [10 10 600 780] /ArtBox [1 1 2 2] /Rotate 450"
                    " /Resources << /ProcSet [/PDF] >> >>",
                    "<< /Type /Page /Parent 2 0 R >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] /Rotate 90"
                    " /Resources 6 0 R >>",
                    "<< /Parent 2 0 R /MediaBox [0 0 50 50] >>", "<< /Font << >> >>"});

    LPdfPage& inheriting = t.Page(0);
    EXPECT_EQ(Edges(inheriting.GetMediaBox()), EdgesOf(0, 0, 612, 792));
    EXPECT_EQ(Edges(inheriting.GetCropBox()), EdgesOf(10, 10, 600, 780));
    // ArtBox is the page's own entry only: the parent's is not seen.
    EXPECT_EQ(Edges(inheriting.GetArtBox()), EdgesOf(10, 10, 600, 780));
    // The angle comes back as written; 450 is not reduced to 90.
    EXPECT_EQ(inheriting.GetRotate(), 450);
    StPdfElement rotate, holder;
    // The holder is the dictionary in which the entry was found, here the root and not the page
    // that asked.
    ASSERT_TRUE(inheriting.FetchInheritedElement("Rotate", rotate, &holder));
    EXPECT_EQ(holder.get(), t.Dict(2).get());
    ASSERT_NE(inheriting.GetResources(), nullptr);
    EXPECT_EQ(inheriting.GetResources()->GetOwner().get(), t.Dict(2).get());
    EXPECT_EQ(inheriting.GetResources()->GetPdfElementHandle().get(),
              t.Dict(2)->GetDictWithKey("Resources").get());

    LPdfPage& own = t.Page(1);
    EXPECT_EQ(Edges(own.GetMediaBox()), EdgesOf(0, 0, 100, 200));
    EXPECT_EQ(own.GetRotate(), 90);
    ASSERT_NE(own.GetResources(), nullptr);
    // The owner is the dictionary with the Resources entry, while the element handle is what that
    // entry resolves to. With an indirect entry these are two objects, 4 and 6.
    EXPECT_EQ(own.GetResources()->GetOwner().get(), t.Dict(4).get());
    EXPECT_EQ(own.GetResources()->GetPdfElementHandle().get(), t.Dict(6).get());

    // Without Type a page inherits nothing (it is outside the tree, whose
    // walk would give it its Type, so it is built directly).
    LPdfPage untyped(&t.Doc(), 2, t.Dict(5));
    // The crop box falls back to the page's own MediaBox. Had the root been consulted, this would
    // be 10, 10, 600, 780 and the rotation 450.
    EXPECT_EQ(Edges(untyped.GetCropBox()), EdgesOf(0, 0, 50, 50));
    EXPECT_EQ(untyped.GetRotate(), 0);
    EXPECT_EQ(untyped.GetResources(), nullptr);
    EXPECT_FALSE(untyped.HasAttribute(LPdfPage::kPageAttr_Resources));
}

TEST(Page, InheritsFromAnyDepth) {
    // A page under chains of nodes deeper than any fixed bound inherits
    // what the root gives, and a box removed at the bottom goes from the
    // root; pages beside one another share what was found on the way up.
    for (const int levels : {1, 257, 300, 5000}) {
        SCOPED_TRACE(std::to_string(levels) + " levels");
        // 2 the root, 3 the page at the top, 4 and 5 the pages at the
        // bottom, then the nodes of the chain.
        const int last = 6 + levels - 1;
        // The chain takes the numbers 6 up to last, so the two bottom pages can name their parent
        // before the chain is written. With one level, last is 6 and that node is both the top and
        // the bottom of the chain.
        std::vector<std::string> objects{
            kCatalog,
            "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /MediaBox [0 0 612 792]"
            " /CropBox [10 10 600 780] /Rotate 90 /Resources << /XObject << /Fx 9 0 R >> >> >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
            "<< /Type /Page /Parent " + std::to_string(last) + " 0 R >>",
            "<< /Type /Page /Parent " + std::to_string(last) + " 0 R >>"};
        for (int i = 0; i < levels; ++i) {
            const int self = 6 + i;
            // Each node points up to the one before it and down to the one after it; the first
            // points up to the root and the last holds the two pages. With three levels, 6 has
            // parent 2 and kid 7, 7 has parent 6 and kid 8, and 8 has parent 7 and kids 4 and 5.
            objects.push_back(
                "<< /Type /Pages /Parent " + std::to_string(i == 0 ? 2 : self - 1) +
                " 0 R /Kids [" +
                (i + 1 < levels ? std::to_string(self + 1) + " 0 R" : std::string("4 0 R 5 0 R")) +
                "] /Count 2 >>");
        }
        PageTreeTest t(objects);
        ASSERT_EQ(t.Catalog().GetPageCount(), 3);
        // Page order follows Kids: index 0 is object 3 directly under the root, and 1 and 2 are
        // objects 4 and 5 at the bottom of the chain.
        for (const int32_t index : {1, 2}) {
            LPdfPage& deep = t.Page(index);
            EXPECT_EQ(Edges(deep.GetMediaBox()), EdgesOf(0, 0, 612, 792));
            EXPECT_EQ(Edges(deep.GetCropBox()), EdgesOf(10, 10, 600, 780));
            EXPECT_EQ(deep.GetRotate(), 90);
            StPdfElement resources, holder;
            ASSERT_TRUE(deep.FetchInheritedElement("Resources", resources, &holder));
            EXPECT_EQ(holder.get(), t.Dict(2).get());
            ASSERT_NE(deep.GetResources(), nullptr);
            EXPECT_EQ(deep.GetResources()->GetOwner().get(), t.Dict(2).get());
        }
        // Both deep pages have been read by now, so this also checks that page 2 does not go on
        // answering with a crop box found earlier. Its crop box falls back to the root's MediaBox,
        // and that of page 0 to its own.
        t.Page(1).RemoveCropBox();
        EXPECT_FALSE(t.Dict(2)->HasKey("CropBox"));
        EXPECT_EQ(Edges(t.Page(2).GetCropBox()), EdgesOf(0, 0, 612, 792));
        EXPECT_EQ(Edges(t.Page(0).GetCropBox()), EdgesOf(0, 0, 100, 100));
    }
}

TEST(Page, BoxesDefaultAndAttributesNeedTheirKind) {
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 5 0 R"
                    " /Annots [] /AA << >> /SeparationInfo << /Pages [] >>"
                    " /TrimBox [5 5 295 395] /BleedBox 7 /ArtBox << >> /StructParent 4"
                    " /Resources [] /Rotate 90.0 >>",
                    "<< /Length 2 >>\nstream\nq\n\nendstream"});

    // Nothing but MediaBox is present anywhere, so the crop box defaults to it and the other three
    // boxes end up with the same edges.
    LPdfPage& bare = t.Page(0);
    for (const Rect2D& box :
         {bare.GetCropBox(), bare.GetArtBox(), bare.GetBleedBox(), bare.GetTrimBox()})
        EXPECT_EQ(Edges(box), EdgesOf(0, 0, 300, 400));
    // A missing entry gives -1, which keeps it apart from a real index of 0.
    EXPECT_EQ(bare.GetStructParents(), -1);
    TPdfElement<LPdfDict> separationInfo;
    TPdfElement<LPdfArray> annots;
    EXPECT_FALSE(bare.GetSeparationInfo(separationInfo));
    EXPECT_FALSE(bare.FetchAnnots(annots));
    EXPECT_TRUE(separationInfo.IsEmpty());

    LPdfPage& full = t.Page(1);
    // An entry counts only if its value has the kind the attribute needs; being present is not
    // enough. Numbers that name no attribute, such as 8 and 0, answer false and do not fail.
    const struct {
        int32_t mKind;
        bool mExpected;
    } cases[] = {
        {LPdfPage::kPageAttr_Resources, false}, // an array
        {LPdfPage::kPageAttr_Contents, true},
        {LPdfPage::kPageAttr_CropBox, false},
        {LPdfPage::kPageAttr_ArtBox, false}, // a dictionary
        {LPdfPage::kPageAttr_TrimBox, true},
        {LPdfPage::kPageAttr_BleedBox, false},
        {LPdfPage::kPageAttr_Rotate, false}, // a real
        {LPdfPage::kPageAttr_Annots, true},
        {LPdfPage::kPageAttr_AA, true},
        {LPdfPage::kPageAttr_SeparationInfo, true},
        {8, false},
        {0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(full.HasAttribute(c.mKind), c.mExpected) << "kind " << c.mKind;
    EXPECT_EQ(Edges(full.GetTrimBox()), EdgesOf(5, 5, 295, 395));
    // The number 7 is no box, so the entry is treated as absent and the default applies, which is
    // the media box here because the page has no CropBox.
    EXPECT_EQ(Edges(full.GetBleedBox()), EdgesOf(0, 0, 300, 400));
    // Rotate must be an integer. The real 90.0 is ignored and the rotation is 0, in agreement with
    // HasAttribute above.
    EXPECT_EQ(full.GetRotate(), 0);
    EXPECT_EQ(full.GetStructParents(), 4);
    EXPECT_EQ(full.GetResources(), nullptr);
    EXPECT_TRUE(full.GetSeparationInfo(separationInfo));
    EXPECT_TRUE(full.FetchAnnots(annots));
}

TEST(Page, WithoutAnInheritedMediaBoxArrayIsNotBuilt) {
    // The page's own MediaBox of 5 hides the root's valid array: the search stops at the nearest
    // entry, and only then is its kind checked. A wrong entry on the page is therefore not made
    // good by an ancestor.
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox 5 >>", "<< /Parent 2 0 R >>"});
    const std::string expected = "Invalid Page Dictionary (error: !( FetchInheritedElement( "
                                 "\"MediaBox\", inheritedMediaBox ) && "
                                 "inheritedMediaBox.isArray() ))";
    const std::function<void()> builds[] = {
        [&] { t.Catalog().GetPageAt(0); },
        [&] { t.Catalog().GetPageAt(0); },              // a failed page is tried again
        [&] { LPdfPage page(&t.Doc(), 1, t.Dict(4)); }, // without Type, nothing to inherit
        [&] { LPdfPage page(&t.Doc(), 1, t.Dict(2)->GetArrayWithKey("Kids")); }, // no dictionary
    };
    // All four causes end in the same text and code, so a caller cannot tell from the error
    // whether the box was missing, was of the wrong kind or the element was no dictionary.
    for (const auto& build : builds) {
        int32_t code = 0;
        EXPECT_EQ(elemtest::FailureText(build, &code), expected);
        EXPECT_EQ(code, kPdfErrParam);
    }

    // When the failure can only be logged, the page is built with what was
    // found.
    StPdfThrowRefused refuse;
    LPdfPage* page = t.Catalog().GetPageAt(0);
    ASSERT_NE(page, nullptr);
    // The box stays all zeros; neither the number 5 nor the root's 612 by 792 is used. Code that
    // runs while failures are only logged has to cope with such an empty page.
    EXPECT_EQ(Edges(page->GetMediaBox()), EdgesOf(0, 0, 0, 0));
}

TEST(Page, RemovingABoxRemovesItFromEveryTypedAncestor) {
    // The root 2 holds node 3 and page 6, and node 3 holds pages 4 and 5. Object 7 names the root
    // as its parent but is in no Kids array.
    PageTreeTest t({kCatalog,
                    "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /CropBox [0 0 10 10]"
                    " /MediaBox [0 0 100 100] >>",
                    "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2"
                    " /CropBox [0 0 20 20] >>",
                    "<< /Type /Page /Parent 3 0 R /CropBox [0 0 30 30] /TrimBox [1 1 9 9] >>",
                    "<< /Type /Page /Parent 3 0 R >>", "<< /Type /Page /Parent 2 0 R >>",
                    "<< /Parent 2 0 R /MediaBox [0 0 50 50] /CropBox [0 0 40 40] >>"});

    // A page without Type loses its own box only.
    LPdfPage(&t.Doc(), 3, t.Dict(7)).RemoveCropBox();
    EXPECT_FALSE(t.Dict(7)->HasKey("CropBox"));
    EXPECT_TRUE(t.Dict(2)->HasKey("CropBox"));

    // Page 0 is object 4, so the removal climbs 4, 3, 2. Removing only its own entry would uncover
    // the box of node 3, and the page would still be cropped.
    t.Page(0).RemoveCropBox();
    t.Page(0).RemoveTrimBox();
    for (int node : {2, 3, 4})
        EXPECT_FALSE(t.Dict(node)->HasKey("CropBox")) << "object " << node;
    EXPECT_FALSE(t.Dict(4)->HasKey("TrimBox"));
    // The removal reaches beyond the page it was asked of: pages 1 and 2 lose the crop box they
    // inherited and fall back to the root's MediaBox.
    EXPECT_EQ(Edges(t.Page(1).GetCropBox()), EdgesOf(0, 0, 100, 100));
    EXPECT_EQ(Edges(t.Page(2).GetCropBox()), EdgesOf(0, 0, 100, 100));
}

TEST(Page, LoopingParentChainsEnd) {
    // The Parent entries do not match Kids here. Page 0 climbs to 5, which leads to 6 and back to
    // 5, while page 1 names itself as its parent.
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                    "<< /Type /Page /Parent 5 0 R /MediaBox [0 0 10 10] >>",
                    "<< /Type /Page /Parent 4 0 R >>",
                    "<< /Type /Pages /Parent 6 0 R /CropBox [0 0 1 1] >>",
                    "<< /Type /Pages /Parent 5 0 R >>"});
    LPdfPage& page = t.Page(0);
    // Rotate is nowhere in the loop, so the search sees every node of it and has to notice the
    // repetition to end with the default. An entry that was found would stop the climb early and
    // prove nothing.
    EXPECT_EQ(page.GetRotate(), 0);
    EXPECT_FALSE(page.HasAttribute(LPdfPage::kPageAttr_Resources));
    // Removal does not stop at the first hit as a lookup does, so it has to recognise the loop
    // even though object 5 holds the box.
    page.RemoveCropBox();
    EXPECT_FALSE(t.Dict(5)->HasKey("CropBox"));
    // A page that is its own Parent and has no MediaBox is refused.
    int32_t code = 0;
    elemtest::FailureText([&] { t.Catalog().GetPageAt(1); }, &code);
    EXPECT_EQ(code, kPdfErrParam);
}

// The angle is what the call is given, and the rotate value is what the page dictionary says; they
// are separate so that a case can make them disagree. The two boxes are the edges expected
// afterwards.
struct UnrotateCase {
    int32_t mAngle;
    int32_t mRotate;
    tsu::Matrix2D mMatrix;
    std::vector<double> mMedia;
    std::vector<double> mTrim;
};

class PageUnrotate : public testing::TestWithParam<UnrotateCase> {};

// MediaBox (10, 20, 100, 200); the trim box and the inherited crop box are
// mapped with the media box.
std::vector<std::string> UnrotateObjects(int32_t inRotate) {
    // The media box is 100 wide and 200 high, and the trim box lies 10 inside it on each side. The
    // trim box is thus 10, 10, 90, 190 after a half turn and 10, 10, 190, 90 after a quarter turn.
    return {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 /CropBox [10 20 110 220] >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [10 20 110 220] /TrimBox [20 30 100 210]"
            " /Rotate " +
                std::to_string(inRotate) + " >>"};
}

TEST_P(PageUnrotate, MapsTheBoxesAndGivesTheMatchingMatrix) {
    const UnrotateCase& c = GetParam();
    PageTreeTest t(UnrotateObjects(c.mRotate));
    LPdfPage& page = t.Page(0);
    // The nines show that the call sets all six values and does not multiply into what the caller
    // passed.
    tsu::Matrix2D matrix(9, 9, 9, 9, 9, 9);
    page.UnrotateGeometry(c.mAngle, matrix);

    EXPECT_EQ(matrix, c.mMatrix);
    EXPECT_EQ(Edges(BoxOf(t.Dict(3), "MediaBox")), c.mMedia);
    // The inherited crop box is mapped and written on the page itself. The root's entry must stay
    // as it was, since other pages under it could share it.
    EXPECT_EQ(Edges(BoxOf(t.Dict(3), "CropBox")), c.mMedia);
    EXPECT_EQ(Edges(BoxOf(t.Dict(3), "TrimBox")), c.mTrim);
    EXPECT_EQ(Edges(BoxOf(t.Dict(2), "CropBox")), EdgesOf(10, 20, 110, 220));
    // The call changes geometry only. The Rotate entry is left alone, so a caller who wants the
    // page upright has to set it as well.
    EXPECT_EQ(page.GetRotate(), c.mRotate);
    // Content moved by the matrix lands in the new media box.
    const Point2D low = matrix.transform_point(Point2D(10, 20));
    // A turn can exchange the corners, hence the minimum and maximum below. At 90 degrees (10, 20)
    // goes to (0, 100) and (110, 220) goes to (200, 0), which gives the box 0, 0, 200, 100.
    const Point2D high = matrix.transform_point(Point2D(110, 220));
    EXPECT_EQ(EdgesOf(std::min(low.x, high.x), std::min(low.y, high.y), std::max(low.x, high.x),
                      std::max(low.y, high.y)),
              c.mMedia);
}

// Angles are taken modulo a full turn, so -90 matches 270 and 450 matches 90. In each case the
// matrix also moves the box to the origin, which is why even angle 0 has the offsets -10 and -20.
INSTANTIATE_TEST_SUITE_P(
    PageAngles, PageUnrotate,
    testing::Values(
        UnrotateCase{0, 0, {1, 0, 0, 1, -10, -20}, {0, 0, 100, 200}, {10, 10, 90, 190}},
        UnrotateCase{90, 90, {0, -1, 1, 0, -20, 110}, {0, 0, 200, 100}, {10, 10, 190, 90}},
        UnrotateCase{180, 180, {-1, 0, 0, -1, 110, 220}, {0, 0, 100, 200}, {10, 10, 90, 190}},
        UnrotateCase{270, 270, {0, 1, -1, 0, 220, -10}, {0, 0, 200, 100}, {10, 10, 190, 90}},
        UnrotateCase{-90, 270, {0, 1, -1, 0, 220, -10}, {0, 0, 200, 100}, {10, 10, 190, 90}},
        UnrotateCase{450, 90, {0, -1, 1, 0, -20, 110}, {0, 0, 200, 100}, {10, 10, 190, 90}},
        // The matrix follows the angle asked for, like the boxes, also when
        // the page's Rotate says something else.
        UnrotateCase{90, 0, {0, -1, 1, 0, -20, 110}, {0, 0, 200, 100}, {10, 10, 190, 90}}));

TEST(Page, UnrotateRefusesAnglesThatAreNoQuarterTurns) {
    PageTreeTest t(UnrotateObjects(0));
    tsu::Matrix2D matrix;
    EXPECT_EQ(elemtest::FailureText([&] { t.Page(0).UnrotateGeometry(45, matrix); }),
              "Invalid Page Rotation Angle: 45");
    // The angle is refused before anything is written, so a failed call leaves the boxes as they
    // were.
    EXPECT_EQ(Edges(BoxOf(t.Dict(3), "MediaBox")), EdgesOf(10, 20, 110, 220));
}

TEST(Page, ScaleGeometryScalesTheBoxesThePageHas) {
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]"
                    " /TrimBox [10 10 90 90] >>"});
    LPdfPage& page = t.Page(0);
    // Horizontal edges take the first factor and vertical ones the second: the trim box 10, 10,
    // 90, 90 becomes 20, 5, 180, 45.
    page.ScaleGeometry(2, 0.5);
    EXPECT_EQ(Edges(BoxOf(t.Dict(3), "MediaBox")), EdgesOf(0, 0, 200, 50));
    EXPECT_EQ(Edges(BoxOf(t.Dict(3), "TrimBox")), EdgesOf(20, 5, 180, 45));
    // The getters would answer for these boxes with defaults, but scaling must not write those
    // defaults into the page as entries of its own.
    for (const char* key : {"CropBox", "ArtBox", "BleedBox"})
        EXPECT_FALSE(t.Dict(3)->HasKey(key)) << key;
}

TEST(Page, SettersWriteOnThePageOnly) {
    PageTreeTest t({kCatalog,
                    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792]"
                    " /CropBox [1 1 600 700] /Rotate 180 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox 5 0 R >>",
                    "<< /Type /Page /Parent 2 0 R >>", "[0 0 10 10]"});
    LPdfPage& page = t.Page(0);
    page.SetMediaBox(Rect2D(0, 0, 595.2755905, 841.8897637));
    page.SetCropBox(Rect2D(5, 5, 100, 100));
    page.SetRotate(-90);

    TPdfElement<LPdfArray> media;
    ASSERT_TRUE(t.Dict(3)->FetchArrayWithKey("MediaBox", media));
    // Numbers are written with at most five decimals, so 841.8897637 becomes 841.88976. A box read
    // back after a save can differ slightly from the one that was set.
    EXPECT_EQ(elemtest::Written(*media), "[0 0 595.27559 841.88976]");
    EXPECT_FALSE(media.isRef()); // the reference is replaced, object 5 is left alone
    EXPECT_EQ(Edges(PdfRectFromArray(doctest::Fetch(t.Doc(), 5))), EdgesOf(0, 0, 10, 10));
    EXPECT_EQ(Edges(page.GetCropBox()), EdgesOf(5, 5, 105, 105));
    EXPECT_EQ(page.GetRotate(), -90);

    // The second page still reads the root's values, which shows that the setters did not follow
    // the inheritance up to the shared entries.
    EXPECT_EQ(Edges(t.Page(1).GetCropBox()), EdgesOf(1, 1, 600, 700));
    EXPECT_EQ(t.Page(1).GetRotate(), 180);
}

TEST(Page, GfxAccessorReadsThePageContentInAPageContext) {
    PageTreeTest t({kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
                    "<< /Length 4 >>\nstream\nq Q\n\nendstream"});
    LPdfPage& page = t.Page(0);
    // The page context keeps a pointer to this one as its parent, so it is declared before the
    // accessor and outlives it.
    SPdfContext enclosing;
    std::unique_ptr<LPdfGfxAccessor> accessor = page.NewGfxAccessor(&enclosing);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->GetDoc(), &t.Doc());
    auto* context = dynamic_cast<SPdfPageContext*>(accessor->GetParentContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetPage(), &page);
    EXPECT_EQ(context->GetParent(), &enclosing);

    ASSERT_NE(accessor->GetParserStream(), nullptr);
    FMStreamCache cache(&t.Doc());
    uint32_t op = 0;
    accessor->GetParserStream()->GetParser()->ReadGfxOperatorToCache(cache, nullptr, op);
    // An operator is reported as a number made from its characters, so a one-letter operator
    // equals its character code.
    EXPECT_EQ(op, uint32_t('q'));

    int32_t code = 0;
    // The second page has no Contents. Asking for its accessor fails with the null error and does
    // not give an accessor over empty content, so callers have to expect this for blank pages.
    EXPECT_EQ(elemtest::FailureText([&] { t.Page(1).NewGfxAccessor(nullptr); }, &code),
              "( inElem ) == NULL");
    EXPECT_EQ(code, kPdfErrNull);
}

// Content given as a direct array of streams becomes one stream when the
// accessor is built; that stream must be an indirect object, or a save would
// write a stream inside the page dictionary. An accessor left after its first
// step still writes the rest of the content: the page keeps all of it.
TEST(Page, GfxAccessorLeftEarlyKeepsTheWholeContent) {
    struct Case {
        const char* mName;
        const char* mContents;
        bool mArray;
    } cases[] = {
        {"direct array", "[4 0 R 5 0 R]", true},
        {"one stream", "4 0 R", false},
    };
    for (const Case& c : cases) {
        PageTreeTest t(
            {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents ") +
                 c.mContents + " >>",
             "<< /Length 17 >>\nstream\nq 0 0 1 1 re f \nendstream",
             "<< /Length 2 >>\nstream\nQ\n\nendstream"});
        // Taken before the accessor is built, so that an object number at or above it shows that
        // the joined stream was newly added to the document.
        const int32_t before = t.Doc().GetObjectCount();
        std::unique_ptr<LPdfGfxAccessor> accessor = t.Page(0).NewGfxAccessor(nullptr);
        ASSERT_NE(accessor, nullptr) << c.mName;
        EXPECT_EQ(accessor->GetNextGfxObject(), uint32_t('q')) << c.mName;

        StPdfElement contents;
        // The last argument false asks for the entry itself, without following a reference. With
        // true, as in the reread below, a direct stream and a referenced one would look the same.
        ASSERT_TRUE(t.Dict(3)->FetchElementWithKey("Contents", contents, false)) << c.mName;
        ASSERT_TRUE(contents.isRef()) << c.mName;
        if (c.mArray) {
            EXPECT_GE(contents.getRef().mObjNum, before);
            EXPECT_TRUE(doctest::Fetch(t.Doc(), contents.getRef().mObjNum).isStream());
        }
        // Only q has been read so far. The accessor has to be gone before the save, so that the
        // file is written from the finished content and not from a half-read state.
        accessor.reset();

        doctest::TempFolder folder;
        const std::string saved = folder.Path("saved.pdf");
        ASSERT_TRUE(t.Doc().SavePDFDocAs(UFileSpecCore(saved.c_str()))) << c.mName;
        // A separate program checks the saved file, since reading it back with the same library
        // could accept a mistake that the library also makes when writing.
        const pdfroundtrip::ProgramResult check =
            pdfroundtrip::RunProgram({"qpdf", "--check", saved});
        ASSERT_TRUE(check.started) << "qpdf is installed by scripts/setup";
        EXPECT_EQ(check.exitCode, 0) << check.output;
        const std::shared_ptr<LPdfPDFDoc> again = doctest::Open(saved);
        StPdfElement reread;
        ASSERT_TRUE(again->GetCatalog()->GetPageAt(0)->GetPageDict()->FetchElementWithKey(
            "Contents", reread, true));
        // The content is compared word by word, joined with single spaces, because line breaks and
        // spacing may change when streams are joined or rewritten.
        std::istringstream words(PdfReadContentBytes(FM::ContentStreamsOf(reread)));
        std::string text, word;
        while (words >> word)
            text += (text.empty() ? "" : " ") + word;
        // The closing Q is in object 5, so it is expected only where Contents names both streams.
        EXPECT_EQ(text, c.mArray ? "q 0 0 1 1 re f Q" : "q 0 0 1 1 re f") << c.mName;
    }
}

} // namespace
