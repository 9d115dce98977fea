// The colour fixer's policy: for each plan switch and each kind of source
// colour space, whether the converter converts the colours, converts the
// space's alternate or base, assigns a device space or keeps the colours.
// The fixer is configured from the plan as a fix run does it, and asked as
// the converter asks during a document conversion.
#include "ColourFixerSupport.h"
#include "Fixing/CPdfColorFixer.h"

#include "../support/numbered_pdf.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/SPdfImageContext.h"
#include "Gfx/Gfx_Core/SPdfResourceContext.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/XObjects/LPdfImage.h"

#include <functional>
#include <map>

namespace {

using colourfix::CMYKPlan;
using colourfix::MonoPlan;

// Judge returns the first yes it gets from the fixer, so a value here says more than its own name:
// kAssign means that both kinds of conversion were refused first, and kKeep that all three
// questions were answered no.
enum class Outcome { kKeep, kConvert, kConvertSpace, kAssign };

const char* Name(Outcome inOutcome) {
    switch (inOutcome) {
    case Outcome::kKeep:
        return "keep";
    case Outcome::kConvert:
        return "convert";
    case Outcome::kConvertSpace:
        return "convert its alternate or base";
    case Outcome::kAssign:
        return "assign";
    }
    // Only a value outside the four enumerators gets here. The switch has no default, so a
    // compiler that warns about unhandled enumerators can point out a newly added outcome.
    return "?";
}

// Where a colour is used decides what Judge passes to the fixer: kVector a null context and object
// number -1, kImage the context of image object 8 and its number, kUnderDefaultGray the page's
// resources and -1.
enum class Where { kVector, kImage, kUnderDefaultGray };

// inComponents becomes the stream's /N and has to match the profile's own channels: 1 for grey, 3
// for RGB, 4 for CMYK.
std::string IccStream(const std::string& inPath, int inComponents) {
    return testpdf::StreamObject("/N " + std::to_string(inComponents), doctest::ReadFile(inPath));
}

// Objects: 1 catalog, 2 pages, 3 page (its resources give DefaultGray and
// the image Im0), 4-7 ICC profiles (grey, RGB, another CMYK, the output
// CMYK), 8 a 2 x 2 CMYK image, then the colour spaces by name.
const std::map<std::string, int> kSpaces = {
    {"CalGray", 10},    {"CalRGB", 11},       {"Lab", 12},           {"ICCGray", 13},
    {"ICCRGB", 14},     {"ICCCMYKOther", 15}, {"ICCCMYKOutput", 16}, {"SpotCMYK", 17},
    {"SpotRGB", 18},    {"SpotBlack", 19},    {"SpotAll", 20},       {"ProcessDeviceN", 21},
    {"IndexedRGB", 22},
};

// An object's number is its place in the list, and kSpaces, the references such as 13 0 R and the
// 8 used in Judge all rely on it. The null entry fills number 9 so that the colour spaces start at
// 10; a new object belongs at the end, or every later number has to change.
std::string PolicyPdf() {
    // An exponential function with N 1 is linear: tint 0.5 gives 0 0.25 0.5 0 in CMYK. Orange,
    // Black and All share it along with their alternate space, so when the fixer treats these
    // three differently, the colorant name is the reason.
    const std::string tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] "
                             "/N 1 >>";
    return testpdf::BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /ColorSpace"
        " << /DefaultGray 13 0 R >> /XObject << /Im0 8 0 R >> >> >>",
        IccStream(colourfix::kGrayProfile, 1),
        IccStream(colourfix::kRGBProfile, 3),
        IccStream(colourfix::kOtherCMYKProfile, 4),
        IccStream(colourfix::kCMYKProfile, 4),
        testpdf::StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 "
                              "/BitsPerComponent 8 /ColorSpace /DeviceCMYK",
                              std::string(16, '\x40')),
        "null",
        "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]",
        "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>]",
        "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]",
        "[/ICCBased 4 0 R]",
        "[/ICCBased 5 0 R]",
        "[/ICCBased 6 0 R]",
        "[/ICCBased 7 0 R]",
        "[/Separation /Orange /DeviceCMYK " + tint + "]",
        "[/Separation /Green /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1]"
        " /C1 [0 0.6 0.2] /N 1 >>]",
        "[/Separation /Black /DeviceCMYK " + tint + "]",
        "[/Separation /All /DeviceCMYK " + tint + "]",
        "[/DeviceN [/Cyan /Magenta] /DeviceCMYK << /FunctionType 4 /Domain [0 1 0 1]"
        " /Range [0 1 0 1 0 1 0 1] /Length 11 >>\nstream\n{ 0 0 }\nendstream]",
        "[/Indexed /DeviceRGB 1 <FF000000FF00>]",
    });
}

