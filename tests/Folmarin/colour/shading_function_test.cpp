// The functions of four axial shadings (sampled, exponential, stitching,
// calculator) read from tests/data/colour/shadings.pdf and evaluated at the
// centre of every pixel column, compared with the grey values Ghostscript
// renders for the same page (shadings_gs.txt; both made by
// make_shadings.sh).
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfDict.h"
#include "Resource/Resources/LPdfResources.h"
#include "colour_fixture.h"

#include <cmath>
#include <fstream>
#include <sstream>

TEST(ShadingFunction, AgreesWithGhostscriptRendering) {
    const std::string folder = std::string(TS_TEST_DATA_DIR) + "/colour/";
    auto doc = doctest::Open(folder + "shadings.pdf");
    ASSERT_TRUE(doc);
    LPdfPage* page = doc->GetCatalog()->GetPageAt(0);
    ASSERT_TRUE(page && page->GetResources());
    TPdfElement<LPdfDict> shadings;
    ASSERT_TRUE(page->GetResources()->GetPdfElementHandle()->FetchDictWithKey("Shading", shadings));
    std::ifstream rendered(folder + "shadings_gs.txt");
    ASSERT_TRUE(rendered) << folder << "shadings_gs.txt is missing";
    std::string line;
    int strip = 0;
    for (; std::getline(rendered, line); ++strip) {
        TPdfElement<LPdfDict> shading;
        ASSERT_TRUE(shadings->FetchDictWithKey("Sh" + std::to_string(strip), shading));
        StPdfElement functionElement;
        ASSERT_TRUE(shading->FetchElementWithKey("Function", functionElement, true));
        auto function = LPdfFunction::NewFunction(functionElement);
        ASSERT_TRUE(function) << strip;
        std::istringstream values(line);
        PdfDoubles out;
        double worst = 0;
        for (int x = 0; x < 256; ++x) {
            int pixel = -1;
            values >> pixel;
            ASSERT_GE(pixel, 0);
            function->Calculate(colourtest::Values({(x + 0.5) / 256.0}), out);
            worst = std::max(worst, std::fabs(out[0] * 255.0 - pixel));
        }
        // Ghostscript quantises to 8 bits and subdivides the shading.
        EXPECT_LT(worst, 3.0) << "shading " << strip;
    }
    // One line of grey values per shading: a cut file compares fewer.
    EXPECT_EQ(strip, 4);
}
