// The image checks: the resolution rule as an image meets it, compression,
// masks, grey overprint and bit depth, rotation, skew and non-proportional
// scaling, the images to reseparate, the colour test of spot-as-process jobs,
// and the same over the image fixtures as the analysis reads them.
#include "Analyse/BColour.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BPageItem.h"
#include "Checks/ColourCheckSettings.h"
#include "ItemChecksSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using itemchecks::Argument;
using itemchecks::Attached;
using itemchecks::Checker;

namespace {

// Colour-space records of the kinds the tests need, kept for the test.
struct Spaces {
    // Owns the records. The images, fills and derived spaces below hold raw pointers to them, so a
    // Spaces object has to outlive the check that uses it.
    std::vector<std::shared_ptr<BColourSpace>> owned;

    // Creates a record of the family, keeps it in owned and returns the raw pointer. The base is
    // the palette space of an Indexed space or the underlying space of an ICCBased one.
    BColourSpace* Make(uint32_t inFamily, BColourSpace* inBase = nullptr) {
        std::shared_ptr<BColourSpace> space = NewColourSpaceRecord();
        space->SetFamily(inFamily);
        space->base = inBase;
        owned.push_back(space);
        return space.get();
    }
    // The initialisers run in the order of declaration: owned has to stand above them, and gray,
    // rgb and cmyk above the spaces that take them as base. Moving a derived space up would hand
    // it a pointer that is not yet set.
    BColourSpace* gray = Make(BFamily::DeviceGray);
    BColourSpace* rgb = Make(BFamily::DeviceRGB);
    BColourSpace* cmyk = Make(BFamily::DeviceCMYK);
    BColourSpace* lab = Make(BFamily::Lab);
    BColourSpace* indexedRgb = Make(BFamily::Indexed, rgb);
    BColourSpace* indexedGray = Make(BFamily::Indexed, gray);
    BColourSpace* indexedCmyk = Make(BFamily::Indexed, cmyk);
    BColourSpace* iccCmyk = Make(BFamily::ICCBased, cmyk);
};

// An 8-bit RGB image of 100 x 100 pixels at 300 ppi, placed upright.
std::shared_ptr<BImageItem> Image(Spaces& ioSpaces) {
    // The 1 is the number findings show as "#1"; the path is what the list of images to reseparate
    // is searched by.
    auto image = std::make_shared<BImageItem>(1, ustring("pages[0]/Resources/XObject/Im1"));
    image->kind = kItemImage;
    image->colourSpace = ioSpaces.rgb;
    image->bitsPerComponent = 8;
    // Held apart from bitsPerComponent, so a test that changes one has to see to the other. Under
    // Flate this flag brings the ImageNotJPEGEncoded finding, which is why many tests switch it
    // off.
    image->eightBit = true;
    image->pixelWidth = 100;
    image->pixelHeight = 100;
    image->horizontalResolution = 300;
    image->verticalResolution = 300;
    // An image that is not printed is reported as a printing alternate, so the default keeps that
    // check quiet.
    image->printed = true;
    image->AddFilterName("FlateDecode");
    // 24 pt is a third of an inch, so 100 pixels give the 300 ppi set above. The checks read the
    // resolution fields; a test that changes them does not have to change this matrix.
    const tsu::Matrix2D placement(24, 0, 0, 24, 100, 100);
    image->SetMatrix(&placement);
    return image;
}

// The findings as "key: first argument, second argument".
// The image's colour space goes through the colour-space checks, which have
// tests of their own; their keys are left out here.
bool ColourSpaceKey(const std::string& inKey) {
    // Built once and shared by the calls. A new colour-space check that fires on these images has
    // to be added here, or its key appears in the lists of expected image findings.
    static const std::set<std::string> keys = {
        "LowInkEachPlate", "LowInkComposite", "RegistrationUsed", "LabColourSpaceUsed",
        "IndexedColourSpaceUsed", "DeviceNColourSpaceUsed", "NChannelDeviceNColourSpaceUsed",
        "PatternColourSpaceUsed", "ICCBasedGrayUsed", "ICCBasedRGBUsed", "ICCBasedCMYKImage",
        "ICCBasedCMYKVector", "DeviceGrayWithNoOutputIntent", "DeviceGrayUsedInCMYKJobs",
        "CalGrayColourSpaceUsed", "DeviceRGBColourSpaceUsed", "CalRGBColourSpaceUsed",
        "DeviceCMYKImageWithNoOutputIntent", "DeviceCMYKVectorWithNoOutputIntent",
        "DeviceCMYKUsedInGrayscale", "CMYKBlackUsedInGrayscale", "ColourUsed", "ShadingUsed"};
    return keys.count(inKey) != 0;
}

// Returns the first finding not left out by ColourSpaceKey. The reference points into the problems
// of the run, so the run has to stay alive while it is used.
const ProblemRecord& FirstImageFinding(const Checker& inRun) {
    for (const ProblemRecord* record : inRun.Findings())
        if (!ColourSpaceKey(record->key().str()))
            return *record;
    // Throws instead of returning a null pointer, so a missing finding fails the test with a
    // message.
    throw std::runtime_error("no finding of the image checks");
}

// Keeps the order in which the checks recorded their findings, since tests compare the list as a
// whole.
std::vector<std::string> Findings(const Checker& inRun) {
    std::vector<std::string> findings;
    for (const ProblemRecord* record : inRun.Findings()) {
        if (ColourSpaceKey(record->key().str()))
            continue;
        // A finding without arguments ends with the colon, as in "PrintingAlternates:".
        std::string text = record->key().str() + ":";
        for (const auto& argument : record->details().arguments)
            text += " " + argument.text.str();
        findings.push_back(text);
    }
    return findings;
}

// Resolves the colour settings from those of the run at each call, so the image is judged by the
// settings and ticket that Checker was built with.
void Check(Checker& ioRun, BImageItem& ioImage) {
    ioRun.checker->CheckImages(ResolveColourCheckSettings(ioRun.settings), ioImage);
}

// A matrix turning by the angle, 72 pt a side.
tsu::Matrix2D Rotated(double inDegrees) {
    // The first two values are the image of the x axis and the next two that of the y axis. At 90
    // degrees the matrix is (0, 72, -72, 0), apart from rounding of the cosine.
    const double r = inDegrees * M_PI / 180.0;
    return tsu::Matrix2D(72 * std::cos(r), 72 * std::sin(r), -72 * std::sin(r), 72 * std::cos(r),
                         200, 200);
}

// The resolution checks are set to ignore, so the tests using this set see no resolution findings
// whatever pixels and placement they choose. Non-proportional scaling has both limits: above 10 it
// is a warning and above 50 a fault.
const char* kEveryImageCheck = R"({
    "ResTooLowContone":{"sev":"ignore"},"ResTooHighContone":{"sev":"ignore"},
    "ResTooLowBitmap":{"sev":"ignore"},"ResTooHighBitmap":{"sev":"ignore"},
    "ImageJPEGEncoded":{"sev":"warn"},"ContainsJPEG2000Compression":{"sev":"warn"},
    "ContainsJBIG2Compression":{"sev":"warn"},"ImageNotJPEGEncoded":{"sev":"warn"},
    "PrintingAlternates":{"sev":"warn"},"ImageWithMask":{"sev":"warn"},
    "ImageGrayOverprint":{"sev":"warn"},"ImageGray16Bits":{"sev":"warn"},
    "ImageCMYK16Bits":{"sev":"warn"},"ImageLABLowBits":{"sev":"warn"},
    "ImageRotated":{"sev":"warn"},"ImageSkewed":{"sev":"warn"},
    "ImageNonPropScaled":{"sev":"warn","warn":10,"fault":50},
    "SeparationImagesCustom":{"sev":"warn"},"ImageColorNotSpotAs":{"sev":"warn"}})";

} // namespace

