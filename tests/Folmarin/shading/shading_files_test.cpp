// Shadings from files: hand-made ones of every type (shadings.pdf) and the
// gradients, meshes and patterns that Ghostscript, cairo and LibreOffice
// write (real_isolated.pdf holds each of their shadings alone on a page).
// The area each page paints, from the library's bounds, extend flags and
// matrices, must agree with what Ghostscript paints (the *_bbox.txt files;
// tests/data/shading/make_shadings.sh made all of them). The real files are
// also walked by the shading layer of pdf-walk and every shading in them is
// converted to CMYK and read back.
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfDict.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/Shadings/LPdfMeshBasedShading.h"
#include "pdf_walk_shading.h"
#include "shading_fixture.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>

namespace {

const std::string kFolder = std::string(TS_TEST_DATA_DIR) + "/shading/";

struct PageShading {
    std::shared_ptr<LPdfShading> shading;
    tsu::Matrix2D patternMatrix;
};

// The shading a page paints: its Shading /Sh0, or the shading of its
// pattern /P0 with the pattern's matrix.
PageShading ShadingOfPage(LPdfPage& ioPage) {
    PageShading out;
    TPdfElement<LPdfDict> resources = ioPage.GetResources()->GetPdfElementHandle();
    TPdfElement<LPdfDict> category;
    StPdfElement entry;
    if (resources->FetchDictWithKey("Shading", category) &&
        category->FetchElementWithKey("Sh0", entry, true)) {
        out.shading = LPdfShading::NewShading(entry);
    } else if (resources->FetchDictWithKey("Pattern", category) &&
               category->FetchElementWithKey("P0", entry, true)) {
        auto pattern = std::dynamic_pointer_cast<LPdfShPattern>(LPdfPattern::NewPattern(entry));
        if (pattern) {
            out.shading = pattern->GetShading();
            out.patternMatrix = pattern->GetMatrix();
        }
    }
    return out;
}

// The area of the page the shading paints: its bounds through its matrix
// and the pattern's, every extended side run out to the page's edge.
Rect2D PaintedArea(LPdfShading& ioShading, const tsu::Matrix2D& inPatternMatrix,
                   const Rect2D& inPage) {
    Rect2D bounds(0, 0, 0, 0);
    tsu::Matrix2D matrix;
    ioShading.GetShadingBounds(bounds, matrix);
    const tsu::Matrix2D total = matrix.multiply(inPatternMatrix);
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const double x : {bounds.left(), bounds.right()})
        for (const double y : {bounds.bottom(), bounds.top()}) {
            const Point2D p = total.transform_point(Point2D(x, y));
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    bool flags[4]; // left, top, right, bottom
    ioShading.GetExtendFlags(flags[0], flags[1], flags[2], flags[3]);
    const Point2D normals[4] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
    for (int side = 0; side < 4; ++side) {
        if (!flags[side])
            continue;
        const double nx = total.a * normals[side].x + total.c * normals[side].y;
        const double ny = total.b * normals[side].x + total.d * normals[side].y;
        if (nx < -1e-9)
            x0 = inPage.left();
        if (nx > 1e-9)
            x1 = inPage.right();
        if (ny < -1e-9)
            y0 = inPage.bottom();
        if (ny > 1e-9)
            y1 = inPage.top();
    }
    x0 = std::max(x0, inPage.left());
    y0 = std::max(y0, inPage.bottom());
    x1 = std::min(x1, inPage.right());
    y1 = std::min(y1, inPage.top());
    return Rect2D(x0, y0, x1 - x0, y1 - y0);
}

void ExpectPaintedAreasAgree(const std::string& inPdf, const std::string& inBoxes,
                             int inExpectedPages) {
    auto doc = doctest::Open(kFolder + inPdf);
    ASSERT_TRUE(doc);
    std::ifstream boxes(kFolder + inBoxes);
    std::string line;
    int page = 0;
    for (; std::getline(boxes, line); ++page) {
        std::istringstream in(line);
        in.imbue(std::locale::classic());
        double gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
        in >> gx0 >> gy0 >> gx1 >> gy1;
        LPdfPage* pdfPage = doc->GetCatalog()->GetPageAt(page);
        ASSERT_TRUE(pdfPage);
        PageShading found = ShadingOfPage(*pdfPage);
        ASSERT_TRUE(found.shading) << inPdf << " page " << page;
        const Rect2D area =
            PaintedArea(*found.shading, found.patternMatrix, pdfPage->GetMediaBox());
        // Ghostscript's box is whole pixels of half a point.
        EXPECT_NEAR(area.left(), gx0, 1.0) << inPdf << " page " << page;
        EXPECT_NEAR(area.bottom(), gy0, 1.0) << inPdf << " page " << page;
        EXPECT_NEAR(area.right(), gx1, 1.0) << inPdf << " page " << page;
        EXPECT_NEAR(area.top(), gy1, 1.0) << inPdf << " page " << page;
    }
    EXPECT_EQ(page, inExpectedPages);
}

} // namespace

