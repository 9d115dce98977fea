// Colour worlds: building the chain, samples and single colours through
// it, the darkest black of a CMYK profile and reseparation.
#include "Base/PdfFourCC.h"
#include "Resource/Color/Color_Utility/UPdfICCColorWorld.h"
#include "Resource/Color/Color_Utility/UPdfICCLink.h"
#include "convert_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace converttest;
using namespace UICCUtils;

namespace {

// Joins two profiles into a world of one step, with the same intent and compensation on both
// specs. The tests use it wherever a direct conversion is enough; longer chains build their own
// set.
ColorWorldPtr World(const ProfilePtr& inFrom, const ProfilePtr& inTo,
                    int32_t inIntent = kRenderingIntent_RelativeColorimetric,
                    bool inCompensation = false) {
    SPdfICCProfileSet set = NewProfileSet();
    AddProfileSpec(set, inIntent, inCompensation, kProfileRoleSource, inFrom);
    AddProfileSpec(set, inIntent, inCompensation, kProfileRoleDestination, inTo);
    return NewConcatColorWorld(set);
}

} // namespace

TEST(ColourWorld, SetsAndSteps) {
    // A set holds one source. The grey profile is offered as a second source and the set stays at
    // one spec; the source signature checked at the end is the RGB profile's, so the first one
    // added is kept.
    SPdfICCProfileSet set = NewProfileSet();
    AddProfileSpec(set, 0, false, kProfileRoleSource, LoadProfile(kRGBProfile));
    AddProfileSpec(set, 0, false, kProfileRoleSource, LoadProfile(kGrayProfile));
    ASSERT_EQ(set.mProfileSpecs.size(), 1u);
    // Steps join neighbouring profiles, so a source alone makes a world without steps. It is still
    // a valid pointer.
    EXPECT_TRUE(NewConcatColorWorld(set)->mSteps.empty());
    // Destinations, unlike sources, add up in the order given: RGB to Lab and Lab to CMYK make two
    // steps for three profiles. The world's destination is the last of them.
    AddProfileSpec(set, 0, false, kProfileRoleDestination, CreateNewLabProfile());
    AddProfileSpec(set, 0, false, kProfileRoleDestination, LoadProfile(kCMYKProfile));
    ColorWorldPtr world = NewConcatColorWorld(set);
    ASSERT_EQ(world->mSteps.size(), 2u);
    EXPECT_EQ(world->SourceSignature(), 0x52474220u);
    EXPECT_EQ(world->DestinationSignature(), 0x434D594Bu);
}