// Sets the two resolutions by hand and follows them to the finding, its severity, its sentence and
// the limit named in it.
TEST(ImageChecks, ResolutionOfAnImageWithAUsablePlacement) {
    // Contone images have a fault limit of 100 and a warn limit of 200 below, and a fault limit of
    // 300 above. Images of one bit use the bitmap limits instead. The size limit of 32 exempts
    // small images from the test.
    const char* checks = R"({
        "ResTooLowContone":{"sev":"warn","fault":100,"warn":200},
        "ResTooHighContone":{"sev":"warn","fault":300},
        "ResTooLowBitmap":{"sev":"warn","fault":600},
        "ResTooHighBitmap":{"sev":"warn","fault":2400},
        "ResTooLowImageSizeLimit":{"sev":"note","PV":32}})";
    struct Case {
        const char* what;
        uint32_t bits, width, height;
        // The smaller of the two counts: 90 by 80 is judged as 80, below the fault limit of 100. A
        // value of 0 on either axis means that there is no usable resolution and nothing to
        // report.
        int32_t horizontal, vertical;
        // The sentence is compared with its placeholder %0 still in place; the limit is the
        // argument that belongs there. "Should" goes with the warn limit and "shall" with the
        // fault limit.
        std::string finding, sentence, limit; // none when finding is empty
        // 3 when just the warn limit is crossed, 4 for the fault limit. At 150 ppi an image is
        // below 200 but not below 100, hence 3.
        int severity;
    } cases[] = {
        {"a warning names the warn limit it crossed", 8, 100, 100, 150, 150,
         "ResTooLowContone: #1 150", "It should not be less than %0 DPI.", "200", 3},
        {"the smaller resolution counts; a fault names the fault limit", 8, 100, 100, 90, 80,
         "ResTooLowContone: #1 80", "It shall not be less than %0 DPI.", "100", 4},
        {"too high", 8, 100, 100, 301, 301, "ResTooHighContone: #1 301",
         "It shall be no more than %0 DPI.", "300", 4},
        {"within the limits", 8, 100, 100, 250, 250, "", "", "", 0},
        {"a bitmap image is judged by the bitmap limits", 1, 300, 300, 300, 300,
         "ResTooLowBitmap: #1 300", "It shall not be less than %0 DPI.", "600", 4},
        {"no usable placement: no resolution", 8, 100, 100, 0, 0, "", "", "", 0},
        {"one axis without length: no resolution", 8, 100, 100, 150, 0, "", "", "", 0},
        {"an icon too small to matter", 8, 30, 500, 50, 50, "", "", "", 0},
        {"an image just above the size limit", 8, 33, 33, 50, 50, "ResTooLowContone: #1 50",
         "It shall not be less than %0 DPI.", "100", 4},
    };
    for (const Case& c : cases) {
        Checker run(checks);
        Spaces spaces;
        auto image = Image(spaces);
        image->bitsPerComponent = c.bits;
        // One short side is enough for the exemption: 30 x 500 is skipped although it is long,
        // while 33 x 33 is judged.
        image->pixelWidth = c.width;
        image->pixelHeight = c.height;
        image->horizontalResolution = c.horizontal;
        image->verticalResolution = c.vertical;
        // Filter and flag are cleared so that the compression checks find nothing to add to the
        // lists compared here.
        image->filterNames.clear();
        image->eightBit = false;
        Check(run, *image);

        const auto findings = Findings(run);
        if (c.finding.empty()) {
            // The streamed message is evaluated on failure alone, when the list has an entry, so
            // front() is not called on an empty list.
            EXPECT_TRUE(findings.empty()) << c.what << ": " << findings.front();
            continue;
        }
        // Asserted before the record is fetched, so that the details below belong to the expected
        // finding.
        ASSERT_EQ(findings, std::vector<std::string>{c.finding}) << c.what;
        const ProblemRecord& record = FirstImageFinding(run);
        EXPECT_EQ(record.severity(), c.severity) << c.what;
        EXPECT_EQ(record.details().itemValue.text.str(), c.sentence) << c.what;
        // Asserted, because the next line reads the first argument.
        ASSERT_EQ(record.details().itemValue.arguments.size(), 1u) << c.what;
        EXPECT_EQ(record.details().itemValue.arguments[0].plain->str(), c.limit) << c.what;
        EXPECT_TRUE(Attached(record, image.get())) << c.what;
    }
}