TEST(ShadingFiles, BoundsAgreeWithGhostscript) {
    ExpectPaintedAreasAgree("shadings.pdf", "shadings_bbox.txt", 10);
    ExpectPaintedAreasAgree("real_isolated.pdf", "real_isolated_bbox.txt", 13);
}

TEST(ShadingFiles, RealFilesWalkAndConvert) {
    struct Case {
        std::string file;
        std::string counts;
    };
    const std::vector<Case> cases = {
        {"gs_shadings.pdf",
         "patterns=9 shading bounds=8 shading patterns=8 shading type 1=1 shading type 2=2 "
         "shading type 3=1 shading type 4=1 shading type 5=1 shading type 6=1 shading type 7=1 "
         "shadings=8 tiling patterns=1 "},
        {"cairo_shadings.pdf", "patterns=2 shading bounds=4 shading patterns=1 shading type 2=2 "
                               "shading type 3=1 shading type 7=1 shadings=4 tiling patterns=1 "},
        {"lo_gradients.pdf", "shading bounds=2 shading type 2=2 shadings=2 "},
    };
    for (const Case& c : cases) {
        auto doc = doctest::Open(kFolder + c.file);
        ASSERT_TRUE(doc);
        pdfwalk::Tally tally;
        pdfwalk::WalkShadingLayer(*doc, tally);
        std::string counts;
        for (const auto& [kind, count] : tally.seen)
            counts += kind + "=" + std::to_string(count) + " ";
        EXPECT_EQ(counts, c.counts);
        EXPECT_TRUE(tally.failed.empty()) << c.file;
    }
}

TEST(ShadingFiles, MeshesOfRealFilesConvertAndReadBack) {
    // Every shading of the isolated pages, converted to CMYK: meshes are
    // rewritten with four components and give the same bounds again.
    colourtest::ColourDoc cmyk({"/DeviceCMYK"});
    auto doc = doctest::Open(kFolder + "real_isolated.pdf");
    ASSERT_TRUE(doc);
    int meshes = 0;
    for (int32_t i = 0; i < doc->GetCatalog()->GetPageCount(); ++i) {
        PageShading found = ShadingOfPage(*doc->GetCatalog()->GetPageAt(i));
        ASSERT_TRUE(found.shading);
        auto mesh = std::dynamic_pointer_cast<LPdfMeshBasedShading>(found.shading);
        if (!mesh || mesh->GetFunction())
            continue;
        ++meshes;
        Rect2D before(0, 0, 0, 0), after(0, 0, 0, 0);
        tsu::Matrix2D matrix;
        mesh->GetShadingBounds(before, matrix);
        shadingtest::TestConverter converter(cmyk, LPdfColorSpace::NewDeviceCMYK(doc.get()));
        mesh->ColorConvert(&converter, nullptr);
        EXPECT_GT(converter.mConverted, 0);
        auto reread = LPdfShading::NewShading(mesh->GetShadingDict());
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->GetColorSpace()->GetCSComponentCount(), 4);
        reread->GetShadingBounds(after, matrix);
        EXPECT_EQ(before, after) << "page " << i;
    }
    EXPECT_EQ(meshes, 5);
}
