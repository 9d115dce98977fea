// Content contexts and the matrix and bounds utilities.
#include "Gfx/Gfx_Core/SPdfPageContext.h"
#include "Gfx/Gfx_Core/SPdfResourceContext.h"
#include "Gfx/Gfx_Core/UPdfMatrixUtils.h"
#include "Resource/Resources/LPdfResources.h"
#include "page_tree_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A context with a fixed matrix of its own, so that a chain of contexts can be set up without
// pages or forms. The matrix may be of any kind, not only a scaling.
class ScaledContext : public SPdfContext {
  public:
    ScaledContext(tsu::Matrix2D inOwn, SPdfContext* inParent)
        : SPdfContext(inParent), mOwn(inOwn) {}
    void GetOwnMatrix(tsu::Matrix2D& outMatrix) const override { outMatrix = mOwn; }

  private:
    tsu::Matrix2D mOwn;
};

// Compares with an absolute tolerance, because roots and angles seldom come out exact. A NaN on
// either side makes the answer false.
bool Near(double inA, double inB) {
    return std::fabs(inA - inB) < 1e-9;
}

} // namespace

// A context answers what it knows and passes other questions to its parent. The root has neither
// an answer nor a parent, so it gives the defaults: null pointers, -1 for the struct parents, and
// true for a colour space nobody objects to.
TEST(ContentContext, QuestionsGoUpTheChain) {
    const SPdfContext root;
    EXPECT_EQ(root.GetResources(), nullptr);
    EXPECT_EQ(root.GetDoc(), nullptr);
    EXPECT_EQ(root.GetStructParents(), -1);
    EXPECT_EQ(root.GetEditState(), nullptr);
    EXPECT_EQ(root.GetImage(), nullptr);
    EXPECT_TRUE(root.ValidateColorSpace(0, nullptr, nullptr));

    pagetest::PageTreeTest pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10]"
                                " /StructParents 4 /Resources << >> >>"});
    SPdfPageContext page(&pdf.Page(0), nullptr);
    EXPECT_EQ(page.GetStructParents(), 4);
    EXPECT_EQ(page.GetResources(), pdf.Page(0).GetResources());
    EXPECT_EQ(page.GetDoc(), &pdf.Doc());

    // A resource context without resources defers to its parent.
    SPdfResourceContext empty(nullptr, &page);
    EXPECT_EQ(empty.GetResources(), pdf.Page(0).GetResources());
    EXPECT_EQ(SPdfResourceContext(nullptr, nullptr).GetResources(), nullptr);
    // The type question goes up the chain as well: the resource context is no page itself but has
    // one above it. Without a parent the answer is false.
    EXPECT_TRUE(empty.IsContextType(SPdfPageContext::kContextPage));
    EXPECT_FALSE(
        SPdfResourceContext(nullptr, nullptr).IsContextType(SPdfPageContext::kContextPage));
    EXPECT_EQ(empty.GetStructParents(), 4);

    // A clone outlives its original.
    std::unique_ptr<SPdfContext> clone;
    {
        const SPdfResourceContext own(pdf.Page(0).GetResources(), nullptr);
        // The original ends with this block, so the checks below reach the clone alone. The
        // resources belong to the page and live on.
        clone = own.Clone();
    }
    EXPECT_EQ(clone->GetResources(), pdf.Page(0).GetResources());
    // Unlike IsContextType, this tells the context's own kind, which the clone must keep.
    EXPECT_EQ(clone->GetContextType(), SPdfResourceContext::kContextResource);
}

// A point is first scaled by the parent's 2 and then moved by the form's 100, so x becomes 2x +
// 100. In the other order the move would be doubled too, giving 200.
TEST(ContentContext, FullMatrixAppliesTheParentFirst) {
    ScaledContext parent(tsu::Matrix2D(2, 0, 0, 2, 0, 0), nullptr);
    ScaledContext form(tsu::Matrix2D(1, 0, 0, 1, 100, 0), &parent);
    tsu::Matrix2D full;
    form.GetFullMatrix(full);
    EXPECT_EQ(full, tsu::Matrix2D(2, 0, 0, 2, 100, 0));
}

TEST(MatrixUtils, ReadsMatrixArrays) {
    pagetest::PageTreeTest pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                "<< /Type /Pages /Kids [] /Count 0 >>",
                                "<< /A [1 0 0 1 50 60] /B [1 2 3 4 5] /C << >> >>"});
    // Object 3 hangs on no page; it only carries the test values and is fetched by its number.
    const TPdfElement<LPdfDict> dict = pdf.Dict(3);
    double m[6] = {};
    UPdfMatrixUtils::MatrixFromArray(m, dict->GetArrayWithKey("A"));
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[4], 50);
    EXPECT_EQ(m[5], 60);
    int32_t code = 0;
    // An array with five numbers instead of six is a parameter failure. A dictionary and an empty
    // element, which are no arrays at all, give a different text below.
    EXPECT_EQ(elemtest::FailureText(
                  [&] { UPdfMatrixUtils::MatrixFromArray(m, dict->GetArrayWithKey("B")); }, &code),
              "Invalid Matrix parameter");
    EXPECT_EQ(code, kPdfErrParam);
    StPdfElement c;
    dict->FetchElementWithKey("C", c);
    EXPECT_EQ(elemtest::FailureText([&] { UPdfMatrixUtils::MatrixFromArray(m, c); }),
              "Invalid paramaters");
    EXPECT_EQ(elemtest::FailureText([&] { UPdfMatrixUtils::MatrixFromArray(m, StPdfElement()); }),
              "Invalid paramaters");
}