// Each case starts from the 8-bit RGB image of Image() and changes what it needs. With every check
// of kEveryImageCheck active, a case also shows which checks stay silent.
TEST(ImageChecks, CompressionMasksOverprintAndBitDepth) {
    struct Case {
        const char* what;
        // Gets the spaces as well, so that a case can point the image at a space that lives as
        // long as the image is checked.
        std::function<void(BImageItem&, Spaces&)> make;
        std::vector<std::string> findings;
    } cases[] = {
        {"8-bit RGB under Flate", [](BImageItem&, Spaces&) {}, {"ImageNotJPEGEncoded: #1"}},
        {"JPEG and JBIG2 filters both count",
         [](BImageItem& image, Spaces&) {
             // Replaces the Flate filter instead of adding to it. Every filter in the list is
             // judged, so a chain of two can give two findings.
             image.filterNames = {ustring("DCTDecode"), ustring("JBIG2Decode")};
         },
         {"ImageJPEGEncoded: #1", "ContainsJBIG2Compression: #1"}},
        {"JPEG 2000",
         [](BImageItem& image, Spaces&) { image.filterNames = {ustring("JPXDecode")}; },
         {"ContainsJPEG2000Compression: #1"}},
        {"an Indexed image cannot be JPEG-encoded",
         [](BImageItem& image, Spaces& spaces) {
             // Palette indices would be altered by lossy compression, so the lack of JPEG is not
             // reported for them.
             image.colourSpace = spaces.indexedRgb;
             image.eightBit = false;
         },
         {}},
        {"16-bit grey",
         [](BImageItem& image, Spaces& spaces) {
             image.colourSpace = spaces.gray;
             // Depth and flag are changed together, as a 16-bit image is not an eightBit one; left
             // set, the flag would contradict the depth.
             image.bitsPerComponent = 16;
             image.eightBit = false;
         },
         {"ImageGray16Bits: #1"}},
        {"16-bit CMYK under an ICC profile",
         [](BImageItem& image, Spaces& spaces) {
             // The CMYK check has to look through the profile to the base space, as the family of
             // this space is ICCBased.
             image.colourSpace = spaces.iccCmyk;
             image.bitsPerComponent = 16;
             image.eightBit = false;
         },
         {"ImageCMYK16Bits: #1"}},
        {"8-bit Lab",
         [](BImageItem& image, Spaces& spaces) { image.colourSpace = spaces.lab; },
         {"ImageNotJPEGEncoded: #1", "ImageLABLowBits: #1"}},
        {"a printing alternate and a mask",
         [](BImageItem& image, Spaces&) {
             image.eightBit = false;
             // The finding for an alternate carries no argument, while the mask finding names the
             // image.
             image.printed = false;
             image.hasMask = true;
         },
         {"PrintingAlternates:", "ImageWithMask: #1"}},
        {"a grey image that overprints, through its palette",
         [](BImageItem& image, Spaces& spaces) {
             // Grey is recognised through the base of the Indexed space; overprint is the fill
             // setting, which applies to images as well.
             image.colourSpace = spaces.indexedGray;
             image.eightBit = false;
             image.fillOverprint = true;
         },
         {"ImageGrayOverprint: #1"}},
        {"a stencil mask painted in Lab has no samples of its own",
         [](BImageItem& image, Spaces& spaces) {
             // A stencil mask has one bit and takes its colour from the fill. The Lab space would
             // otherwise make that single bit look like too low a depth for Lab.
             image.colourSpace = spaces.lab;
             image.stencilMask = true;
             image.bitsPerComponent = 1;
             image.eightBit = false;
         },
         {}},
    };
    for (const Case& c : cases) {
        Checker run(kEveryImageCheck);
        Spaces spaces;
        auto image = Image(spaces);
        c.make(*image, spaces);
        Check(run, *image);
        EXPECT_EQ(Findings(run), c.findings) << c.what;
        // Goes through the unfiltered findings, so those of the colour-space checks have to be
        // attached to the image too.
        for (const ProblemRecord* record : run.Findings())
            EXPECT_TRUE(Attached(*record, image.get())) << c.what << ": " << record->key();
    }
}

