// Whole documents through the colour fixer: a page of mixed colour spaces
// converted to the CMYK output, and a CMYK image reseparated through the
// output profile. Each output passes qpdf --check and renders in
// Ghostscript; the renders stay within the colour engine's ΔE bound of
// their source.
#include "ColourFixerSupport.h"
#include "Fixing/CPdfColorFixer.h"
#include "Fixing/CPdfReseparationConvData.h"

#include "Analyse/SeparationChecker.h"
#include "Base/LPdfException.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "Resource/XObjects/LPdfImage.h"
#include "log_sink_guard.h"

#include <sstream>

namespace {

using namespace colourfix;

using cmykpam::Tokens;

std::shared_ptr<LPdfImage> ImageObject(LPdfPDFDoc& inDoc, int inNumber) {
    StPdfElement element = doctest::Fetch(inDoc, inNumber);
    return element.isStream() ? LPdfImage::NewImage(element.getStream(), {}) : nullptr;
}

ImageInks Inks(LPdfPDFDoc& inDoc, int inNumber) {
    SeparationChecker checker(UICCUtils::CreateProfileFromFile(kCMYKProfile));
    auto image = ImageObject(inDoc, inNumber);
    EXPECT_TRUE(image);
    return image ? checker.AnalyseImageInks(*image) : ImageInks();
}

// Runs the fixer over a copy of the source and saves it.
std::string Fix(const std::string& inSource, FixPlan& ioPlan, const doctest::TempFolder& inFolder,
                const std::function<void(CPdfColorFixer&)>& inAfter = nullptr) {
    const std::string out = inFolder.Path("fixed.pdf");
    auto doc = doctest::Open(inSource);
    EXPECT_TRUE(doc);
    if (!doc)
        return out;
    CPdfColorFixer fixer(*doc, ioPlan);
    fixer.PerformColorFixes();
    if (inAfter)
        inAfter(fixer);
    EXPECT_TRUE(doc->SavePDFDocAs(UFileSpecCore(out.c_str())));
    return out;
}

} // namespace

TEST(ColourFixerConvert, MixedPageEndsInCMYKAndLooksTheSame) {
    doctest::TempFolder folder;
    const std::string source = Fixture("colour_mixed.pdf");
    FixPlan plan = CMYKPlan();
    plan.fixDeviceRGB = plan.fixCalRGB = plan.fixLab = plan.fixICCBasedRGB = true;
    plan.fixDeviceGrayInCMYKJob = true;
    plan.fixMaxSpots = true;
    const std::string fixed = Fix(source, plan, folder);

    auto doc = doctest::Open(fixed);
    ASSERT_TRUE(doc);
    const std::string content = doctest::PageText(*doc, 0);
    for (const std::string& token : Tokens(content))
        for (const char* other : {"rg", "RG", "g", "G", "/CS0", "/CS1", "/CS2", "/CS3"})
            EXPECT_NE(token, other) << content;
    auto image = ImageObject(*doc, 5);
    ASSERT_TRUE(image && image->GetColorSpace());
    EXPECT_EQ(image->GetColorSpace()->GetCSType(), kColorSpace_DeviceCMYK);
    // The output profile became the output intent.
    EXPECT_NE(doctest::ReadFile(fixed).find("/GTS_PDFX"), std::string::npos);

    ExpectValidOutput(fixed, folder.Path("check.pam"));
    const Pam before = RenderCMYK(source, folder.Path("before.pam"));
    const Pam after = RenderCMYK(fixed, folder.Path("after.pam"));
    ASSERT_FALSE(before.pixels.empty());
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    const double deltaE = MeanDeltaE(before, after);
    std::printf("mean ΔE of the converted page: %.3f\n", deltaE);
    EXPECT_LT(deltaE, kMaxMeanDeltaE);
}