TEST(MatrixUtils, Decomposes) {
    const double pi = std::acos(-1.0);
    struct Case {
        tsu::Matrix2D m;
        double sx, sy, rotation, skew;
    };
    // The third case mirrors: (-2, 0) has length 2 and points at pi, so the sign of the negative
    // determinant falls to the y scale, -3. In the fourth the second row leans by 1 for a height
    // of 1, a skew of pi / 4. The zero matrix must give zeros, not NaN.
    const Case cases[] = {
        {tsu::Matrix2D(), 1, 1, 0, 0},
        {tsu::Matrix2D(0, 1, -1, 0, 0, 0), 1, 1, pi / 2, 0},
        {tsu::Matrix2D(-2, 0, 0, 3, 0, 0), 2, -3, pi, 0},
        {tsu::Matrix2D(1, 0, 1, 1, 0, 0), 1, 1, 0, pi / 4},
        {tsu::Matrix2D(0, 0, 0, 0, 0, 0), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Point2D t;
        double sx, sy, r, k;
        UPdfMatrixUtils::Decompose(c.m, t, sx, sy, r, k);
        EXPECT_TRUE(Near(sx, c.sx) && Near(sy, c.sy) && Near(r, c.rotation) && Near(k, c.skew))
            << sx << " " << sy << " " << r << " " << k;
    }
    // A turned and scaled matrix: 45 degrees, scale 2.
    Point2D t;
    double sx, sy, r, k;
    const double h = std::sqrt(2.0);
    // The first row (h, h) has length sqrt(2 + 2) = 2 and an angle of 45 degrees; the second
    // stands at right angles to it, so there is no skew. The translation passes through unchanged.
    UPdfMatrixUtils::Decompose(tsu::Matrix2D(h, h, -h, h, 3, 4), t, sx, sy, r, k);
    EXPECT_TRUE(Near(sx, 2) && Near(sy, 2) && Near(r, pi / 4) && Near(k, 0));
    EXPECT_EQ(t.x, 3);
}

TEST(MatrixUtils, TransformsAndMergesBounds) {
    Rect2D r(0, 0, 10, 20);
    // The matrix sends (x, y) to (-y, x). The 10 by 20 rectangle therefore covers -20 to 0 across
    // and 0 to 10 up, and its origin has to be taken anew from the turned corners.
    UPdfMatrixUtils::TransformRect(tsu::Matrix2D(0, 1, -1, 0, 0, 0), r);
    EXPECT_EQ(r, Rect2D(-20, 0, 20, 10));

    // Scale 2 into scale 4: origin and size halve.
    tsu::Matrix2D stored(2, 0, 0, 2, 0, 0);
    Rect2D s(10, 10, 20, 40), n(1, 1, 1, 1);
    // The stored bounds are re-expressed in the new matrix's space, which then replaces the stored
    // matrix. The new bounds are in that space already and stay as they are.
    UPdfMatrixUtils::MergeClipBounds(stored, tsu::Matrix2D(4, 0, 0, 4, 0, 0), s, n);
    EXPECT_EQ(s, Rect2D(5, 5, 10, 20));
    EXPECT_EQ(stored, tsu::Matrix2D(4, 0, 0, 4, 0, 0));
    EXPECT_EQ(n, Rect2D(1, 1, 1, 1));
    // A translation in the new space's units.
    stored = tsu::Matrix2D(2, 0, 0, 2, 10, 0);
    s = Rect2D(0, 0, 1, 1);
    // The offset of 10 is in device units, and one unit of the new space is 2 of them, so the
    // origin moves to 5.
    UPdfMatrixUtils::MergeClipBounds(stored, tsu::Matrix2D(2, 0, 0, 2, 0, 0), s, n);
    EXPECT_EQ(s, Rect2D(5, 0, 1, 1));
    // Different rotations: both into device space.
    stored = tsu::Matrix2D();
    s = Rect2D(0, 0, 10, 20);
    n = Rect2D(0, 0, 10, 20);
    // The stored bounds were under the identity and keep their values, while the new ones are
    // turned. The stored matrix becomes the identity, so afterwards it describes both rectangles.
    UPdfMatrixUtils::MergeClipBounds(stored, tsu::Matrix2D(0, 1, -1, 0, 0, 0), s, n);
    EXPECT_EQ(s, Rect2D(0, 0, 10, 20));
    EXPECT_EQ(n, Rect2D(-20, 0, 20, 10));
    EXPECT_TRUE(stored.is_identity());
}