// Rotation is reported as the deviation from the nearest quarter turn: 120 degrees gives 30, 180
// gives none, and a deviation of 0.04 either way is tolerated.
TEST(ImageChecks, RotationSkewAndNonProportionalScaling) {
    struct Case {
        const char* what;
        // The skew case leans the y axis by 20 on a height of 72: atan(20 / 72) is about 15.5
        // degrees. The collapsed cases have a determinant of zero, such as 72 * 0 - 0 * 72, and
        // thus no area.
        std::optional<tsu::Matrix2D> placement; // none: not placed
        // Written straight to resolutionDifference and not worked out from the matrix. The
        // matrices of the scaling cases are chosen to agree with it: 144 against 72 is 100
        // percent, and 72 against 60 would be 20, so the field is what is judged.
        double scaling;
        std::vector<std::string> findings;
        // 0 means that no scaling finding is expected and the checks at the end of the loop are
        // skipped.
        int severity; // of the scaling finding
    } cases[] = {
        {"upright", Rotated(0), 0, {}, 0},
        {"turned by -30 degrees", Rotated(-30), 0, {"ImageRotated: #1 -30"}, 0},
        {"upside down", Rotated(180), 0, {}, 0},
        {"a quarter turn and a little more", Rotated(90.04), 0, {}, 0},
        {"a quarter turn and a little less", Rotated(89.96), 0, {}, 0},
        {"the same the other way", Rotated(-89.96), 0, {}, 0},
        {"a third of a half turn past a quarter", Rotated(120), 0, {"ImageRotated: #1 30"}, 0},
        {"skewed", tsu::Matrix2D(72, 0, 20, 72, 0, 0), 0, {"ImageSkewed: #1 15.5"}, 0},
        // Without an area there is no resolution, and no rotation or skew.
        {"collapsed to a point", tsu::Matrix2D(0, 0, 0, 0, 50, 50), 0, {}, 0},
        {"collapsed to a line", tsu::Matrix2D(72, 0, 72, 0, 0, 0), 0, {}, 0},
        {"turned and collapsed to a line", tsu::Matrix2D(36, 36, 0, 0, 0, 0), 0, {}, 0},
        {"not a number", tsu::Matrix2D(std::nan(""), 0, 20, 72, 0, 0), 0, {}, 0},
        {"infinite", tsu::Matrix2D(72, 0, 20, HUGE_VAL, 0, 0), 0, {}, 0},
        {"scaled 2:1", tsu::Matrix2D(144, 0, 0, 72, 0, 0), 100, {"ImageNonPropScaled: #1 100"}, 4},
        {"scaled a little",
         tsu::Matrix2D(72, 0, 0, 60, 0, 0),
         12.5,
         {"ImageNonPropScaled: #1 12.5"},
         3},
        {"scaled within the limits", tsu::Matrix2D(72, 0, 0, 70, 0, 0), 2.86, {}, 0},
        {"not placed", std::nullopt, 100, {}, 0},
    };
    for (const Case& c : cases) {
        Checker run(kEveryImageCheck);
        Spaces spaces;
        auto image = Image(spaces);
        image->eightBit = false;
        // Removes the upright placement that Image() sets. Without this the case "not placed"
        // would still have one, and the others would have two.
        image->placements.clear();
        if (c.placement)
            image->SetMatrix(&*c.placement);
        image->resolutionDifference = c.scaling;
        Check(run, *image);
        EXPECT_EQ(Findings(run), c.findings) << c.what;
        if (c.severity != 0) {
            // The cases with a severity expect a single image finding, so the first one is the
            // scaling finding.
            const ProblemRecord& record = FirstImageFinding(run);
            EXPECT_EQ(record.severity(), c.severity) << c.what;
            EXPECT_TRUE(record.details().hasSortValue) << c.what;
            // The sort value is the negated scaling, so ascending order puts the strongest
            // distortion first: -100 comes before -12.5.
            EXPECT_EQ(record.details().sortValue, -c.scaling) << c.what;
        }
    }
}