// One row of the table. The space is either a device name or a key of kSpaces, and mono comes last
// with a default so that only the rows of a grey job have to spell it out.
struct PolicyCase {
    const char* what;
    // Changes a freshly made plan in place, so a row states just its difference from CMYKPlan or
    // MonoPlan.
    std::function<void(FixPlan&)> plan;
    const char* space;
    Where where;
    Outcome expected;
    bool mono = false;
};

// Leaves the base plan as it is. With it a CMYK job keeps the colours in this table, while a grey
// job still converts the black spot and the Indexed space, which shows that those two conversions
// follow from the job and need no switch.
void Nothing(FixPlan&) {}

class ColourFixerPolicy : public ::testing::Test {
  protected:
    // A failed assertion here keeps the test body from running, so the body can use mDoc without
    // checking it.
    void SetUp() override {
        mPath = mFolder.Write("policy.pdf", PolicyPdf());
        mDoc = doctest::Open(mPath);
        ASSERT_TRUE(mDoc);
    }

    // Device spaces are made directly because they have no object in the file; any other name is
    // looked up in kSpaces, where an unknown one throws std::out_of_range. A space that can't be
    // made is reported as a failure and returned as null.
    std::shared_ptr<LPdfColorSpace> Space(const std::string& inName) {
        if (inName == "DeviceGray")
            return LPdfColorSpace::NewDeviceGray(mDoc.get());
        if (inName == "DeviceRGB")
            return LPdfColorSpace::NewDeviceRGB(mDoc.get());
        if (inName == "DeviceCMYK")
            return LPdfColorSpace::NewDeviceCMYK(mDoc.get());
        auto space = LPdfColorSpace::NewColorSpace(doctest::Fetch(*mDoc, kSpaces.at(inName)));
        EXPECT_TRUE(space) << inName;
        return space;
    }

    // What the converter would do with colours of the space.
    Outcome Judge(CPdfColorFixer& ioFixer, const std::string& inSpace, Where inWhere) {
        const std::shared_ptr<LPdfColorSpace> space = Space(inSpace);
        // Space has already failed the test at this point, so this answer can't let a row that
        // expects kKeep pass by accident.
        if (!space)
            return Outcome::kKeep;
        LPdfPage* page = mDoc->GetCatalog()->GetPageAt(0);
        SPdfResourceContext pageContext(page->GetResources(), nullptr);
        // The image only supplies the context. The space being judged is the row's own, so an ICC
        // or Lab space can be asked about here although object 8 itself is DeviceCMYK.
        auto image = LPdfImage::NewImage(doctest::Fetch(*mDoc, 8).getStream(), {});
        SPdfImageContext imageContext(image, nullptr);
        // Stays null for vectors, which gives the fixer no resources in which to find a
        // DefaultGray. That is why DeviceGray is kept for kVector but converted for
        // kUnderDefaultGray under the same switch.
        SPdfContext* context = nullptr;
        if (inWhere == Where::kImage)
            context = &imageContext;
        else if (inWhere == Where::kUnderDefaultGray)
            context = &pageContext;
        // Object 8 is what pages[0]/Resources/XObject/Im0 leads to, so the reseparation rows
        // depend on this number; -1 stands for no image.
        const int32_t number = inWhere == Where::kImage ? 8 : -1;
        // The order of the three questions matters, as the first yes hides the rest. Asking about
        // assignment earlier could turn a kConvert row into kAssign if the fixer agreed to both.
        if (ioFixer.WantColorConversion(space, context, number))
            return Outcome::kConvert;
        if (ioFixer.WantColorSpaceConversion(space, context, number))
            return Outcome::kConvertSpace;
        if (ioFixer.WantColorSpaceAssignment(space, context))
            return Outcome::kAssign;
        return Outcome::kKeep;
    }

    // Members are destroyed in reverse order, so the document is released before the folder that
    // holds its file.
    doctest::TempFolder mFolder;
    std::string mPath;
    std::shared_ptr<LPdfPDFDoc> mDoc;
};

