// Image items made by the walk: effective resolution under any placement,
// numbering across the run, one scan per image object per run, and the
// images whose inks were not measured counted by reason.
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BPageItem.h"
#include "Analyse/ImageItemFacts.h"
#include "image_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using analysetest::StreamObject;
using walktest::PagesFile;
using WalkRun = walktest::Run;

TEST(ImageItem, EffectiveResolution) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int64_t w, h;
        tsu::Matrix2D ctm;
        int32_t x, y;
        // Percentage by which the higher resolution exceeds the lower: 600 against 300 gives 100.
        // It comes from the unrounded figures, since 300 / 106.066 gives the expected 182.84 while
        // 300 / 106 would give 183.02.
        double difference;
    };
    // Two limits matter besides the plain cases. Axes less than 1 ppi apart are merged: 300 and
    // 299.58 average to 299.79, which rounds to 300 with difference 0. Results too large for 32
    // bits are held at INT32_MAX, but the difference is still taken from the values before that
    // limit, as the huge image shows. A matrix without a usable finite length on either axis gives
    // zeros throughout.
    const std::vector<Case> cases = {
        {"300 px on 72 pt", 300, 300, {72, 0, 0, 72, 0, 0}, 300, 300, 0},
        {"72 x 36 pt", 300, 300, {72, 0, 0, 36, 0, 0}, 300, 600, 100},
        {"less than 1 ppi apart: the average", 300, 300, {72, 0, 0, 72.1, 0, 0}, 300, 300, 0},
        {"rotated: the axes' lengths", 300, 300, {0, 72, -72, 0, 10, 10}, 300, 300, 0},
        {"skewed", 300, 150, {72, 0, 72, 72, 0, 0}, 300, 106, 182.84271247461902},
        {"flipped", 300, 300, {-72, 0, 0, -72, 72, 72}, 300, 300, 0},
        {"degenerate: no height", 300, 300, {72, 0, 0, 0, 0, 0}, 0, 0, 0},
        {"degenerate: all zero", 300, 300, {0, 0, 0, 0, 0, 0}, 0, 0, 0},
        {"NaN scale", 300, 300, {nan, 0, 0, 72, 0, 0}, 0, 0, 0},
        {"infinite scale", 300, 300, {inf, 0, 0, 72, 0, 0}, 0, 0, 0},
        {"huge components: no overflow in the lengths",
         300,
         300,
         {1e308, 1e308, -1e308, 1e308, 0, 0},
         0,
         0,
         0},
        {"tiny scale: held at the 32-bit limit",
         300,
         300,
         {1e-300, 0, 0, 1e-300, 0, 0},
         INT32_MAX,
         INT32_MAX,
         0},
        {"huge image on a small placement",
         INT32_MAX,
         1,
         {1e-3, 0, 0, 72, 0, 0},
         INT32_MAX,
         1,
         2147483647.0 * 72 / 1e-3 * 100 - 100},
        {"no pixels", 0, 300, {72, 0, 0, 72, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageResolution r = EffectiveResolution(c.w, c.h, c.ctm);
        EXPECT_EQ(r.horizontal, c.x);
        EXPECT_EQ(r.vertical, c.y);
        // The tolerance is relative, so where the expected difference is 0 it is 0 too and the
        // result must be exactly 0. For the huge image an absolute tolerance would be useless, as
        // the expected value is above 1e16.
        EXPECT_NEAR(r.difference, c.difference, std::fabs(c.difference) * 1e-12);
    }
}

// A page drawing the DeviceGray 2 x 2 image Im0 (object 4) inDraws times.
std::string GreyImagePages(int inPages, int inDraws = 1) {
    // The q and Q round each draw keep the cm from accumulating; without them the second draw
    // would be scaled by 72 a second time.
    std::string content;
    for (int i = 0; i < inDraws; ++i)
        content += "q 72 0 0 72 0 0 cm /Im0 Do Q\n";
    // The sample string needs its explicit length of 4: the first sample is a zero byte, and a
    // string built from the bare literal would end there and be empty. The pages share the one
    // image object, which is what the cache test relies on.
    return PagesFile(content, "/XObject << /Im0 4 0 R >>",
                     {StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2"
                                   " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                   std::string("\x00\x40\x80\xff", 4))},
                     inPages);
}

// The walk of 100 pages in one run must scan the shared object on the first page and answer the
// other 99 from the cache. Both counters are checked, since a single scan alone would not show
// that the later pages asked the cache at all.
TEST(ImageItem, OneImageDrawnOnEveryPageIsScannedOncePerRun) {
    WalkRun run(GreyImagePages(100));
    for (int32_t page = 0; page < 100; ++page)
        ASSERT_TRUE(run.WalkFacts(page));
    // The cache belongs to the run's context, not to a page, so its counters add up over the
    // WalkFacts calls above.
    ImageAnalysisCache& cache = run.context.GetImageCache();
    EXPECT_EQ(cache.GetImagesSampled(), 1u);
    EXPECT_EQ(cache.GetCacheHits(), 99u);
    ASSERT_EQ(run.structure.pageItems.size(), 100u);
    // Every page's item has the figures of the one scan: the darkest grey
    // is 0 (ink 100 %), stored as the grey value 0.
    for (const auto& item : run.structure.pageItems) {
        const auto* image = dynamic_cast<const BImageItem*>(item.get());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->inkValue, 100);
        ASSERT_TRUE(image->plateMaxima.has_value());
        // For a grey image the stored figure is a grey value, where 0 is black, so 0 here agrees
        // with the ink of 100 % above.
        EXPECT_EQ((*image->plateMaxima)[0], 0u);
        EXPECT_TRUE(image->leavesInk);
    }
}

// Three draws on each of two pages make six items in walk order. Index 3 is then the first item of
// the second page, and its number is 4 because numbering starts at 1 and does not restart with the
// page.
TEST(ImageItem, NumbersRunAcrossPages) {
    WalkRun run(GreyImagePages(2, 3));
    ASSERT_TRUE(run.WalkFacts(0));
    ASSERT_TRUE(run.WalkFacts(1));
    ASSERT_EQ(run.structure.pageItems.size(), 6u);
    const auto* fourth = dynamic_cast<const BImageItem*>(run.structure.pageItems[3].get());
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->imageNumber, 4);
    EXPECT_EQ(fourth->pageIndex, 1);
    // The path uses the zero-based page index, so the second page appears as pages[1].
    EXPECT_EQ(fourth->path, ustring("pages[1]/Resources/XObject/Im0"));
}