// An image is reseparated when three things come together: the analysis flagged it, the check is
// not ignored, and the profile of the job can be identified. The cases after the first take away
// one of them at a time.
TEST(ImageChecks, ImagesToReseparateToTheJobsProfile) {
    struct Case {
        const char* what;
        std::string checks;
        bool inkAnalysis;
        bool recorded;
    } cases[] = {
        {"an image the analysis flagged", kEveryImageCheck, true, true},
        {"an image the analysis did not flag", kEveryImageCheck, false, false},
        {"the check is ignored: the image is not reseparated",
         R"({"SeparationImagesCustom":{"sev":"ignore"}})", true, false},
        {"the job's profile is missing: no identifier, nothing to reseparate to",
         R"({"SeparationImagesCustom":{"sev":"warn"},
             "Setting_ProcessProfile":{"sev":"note","P":["missing.icc",""]}})",
         true, false},
    };
    for (const Case& c : cases) {
        Checker run(c.checks, "", true, true);
        Spaces spaces;
        auto image = Image(spaces);
        // Keeps the compression check quiet; the test looks at a single key in any case.
        image->eightBit = false;
        image->inkAnalysis = c.inkAnalysis;
        Check(run, *image);
        const auto found = run.Of("SeparationImagesCustom");
        EXPECT_EQ(found.size(), c.recorded ? 1u : 0u) << c.what;
        // The finding and the list of paths have to agree. An image that is listed but not
        // reported would be changed without notice, and one that is reported but not listed would
        // stay as it is.
        EXPECT_EQ(run.checker->ImagesToReseparate().count(image->path), c.recorded ? 1u : 0u)
            << c.what;
        // The size is tested again because a failed EXPECT does not end the loop, and found[0]
        // needs an entry.
        if (!c.recorded || found.size() != 1)
            continue;
        EXPECT_EQ(Argument(*found[0], 0), "#1");
        // The second argument joins the description of the profile, in quotes, with its file name
        // in brackets, so a change of the default profile shows here.
        EXPECT_EQ(Argument(*found[0], 1), "\"Artifex CMYK SWOP Profile\" (USWebCoatedSWOP.icc)");
        EXPECT_TRUE(Attached(*found[0], image.get()));
    }
}

