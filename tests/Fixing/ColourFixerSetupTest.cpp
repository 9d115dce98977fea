// How the colour fixer sets itself up from the plan: the output space made
// from the process profile, what a grey job leaves out, a missing profile,
// and the ink limit measured on CMYK images.
#include "ColourFixerSupport.h"
#include "Fixing/CPdfColorFixer.h"

#include "../support/numbered_pdf.h"
#include "Base/LPdfException.h"
#include "Gfx/Gfx_Core/SPdfImageContext.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/XObjects/LPdfImage.h"
#include "log_sink_guard.h"

namespace {

using namespace colourfix;

// A 2 x 1 CMYK image whose densest pixel carries inDensest (4 bytes).
std::string CMYKImage(const std::string& inDensest, bool inMask = false) {
    // A stencil mask has one bit per pixel and no colour space, so 8 x 1 pixels fit in a single
    // byte and inDensest is ignored.
    if (inMask)
        return testpdf::StreamObject("/Type /XObject /Subtype /Image /Width 8 /Height 1 "
                                     "/BitsPerComponent 1 /ImageMask true",
                                     std::string(1, '\0'));
    // The first pixel has 16 of 255 in each channel, about 25 % in total, so the second pixel
    // decides the image's maximum.
    return testpdf::StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 "
                                 "/BitsPerComponent 8 /ColorSpace /DeviceCMYK",
                                 std::string(4, '\x10') + inDensest);
}

// Objects 4, 5, 6: images at 300 % (C M Y at 255, K at 0), at 320 % and a
// stencil mask.
std::string InkPdf() {
    // The position in the list is the object number the tests fetch. Object 5 comes to (3 x 255 +
    // 51) / 255 = 3.2, the 320 % that exceeds a limit of 300.
    return testpdf::BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
        CMYKImage("\xff\xff\xff\x00"),
        CMYKImage("\xff\xff\xff\x33"),
        CMYKImage("", true),
    });
}

class ColourFixerSetup : public ::testing::Test {
  protected:
    void SetUp() override {
        mDoc = doctest::Open(mFolder.Write("ink.pdf", InkPdf()));
        ASSERT_TRUE(mDoc);
    }
    // Declared before mDoc so that it is destroyed after it, once the document has let go of its
    // file.
    doctest::TempFolder mFolder;
    std::shared_ptr<LPdfPDFDoc> mDoc;
};

TEST_F(ColourFixerSetup, CMYKImagesAreConvertedOnlyAboveTheInkLimit) {
    FixPlan plan = CMYKPlan();
    // No conversion switch is set besides the limit, so a yes below can only come from the ink.
    plan.inkLimit = 300;
    CPdfColorFixer fixer(*mDoc, plan);
    ASSERT_TRUE(fixer.ConfigureFromPlan());
    ASSERT_NE(fixer.GetSeparationChecker(), nullptr);
    // The same space is passed for all three objects, the mask included, so the answers can differ
    // only through the image and its number.
    const auto cmyk = LPdfColorSpace::NewDeviceCMYK(mDoc.get());
    const struct {
        int object;
        bool converted;
    } cases[] = {{4, false}, {5, true}, {6, false}};
    for (const auto& c : cases) {
        auto image = LPdfImage::NewImage(doctest::Fetch(*mDoc, c.object).getStream(), {});
        ASSERT_TRUE(image);
        SPdfImageContext context(image, nullptr);
        // The context and the object number have to describe the same image.
        EXPECT_EQ(fixer.WantColorConversion(cmyk, &context, c.object), c.converted)
            << "object " << c.object;
    }
}

TEST_F(ColourFixerSetup, GreyJobNeitherReseparatesNorLimitsInk) {
    FixPlan plan = MonoPlan();
    // The plan asks for both reseparation and an ink limit, so the empty results below come from
    // the grey job and not from a plan that left them out.
    plan.fixSeparationImages = true;
    plan.imagesToReseparate = {"pages[0]"};
    plan.inkLimit = 300;
    CPdfColorFixer fixer(*mDoc, plan);
    ASSERT_TRUE(fixer.ConfigureFromPlan());
    EXPECT_FALSE(fixer.GetSwitches().reseparateImages);
    EXPECT_TRUE(fixer.GetReseparationObjects().empty());
    EXPECT_EQ(fixer.GetSeparationChecker(), nullptr);
    bool images = true, vectors = true;
    // Starts at a value other than the expected one, so that -1 proves the call wrote it. It means
    // no limit, although the plan says 300.
    int32_t percentage = 0;
    fixer.GetInkWeightLimit(images, vectors, percentage);
    EXPECT_EQ(percentage, -1);
    // The output space is the grey profile's.
    const auto cmyk = LPdfColorSpace::NewDeviceCMYK(mDoc.get());
    // The source is CMYK, so the answer grey can't have been taken over from the input space.
    EXPECT_TRUE(fixer.WantOutputAsGrayscale(cmyk, nullptr));
    EXPECT_FALSE(fixer.WantOutputAsCMYK(cmyk, nullptr));
}

TEST_F(ColourFixerSetup, OutputSpaceFollowsTheProfile) {
    const struct {
        std::string profile;
        PdfColorFamily output;
    } cases[] = {
        {kCMYKProfile, kColorSpace_DeviceCMYK},
        {kGrayProfile, kColorSpace_DeviceGray},
        {kRGBProfile, kColorSpace_DeviceRGB},
        // A Lab profile gives a Lab space made from it, not a device name.
        {"/usr/share/color/icc/ghostscript/lab.icc", kColorSpace_Lab},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        // A new document for each profile keeps anything set up for one from reaching the next.
        auto doc = doctest::Open(mFolder.Write("copy.pdf", InkPdf()));
        FixPlan plan = CMYKPlan();
        // Only the process profile changes. styleIsMono stays false even for the grey profile, so
        // a DeviceGray output shows that the profile decides the space and not the job's style.
        plan.processProfilePath = c.profile.c_str();
        CPdfColorFixer fixer(*doc, plan);
        ASSERT_TRUE(fixer.ConfigureFromPlan());
        // The call fills all three, but just the output space is of interest here.
        std::shared_ptr<LPdfColorSpace> input, output, desired;
        ASSERT_TRUE(fixer.FetchColorSpaceForConversion(LPdfColorSpace::NewDeviceRGB(doc.get()),
                                                       nullptr, input, output, desired));
        ASSERT_TRUE(output);
        EXPECT_EQ(output->GetCSType(), c.output);
    }
}

TEST_F(ColourFixerSetup, MissingProcessProfileIsRefused) {
    testsupport::LogSinkGuard quiet(nullptr);
    FixPlan plan = CMYKPlan();
    plan.processProfilePath = UFileSpecCore();
    // Gives the run a conversion to do, for which it needs the output profile.
    plan.fixDeviceRGB = true;
    CPdfColorFixer fixer(*mDoc, plan);
    try {
        // Runs the whole fix without a separate call to ConfigureFromPlan, so the error has to
        // come out of the run itself.
        fixer.PerformColorFixes();
        ADD_FAILURE() << "no error without a process profile";
    } catch (const LPdfException& e) {
        // The text names the condition that failed, so an LPdfException thrown for another reason
        // doesn't pass as this one.
        EXPECT_NE(std::string(e.what()).find("( theConversionProfile ) == NULL"), std::string::npos)
            << e.what();
    }
}

} // namespace