// Refusals are counted per drawing, not per image object: Im1 is one object but is drawn twice and
// adds 2. The stencil masks are Im0 and the inline image, also 2. Im1 needs 4 * 4 * 4 = 64 bytes
// of CMYK samples and holds 5.
TEST(ImageItem, ImagesNotMeasuredAreCountedByReason) {
    WalkRun run(PagesFile(
        "q 9 0 0 9 0 0 cm /Im0 Do /Im1 Do /Im1 Do BI /IM true /W 8 /H 1 ID \xff\nEI Q",
        "/XObject << /Im0 4 0 R /Im1 5 0 R >>",
        {StreamObject("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true", "\xf0"),
         StreamObject("/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8"
                      " /ColorSpace /DeviceCMYK",
                      "short")}));
    ASSERT_TRUE(run.WalkFacts(0));
    ASSERT_EQ(run.structure.pageItems.size(), 4u);
    const ImageAnalysisCache& cache = run.context.GetImageCache();
    EXPECT_EQ(cache.GetRefusalCount(ImageInkRefusal::kStencilMask), 2u);
    EXPECT_EQ(cache.GetRefusalCount(ImageInkRefusal::kShortData), 2u);
    // The exact text matters here: the reasons found, each with its count, parted by semicolons.
    // The empty summary in the DeviceN case further down is the counterpart when nothing was
    // refused.
    EXPECT_EQ(cache.RefusalSummary(), "stencil mask: 2; image data too short: 2");
    // Data too short to know leaves ink; a black stencil mask does too.
    for (const auto& item : run.structure.pageItems)
        EXPECT_TRUE(item->leavesInk);
}

} // namespace