// Sets the switch and the list together. The path is a parameter so that a row can also name a
// page that doesn't exist, such as pages[9] in this one-page file, and expect nothing to happen.
void Reseparate(FixPlan& ioPlan, const char* inPath) {
    ioPlan.fixSeparationImages = true;
    ioPlan.imagesToReseparate.insert(inPath);
}

TEST_F(ColourFixerPolicy, PlanSwitchesBySourceSpace) {
    using O = Outcome;
    using W = Where;
    // Many rows are best read against a neighbour that differs in one respect. With
    // fixICCBasedCMYKImageOther, an image in another CMYK profile is converted, the same space on
    // a vector is kept, and an image already in the output profile is only assigned. Likewise
    // fixDeviceGrayInCMYKJob converts grey in a CMYK job and does nothing in a grey one.
    const PolicyCase cases[] = {
        {"nothing planned", Nothing, "DeviceRGB", W::kVector, O::kKeep},
        {"DeviceRGB fix", [](FixPlan& p) { p.fixDeviceRGB = true; }, "DeviceRGB", W::kVector,
         O::kConvert},
        {"DeviceRGB fix without an RGB working space",
         [](FixPlan& p) {
             p.fixDeviceRGB = true;
             // An empty path takes away the RGB working space that CMYKPlan sets, and the switch
             // alone then converts nothing.
             p.rgbWorkingSpacePath = UFileSpecCore();
         },
         "DeviceRGB", W::kVector, O::kKeep},
        {"CalRGB fix", [](FixPlan& p) { p.fixCalRGB = true; }, "CalRGB", W::kVector, O::kConvert},
        {"nothing planned", Nothing, "CalRGB", W::kVector, O::kKeep},
        {"Lab fix", [](FixPlan& p) { p.fixLab = true; }, "Lab", W::kImage, O::kConvert},
        {"CalGray as grey", [](FixPlan& p) { p.fixCalGrayMode1 = true; }, "CalGray", W::kVector,
         O::kAssign},
        {"CalGray converted", [](FixPlan& p) { p.fixCalGrayOther = true; }, "CalGray", W::kVector,
         O::kConvert},
        {"ICC grey as grey", [](FixPlan& p) { p.fixICCBasedGrayMode1 = true; }, "ICCGray",
         W::kVector, O::kAssign},
        {"ICC grey converted", [](FixPlan& p) { p.fixICCBasedGrayOther = true; }, "ICCGray",
         W::kVector, O::kConvert},
        {"ICC RGB converted", [](FixPlan& p) { p.fixICCBasedRGB = true; }, "ICCRGB", W::kImage,
         O::kConvert},
        {"ICC CMYK images converted", [](FixPlan& p) { p.fixICCBasedCMYKImageOther = true; },
         "ICCCMYKOther", W::kImage, O::kConvert},
        {"ICC CMYK images converted, vectors not",
         [](FixPlan& p) { p.fixICCBasedCMYKImageOther = true; }, "ICCCMYKOther", W::kVector,
         O::kKeep},
        {"ICC CMYK image already in the output profile",
         [](FixPlan& p) { p.fixICCBasedCMYKImageOther = true; }, "ICCCMYKOutput", W::kImage,
         O::kAssign},
        {"ICC CMYK images as DeviceCMYK", [](FixPlan& p) { p.fixICCBasedCMYKImageMode1 = true; },
         "ICCCMYKOther", W::kImage, O::kAssign},
        {"ICC CMYK images as DeviceCMYK under an ink limit",
         [](FixPlan& p) {
             p.fixICCBasedCMYKImageMode1 = true;
             // The limit turns the assignment of the row before into a conversion. Object 8
             // carries 4 x 64/255, about 100 % ink and far below 300, so the limit being set is
             // enough here, whatever the image holds.
             p.inkLimit = 300;
         },
         "ICCCMYKOther", W::kImage, O::kConvert},
        {"ICC CMYK vectors as DeviceCMYK", [](FixPlan& p) { p.fixICCBasedCMYKVectorMode1 = true; },
         "ICCCMYKOther", W::kVector, O::kAssign},
        {"listed image reseparated",
         [](FixPlan& p) { Reseparate(p, "pages[0]/Resources/XObject/Im0"); }, "DeviceCMYK",
         W::kImage, O::kConvert},
        {"a path that names nothing reseparates nothing",
         [](FixPlan& p) { Reseparate(p, "pages[9]/Resources/XObject/Im0"); }, "DeviceCMYK",
         W::kImage, O::kKeep},
        {"reseparation leaves vectors",
         [](FixPlan& p) { Reseparate(p, "pages[0]/Resources/XObject/Im0"); }, "DeviceCMYK",
         W::kVector, O::kKeep},
        {"ink limit on CMYK vectors", [](FixPlan& p) { p.inkLimit = 300; }, "DeviceCMYK",
         W::kVector, O::kConvert},
        {"spots to process", [](FixPlan& p) { p.fixMaxSpots = true; }, "SpotCMYK", W::kVector,
         O::kConvert},
        {"nothing planned", Nothing, "SpotCMYK", W::kVector, O::kKeep},
        {"spot All never converted", [](FixPlan& p) { p.fixMaxSpots = true; }, "SpotAll",
         W::kVector, O::kKeep},
        {"process-only DeviceN kept for CMYK output", [](FixPlan& p) { p.fixMaxSpots = true; },
         "ProcessDeviceN", W::kVector, O::kKeep},
        {"spot alternates", [](FixPlan& p) { p.fixSpotAlternates = true; }, "SpotRGB", W::kVector,
         O::kConvertSpace},
        {"spot over RGB with RGB fixed", [](FixPlan& p) { p.fixDeviceRGB = true; }, "SpotRGB",
         W::kVector, O::kConvertSpace},
        {"nothing planned", Nothing, "SpotRGB", W::kVector, O::kKeep},
        {"Indexed over RGB with RGB fixed", [](FixPlan& p) { p.fixDeviceRGB = true; }, "IndexedRGB",
         W::kImage, O::kConvertSpace},
        {"DeviceGray judged as its DefaultGray", [](FixPlan& p) { p.fixICCBasedGrayOther = true; },
         "DeviceGray", W::kUnderDefaultGray, O::kConvert},
        {"DeviceGray without a Default space", [](FixPlan& p) { p.fixICCBasedGrayOther = true; },
         "DeviceGray", W::kVector, O::kKeep},
        {"grey in a CMYK job", [](FixPlan& p) { p.fixDeviceGrayInCMYKJob = true; }, "DeviceGray",
         W::kVector, O::kConvert},
        {"grey in a grey job", [](FixPlan& p) { p.fixDeviceGrayInCMYKJob = true; }, "DeviceGray",
         W::kVector, O::kKeep, true},
        {"CMYK in a grey job", [](FixPlan& p) { p.fixDeviceCMYKInGrayJob = true; }, "DeviceCMYK",
         W::kVector, O::kConvert, true},
        {"CMYK images in a grey job", [](FixPlan& p) { p.fixDeviceCMYKInGrayJob = true; },
         "DeviceCMYK", W::kImage, O::kConvert, true},
        {"black spot in a grey job", Nothing, "SpotBlack", W::kVector, O::kConvert, true},
        {"black spot in a CMYK job", Nothing, "SpotBlack", W::kVector, O::kKeep},
        {"Indexed in a grey job", Nothing, "IndexedRGB", W::kImage, O::kConvert, true},
        {"no reseparation in a grey job",
         [](FixPlan& p) { Reseparate(p, "pages[0]/Resources/XObject/Im0"); }, "DeviceCMYK",
         W::kImage, O::kKeep, true},
    };
    for (const PolicyCase& c : cases) {
        // The space is part of the trace because several rows share the text "nothing planned".
        SCOPED_TRACE(std::string(c.what) + " / " + c.space);
        FixPlan plan = c.mono ? MonoPlan() : CMYKPlan();
        // The plan has to be complete before the fixer is built from it and configured. Each row
        // gets a new plan and fixer, so no switch carries over to the next; only the document is
        // shared.
        c.plan(plan);
        CPdfColorFixer fixer(*mDoc, plan);
        // The questions in Judge are asked of a configured fixer. A failure here ends the whole
        // table, whereas a wrong outcome below is reported and the remaining rows still run.
        ASSERT_TRUE(fixer.ConfigureFromPlan());
        const Outcome got = Judge(fixer, c.space, c.where);
        EXPECT_EQ(got, c.expected) << "got " << Name(got) << ", expected " << Name(c.expected);
    }
}

} // namespace