TEST(ColourFixerConvert, ReseparatedImageKeepsItsLookWithinTheProfilesInk) {
    doctest::TempFolder folder;
    const std::string source = Fixture("colour_reseparate.pdf");
    {
        auto doc = doctest::Open(source);
        ASSERT_TRUE(doc);
        EXPECT_EQ(Inks(*doc, 8).maxInk, 400);
    }
    FixPlan plan = CMYKPlan();
    plan.fixSeparationImages = true;
    plan.imagesToReseparate.insert("pages[2]/Resources/XObject/Im0");
    const std::string fixed = Fix(source, plan, folder, [](CPdfColorFixer& inFixer) {
        EXPECT_EQ(inFixer.GetReseparationObjects(), std::set<int32_t>{8});
        EXPECT_EQ(inFixer.GetBlackProbes(), 1);
    });

    auto doc = doctest::Open(fixed);
    ASSERT_TRUE(doc);
    const ImageInks after = Inks(*doc, 8);
    ASSERT_TRUE(after.Analysed());
    const SeparationChecker profile(UICCUtils::CreateProfileFromFile(kCMYKProfile));
    std::printf("maximum ink after reseparation: %.0f %% (profile's black %.1f %%)\n", after.maxInk,
                profile.GetBlackTotal());
    // The darkest pixels now carry the profile's darkest black, no more (one
    // point for the 8-bit rounding of each of the four plates).
    EXPECT_LE(after.maxInk, profile.GetBlackTotal() + 4);
    EXPECT_GE(after.maxInk, profile.GetBlackTotal() - 4);

    ExpectValidOutput(fixed, folder.Path("check.pam"));
    // The image's page alone.
    const Pam before = RenderCMYK(source, folder.Path("before.pam"), 3);
    const Pam reseparated = RenderCMYK(fixed, folder.Path("after.pam"), 3);
    ASSERT_FALSE(before.pixels.empty());
    ASSERT_EQ(before.pixels.size(), reseparated.pixels.size());
    const double deltaE = MeanDeltaE(before, reseparated);
    std::printf("mean ΔE of the reseparated page: %.3f\n", deltaE);
    EXPECT_LT(deltaE, kMaxMeanDeltaE);
}

TEST(ColourFixerConvert, ReseparationDataTakesEightBitSamplesOnly) {
    testsupport::LogSinkGuard quiet(nullptr);
    auto doc = doctest::Open(Fixture("colour_reseparate.pdf"));
    ASSERT_TRUE(doc);
    FixPlan plan = CMYKPlan();
    CPdfColorFixer fixer(*doc, plan);
    ASSERT_TRUE(fixer.ConfigureFromPlan());
    auto cmyk = LPdfColorSpace::NewDeviceCMYK(doc.get());
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    UICCUtils::ColorWorldPtr world =
        fixer.CreateReseparationColorWorld(cmyk, nullptr, input, output, desired);
    ASSERT_TRUE(world);
    CPdfReseparationConvData data(doc.get(), "DeviceCMYKReSep", &fixer, cmyk, input, output,
                                  desired, std::move(world), -1, false);
    // Full ink on all four plates comes back as the profile's black.
    uint8_t pixel[4] = {255, 255, 255, 255};
    uint8_t out[4] = {};
    data.ConvertBitmapData(pixel, kColorSpace_DeviceCMYK, 4, 8, 1, 1, out);
    EXPECT_LT(out[0] + out[1] + out[2] + out[3], 4 * 255);
    EXPECT_GT(out[3], 200);
    try {
        data.ConvertBitmapData(pixel, kColorSpace_DeviceCMYK, 4, 16, 1, 1, out);
        ADD_FAILURE() << "16-bit samples were taken";
    } catch (const LPdfException& e) {
        EXPECT_NE(std::string(e.what()).find("!( inBitsPerComponent == 8 )"), std::string::npos)
            << e.what();
    }
}

// Report paths that name no object of the document are logged and leave
// the reseparation list as it was: an image without a number (an inline
// image) is never taken for a listed one, and a list of such paths alone
// reseparates nothing.
TEST(ColourFixerConvert, UnresolvedReseparationPathsListNothing) {
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    doctest::TempFolder folder;
    FixPlan plan = CMYKPlan();
    plan.fixSeparationImages = true;
    plan.imagesToReseparate = {"pages[9]/Resources/XObject/Im0", "pages[2]/Resources"};
    const std::string fixed =
        Fix(Fixture("colour_reseparate.pdf"), plan, folder, [](CPdfColorFixer& inFixer) {
            EXPECT_TRUE(inFixer.GetReseparationObjects().empty());
            EXPECT_FALSE(inFixer.HasListedObjects());
            EXPECT_FALSE(inFixer.IsListedObject(-1));
        });
    capture.restore();
    EXPECT_NE(log.str().find("pages[9]/Resources/XObject/Im0"), std::string::npos) << log.str();
    auto doc = doctest::Open(fixed);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Inks(*doc, 8).maxInk, 400);

    // Beside a path that resolves, only the image it names is listed.
    FixPlan mixed = CMYKPlan();
    mixed.fixSeparationImages = true;
    mixed.imagesToReseparate = {"pages[9]", "pages[2]/Resources/XObject/Im0"};
    Fix(Fixture("colour_reseparate.pdf"), mixed, folder, [](CPdfColorFixer& inFixer) {
        EXPECT_EQ(inFixer.GetReseparationObjects(), std::set<int32_t>{8});
        EXPECT_FALSE(inFixer.IsListedObject(-1));
    });
}