namespace {

// One page drawing the image XObject Im0 (object 4, entries and samples
// given) after inBefore, with inResources beside it; extra objects from 5.
std::string OneImagePage(const std::string& inEntries, const std::string& inSamples,
                         const std::string& inBefore = "", const std::string& inResources = "",
                         const std::vector<std::string>& inExtra = {}) {
    // The image must stay first in the list, since the content and resources refer to it as object
    // 4. The extra objects follow in the order given, so the first of them is 5 0 R.
    std::vector<std::string> objects = {
        StreamObject("/Type /XObject /Subtype /Image " + inEntries, inSamples)};
    objects.insert(objects.end(), inExtra.begin(), inExtra.end());
    // What inBefore sets stays outside the q and Q, so the image is drawn under that colour,
    // graphics state or extra cm. With no extra cm the image covers 10 to 82 points on both axes.
    return PagesFile(inBefore + " q 72 0 0 72 10 10 cm /Im0 Do Q",
                     "/XObject << /Im0 4 0 R >> " + inResources, objects);
}

// Both entry strings end in a space so that a case can append further keys directly. The grey
// image needs 2 sample bytes, the CMYK one below 4.
const std::string kGrey2x1 = "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray ";
const std::string kCmyk1x1 = "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK ";
// The resource name Spot and the colorant name Gold differ on purpose of the PDF structure:
// content selects the space by the first, while the second is inside the Separation array.
const std::string kSpot =
    "/ColorSpace << /Spot [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1]"
    " /C0 [0 0 0 0] /C1 [0 .2 .8 0] /N 1 >>] >>";

TEST(ImageItem, EdgeCases) {
    using Check = void (*)(const BImageItem&, const ImageAnalysisCache&);
    // A check is a plain function pointer, so the lambdas below cannot capture anything; they get
    // the item and the run's cache as arguments instead.
    struct Case {
        const char* name;
        std::string file;
        Check check;
    };
    // Every case must make exactly one image item, as the loop below looks at a single item.
    // Sample strings with zero bytes are built from a count and a character, because a literal
    // would stop at the first zero.
    const std::vector<Case> cases = {
        {"a missing Do keeps its number: the inline image after it is item 1",
         PagesFile("/Missing Do q 9 0 0 9 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x80\nEI Q", "", {}),
         [](const BImageItem& i, const ImageAnalysisCache&) {
             // Two counters part ways here. The number in the path counts from 0 and is used up by
             // the missing Do, so the inline image gets 1. The image number counts from 1 and only
             // for items made, so it is 1 as well.
             EXPECT_EQ(i.path, ustring("pages[0]:1"));
             EXPECT_EQ(i.imageNumber, 1);
             // The exact share is 49.8 %, so the percentage is cut off rather than rounded.
             EXPECT_EQ(i.inkValue, 49); // 255 - 128 = 127 of 255
         }},
        {"a stencil mask painted in a spot colour takes the spot space",
         OneImagePage("/Width 8 /Height 1 /ImageMask true", "\x0f", "/Spot cs 1 scn", kSpot),
         [](const BImageItem& i, const ImageAnalysisCache& c) {
             // A stencil mask has no colours of its own and takes the current fill colour, which
             // is why the item carries the Separation space and a registered colour. Its ink is
             // not measured, so the plate maxima stay empty and a refusal is counted, yet it is
             // still known to leave ink.
             EXPECT_TRUE(i.stencilMask);
             ASSERT_NE(i.colourSpace, nullptr);
             EXPECT_EQ(i.colourSpace->family, BFamily::Separation);
             EXPECT_NE(i.fillColour, nullptr); // the spot colour, registered
             EXPECT_FALSE(i.eightBit);
             // The image dictionary gives no BitsPerComponent; a stencil mask counts as one bit.
             EXPECT_EQ(i.bitsPerComponent, 1u);
             EXPECT_TRUE(i.leavesInk);
             EXPECT_FALSE(i.plateMaxima.has_value());
             EXPECT_EQ(c.GetRefusalCount(ImageInkRefusal::kStencilMask), 1u);
         }},
        {"a stencil mask painted white leaves no ink",
         OneImagePage("/Width 8 /Height 1 /ImageMask true", "\x0f", "1 g"),
         [](const BImageItem& i, const ImageAnalysisCache&) { EXPECT_FALSE(i.leavesInk); }},
        {"Decode [1 0] turns black samples white: no ink",
         OneImagePage(kGrey2x1 + "/Decode [1 0]", std::string(2, '\0')),
         [](const BImageItem& i, const ImageAnalysisCache&) {
             // Ink is judged after Decode is applied. The raw zero bytes would be black in
             // DeviceGray, but [1 0] maps sample 0 to grey 1.
             EXPECT_EQ(i.inkValue, 0);
             EXPECT_FALSE(i.leavesInk);
             ASSERT_TRUE(i.plateMaxima.has_value());
             EXPECT_EQ((*i.plateMaxima)[0], kFullInk); // grey value 1: white
         }},
        {"grey plate maxima are stored as grey values", OneImagePage(kGrey2x1, "\x40\xff"),
         [](const BImageItem& i, const ImageAnalysisCache&) {
             ASSERT_TRUE(i.plateMaxima.has_value());
             // The darkest sample is 0x40, or 64, and is kept as 64 / 255 = 0.25098. The tolerance
             // of 1e-6 allows for the fixed-point steps of one millionth.
             EXPECT_NEAR(InkValueFraction((*i.plateMaxima)[0]), 64 / 255.0, 1e-6);
             EXPECT_FALSE(i.processHue.has_value());
             // Ink is the complement of grey: (255 - 64) / 255 = 74.9 %, cut off to 74.
             EXPECT_EQ(i.inkValue, 74);
         }},
        {"JPEG 2000 is not sampled; undecodable CMYK data leaves ink",
         OneImagePage(kCmyk1x1 + "/Filter /JPXDecode", "not a codestream"),
         [](const BImageItem& i, const ImageAnalysisCache& c) {
             // The refusal and the sampled count go together here: an image can raise
             // GetImagesSampled and still have no measured ink. With nothing known about its
             // samples it is taken to leave ink.
             EXPECT_EQ(c.GetRefusalCount(ImageInkRefusal::kNotSampled), 1u);
             EXPECT_EQ(c.GetImagesSampled(), 1u);
             EXPECT_TRUE(i.leavesInk);
             ASSERT_EQ(i.filterNames.size(), 1u);
             EXPECT_EQ(i.filterNames[0], ustring("JPXDecode"));
         }},
        {"JBIG2 (one channel of 1 bit) is full ink, nothing decoded",
         OneImagePage("/Width 8 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray"
                      " /Filter /JBIG2Decode",
                      "xx"),
         [](const BImageItem& i, const ImageAnalysisCache& c) {
             // The data is not a valid JBIG2 stream, so the expected 100 can only come from the
             // dictionary. The count of 0 confirms that no sampling was tried.
             EXPECT_EQ(c.GetImagesSampled(), 0u);
             EXPECT_EQ(i.inkValue, 100);
             EXPECT_TRUE(i.leavesInk);
         }},
        {"a Separation None image is not measured; its zero tints are blank",
         OneImagePage("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /None"
                      " /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1]"
                      " /N 1 >>]",
                      std::string(2, '\0')),
         [](const BImageItem& i, const ImageAnalysisCache& c) {
             // Refusing to measure does not settle whether an image is blank. Both tints are 0 and
             // the data is complete, so leavesInk is false here, unlike in the next case, where
             // the data is cut short.
             EXPECT_EQ(c.GetRefusalCount(ImageInkRefusal::kNoChannels), 1u);
             EXPECT_FALSE(i.leavesInk);
         }},
        {"rows missing: not known to be blank, so it leaves ink",
         OneImagePage("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
                      std::string(8, '\0')),
         [](const BImageItem& i, const ImageAnalysisCache& c) {
             // Two pixels of four channels make a row of 8 bytes, so the 8 zero bytes given are
             // only the first of two rows. Zeros in the part present must not make the whole image
             // blank.
             EXPECT_EQ(c.GetRefusalCount(ImageInkRefusal::kShortData), 1u);
             EXPECT_FALSE(i.inkAnalysis);
             EXPECT_TRUE(i.leavesInk); // two rows of four: not known to be blank
         }},
        {"SMask /None without alpha is opaque", OneImagePage(kGrey2x1 + "/SMask /None", "ab"),
         [](const BImageItem& i, const ImageAnalysisCache&) { EXPECT_FALSE(i.transparency); }},
        {"a real SMask is transparency",
         OneImagePage(kGrey2x1 + "/SMask 5 0 R", "ab", "", "",
                      {StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1"
                                    " /BitsPerComponent 8 /ColorSpace /DeviceGray",
                                    "\x80\x80")}),
         [](const BImageItem& i, const ImageAnalysisCache&) { EXPECT_TRUE(i.transparency); }},
        {"fill alpha 0.5 is transparency whatever the image holds",
         OneImagePage(kGrey2x1 + "/SMask /None", "ab", "/A gs",
                      "/ExtGState << /A << /ca 0.5 >> >>"),
         [](const BImageItem& i, const ImageAnalysisCache&) { EXPECT_TRUE(i.transparency); }},
        {"an alternate for printing: this version is not printed",
         OneImagePage(kGrey2x1 + "/Alternates [5 0 R << /Image 4 0 R /DefaultForPrinting true >>]",
                      "ab", "", "", {"<< /Image 4 0 R >>"}),
         [](const BImageItem& i, const ImageAnalysisCache&) { EXPECT_FALSE(i.printed); }},
        {"alternates without DefaultForPrinting leave it printed",
         OneImagePage(kGrey2x1 + "/Alternates [<< /Image 4 0 R >> 12]", "ab"),
         [](const BImageItem& i, const ImageAnalysisCache&) { EXPECT_TRUE(i.printed); }},
        {"8-bit Indexed is not eight-bit",
         OneImagePage("/Width 1 /Height 1 /BitsPerComponent 8"
                      " /ColorSpace [/Indexed /DeviceCMYK 0 <ff000000>]",
                      std::string(1, '\0')),
         [](const BImageItem& i, const ImageAnalysisCache&) {
             // Eight bits per component is not enough for the flag: the samples here are palette
             // indexes, not ink amounts. Ink is measured on the looked-up colour ff000000, not on
             // the raw sample 0.
             EXPECT_FALSE(i.eightBit);
             EXPECT_EQ(i.inkValue, 100); // the index expands to full cyan
         }},
        {"8-bit DeviceN of five is not eight-bit",
         OneImagePage("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/DeviceN"
                      " [/Cyan /Magenta /Yellow /Black /Gold] /DeviceCMYK 5 0 R]",
                      std::string("\xff\x00\x00\x00\xff", 5), "", "",
                      {StreamObject("/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1]"
                                    " /Range [0 1 0 1 0 1 0 1]",
                                    "{ pop }")}),
         [](const BImageItem& i, const ImageAnalysisCache& c) {
             EXPECT_FALSE(i.eightBit);
             EXPECT_EQ(c.RefusalSummary(), "");
             // Each of the five channels counts for itself: Cyan 100 and Gold 100 make 200. The
             // tint function drops Gold, so measuring through the CMYK alternate would give only
             // 100.
             EXPECT_EQ(i.inkValue, 200);
         }},
        {"8-bit CMYK is eight-bit; Mask, Interpolate, Intent and op are kept",
         OneImagePage(kCmyk1x1 + "/Mask [0 0 0 0 0 0 0 0] /Interpolate true /Intent /Saturation",
                      std::string(4, '\x80'), "/OP gs /RelativeColorimetric ri",
                      "/ExtGState << /OP << /op true /OPM 1 >> >>"),
         [](const BImageItem& i, const ImageAnalysisCache&) {
             EXPECT_TRUE(i.eightBit);
             EXPECT_TRUE(i.hasMask);
             EXPECT_TRUE(i.interpolate);
             // The value 2 stands for Saturation, set in the image dictionary, although the
             // content selects RelativeColorimetric first.
             EXPECT_EQ(i.renderingIntent, 2); // the image's, not the state's
             // Fill overprint comes from the op entry of the graphics state, as images are painted
             // with the non-stroking settings.
             EXPECT_TRUE(i.fillOverprint);
             EXPECT_EQ(i.overprintMode, 1u);
             EXPECT_TRUE(i.overlapsTrim);
         }},
        {"without Intent the state's intent is not used",
         OneImagePage(kCmyk1x1, std::string(4, '\x80'), "/Perceptual ri"),
         [](const BImageItem& i, const ImageAnalysisCache&) {
             // An image without its own Intent reports -1 even though the content sets Perceptual.
             // Shadings differ: they take the intent from the state.
             EXPECT_EQ(i.renderingIntent, -1);
             EXPECT_FALSE(i.fillOverprint);
         }},
        {"outside the trim and the bleed",
         OneImagePage(kCmyk1x1, std::string(4, '\x80'), "1 0 0 1 500 500 cm"),
         [](const BImageItem& i, const ImageAnalysisCache&) {
             // The added cm moves the image to 510 to 582 points on both axes.
             EXPECT_FALSE(i.overlapsTrim);
             EXPECT_FALSE(i.overlapsBleed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh run per case gives a fresh cache, so the counts that the checks expect are those
        // of this one image.
        WalkRun run(c.file);
        ASSERT_TRUE(run.WalkFacts(0));
        // These assertions leave the whole test, so a failure here also skips the cases after it.
        // An ASSERT inside a check leaves only that lambda.
        ASSERT_EQ(run.structure.pageItems.size(), 1u);
        const auto* image = dynamic_cast<const BImageItem*>(run.structure.pageItems[0].get());
        ASSERT_NE(image, nullptr);
        // The item depth must be back at 0 after the walk, so that every item that was opened has
        // been closed again.
        EXPECT_EQ(run.context.GetItemDepth(), 0u);
        c.check(*image, run.context.GetImageCache());
    }
}

} // namespace

namespace {

// An inline image has no object number to be recognised by, so its path serves instead. Fifty
// draws of one form on one page share that path: 50 items, one scan.
TEST(ImageItem, AnInlineImageOfAFormDrawnManyTimesIsScannedOnce) {
    std::string content;
    // Each draw is shifted by one more point, so the placements differ while the image stays the
    // same; the placement must not be part of what the cache compares.
    for (int i = 0; i < 50; ++i)
        content += "q 1 0 0 1 " + std::to_string(i) + " 0 cm /Fm0 Do Q\n";
    // One byte per pixel gives 4096 samples. The fill byte 0x80 cannot be mistaken for the EI that
    // ends the inline data.
    const std::string samples(64 * 64, '\x80');
    WalkRun run(PagesFile(content, "/XObject << /Fm0 4 0 R >>",
                          {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100]",
                                        "q 10 0 0 10 0 0 cm BI /W 64 /H 64 /BPC 8 /CS /G ID " +
                                            samples + "\nEI Q")}));
    ASSERT_TRUE(run.WalkFacts(0));
    EXPECT_EQ(run.structure.pageItems.size(), 50u);
    EXPECT_EQ(run.context.GetImageCache().GetImagesSampled(), 1u);
    // On another page the same form is scanned again: its path names the
    // page.
    WalkRun twoPages(PagesFile("/Fm0 Do", "/XObject << /Fm0 4 0 R >>",
                               {StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 9 9]",
                                             "BI /W 2 /H 1 /BPC 8 /CS /G ID ab\nEI")},
                               2));
    ASSERT_TRUE(twoPages.WalkFacts(0));
    ASSERT_TRUE(twoPages.WalkFacts(1));
    EXPECT_EQ(twoPages.context.GetImageCache().GetImagesSampled(), 2u);
}

} // namespace