// In a job that prints a spot colour through process inks, an image offends when its colour is not
// of that spot. For "Spot from Cyan" cyan has to dominate; for a colour with a makeup the hue has
// to have the same proportions of inks.
TEST(ImageChecks, ColourOfAnImageInASpotAsProcessJob) {
    // These strings are members to be placed inside a larger JSON object, which is why each ends
    // with a comma.
    const std::string cyan =
        R"("destinations":[{"style":"spot_as_process","colourName":"Spot from Cyan"}],)";
    // Magenta 20 and yellow 80 stand at 1 to 4, so the hue {0, 0.25, 1.0} is a tint of Gold and
    // {1.0, 0, 0} is not.
    const std::string gold = R"("destinations":[{"style":"spot_as_process","colourName":"Gold",
                                                 "colourMakeup":[0,20,80,0]}],)";
    // The same colour without the spot_as_process style, which shows that the style and not the
    // makeup turns the test on.
    const std::string process = R"("destinations":[{"colourName":"Gold",
                                                    "colourMakeup":[0,20,80,0]}],)";
    struct Case {
        const char* what;
        std::string ticket;
        // Cyan, magenta and yellow relative to the strongest of them, which is 1.0. Empty means
        // that no hue is set on the image, and such an image is not judged.
        std::vector<double> hue;                    // the measured hue; none when empty
        // A pointer to a member, because the Spaces object is created anew for each case, after
        // this table. A null pointer marks an image that is not a stencil mask.
        BColourSpace* Spaces::*fillSpace = nullptr; // a stencil mask's fill
        // The proportions decide: 100000 magenta to 400000 yellow is 1 to 4 and passes as a tint
        // of Gold, while 800000 to 200000 offends. Fills that cannot be read as four inks are left
        // alone.
        InkValueVector fill;
        bool offends;
    } cases[] = {
        {"a cyan-dominant hue", cyan, {1.0, 0.33, 0}, nullptr, {}, false},
        {"a magenta-dominant hue", cyan, {0.33, 1.0, 0}, nullptr, {}, true},
        {"a stencil mask painted magenta-dominant",
         cyan,
         {},
         &Spaces::cmyk,
         InkValueVector::FromFour(100000, 900000, 300000, 0),
         true},
        {"a stencil mask painted cyan-dominant",
         cyan,
         {},
         &Spaces::cmyk,
         InkValueVector::FromFour(900000, 100000, 0, 0),
         false},
        {"a hue that is a tint of the job's colour", gold, {0, 0.25, 1.0}, nullptr, {}, false},
        {"a hue that is not", gold, {1.0, 0, 0}, nullptr, {}, true},
        {"a stencil mask in an ICC space over CMYK, a tint",
         gold,
         {},
         &Spaces::iccCmyk,
         InkValueVector::FromFour(0, 100000, 400000, 0),
         false},
        {"a stencil mask in an ICC space over CMYK, not a tint",
         gold,
         {},
         &Spaces::iccCmyk,
         InkValueVector::FromFour(0, 800000, 200000, 0),
         true},
        {"a CMYK fill of one value is not judged",
         gold,
         {},
         &Spaces::cmyk,
         InkValueVector{500000},
         false},
        {"a palette fill is not judged: the model has no palette",
         gold,
         {},
         &Spaces::indexedCmyk,
         InkValueVector{2},
         false},
        {"an RGB fill is not judged",
         gold,
         {},
         &Spaces::rgb,
         InkValueVector::FromThree(1000000, 0, 0),
         false},
        {"an image without a measured hue is not judged", gold, {}, nullptr, {}, false},
        {"not a spot-as-process job", process, {1.0, 0, 0}, nullptr, {}, false},
    };
    for (const Case& c : cases) {
        Checker run(kEveryImageCheck, c.ticket, true, true);
        Spaces spaces;
        auto image = Image(spaces);
        image->eightBit = false;
        if (!c.hue.empty())
            image->SetProcessHue(c.hue);
        // Stands outside the condition below because the image keeps its address; declared inside,
        // it would be gone by the time Check reads it.
        BColour fill;
        if (c.fillSpace != nullptr) {
            // Picks the member out of the spaces of this case. The image gets the same space as
            // its fill.
            fill.colourSpace = spaces.*c.fillSpace;
            fill.components = c.fill;
            image->stencilMask = true;
            image->bitsPerComponent = 1;
            image->colourSpace = fill.colourSpace;
            image->fillColour = &fill;
        }
        Check(run, *image);
        // Looks at one key and ignores the others, as the stencil masks and fills may bring
        // further findings.
        const auto found = run.Of("ImageColorNotSpotAs");
        EXPECT_EQ(found.size(), c.offends ? 1u : 0u) << c.what;
        if (c.offends && found.size() == 1) {
            EXPECT_EQ(Argument(*found[0], 0), "#1");
            EXPECT_TRUE(Attached(*found[0], image.get()));
        }
    }
}

