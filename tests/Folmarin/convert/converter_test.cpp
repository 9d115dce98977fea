// The converter with ICC conversion data: the cache, the policy answers,
// value coercion and conversion, source profiles, implicit conversion, ink
// limits, process and black-to-grey data.
#include "Gfx/Gfx_Core/SPdfResourceContext.h"
#include "Resource/Color/Color_Converter/LPdfICCColorConvData.h"
#include "Resource/Resources/LPdfResources.h"
#include "convert_fixture.h"

#include <lcms2.h>

#include <cmath>
#include <fstream>

using colourtest::ColourDoc;
using colourtest::FailureOf;
using colourtest::Stream;
using colourtest::Values;
using namespace converttest;

namespace {

// Reads the whole file unchanged: binary mode and stream buffer iterators skip no whitespace and
// translate no line ends, which would damage a profile. A file that cannot be opened gives an
// empty string.
std::string FileBytes(const char* inPath) {
    std::ifstream in(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The numbers in the comments are the object numbers the tests pass to Space() and Context(). They
// follow from the position in the list, and the references inside the strings rely on them, so new
// objects belong at the end.
std::vector<std::string> Objects() {
    return {
        /*3*/ "[/ICCBased 4 0 R]",
        /*4*/ Stream("/N 4", FileBytes(kCMYKProfile)),
        /*5*/ "[/ICCBased 6 0 R]",
        /*6*/ Stream("/N 3", FileBytes(kRGBProfile)),
        /*7*/
        "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1 /C0 [1 1 1] "
        "/C1 [1 0 0] >>]",
        /*8*/ "[/Indexed /DeviceRGB 1 <FFFFFF000000>]",
        /*9*/
        "[/Separation /All /DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0 0] "
        "/C1 [1 1 1 1] >>]",
        /*10*/ "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]",
        /*11*/ "<< /ColorSpace << /DefaultRGB 5 0 R >> >>",
        /*12*/ "[/Lab << /WhitePoint [0.9505 1 1.089] >>]",
        /*13*/ "[/Indexed [/ICCBased 14 0 R] 1 <00000000FFFFFFFF>]",
        /*14*/ Stream("/N 4 /Alternate /DeviceCMYK", "not a profile"),
        /*15*/ "<< >>",
    };
}

// What the tests share: a document, a converter to CMYK and the three device spaces. The document
// must stay the first member, because the others are built from it; they are also destroyed before
// it, in reverse order.
struct ConvertDoc {
    ColourDoc t{Objects()};
    std::unique_ptr<TestConverter> converter = CMYKConverter(t.Doc());
    std::shared_ptr<LPdfColorSpace> rgb = LPdfColorSpace::NewDeviceRGB(&t.Doc());
    std::shared_ptr<LPdfColorSpace> gray = LPdfColorSpace::NewDeviceGray(&t.Doc());
    std::shared_ptr<LPdfColorSpace> cmyk = LPdfColorSpace::NewDeviceCMYK(&t.Doc());

    // Wraps the dictionary object inResources as the resources in force. Object 11 brings a
    // DefaultRGB, while object 15 is empty and serves where a context is needed but must not
    // change any space.
    SPdfResourceContext Context(int inResources) {
        return SPdfResourceContext(
            LPdfResources::NewResources(&t.Doc(), t.Obj(inResources).getDict(), nullptr), nullptr);
    }
    // Converts one colour by way of the cached data for its space. The result of the fetch is not
    // checked, since false there only means that the data existed already. Without data an empty
    // colour comes back, which the callers' size checks catch.
    PdfDoubles Convert(const std::shared_ptr<LPdfColorSpace>& inSpace, const PdfDoubles& inColor,
                       SPdfContext* inContext = nullptr) {
        std::shared_ptr<LPdfColorConvData> data;
        converter->FetchCreateColorConvData(inSpace, inContext, data);
        EXPECT_TRUE(data);
        PdfDoubles out;
        if (data)
            converter->ConvertColor(data, inColor, out);
        return out;
    }
};

} // namespace

TEST(ColourConverter, DataIsMadeOncePerKey) {
    ConvertDoc s;
    std::shared_ptr<LPdfColorConvData> first, second, underDefault;
    // The return value tells whether the data was made by this call: true the first time, false
    // when the cache had it. The pointer is filled in both cases.
    EXPECT_TRUE(s.converter->FetchCreateColorConvData(s.rgb, nullptr, first));
    EXPECT_FALSE(s.converter->FetchCreateColorConvData(s.rgb, nullptr, second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetName(), "DeviceRGB");
    // Under resources with a DefaultRGB the same space has a key of its own
    // and its colours go through the Default space's profile.
    SPdfResourceContext context = s.Context(11);
    EXPECT_TRUE(s.converter->FetchCreateColorConvData(s.rgb, &context, underDefault));
    EXPECT_NE(underDefault, first);
    EXPECT_NE(underDefault->GetName().find('%'), std::string::npos);
    // The record keeps the space that was asked for as its source, while the input space, in which
    // colours enter the profile, becomes the ICCBased one of the resources.
    EXPECT_EQ(underDefault->GetSourceColorSpace(), s.rgb);
    EXPECT_EQ(underDefault->GetInputColorSpace()->GetCSType(), kColorSpace_ICCBased);
    EXPECT_EQ(s.converter->GetColorConvDataCount(), 2u);
    // Release goes by the same key as the fetch. With no context it drops the plain DeviceRGB
    // entry and leaves the one made under DefaultRGB, so the count goes from 2 to 1.
    s.converter->ReleaseColorConvData(s.rgb, nullptr);
    EXPECT_EQ(s.converter->GetColorConvDataCount(), 1u);
    // Removing a name that is not there is no error and changes nothing.
    s.converter->RemoveColorConvData("absent");
    EXPECT_EQ(s.converter->GetColorConvDataCount(), 1u);
}

TEST(ColourConverter, ColoursOfEveryFamilyReachCMYK) {
    ConvertDoc s;
    // Black through the Ghostscript profiles is a rich black; the spot's
    // full tint is its red alternate: magenta and yellow.
    const PdfDoubles richBlack = Values({0.75, 0.68, 0.65, 0.90});
    // White and full are given in the space's own terms: lightness 100 for Lab, index 0 for the
    // Indexed space and tint 0 for the spot. The full tint of the spot is red, [1 0 0], which
    // needs no cyan and full magenta and yellow: [0 1 1 0].
    struct Case {
        std::shared_ptr<LPdfColorSpace> space;
        PdfDoubles white, full, fullCMYK;
    } cases[] = {
        {s.rgb, Values({1, 1, 1}), Values({0, 0, 0}), richBlack},
        {s.gray, Values({1}), Values({0}), richBlack},                    // through the RGB profile
        {s.t.Space(5), Values({1, 1, 1}), Values({0, 0, 0}), richBlack},  // ICCBased
        {s.t.Space(10), Values({1, 1, 1}), Values({0, 0, 0}), richBlack}, // CalRGB, own profile
        {s.t.Space(12), Values({100, 0, 0}), Values({0, 0, 0}), richBlack},
        {s.t.Space(8), Values({0}), Values({1}), richBlack},            // Indexed
        {s.t.Space(7), Values({0}), Values({1}), Values({0, 1, 1, 0})}, // Separation via alternate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space->GetCSName());
        const PdfDoubles white = s.Convert(c.space, c.white);
        ASSERT_EQ(white.size(), 4u);
        // The limit is for the four inks together, with 1 as full ink, so 0.02 is two percent in
        // all.
        EXPECT_LT(Total(white), 0.02);
        const PdfDoubles full = s.Convert(c.space, c.full);
        ASSERT_EQ(full.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(full[i], c.fullCMYK[i], 0.05) << i;
    }
    // The expected rich black adds up to 0.75 + 0.68 + 0.65 + 0.90 = 2.98. The bound of 2 rules
    // out a black made of the black ink alone, which would give 1.
    EXPECT_GT(Total(s.Convert(s.rgb, Values({0, 0, 0}))), 2.0);
    EXPECT_GT(Total(s.Convert(s.t.Space(8), Values({1}))), 2.0);
    // The grey space reads through DeviceRGB when there is no grey profile.
    std::shared_ptr<LPdfColorConvData> data;
    s.converter->FetchCreateColorConvData(s.gray, nullptr, data);
    EXPECT_EQ(data->GetInputColorSpace()->GetCSType(), kColorSpace_DeviceRGB);
    // An Indexed space over an ICCBased space without a usable profile reads
    // its DeviceCMYK alternate with the CMYK source profile.
    s.converter->FetchCreateColorConvData(s.t.Space(13), nullptr, data);
    EXPECT_EQ(data->GetInputColorSpace()->GetCSType(), kColorSpace_DeviceCMYK);
}

TEST(ColourConverter, MissingSourceProfilesAndIntent) {
    ColourDoc t(Objects());
    // Built without the fixture's helper, so there are no source profiles and no intent yet. The
    // test then supplies what is needed piece by piece and checks which error each gap gives.
    TestConverter converter(&t.Doc());
    converter.SetColorOutputManager(std::make_shared<LPdfICCGrayColorOutputManager>(
        &t.Doc(), LPdfColorSpace::NewDeviceCMYK(&t.Doc()), LoadProfile(kCMYKProfile)));
    std::shared_ptr<LPdfColorConvData> data;
    auto rgb = LPdfColorSpace::NewDeviceRGB(&t.Doc());
    EXPECT_EQ(FailureOf([&] { converter.FetchCreateColorConvData(rgb, nullptr, data); }).text,
              "An unexpected color space was encountered (ColorSpace: RGB)");
    // The intent is asked for only once a source profile is found.
    EXPECT_EQ(
        FailureOf([&] { converter.FetchCreateColorConvData(t.Space(10), nullptr, data); }).code,
        kPdfErrAssert);
    // With the intent set the CalRGB space converts, because it describes its own source and needs
    // no RGB source profile. DeviceGray still fails below: it has neither a grey profile nor the
    // RGB one it could fall back on.
    converter.SetGlobalConversionRenderingIntent(UICCUtils::kRenderingIntent_Perceptual);
    EXPECT_TRUE(converter.FetchCreateColorConvData(t.Space(10), nullptr, data));
    EXPECT_EQ(FailureOf([&] {
                  converter.FetchCreateColorConvData(LPdfColorSpace::NewDeviceGray(&t.Doc()),
                                                     nullptr, data);
              }).text,
              "Could not create grayscale source profile");
    EXPECT_EQ(FailureOf([&] { converter.SetColorOutputManager(nullptr); }).code, kPdfErrNull);
}

TEST(ColourConverter, ImplicitConversionOfTheDestinationProfile) {
    ConvertDoc s;
    // Space 3 carries the very profile used for the output, so its numbers are already right and
    // count as converted. Space 5 has another profile, and DeviceCMYK names none, so neither
    // qualifies.
    EXPECT_TRUE(s.converter->CheckImplicitConversion(s.t.Space(3), nullptr));
    EXPECT_FALSE(s.converter->CheckImplicitConversion(s.t.Space(5), nullptr));
    EXPECT_FALSE(s.converter->CheckImplicitConversion(s.cmyk, nullptr));
    // The space with the output's profile is still to be assigned to the output space, though its
    // values need no conversion.
    EXPECT_TRUE(s.converter->WantColorSpaceAssignment(s.t.Space(3), nullptr));
}

TEST(ColourConverter, CoercionAcrossFamilies) {
    ConvertDoc s;
    auto lab = s.t.Space(12);
    // Each case gives a colour in the source space and what it must be in the input space. Red to
    // grey is the Rec. 709 weight 0.2126 and green is 0.7152; grey 0.25 becomes black ink alone, 1
    // - 0.25 = 0.75.
    struct Case {
        std::shared_ptr<LPdfColorSpace> source, input;
        PdfDoubles in, out;
    } cases[] = {
        {s.rgb, s.gray, Values({1, 0, 0}), Values({0.2126})}, // all three channels count
        {s.rgb, s.gray, Values({0, 1, 0}), Values({0.7152})},
        {s.rgb, s.cmyk, Values({1, 1, 1}), Values({0, 0, 0, 0})},
        {s.rgb, lab, Values({1, 1, 1}), Values({100, 0, 0})},
        {s.gray, s.cmyk, Values({0.25}), Values({0, 0, 0, 0.75})},
        {s.gray, lab, Values({1}), Values({100, 0, 0})},
        {lab, s.gray, Values({100, 0, 0}), Values({1})},
    };
    for (const Case& c : cases) {
        // The base record passes the coerced values through unchanged.
        auto data = std::make_shared<LPdfColorConvData>(c.source, c.input, c.input, c.input);
        // Input, and the two spaces after it, are the same here, so the output shows the coercion
        // and nothing else.
        PdfDoubles out;
        s.converter->ConvertColor(data, c.in, out);
        ASSERT_EQ(out.size(), c.out.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-9) << c.source->GetCSName() << " " << i;
    }
    // There is no coercion from CMYK to Lab, since that would need a profile. The converter raises
    // an error here and does not guess.
    auto cmykToLab = std::make_shared<LPdfColorConvData>(s.cmyk, lab, lab, lab);
    PdfDoubles out;
    EXPECT_EQ(FailureOf([&] {
                  s.converter->ConvertColor(cmykToLab, Values({0, 0, 0, 1}), out);
              }).text,
              "Could not coerce color bitmap data from source data");
    // 8-bit RGB samples for an RGB input need no copy; RGB to grey samples
    // use all three channels.
    auto rgbToRgb = std::make_shared<LPdfColorConvData>(s.rgb, s.rgb, s.rgb, s.rgb);
    const uint8_t pixels[] = {255, 0, 0, 0, 255, 0};
    uint8_t dest[6] = {};
    PdfColorFamily family = 0;
    int32_t bits = 0;
    // False means the caller can go on using its own samples. True, as for grey below, means that
    // dest holds new ones and that family and bits describe them.
    EXPECT_FALSE(s.converter->CoerceBitmap(rgbToRgb, pixels, 8, 2, 1, dest, family, bits));
    auto rgbToGray = std::make_shared<LPdfColorConvData>(s.rgb, s.gray, s.gray, s.gray);
    EXPECT_TRUE(s.converter->CoerceBitmap(rgbToGray, pixels, 8, 2, 1, dest, family, bits));
    EXPECT_EQ(family, kColorSpace_DeviceGray);
    // The red pixel gives 255 * 0.2126 = 54.2 and the green one 255 * 0.7152 = 182.4, both rounded
    // to whole bytes.
    EXPECT_EQ(dest[0], 54);
    EXPECT_EQ(dest[1], 182);
}

TEST(ColourConverter, SpotPolicy) {
    ConvertDoc s;
    auto spot = s.t.Space(7);
    auto all = s.t.Space(9);
    // An ordinary spot is converted, but the All separation is left alone: it is neither converted
    // nor assigned, here or under the other settings below.
    EXPECT_TRUE(s.converter->WantColorSpaceConversion(spot, nullptr, -1));
    EXPECT_FALSE(s.converter->WantColorSpaceConversion(all, nullptr, -1));
    EXPECT_FALSE(s.converter->WantColorSpaceAssignment(all, nullptr));
    s.converter->SetSpotToProcess(true);
    // Once spots go to process colours, the spot space itself is no longer converted as a space of
    // its own.
    EXPECT_FALSE(s.converter->WantColorSpaceConversion(spot, nullptr, -1));
    // Process conversion only where the alternate itself is not converted.
    EXPECT_FALSE(s.converter->WantProcessConversionOnly(spot, nullptr));
    // The policy now refuses every space, including the spot's DeviceRGB alternate. That makes the
    // change to the alternate the whole of the work, so the answer below turns to true.
    s.converter->mConvertAll = false;
    EXPECT_TRUE(s.converter->WantProcessConversionOnly(spot, nullptr));
    EXPECT_FALSE(s.converter->WantProcessConversionOnly(all, nullptr));
    // The spot goes through its tint transform into its RGB alternate.
    std::shared_ptr<LPdfColorConvData> data;
    ASSERT_TRUE(s.converter->FetchCreateColorConvData(spot, nullptr, data));
    // Process data ends in the alternate space, not in the output space, which is why the result
    // has three values.
    EXPECT_TRUE(data->IsProcess());
    PdfDoubles out;
    s.converter->ConvertColor(data, Values({0.5}), out);
    // The tint function is linear from [1 1 1] to [1 0 0], so tint 0.5 gives 1, 0.5, 0.5. These
    // are exact in binary, so no tolerance is needed.
    EXPECT_EQ(out, Values({1, 0.5, 0.5}));
}

TEST(ColourConverter, InkLimitedColours) {
    ConvertDoc s;
    // The limit is a percentage over the four inks. 0 and 401 are refused, and 400, four full
    // inks, is accepted; a code of 0 means that nothing was thrown.
    EXPECT_EQ(FailureOf([&] { s.converter->SetInkWeightLimit(true, true, 0); }).code,
              kPdfErrAssert);
    EXPECT_EQ(FailureOf([&] { s.converter->SetInkWeightLimit(true, true, 401); }).code,
              kPdfErrAssert);
    EXPECT_EQ(FailureOf([&] { s.converter->SetInkWeightLimit(true, true, 400); }).code, 0);
    // 250 percent is a sum of 2.5 for colours whose inks run from 0 to 1.
    s.converter->SetInkWeightLimit(false, true, 250);
    SPdfResourceContext context = s.Context(15);
    // The limit applies to DeviceCMYK only when a context is given, even one whose resources are
    // empty. RGB is not a case for it, as it is converted anyway.
    EXPECT_FALSE(s.converter->WantInkLimitOnly(s.cmyk, nullptr));
    EXPECT_TRUE(s.converter->WantInkLimitOnly(s.cmyk, &context));
    EXPECT_FALSE(s.converter->WantInkLimitOnly(s.rgb, &context));
    std::shared_ptr<LPdfColorConvData> data;
    ASSERT_TRUE(s.converter->FetchCreateColorConvData(s.cmyk, &context, data));
    // The name differs from plain DeviceCMYK, so limited data has an entry of its own in the cache
    // and is not mixed up with other data for the same space.
    EXPECT_EQ(data->GetName(), "DeviceCMYKLimitInk");
    ASSERT_TRUE(dynamic_cast<LPdfICCInkConvData*>(data.get()));
    PdfDoubles out;
    // Four full inks add up to 4.0 and must come down to 2.5 or less. The small addition allows
    // for rounding in the sum.
    s.converter->ConvertColor(data, Values({1, 1, 1, 1}), out);
    EXPECT_LE(Total(out), 2.5 + 1e-9);
    // These inks add up to 1.1, below the limit, and must come back untouched.
    s.converter->ConvertColor(data, Values({0.2, 0.3, 0.1, 0.5}), out);
    EXPECT_EQ(out, Values({0.2, 0.3, 0.1, 0.5}));
}

TEST(ColourConverter, BlackOnlyDataOnlyForGreyOutput) {
    ConvertDoc s;
    std::shared_ptr<LPdfColorConvData> data;
    // The fixture's output is CMYK, so there is no black-only data: the call returns false and
    // leaves the pointer empty.
    EXPECT_FALSE(s.converter->FetchCreateBlackOnlyConvData(s.cmyk, nullptr, data));
    EXPECT_FALSE(data);

    // A second converter with grey output. It gets no source profiles and no intent, and the
    // black-only data is made all the same, since it takes the grey from the black ink without a
    // profile.
    TestConverter toGray(&s.t.Doc());
    toGray.SetColorOutputManager(std::make_shared<LPdfICCGrayColorOutputManager>(
        &s.t.Doc(), s.gray, LoadProfile(kGrayProfile)));
    ASSERT_TRUE(toGray.FetchCreateBlackOnlyConvData(s.cmyk, nullptr, data));
    EXPECT_EQ(data->GetName(), "DeviceCMYKKO");
    PdfDoubles out;
    // Grey counts light and black counts ink, so the result is 1 - 0.3 = 0.7.
    toGray.ConvertColor(data, Values({0, 0, 0, 0.3}), out);
    EXPECT_EQ(out, Values({0.7}));
    // Two CMYK pixels. Full black gives 255 - 255 = 0. The second gives 255 - 64 = 191, so its
    // cyan, magenta and yellow of 10, 20 and 30 have no effect.
    const uint8_t pixels[] = {0, 0, 0, 255, 10, 20, 30, 64};
    // The work buffers have room for both pixels at four bytes each, while the grey result needs
    // one byte a pixel.
    uint8_t work[8], work2[8], grey[2];
    toGray.ConvertBitmap(data, pixels, 8, 2, 1, work, work2, grey);
    EXPECT_EQ(grey[0], 0);
    EXPECT_EQ(grey[1], 191);
    // The black shade of the output: grey black at the tint.
    std::shared_ptr<LPdfColorSpace> desired;
    // The call also hands back the space the shade is meant for, here the output's own grey. A
    // tint of 0.4 is a grey of 1 - 0.4 = 0.6.
    toGray.CalculateBlackShadeForOutput(nullptr, 0.4, desired, out);
    EXPECT_EQ(desired, s.gray);
    EXPECT_NEAR(out[0], 0.6, 1e-9);
}

TEST(ColourConverter, CacheEvictsOnlyUnsharedEntries) {
    ConvertDoc s;
    // Only the data stored under "a" gets a second owner. For the others the local pointer goes
    // away at the end of each pass, which leaves the cache as their sole holder.
    std::vector<std::shared_ptr<LPdfColorConvData>> kept;
    for (const char* key : {"a", "b", "c", "d"}) {
        auto data = std::make_shared<LPdfColorConvData>(s.rgb, s.rgb, s.rgb, s.rgb);
        if (std::string(key) == "a")
            kept.push_back(data); // held elsewhere: never evicted
        s.converter->StoreColorConvData(key, data);
    }
    EXPECT_EQ(s.converter->GetColorConvDataCount(), 4u);
    // The fifth entry does not raise the count, so one had to go. "a" is shared and is passed
    // over, and "b", the next one stored, is dropped.
    s.converter->StoreColorConvData(
        "e", std::make_shared<LPdfColorConvData>(s.rgb, s.rgb, s.rgb, s.rgb));
    EXPECT_EQ(s.converter->GetColorConvDataCount(), 4u);
    std::shared_ptr<LPdfColorConvData> data;
    // This call only looks an entry up and makes nothing on a miss, so asking for "b" does not
    // bring it back.
    EXPECT_TRUE(s.converter->FetchColorConvData("a", data));
    EXPECT_FALSE(s.converter->FetchColorConvData("b", data));
}

TEST(ColourConverter, IndexedTableThroughTheProfiles) {
    ConvertDoc s;
    auto indexed = s.t.Space(8);
    // The space is changed in place: its table entries go through the base space's conversion and
    // the base becomes DeviceCMYK. Indices in page content stay valid, as entry 0 is still white
    // and entry 1 still black.
    ASSERT_TRUE(indexed->ConvertColorSpace(s.converter.get(), nullptr));
    EXPECT_EQ(indexed->GetBaseCSType(), kColorSpace_DeviceCMYK);
    // The colours are read from the new table, so what comes out here is already CMYK ink.
    PdfDoubles white, black;
    indexed->ConvertToBaseColor(Values({0}), white);
    indexed->ConvertToBaseColor(Values({1}), black);
    EXPECT_LT(Total(white), 0.02);
    EXPECT_GT(Total(black), 2.0);
}

TEST(ColourConverter, IndexedSpacesShareTheirBaseData) {
    // The two spaces differ in table and length but share the base DeviceRGB, and the cached data
    // belongs to the base. The second table holds a single entry, as its highest index is 0.
    ColourDoc t({"[/Indexed /DeviceRGB 1 <FFFFFF000000>]", "[/Indexed /DeviceRGB 0 <000000>]"});
    // One converter serves both spaces; the sharing depends on its cache.
    auto converter = CMYKConverter(t.Doc());
    EXPECT_TRUE(t.Space(3)->ConvertColorSpace(converter.get(), nullptr));
    // The second finds the DeviceRGB data in the cache.
    EXPECT_TRUE(t.Space(4)->ConvertColorSpace(converter.get(), nullptr));
    // The fetch of data from the cache returns false, which must not be taken for a failure: the
    // second space has to be converted like the first.
    EXPECT_EQ(t.Space(4)->GetBaseCSType(), kColorSpace_DeviceCMYK);
}

// Rendering intent and black-point compensation reach the colour engine:
// sRGB (Debian's icc-profiles-free) into the Ghostscript CMYK profile gives,
// for every intent with and without compensation, what Little CMS gives for
// the same profiles, intent and flag. Little CMS makes compensation darken
// less (dark grey loses a tenth of its black), leaves absolute colorimetric
// alone with or without it, and takes absolute colorimetric away from
// relative; the CMYK profile holds one table for every intent, so
// perceptual is relative colorimetric here.
TEST(ColourConverter, RenderingIntentAndBlackPointCompensation) {
    const char* kSourceProfile = "/usr/share/color/icc/sRGB.icc";
    // The checks at the end pick colours by position, dark grey as 1 and green as 4, so the order
    // matters.
    const std::vector<PdfDoubles> colours = {Values({0, 0, 0}), Values({0.1, 0.1, 0.1}),
                                             Values({0.5, 0.5, 0.5}), Values({0, 0, 1}),
                                             Values({0, 1, 0})};
    struct Setting {
        int32_t intent;
        bool compensation;
    };
    // The order matters here too: the named positions further down, such as 2 for relative and 3
    // for relative with compensation, index this list.
    const Setting settings[] = {
        {UICCUtils::kRenderingIntent_Perceptual, false},
        {UICCUtils::kRenderingIntent_Perceptual, true},
        {UICCUtils::kRenderingIntent_RelativeColorimetric, false},
        {UICCUtils::kRenderingIntent_RelativeColorimetric, true},
        {UICCUtils::kRenderingIntent_AbsoluteColorimetric, false},
        {UICCUtils::kRenderingIntent_AbsoluteColorimetric, true},
    };
    // What Little CMS makes of each colour, and what the converter does.
    auto engine = [&](const Setting& inSetting) {
        // The reference opens both profiles itself and goes straight to Little CMS, so no code of
        // the converter takes part in the expected values.
        cmsHPROFILE source = cmsOpenProfileFromFile(kSourceProfile, "r");
        cmsHPROFILE destination = cmsOpenProfileFromFile(kCMYKProfile, "r");
        EXPECT_TRUE(source && destination);
        std::vector<PdfDoubles> out;
        if (source && destination) {
            // The converter hands single colours to the engine at 16 bits.
            cmsHTRANSFORM transform = cmsCreateTransform(
                source, TYPE_RGB_16, destination, TYPE_CMYK_16, cmsUInt32Number(inSetting.intent),
                inSetting.compensation ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
            EXPECT_TRUE(transform);
            for (const PdfDoubles& colour : colours) {
                // Components from 0 to 1 are scaled to 16 bits and rounded, so 0.5 becomes 32768.
                // The inks start at zero, so they are defined even when there is no transform.
                uint16_t rgb[3], cmyk[4] = {};
                for (size_t i = 0; i < 3; ++i)
                    rgb[i] = uint16_t(std::lround(colour[i] * 65535));
                if (transform)
                    cmsDoTransform(transform, rgb, cmyk, 1);
                // Back to the range 0 to 1, where 65535 is full ink, so the values compare
                // directly with the converter's.
                out.push_back(Values(
                    {cmyk[0] / 65535.0, cmyk[1] / 65535.0, cmyk[2] / 65535.0, cmyk[3] / 65535.0}));
            }
            // Little CMS handles are released by hand. Each is tested first, because opening a
            // profile or making the transform may have failed.
            if (transform)
                cmsDeleteTransform(transform);
        }
        if (source)
            cmsCloseProfile(source);
        if (destination)
            cmsCloseProfile(destination);
        return out;
    };
    auto converted = [&](const Setting& inSetting) {
        // A new document and converter for each setting start with an empty cache, so no
        // conversion data made under one intent or flag can be reused under another.
        ColourDoc t({});
        TestConverter converter(&t.Doc());
        converter.SetColorOutputManager(std::make_shared<LPdfICCGrayColorOutputManager>(
            &t.Doc(), LPdfColorSpace::NewDeviceCMYK(&t.Doc()), LoadProfile(kCMYKProfile)));
        converter.SetRGBSourceProfile(LoadProfile(kSourceProfile));
        converter.SetGlobalConversionRenderingIntent(inSetting.intent);
        converter.SetBlackPointCompensation(inSetting.compensation ? 1 : 0);
        std::shared_ptr<LPdfColorConvData> data;
        converter.FetchCreateColorConvData(LPdfColorSpace::NewDeviceRGB(&t.Doc()), nullptr, data);
        std::vector<PdfDoubles> out;
        for (const PdfDoubles& colour : colours) {
            // Without conversion data the colour stays empty, and the size check of 4 below
            // reports it before any ink is read.
            PdfDoubles cmyk;
            if (data)
                converter.ConvertColor(data, colour, cmyk);
            out.push_back(cmyk);
        }
        return out;
    };
    std::vector<std::vector<PdfDoubles>> expected, actual;
    // For each setting both ways are run and compared ink by ink. The results are also kept in the
    // order of the settings for the comparisons between settings at the end.
    for (const Setting& setting : settings) {
        SCOPED_TRACE(testing::Message()
                     << "intent " << setting.intent << " compensation " << setting.compensation);
        expected.push_back(engine(setting));
        actual.push_back(converted(setting));
        ASSERT_EQ(actual.back().size(), colours.size());
        for (size_t c = 0; c < colours.size(); ++c) {
            // This has to stop the test, since the loop below indexes four inks.
            ASSERT_EQ(actual.back()[c].size(), 4u) << c;
            // The tolerance is a tenth of a percent of full ink, far smaller than the differences
            // of 0.05 and more that the settings make below.
            for (size_t i = 0; i < 4; ++i)
                EXPECT_NEAR(actual.back()[c][i], expected.back()[c][i], 0.001) << c << " " << i;
        }
    }
    // The differences Little CMS makes, and the converter with it: dark grey
    // (colour 1) under compensation, green (colour 4) under absolute
    // colorimetric.
    const size_t kPerceptual = 0, kRelative = 2, kRelativeBPC = 3, kAbsolute = 4, kAbsoluteBPC = 5;
    // The same demands are put to the reference and to the converter. If the settings made no
    // difference in Little CMS itself, the agreement checked above would say nothing about whether
    // the converter passes them on.
    for (const auto* results : {&expected, &actual}) {
        const auto& r = *results;
        // Index 3 is the black ink: compensation must take more than 0.05 of it from the dark
        // grey.
        EXPECT_GT(r[kRelative][1][3] - r[kRelativeBPC][1][3], 0.05);
        // Index 0 is cyan: green must need over 0.05 less of it under absolute than under relative
        // colorimetric.
        EXPECT_GT(r[kRelative][4][0] - r[kAbsolute][4][0], 0.05);
        for (size_t c = 0; c < colours.size(); ++c)
            for (size_t i = 0; i < 4; ++i) {
                // These pairs must agree within 0.004, about one step of 255, for all five colours
                // and four inks.
                EXPECT_NEAR(r[kAbsolute][c][i], r[kAbsoluteBPC][c][i], 0.004);
                EXPECT_NEAR(r[kPerceptual][c][i], r[kRelative][c][i], 0.004);
            }
    }
}