TEST(ColourWorld, BitmapsThroughOneAndTwoSteps) {
    ColorWorldPtr direct = World(LoadProfile(kRGBProfile), LoadProfile(kCMYKProfile));
    // The same conversion with Lab in the middle. Lab is added with the destination role, since an
    // intermediate profile is simply a destination that another one follows.
    ColorWorldPtr viaLab = NewConcatColorWorld([] {
        SPdfICCProfileSet set;
        AddProfileSpec(set, 1, false, kProfileRoleSource, LoadProfile(kRGBProfile));
        AddProfileSpec(set, 1, false, kProfileRoleDestination, CreateNewLabProfile());
        AddProfileSpec(set, 1, false, kProfileRoleDestination, LoadProfile(kCMYKProfile));
        return set;
    }());
    // Three pixels in one row: white, black and red. At four inks a pixel the results take 12
    // bytes, with white at 0 to 3, black at 4 to 7 and red at 8 to 11.
    const uint8_t rgb[] = {255, 255, 255, 0, 0, 0, 255, 0, 0};
    uint8_t a[12] = {}, b[12] = {};
    ConvertBitmap(*direct, 3, 1, 3, 8, rgb, 4, 8, a);
    ConvertBitmap(*viaLab, 3, 1, 3, 8, rgb, 4, 8, b);
    EXPECT_EQ(a[0] + a[1] + a[2] + a[3], 0);   // white: no ink
    EXPECT_GT(a[4] + a[5] + a[6] + a[7], 600); // black: heavy ink
    // The detour over Lab may round differently, so the two results need only agree within 3 of
    // 255.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(a[i], b[i], 3) << i;
    // 16-bit samples, high byte first.
    const uint8_t rgb16[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The buffer starts at 1, so the zeros checked below must have been written by the conversion.
    // One pixel takes eight bytes: four inks of two bytes each.
    uint8_t cmyk16[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ConvertBitmap(*direct, 1, 1, 3, 16, rgb16, 4, 16, cmyk16);
    for (uint8_t byte : cmyk16)
        EXPECT_EQ(byte, 0);
    // Channel counts that do not fit the world are refused.
    EXPECT_EQ(colourtest::FailureOf([&] { ConvertBitmap(*direct, 1, 1, 4, 8, a, 4, 8, b); }).code,
              kPdfErrAssert);
}

TEST(ColourWorld, SixteenBitColours) {
    ColorWorldPtr gray = World(LoadProfile(kGrayProfile), LoadProfile(kGrayProfile));
    PdfColor16 out;
    // Grey to the same grey must keep both ends of the range exactly. The output starts empty and
    // is given its size by the call, one value here and four for the CMYK world below.
    Match16BitColors(*gray, PdfColor16{65535}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], 65535);
    Match16BitColors(*gray, PdfColor16{0}, out);
    EXPECT_EQ(out[0], 0);
    ColorWorldPtr toCMYK = World(LoadProfile(kRGBProfile), LoadProfile(kCMYKProfile));
    Match16BitColors(*toCMYK, PdfColor16{65535, 65535, 65535}, out);
    EXPECT_EQ(out.size(), 4u);
}

TEST(ColourWorld, MaxBlackFlagMatchesItsBytes) {
    ProfilePtr cmyk = LoadProfile(kCMYKProfile);
    std::array<uint8_t, 4> bytes{};
    bool compensation = false;
    const double total = CalculateProfileMaxCMYKForBlack(cmyk, &bytes, &compensation);
    // The total is the ink sum in percent, with a byte of 255 as 100. Four full inks would give
    // 1020 * 100 / 255 = 400.
    EXPECT_NEAR(total, (bytes[0] + bytes[1] + bytes[2] + bytes[3]) * 100.0 / 255.0, 1e-9);
    EXPECT_GT(total, 200.0);
    // One of the two intents with the reported flag gives these bytes.
    const uint8_t black[] = {0, 128, 128};
    bool found = false;
    // The intent behind the answer is not reported, only the compensation flag, so both candidates
    // are tried. The probe is Lab black in 8-bit form: lightness 0, with 128 as the neutral value
    // of a and b.
    for (int32_t intent : {kRenderingIntent_RelativeColorimetric, kRenderingIntent_Perceptual}) {
        std::array<uint8_t, 4> probe{};
        ConvertBitmap(*World(CreateNewLabProfile(), cmyk, intent, compensation), 1, 1, 3, 8, black,
                      4, 8, probe.data());
        found = found || probe == bytes;
    }
    EXPECT_TRUE(found);
    // A profile with another colour space is refused with an assertion error. The two output
    // pointers may be left out, as here.
    EXPECT_EQ(colourtest::FailureOf([&] {
                  CalculateProfileMaxCMYKForBlack(LoadProfile(kRGBProfile));
              }).code,
              kPdfErrAssert);
}

// The answer is kept per profile: two press profiles asked in turn each
// keep their own darkest black, and a profile that is not CMYK still fails.
TEST(ColourWorld, MaxBlackIsAnsweredPerProfile) {
    const ProfilePtr first = LoadProfile(kCMYKProfile);
    const ProfilePtr second = LoadProfile("/usr/share/color/icc/ghostscript/ps_cmyk.icc");
    ASSERT_TRUE(first && second);
    std::array<uint8_t, 4> firstBytes{}, secondBytes{};
    const double firstTotal = CalculateProfileMaxCMYKForBlack(first, &firstBytes);
    const double secondTotal = CalculateProfileMaxCMYKForBlack(second, &secondBytes);
    // Were the two blacks equal, an answer given for the wrong profile would go unnoticed in the
    // rounds below, so the test stops here.
    ASSERT_NE(firstBytes, secondBytes) << "the two profiles should differ in their black";
    for (int round = 0; round < 2; ++round) {
        std::array<uint8_t, 4> bytes{};
        // The first profile is loaded anew from its file in each round, so its answer must hold
        // for another profile object with the same content. Totals are compared exactly, with no
        // tolerance.
        EXPECT_EQ(CalculateProfileMaxCMYKForBlack(LoadProfile(kCMYKProfile), &bytes), firstTotal);
        EXPECT_EQ(bytes, firstBytes);
        EXPECT_EQ(CalculateProfileMaxCMYKForBlack(second, &bytes), secondTotal);
        EXPECT_EQ(bytes, secondBytes);
        // Asked after two successful answers, so a kept result must not stand in for the check of
        // the profile's colour space.
        EXPECT_EQ(colourtest::FailureOf([&] {
                      CalculateProfileMaxCMYKForBlack(LoadProfile(kRGBProfile));
                  }).code,
                  kPdfErrAssert);
    }
}

TEST(ColourWorld, ReseparationKeepsColours) {
    // Reseparation leaves CMYK and comes back to the same profile, which takes two steps.
    ColorWorldPtr world = NewReseparationColorWorld(LoadProfile(kCMYKProfile), true);
    ASSERT_EQ(world->mSteps.size(), 2u);
    const uint8_t cmyk[] = {0, 0, 0, 0, 128, 64, 32, 16};
    uint8_t out[8] = {};
    ConvertBitmap(*world, 2, 1, 4, 8, cmyk, 4, 8, out);
    // Paper white comes back as (nearly) no ink, a colour near itself.
    EXPECT_LE(out[0] + out[1] + out[2] + out[3], 2);
    // The wide tolerance is needed because the same colour can be printed with different mixes of
    // the four inks, so the way back need not find the original one.
    for (int i = 4; i < 8; ++i)
        EXPECT_NEAR(out[i], cmyk[i], 40) << i;
}

// The parameter type takes an array of four characters and the closing zero, so a signature of
// another length does not compile. Shorter names need their padding, as in "RGB ".
SampleLayout Layout(const char (&inSignature)[5]) {
    return {uint32_t(PdfFourCC(inSignature)), 8, false};
}

// A link converts in any carried layout, the same as a world of one step;
// layouts the engine does not carry and pairs it cannot join are refused.
TEST(ColourWorld, LinksConvertInTheLayoutsAskedFor) {
    ProfilePtr cmyk = LoadProfile(kCMYKProfile);
    ICCLink link(CreateSRGBProfile(), cmyk, kRenderingIntent_RelativeColorimetric, true);
    ASSERT_TRUE(link.CanLink());
    const uint8_t rgb[6] = {255, 255, 255, 200, 30, 40};
    uint8_t viaLink[8] = {}, viaWorld[8] = {};
    // The last argument counts pixels: two of them read 6 bytes of RGB and write 8 bytes of CMYK.
    ASSERT_TRUE(link.Convert(Layout("RGB "), rgb, Layout("CMYK"), viaLink, 2));
    SPdfICCProfileSet set;
    AddProfileSpec(set, kRenderingIntent_RelativeColorimetric, true, kProfileRoleSource,
                   CreateSRGBProfile());
    AddProfileSpec(set, kRenderingIntent_RelativeColorimetric, true, kProfileRoleDestination, cmyk);
    ColorWorldPtr world = NewConcatColorWorld(set);
    ASSERT_TRUE(world);
    ConvertBitmap(*world, 2, 1, 3, 8, rgb, 4, 8, viaWorld);
    // Same profiles, intent and compensation, so the bytes must be equal and not merely close.
    EXPECT_TRUE(std::equal(std::begin(viaLink), std::end(viaLink), std::begin(viaWorld)));
    EXPECT_LT(viaLink[0] + viaLink[1] + viaLink[2] + viaLink[3], 8); // white: no ink

    uint8_t unused[8] = {};
    // A layout that cannot be used is reported by a false return, not by an exception as with
    // ConvertBitmap on a world.
    EXPECT_FALSE(link.Convert(Layout("XYZ "), rgb, Layout("CMYK"), unused, 1));
    EXPECT_FALSE(link.Convert(Layout("CMYK"), rgb, Layout("CMYK"), unused, 1)); // not the source's
    const double white[3] = {0.9505, 1.0, 1.089};
    const double gamma[3] = {1.8, 1.8, 1.8};
    // Three values for each of red, green and blue. Green is 0, 0, 0, and a chromaticity is a
    // share of that sum, so green has none and no profile can be made.
    const double flat[9] = {0.4, 0.2, 0.0, 0, 0, 0, 0.2, 0.1, 0.9};
    EXPECT_FALSE(CreateCalRGBProfile(white, gamma, flat)); // green adds up to nothing
    EXPECT_TRUE(CreateCalGrayProfile(white, 2.2));
    EXPECT_TRUE(CreateXYZProfile());
}