// Runs the image checks on what the analysis reads from PDF files, so that resolution, angles and
// scaling come from real placements and not from fields set by hand.
TEST(ImageChecks, ImageFixturesAsTheAnalysisReadsThem) {
    // The limit for too high a resolution is 250 here, so that an image at 300 ppi is reported.
    // For scaling there is a fault limit and no warn limit.
    const char* checks = R"({
        "ResTooLowContone":{"sev":"warn","fault":100,"warn":200},
        "ResTooHighContone":{"sev":"warn","fault":250},
        "ResTooLowBitmap":{"sev":"warn","fault":600},
        "ImageJPEGEncoded":{"sev":"warn"},"ContainsJPEG2000Compression":{"sev":"warn"},
        "ImageNotJPEGEncoded":{"sev":"warn"},"ImageWithMask":{"sev":"warn"},
        "ImageGray16Bits":{"sev":"warn"},"ImageCMYK16Bits":{"sev":"warn"},
        "ImageLABLowBits":{"sev":"warn"},"ImageRotated":{"sev":"warn"},
        "ImageSkewed":{"sev":"warn"},"ImageNonPropScaled":{"sev":"warn","fault":50},
        "ImageColorNotSpotAs":{"sev":"warn"}})";
    const std::string cyan =
        R"("destinations":[{"style":"spot_as_process","colourName":"Spot from Cyan"}],)";
    struct Case {
        const char* fixture;
        std::string ticket;
        // The findings follow the order of the page items, so the image numbers need not rise. A
        // change in the order of analysis shows up here even if the findings are the same.
        std::vector<std::string> findings;
    } cases[] = {
        {"images-resolution.pdf",
         "",
         {"ResTooLowBitmap: #4 300", "ResTooHighContone: #2 300", "ImageNotJPEGEncoded: #2",
          "ResTooLowContone: #1 10", "ImageNotJPEGEncoded: #1", "ImageNotJPEGEncoded: #3"}},
        // Every image at 72 ppi; the soft-masked RGB image (#6) has no Mask.
        {"images-encoding.pdf",
         "",
         {"ResTooLowContone: #3 72", "ImageGray16Bits: #3", "ResTooLowContone: #2 72",
          "ContainsJPEG2000Compression: #2", "ResTooLowContone: #5 72", "ImageNotJPEGEncoded: #5",
          "ImageLABLowBits: #5", "ResTooLowContone: #6 72", "ImageNotJPEGEncoded: #6",
          "ResTooLowContone: #1 72", "ImageJPEGEncoded: #1", "ResTooLowContone: #4 72",
          "ImageCMYK16Bits: #4"}},
        // Turned by 89.96 degrees (#2) is a quarter turn; the stencil mask (#5)
        // is painted magenta-dominant.
        {"images-placement.pdf",
         cyan,
         {"ResTooLowContone: #3 39", "ImageNotJPEGEncoded: #3", "ImageSkewed: #3 15.5",
          "ResTooLowContone: #2 40", "ImageNotJPEGEncoded: #2", "ResTooLowContone: #4 20",
          "ImageNotJPEGEncoded: #4", "ImageNonPropScaled: #4 100", "ResTooLowContone: #1 40",
          "ImageNotJPEGEncoded: #1", "ImageRotated: #1 -30", "ResTooLowBitmap: #5 40",
          "ImageColorNotSpotAs: #5"}},
        // A cyan-dominant CMYK image in a "Spot from Cyan" job.
        {"colours-spot-as-process.pdf", cyan, {"ImageNotJPEGEncoded: #1"}},
    };
    for (const Case& c : cases) {
        Checker run(checks, c.ticket, true, true);
        // Fills the page items that the loop below walks through; run before this, the loop would
        // find nothing.
        itemchecks::AnalyseFixture(c.fixture, run.state);
        // Resolved once for each fixture, as the settings do not change from image to image.
        const ColourCheckSettings settings = ResolveColourCheckSettings(run.settings);
        // Calls the image checks directly, so no findings of other families mix in. The cast picks
        // the images, and other page items are skipped.
        for (const auto& item : run.state.pageItems)
            if (auto* image = dynamic_cast<BImageItem*>(item.get()))
                run.checker->CheckImages(settings, *image);
        EXPECT_EQ(Findings(run), c.findings) << c.fixture;
    }
}
