// Colour spaces read from files: every family with its components, base or
// alternate, names, keys and descriptions; the value tests; the Indexed,
// Lab, Separation and DeviceN specifics; the manager's cache; and the
// refusal of spaces that lead back to themselves.
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Color/Color_Space/LPdfDeviceNColorSpace.h"
#include "Resource/Color/Color_Space/LPdfICCBasedColorSpace.h"
#include "Resource/Color/Color_Space/LPdfIndexedColorSpace.h"
#include "Resource/Color/Color_Space/LPdfLabColorSpace.h"
#include "Resource/Color/Color_Space/LPdfPatternColorSpace.h"
#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"
#include "Resource/Resources/LPdfResources.h"
#include "colour_fixture.h"

#include <lcms2.h>

#include <cmath>

using colourtest::ColourDoc;
using colourtest::FailureOf;
using colourtest::Stream;
using colourtest::Values;

namespace {

// A linear tint transform to CMYK: tint t gives 0, 0.5t, t, 0, so tint 0.5 becomes 0, 0.25, 0.5,
// 0.
const char* const kTint = "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0 0] /C1 [0 0.5 1 0] >>";

// An sRGB profile made by the colour engine, as the data of an ICC stream.
std::string SRGBProfile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // The first call has no buffer and only reports the size needed; the second one fills the
    // string, which has to have that size already.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

// The numbers in the comments are the object numbers the table below uses. Objects 7, 13, 15, 22
// and 24 are streams that the spaces refer to, so they have no row of their own. The ICC data is
// deliberately no profile, which leaves the component count N or the Alternate to decide the base.
TEST(ColorSpace, EveryFamilyFromAFile) {
    ColourDoc t({
        /*3*/ "/DeviceGray",
        /*4*/ "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>]",
        /*5*/ "[/Lab << /WhitePoint [0.9505 1 1.089] >>]",
        /*6*/ "[/ICCBased 7 0 R]",
        /*7*/ Stream("/N 3", "not a profile"),
        /*8*/ "[/Indexed 6 0 R 1 <FF0000 00FF00>]",
        /*9*/ "[/Pattern /DeviceRGB]",
        /*10*/ "/Pattern",
        /*11*/ std::string("[/Separation /Spot /DeviceCMYK ") + kTint + "]",
        /*12*/ "[/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceCMYK 13 0 R]",
        /*13*/ Stream("/FunctionType 4 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ }"),
        /*14*/ "[/DeviceN [/Orange /Green /None] /DeviceCMYK 15 0 R]",
        /*15*/
        Stream("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ pop 0 0 }"),
        /*16*/ "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]",
        /*17*/ "[/Indexed /CalRGB 0 (abc)]",
        /*18*/ std::string("[/Separation /Spot [/CalRGB << /WhitePoint [1 1 1] >>] ") +
            "<< /FunctionType 2 /Domain [0 1] /N 1 /C1 [1 1 1] >>]",
        /*19*/ "[/DeviceN [/A /B /C /D /E /F] /DeviceCMYK 15 0 R]",
        /*20*/ "[/DeviceN [/A] /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]",
        /*21*/ "[/ICCBased 22 0 R]",
        /*22*/ Stream("/N 2", "xx"),
        /*23*/ "[/ICCBased 24 0 R]",
        /*24*/ Stream("/N 4 /Alternate /DeviceCMYK", "xx"),
        /*25*/ "[/Indexed 23 0 R 0 <00000000>]",
    });
    struct Case {
        int object;
        PdfColorFamily family;
        // Counts the values of a colour in the space itself, not in its base: an Indexed space has
        // 1, and a Pattern has those of its base, or 0 without one.
        int64_t components;
        // A space without a base reports its own family here, as DeviceGray, Lab and the plain
        // Pattern do.
        PdfColorFamily base;
        const char* description;
        // True in the table for ICCBased, Pattern, Separation and DeviceN. Object 12 is false: its
        // names are the four process colorants in CMYK order over DeviceCMYK, so it is read as
        // DeviceCMYK and not as DeviceN.
        bool scn;
    } cases[] = {
        {3, kColorSpace_DeviceGray, 1, kColorSpace_DeviceGray, "A Device Grayscale", false},
        {4, kColorSpace_CalRGB, 3, kColorSpace_CalRGB, "A Calibrated RGB", false},
        {5, kColorSpace_Lab, 3, kColorSpace_Lab, "A Lab", false},
        {6, kColorSpace_ICCBased, 3, kColorSpace_DeviceRGB, "An ICCBased RGB", true},
        {8, kColorSpace_Indexed, 1, kColorSpace_DeviceRGB, "An Indexed RGB", false},
        {9, kColorSpace_Pattern, 3, kColorSpace_DeviceRGB, "A Pattern RGB", true},
        {10, kColorSpace_Pattern, 0, kColorSpace_Pattern, "A Pattern", true},
        {11, kColorSpace_Separation, 1, kColorSpace_DeviceCMYK, "A Spot With CMYK Alternate", true},
        {12, kColorSpace_DeviceCMYK, 4, kColorSpace_DeviceCMYK, "A Device CMYK", false},
        {14, kColorSpace_DeviceN, 3, kColorSpace_DeviceCMYK, "A Duotone With CMYK Alternate", true},
        {16, kColorSpace_CalGray, 1, kColorSpace_CalGray, "A Calibrated Grayscale", false},
        {17, kColorSpace_Indexed, 1, kColorSpace_CalRGB, "An Indexed RGB", false},
        {18, kColorSpace_Separation, 1, kColorSpace_CalRGB, "A Spot With RGB Alternate", true},
        {19, kColorSpace_DeviceN, 6, kColorSpace_DeviceCMYK, "A Multitone With CMYK Alternate",
         true},
        {20, kColorSpace_DeviceN, 1, kColorSpace_DeviceGray, "A Monotone With Grayscale Alternate",
         true},
        {23, kColorSpace_ICCBased, 4, kColorSpace_DeviceCMYK, "An ICCBased CMYK", true},
        {25, kColorSpace_Indexed, 1, kColorSpace_DeviceCMYK, "An Indexed CMYK", false},
    };
    for (const Case& c : cases) {
        auto space = t.Space(c.object);
        ASSERT_TRUE(space) << c.object;
        EXPECT_EQ(space->GetCSType(), c.family) << c.object;
        EXPECT_EQ(space->GetCSComponentCount(), c.components) << c.object;
        EXPECT_EQ(space->GetBaseCSType(), c.base) << c.object;
        // With true the description begins with its article. The tone word counts real colorants,
        // so object 14, with three components of which one is None, is a Duotone.
        EXPECT_EQ(space->GetDescription(true), c.description) << c.object;
        EXPECT_EQ(space->UsesSCNOperator(), c.scn) << c.object;
    }
    EXPECT_EQ(t.Space(9)->GetDescription(false), "Pattern RGB");
    EXPECT_EQ(t.Space(3)->GetCSName(), "DeviceGray");
    EXPECT_EQ(t.Space(11)->GetFamilyName(), "Separation[Spot]");
    // None is left out of the name, although it keeps its place among the components.
    EXPECT_EQ(t.Space(14)->GetFamilyName(), "DeviceN[Orange Green]");
    EXPECT_EQ(t.Space(8)->GetFamilyName(), "Indexed");
    EXPECT_EQ(t.Space(10)->GetBaseAltColorSpace(), nullptr);
    // An array space is named by its place in the document.
    EXPECT_EQ(t.Space(4)->GetCSName(), "4 0");
    // The DeviceN of the four process colorants in another order stays DeviceN.
    EXPECT_EQ(t.Space(25)->GetBaseCSType(), kColorSpace_DeviceCMYK);
    // Object 22 has N 2, no Alternate and no usable profile, so nothing says which space could
    // stand in for it.
    const auto noAlternate = FailureOf([&] { t.Space(21); });
    EXPECT_EQ(noAlternate.text, "Can not determine alternate ICCBased color space");
    // Views: the subclass answers with itself, others through their base.
    EXPECT_EQ(t.Space(8)->GetICCBasedColorSpace().get(), t.Space(6).get());
    EXPECT_EQ(FailureOf([&] { t.Space(3)->GetLabColorSpace(); }).text,
              "This is not a Lab Color Space");
    EXPECT_EQ(t.Space(11)->GetSeparationColorSpace().get(), t.Space(11).get());
}

// The items are direct elements of one array: entries 0 to 3 use the short names, 4 to 6 are two
// unknown names and a number, and 8 is an Indexed array with nothing behind its name.
TEST(ColorSpace, AbbreviationsAndDirectElements) {
    ColourDoc t({"[/G /RGB /CMYK [/I /RGB 0 <000000>] /DefaultRGB /Unknown 12 [] [/Indexed]]"});
    TPdfElement<LPdfArray> items = t.Obj(3).getArray();
    const PdfColorFamily expected[] = {kColorSpace_DeviceGray, kColorSpace_DeviceRGB,
                                       kColorSpace_DeviceCMYK, kColorSpace_Indexed};
    for (int i = 0; i < 4; ++i) {
        StPdfElement item;
        ASSERT_TRUE(items->FetchElementAt(i, item, true));
        auto space = t.Doc().GetColorSpaceManager()->FetchColorSpace(item);
        ASSERT_TRUE(space) << i;
        EXPECT_EQ(space->GetCSType(), expected[i]) << i;
        // A direct element is made anew on every call.
        EXPECT_NE(t.Doc().GetColorSpaceManager()->FetchColorSpace(item).get(), space.get());
    }
    for (int i = 4; i < 7; ++i) {
        StPdfElement item;
        items->FetchElementAt(i, item, true);
        // An element that names no known space gives a space of the Unknown family, neither a
        // failure nor a null pointer.
        auto space = LPdfColorSpace::NewColorSpace(item);
        ASSERT_TRUE(space) << i;
        EXPECT_EQ(space->GetCSType(), kColorSpace_Unknown) << i;
        EXPECT_EQ(space->GetDescription(false), "Unknown");
    }
    StPdfElement bareIndexed;
    items->FetchElementAt(8, bareIndexed, true);
    // Once the family is recognised, missing entries are a failure: the bare Indexed array has no
    // base, highest index or table.
    EXPECT_NE(FailureOf([&] { LPdfColorSpace::NewColorSpace(bareIndexed); }).code, 0);
}

TEST(ColorSpace, ICCBasedProfilesAreOpened) {
    ColourDoc t({"[/ICCBased 4 0 R]", Stream("/N 3", SRGBProfile()), "[/ICCBased 6 0 R]",
                 Stream("/N 3", "garbage that is no profile")});
    // The static cast checks nothing at run time; it relies on object 3 being an ICCBased array.
    auto valid = std::static_pointer_cast<LPdfICCBasedColorSpace>(t.Space(3));
    ASSERT_TRUE(valid);
    EXPECT_TRUE(valid->HasValidProfile());
    PdfColorFamily family = 0;
    // A space with a working profile has no device family to offer. When the profile can't be
    // opened, as with object 5 below, the family follows from N, and 3 gives DeviceRGB.
    EXPECT_FALSE(valid->GetDeviceCSType(family));
    std::array<uint8_t, 16> id{};
    std::string name;
    ASSERT_TRUE(valid->FetchProfileInfo(id, name));
    EXPECT_NE(name.find("sRGB"), std::string::npos);
    // The identifier started as sixteen zero bytes, so this shows that FetchProfileInfo filled it
    // in.
    EXPECT_NE(id, (std::array<uint8_t, 16>{}));

    auto invalid = std::static_pointer_cast<LPdfICCBasedColorSpace>(t.Space(5));
    EXPECT_FALSE(invalid->HasValidProfile());
    EXPECT_TRUE(invalid->GetDeviceCSType(family));
    EXPECT_EQ(family, kColorSpace_DeviceRGB);
    EXPECT_FALSE(invalid->FetchProfileInfo(id, name));
}

// The loops differ in length and route: 3 and 4 name themselves as base and alternate, 5 returns
// through the Alternate of its profile stream, and 7 returns through the Indexed space in object
// 8.
TEST(ColorSpace, SpacesLeadingBackToThemselvesAreRefused) {
    ColourDoc t({
        /*3*/ "[/Indexed 3 0 R 0 <00>]",
        /*4*/ "[/Separation /S 4 0 R << /FunctionType 2 /Domain [0 1] /N 1 >>]",
        /*5*/ "[/ICCBased 6 0 R]",
        /*6*/ Stream("/N 1 /Alternate 5 0 R", "xx"),
        /*7*/ "[/Pattern 8 0 R]",
        /*8*/ "[/Indexed 7 0 R 0 <00>]",
        /*9*/ "[/Pattern [/Pattern /DeviceRGB]]",
    });
    for (const int object : {3, 4, 5, 7}) {
        const auto failure = FailureOf([&] { t.Space(object); });
        EXPECT_EQ(failure.text, "Color space refers to itself") << object;
        EXPECT_EQ(PdfFourCCText(failure.code), "parm");
    }
    // Object 9 is no loop; a Pattern over another Pattern is refused for its kind, with a message
    // of its own.
    EXPECT_EQ(FailureOf([&] { t.Space(9); }).text,
              "Pattern color spaces can not have a pattern color space as its base");
    // Nothing half-built stays in the cache.
    EXPECT_EQ(t.Doc().GetColorSpaceManager()->GetCachedCount(), 0u);
    StPdfThrowRefused refuse;
    // With throwing refused, the same loop ends in a null pointer instead of endless recursion.
    EXPECT_EQ(t.Space(3), nullptr);
}

// Builds a chain longer than the limit without any loop, so that the depth check is what stops it
// and not the test for self-reference.
TEST(ColorSpace, NestingIsBounded) {
    std::vector<std::string> objects;
    const int depth = LPdfColorSpace::kMaxNesting + 2;
    // Arrays take objects 3 to 2 + depth and the streams follow. Array i points to stream 3 +
    // depth + i, whose Alternate is array i + 1, object 4 + i; the last stream ends the chain with
    // DeviceGray.
    for (int i = 0; i < depth; ++i)
        objects.push_back("[/ICCBased " + std::to_string(3 + depth + i) + " 0 R]");
    for (int i = 0; i < depth; ++i)
        objects.push_back(Stream(
            "/N 1 /Alternate " + (i + 1 < depth ? std::to_string(4 + i) + " 0 R" : "/DeviceGray"),
            "xx"));
    ColourDoc t(objects);
    EXPECT_EQ(FailureOf([&] { t.Space(3); }).text, "Color spaces are nested too deeply");
    // Starting at the last array but one leaves two ICCBased levels above DeviceGray, which is
    // within the limit. It also shows that the failure before did not leave the nesting count
    // raised.
    EXPECT_TRUE(t.Space(3 + depth - 2));
}

// Identity of pointers is what is tested here: equal pointers mean the cache answered, different
// ones mean the space was built again.
TEST(ColorSpaceManager, CachesIndirectSpacesPerReference) {
    ColourDoc t({"[/CalGray << /WhitePoint [1 1 1] >>]", "[/Indexed 3 0 R 0 <00>]",
                 "[/Indexed 99 0 R 0 <00>]"});
    LPdfColorSpaceManager& manager = *t.Doc().GetColorSpaceManager();
    auto first = manager.FetchCreateColorSpace(SPdfObjRef(3, 0));
    EXPECT_EQ(manager.FetchCreateColorSpace(SPdfObjRef(3, 0)).get(), first.get());
    // The base of the Indexed space is the cached object.
    EXPECT_EQ(t.Space(4)->GetBaseAltColorSpace().get(), first.get());
    // An element fetched from object 3 leads to the same cache entry as the reference does.
    EXPECT_EQ(manager.FetchColorSpace(t.Obj(3)).get(), first.get());
    manager.Clear();
    // first keeps the old object alive after Clear, so a new space can't turn up at the same
    // address and pass for it.
    EXPECT_NE(manager.FetchCreateColorSpace(SPdfObjRef(3, 0)).get(), first.get());
    // An object the document does not have reads as null: no colour space,
    // and no failure of the fetch. A space that needs it (an Indexed base)
    // is a damaged one.
    std::shared_ptr<LPdfColorSpace> missing;
    EXPECT_EQ(FailureOf([&] { missing = manager.FetchCreateColorSpace(SPdfObjRef(99, 0)); }).code,
              0);
    EXPECT_EQ(missing, nullptr);
    // Object 5 is Indexed over the missing object 99. The null that is acceptable for a plain
    // fetch is not acceptable as a base.
    EXPECT_NE(FailureOf([&] { t.Space(5); }).code, 0);
}

TEST(ColorSpace, KeyNamesTheDefaultSpaceThatOverridesIt) {
    ColourDoc t({"<< /ColorSpace << /DefaultRGB [/CalRGB << /WhitePoint [1 1 1] >>] >> >>",
                 "<< /ColorSpace << /CS0 /DeviceGray >> >>", "/DeviceRGB", "/DeviceGray",
                 "[/Indexed /DeviceRGB 0 <000000>]"});
    // Object 3 defines a DefaultRGB and object 4 does not; the same colour space is then asked for
    // its key against both.
    auto withDefault = LPdfResources::NewResources(&t.Doc(), t.Obj(3).getDict(), nullptr);
    auto without = LPdfResources::NewResources(&t.Doc(), t.Obj(4).getDict(), nullptr);
    auto rgb = t.Space(5);
    EXPECT_TRUE(rgb->HasDefaultColorSpaceIn(withDefault.get()));
    // The key adds the place of the overriding entry, the ColorSpace dictionary in object 3, so
    // DeviceRGB used under different resources does not share one key.
    EXPECT_EQ(rgb->GetCSKey(withDefault.get()), "DeviceRGB%3 0 ColorSpace");
    EXPECT_EQ(rgb->GetCSKey(without.get()), "DeviceRGB");
    // A DefaultRGB has no say over DeviceGray, so the plain name remains.
    EXPECT_EQ(t.Space(6)->GetCSKey(withDefault.get()), "DeviceGray");
    // The question concerns the space itself: an Indexed space over DeviceRGB is not overridden,
    // although its base would be.
    EXPECT_FALSE(t.Space(7)->HasDefaultColorSpaceIn(withDefault.get()));
}

TEST(ColorSpace, ValueTests) {
    ColourDoc t({"/DeviceGray", "/DeviceRGB", "/DeviceCMYK",
                 "[/Lab << /WhitePoint [0.9505 1 1.089] >>]",
                 "[/CalGray << /WhitePoint [1 1 1] >>]"});
    auto gray = t.Space(3), rgb = t.Space(4), cmyk = t.Space(5), lab = t.Space(6),
         calGray = t.Space(7);
    // The outputs start at -1, which no successful test returns, so a value that was not written
    // shows.
    double tint = -1;
    int64_t index = -1;
    std::string name;
    bool subtractive = false;
    // Paper white in CMYK counts as black only, with tint 0.
    EXPECT_TRUE(cmyk->GetBlackTint(Values({0, 0, 0, 0}), &tint, &index, &subtractive, &name));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(tint, 0);
    EXPECT_EQ(name, "Black");
    EXPECT_TRUE(cmyk->IsBlackOnly(Values({0, 0, 0, 0})));
    // One ink above zero is enough to name it. The index counts from 0 in the order cyan, magenta,
    // yellow, black, so magenta is 1.
    EXPECT_TRUE(cmyk->IsProcessInkOnly(Values({0, 0.5, 0, 0}), &tint, &index, &name));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(name, "Magenta");
    EXPECT_EQ(tint, 0.5);
    EXPECT_FALSE(cmyk->IsBlackOnly(Values({0, 0.5, 0, 0})));
    EXPECT_FALSE(cmyk->IsBlackOnly(Values({0.2, 0, 0, 0.7})));
    EXPECT_FALSE(cmyk->IsProcessInkOnly(Values({0.2, 0, 0, 0.7})));
    // Equal RGB values are a grey, and its tint is the distance from white: 1 - 0.4 = 0.6.
    // IsBlackOnly still says no below, as an RGB colour is not made of black ink.
    EXPECT_TRUE(rgb->GetBlackTint(Values({0.4, 0.4, 0.4}), &tint));
    EXPECT_DOUBLE_EQ(tint, 0.6);
    EXPECT_FALSE(rgb->IsBlackOnly(Values({0.4, 0.4, 0.4})));
    // For CalGray the value 0 is black, yet no tint is offered for it.
    EXPECT_FALSE(calGray->GetBlackTint(Values({0})));
    EXPECT_TRUE(calGray->IsBlack(Values({0})));
    EXPECT_FALSE(lab->IsBlack(Values({0, 0, 0})));
    // In Lab the tint comes from the lightness: L 0 gives tint 1. MakeBlackColor goes the other
    // way below, where tint 0.25 gives L = 100 * (1 - 0.25) = 75.
    EXPECT_TRUE(lab->IsBlackOnly(Values({0, 0, 0}), &tint));
    EXPECT_EQ(tint, 1);
    EXPECT_TRUE(lab->IsWhite(Values({100, 0, 0})));
    // Three values are too few for CMYK. The tests answer false for a wrong count instead of
    // reading past the end; the same holds for the IsBlack and IsNearWhite calls with a value
    // missing.
    EXPECT_FALSE(cmyk->IsWhite(Values({0, 0, 0})));
    EXPECT_FALSE(cmyk->IsBlack(Values({0, 0, 1})));
    EXPECT_TRUE(cmyk->IsBlack(Values({0, 0, 0, 1})));
    EXPECT_TRUE(rgb->IsWhite(Values({1, 1, 1})));
    EXPECT_TRUE(gray->IsWhite(Values({1})));
    // NaN is not white.
    EXPECT_FALSE(gray->IsWhite(Values({std::nan("")})));
    EXPECT_TRUE(rgb->IsNearWhite(Values({0.95, 0.95, 0.95}), 0.9));
    EXPECT_FALSE(rgb->IsNearWhite(Values({0.95, 0.95}), 0.9));
    // Grey runs from 0 for black to 1 for white, so half black ink gives 0.5. Pure red in RGB
    // gives its weight in the grey, 0.3.
    EXPECT_DOUBLE_EQ(cmyk->GetGrayValue(Values({0, 0, 0, 0.5})), 0.5);
    EXPECT_DOUBLE_EQ(rgb->GetGrayValue(Values({1, 0, 0})), 0.3);
    PdfDoubles color;
    cmyk->MakeBlackColor(0.4, color);
    EXPECT_EQ(color, Values({0, 0, 0, 0.4}));
    lab->MakeBlackColor(0.25, color);
    EXPECT_EQ(color, Values({75, 0, 0}));
    rgb->GetWhiteColor(color);
    EXPECT_EQ(color, Values({1, 1, 1}));
    PdfColor16 values;
    gray->ConvertTo16Bit(Values({1.0}), false, values);
    EXPECT_EQ(values[0], 65535);
    // Values are scaled by 65535 and cut, not rounded: 0.00001 gives 0.655 and so 0, and 0.5 gives
    // 32767.5 and so 32767.
    gray->ConvertTo16Bit(Values({0.00001}), false, values);
    EXPECT_EQ(values[0], 0);
    gray->ConvertTo16Bit(Values({0.5}), false, values);
    EXPECT_EQ(values[0], 32767);
    gray->ConvertTo16Bit(Values({-3}), false, values); // held inside 0 … 1
    EXPECT_EQ(values[0], 0);
    const uint8_t nibbles[] = {0xF0};
    // Samples are packed from the high bits down: at 4 bits sample 0 of 0xF0 is 15, stretched to
    // 65535, and sample 1 is 0.
    gray->UnpackSamples(nibbles, false, 0, 4, values);
    EXPECT_EQ(values[0], 65535);
    gray->UnpackSamples(nibbles, false, 1, 4, values);
    EXPECT_EQ(values[0], 0);
    PdfDoubles decode;
    cmyk->GetDefaultDecode(decode);
    EXPECT_EQ(decode, Values({0, 1, 0, 1, 0, 1, 0, 1}));
    // The same buffer as source and destination at equal depths.
    uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
    rgb->ConvertBitmap(pixels, false, 8, 2, 1, 8, pixels);
    EXPECT_EQ(pixels[5], 6);
    uint8_t deep[12] = {};
    // Two pixels of three samples become twelve bytes. An 8-bit 6 is widened to 6 * 257, which is
    // the byte 6 twice, so the order of the two bytes does not matter here.
    rgb->ConvertBitmap(pixels, false, 8, 2, 1, 16, deep);
    EXPECT_EQ(deep[10], 6);
    EXPECT_EQ(deep[11], 6);
}

TEST(IndexedColorSpace, LooksUpClampsAndPads) {
    ColourDoc t({
        /*3*/ "[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]",
        /*4*/ "[/Indexed /DeviceRGB 2 5 0 R]",
        /*5*/ Stream("", std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 9)),
        /*6*/ "[/Indexed /DeviceRGB 3 <FF0000>]",
        /*7*/ "[/Indexed /DeviceRGB -1 <>]",
        /*8*/ "[/Indexed /DeviceRGB 256 <>]",
        /*9*/ "[/Indexed /DeviceRGB 1 12]",
        /*10*/ "[/Indexed /DeviceCMYK 15 <>]",
        /*11*/ "[/Indexed /Pattern 0 <>]",
        /*12*/ "[/Indexed /DeviceRGB 1 99 0 R]",
        /*13*/ "[/Indexed /DeviceRGB 1 null]",
        /*14*/ "[/Indexed /DeviceRGB 1]",
    });
    auto fromString = std::static_pointer_cast<LPdfIndexedColorSpace>(t.Space(3));
    auto fromStream = std::static_pointer_cast<LPdfIndexedColorSpace>(t.Space(4));
    // The table has the same bytes whether it was written as a hex string or as a stream; the
    // blanks in the hex string are skipped.
    EXPECT_EQ(fromString->GetTable(), fromStream->GetTable());
    PdfDoubles color;
    // Indices are cut to a whole number and then held between 0 and the highest index: 1.7 picks
    // entry 1, 9 picks entry 2, and -4 and NaN pick entry 0.
    fromString->ConvertToBaseColor(Values({1.7}), color);
    EXPECT_EQ(color, Values({0, 1, 0}));
    fromString->ConvertToBaseColor(Values({9}), color);
    EXPECT_EQ(color, Values({0, 0, 1}));
    fromString->ConvertToBaseColor(Values({-4}), color);
    EXPECT_EQ(color, Values({1, 0, 0}));
    fromString->ConvertToBaseColor(Values({std::nan("")}), color);
    EXPECT_EQ(color, Values({1, 0, 0}));

    auto padded = std::static_pointer_cast<LPdfIndexedColorSpace>(t.Space(6));
    // A highest index of 3 means four entries of three bytes, 12 in all. The file supplies three,
    // and the other nine are 0, so entry 3 is black.
    EXPECT_EQ(padded->GetTable().size(), 12u);
    padded->ConvertToBaseColor(Values({3}), color);
    EXPECT_EQ(color, Values({0, 0, 0}));

    // The highest index has to lie in 0 to 255; -1 and 256 are the nearest values outside and fail
    // in separate checks.
    EXPECT_EQ(FailureOf([&] { t.Space(7); }).text, "hiVal < 0");
    EXPECT_EQ(FailureOf([&] { t.Space(8); }).text,
              "!( csArr->FetchIntAt( 2, hiVal ) && ( hiVal <= 255 ) )");
    // A table that is null, or an object the file does not have, holds no
    // entries: every one is 0. A table of another kind, or none at all, is
    // a damaged space.
    for (int number : {12, 13}) {
        std::shared_ptr<LPdfColorSpace> space;
        EXPECT_EQ(FailureOf([&] { space = t.Space(number); }).code, 0) << number;
        ASSERT_TRUE(space) << number;
        auto empty = std::static_pointer_cast<LPdfIndexedColorSpace>(space);
        // Two entries of three components make six bytes.
        EXPECT_EQ(empty->GetTable(), std::vector<uint8_t>(6, 0)) << number;
        empty->ConvertToBaseColor(Values({1}), color);
        EXPECT_EQ(color, Values({0, 0, 0})) << number;
    }
    EXPECT_EQ(FailureOf([&] { t.Space(9); }).text, "Bad Indexed Color Space Table.");
    EXPECT_EQ(FailureOf([&] { t.Space(14); }).text,
              "!( csArr->FetchElementAt( 3, colorTableElem, true ) )");
    // A Pattern without a base has no components, so no table entry could hold a colour of it.
    EXPECT_EQ(FailureOf([&] { t.Space(11); }).text,
              "mBaseAltColorSpace->GetCSComponentCount() <= 0");
    PdfDoubles decode;
    t.Space(10)->GetDefaultDecode(decode);
    // An index is used as it stands, so the decode range ends at the highest index and not at 1.
    EXPECT_EQ(decode, Values({0, 15}));

    // Samples: 2-bit indices expand to the base colours.
    const uint8_t indices[] = {0b00011011}; // 0, 1, 2, 3
    uint8_t rgb[12] = {};
    // With the second argument true the samples come out in the base space. The last pixel holds
    // index 3, above the highest index 2, and is held to entry 2, blue.
    fromString->ConvertBitmap(indices, true, 2, 4, 1, 8, rgb);
    const uint8_t expected[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255};
    EXPECT_TRUE(std::equal(std::begin(rgb), std::end(rgb), std::begin(expected)));
    PdfColor16 values;
    // Returns the number of values unpacked, three for an RGB base. Pixel 1 holds index 1, green.
    EXPECT_EQ(fromString->UnpackSamples(indices, true, 1, 2, values), 3);
    EXPECT_EQ(values, (PdfColor16{0, 65535, 0}));
}

TEST(LabColorSpace, NameRangesAnd16BitValues) {
    ColourDoc t(
        {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]",
         "[/Lab << /WhitePoint [0.9642 1 0.8249] /BlackPoint [0 0 0.5] /Range [-128 127] >>]",
         "[/Lab << /BlackPoint [0 0 0] >>]"});
    auto lab = std::static_pointer_cast<LPdfLabColorSpace>(t.Space(3));
    // The name is spelled from the values in use, so the defaults for BlackPoint and Range appear
    // even though the file left them out.
    EXPECT_EQ(
        lab->GetCSName(),
        "[/Lab<</WhitePoint [0.9505 1 1.089] /BlackPoint [0 0 0] /Range [-100 100 -100 100] >> ]");
    auto ranged = t.Space(4);
    PdfDoubles decode;
    ranged->GetDefaultDecode(decode);
    // The Range in the file has one pair only. It applies to a, and b keeps -100 to 100.
    EXPECT_EQ(decode, Values({0, 100, -128, 127, -100, 100}));
    PdfColor16 values;
    lab->ConvertTo16Bit(Values({50, 0, 0}), false, values);
    // L is scaled from 0 to 100 onto 0 to 65535, while a and b are stored as (value + 128) * 257:
    // 0 gives 128 * 257 = 32896, and 127 gives 255 * 257 = 65535. This scale does not depend on
    // the Range.
    EXPECT_EQ(values, (PdfColor16{32767, 32896, 32896}));
    lab->ConvertTo16Bit(Values({120, 0, 0}), false, values);
    // L is held to 100 before it is scaled.
    EXPECT_EQ(values[0], 65535);
    ranged->ConvertTo16Bit(Values({50, 127, 0}), false, values);
    EXPECT_EQ(values[1], 65535);
    ranged->ConvertTo16Bit(Values({50, -128, -128}), false, values);
    EXPECT_EQ(values[1], 0);
    // The value -128 for b is first held to -100, and (-100 + 128) * 257 = 7196.
    EXPECT_EQ(values[2], 7196); // b keeps its default range, -100 at the lowest
    PdfDoubles color;
    lab->ConvertFrom16Bit(PdfColor16{32767, 32896, 32896}, color);
    // The way back can't restore what was cut off: 32767 / 65535 * 100 is 49.99924 and not 50.
    EXPECT_NEAR(color[0], 49.99924, 1e-5);
    EXPECT_NEAR(color[1], 0, 1e-9);
    // WhitePoint is the one entry without a default, so a dictionary that lacks it is refused.
    EXPECT_EQ(FailureOf([&] { t.Space(5); }).text,
              "!( UICCUtils::FetchCSDictXYZ( theCSDict, \"WhitePoint\", mWhitePoint[0], "
              "mWhitePoint[1], mWhitePoint[2] ) )");
}

TEST(SeparationColorSpace, TintsColorantsAndSamples) {
    const std::string toCMYK =
        "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0 0] /C1 [0 0 0 1] >>";
    ColourDoc t({
        /*3*/ "[/Separation /Black /DeviceCMYK " + toCMYK + "]",
        /*4*/ "[/Separation /None /DeviceCMYK " + toCMYK + "]",
        /*5*/ "[/Separation /All /DeviceCMYK " + toCMYK + "]",
        /*6*/ std::string("[/Separation /Kestrel#20Green /DeviceCMYK ") + kTint + "]",
        /*7*/
        "[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 /C0 [1] /C1 [0] >>]",
        /*8*/ "[/Separation 12 /DeviceGray 9 0 R]",
        /*9*/ "<< /FunctionType 2 /Domain [0 1] /N 1 >>",
    });
    // A Separation named Black is treated as the process ink: a black colour is its own tint, and
    // white is tint 0.
    auto black = t.Space(3)->GetSeparationColorSpace();
    PdfDoubles color;
    black->MakeBlackColor(0.4, color);
    EXPECT_EQ(color, Values({0.4}));
    double tint = -1;
    int64_t index = -1;
    std::string name;
    EXPECT_TRUE(black->GetBlackTint(Values({0}), &tint, &index, nullptr, &name));
    EXPECT_EQ(tint, 0);
    EXPECT_EQ(name, "Black");
    EXPECT_TRUE(black->IsBlackOnly(Values({0.3})));
    EXPECT_TRUE(black->IsBlackSeparation());
    EXPECT_TRUE(black->IsProcessOnly());
    EXPECT_TRUE(black->IsBlack(Values({1})));
    // Black means full tint; 0.99 is not enough.
    EXPECT_FALSE(black->IsBlack(Values({0.99})));
    EXPECT_TRUE(black->IsWhite(Values({0})));

    // None marks nothing on the page, so it has no colorants and none of its tints is black or
    // white. Its colour in the alternate space can still be fetched and comes out as no ink.
    auto none = t.Space(4)->GetSeparationColorSpace();
    EXPECT_TRUE(none->IsNoneSeparation());
    EXPECT_EQ(none->GetColorantCount(), 0);
    EXPECT_EQ(none->GetFamilyName(), "Separation[]");
    EXPECT_FALSE(none->GetBlackTint(Values({0.5})));
    EXPECT_FALSE(none->IsWhite(Values({0})));
    EXPECT_FALSE(none->IsBlack(Values({1})));
    std::shared_ptr<LPdfColorSpace> alt;
    EXPECT_TRUE(none->FetchNthColorantAltColor(0, alt, color));
    EXPECT_EQ(color, Values({0, 0, 0, 0}));

    auto all = t.Space(5)->GetSeparationColorSpace();
    EXPECT_TRUE(all->IsAllSeparation());
    EXPECT_FALSE(all->IsBlack(Values({1})));
    EXPECT_FALSE(all->GetBlackTint(Values({1})));
    // For All the colour made is tint 0 even though tint 1 was asked for, unlike the Separation
    // named Black, which returns the tint it is given.
    all->MakeBlackColor(1, color);
    EXPECT_EQ(color, Values({0}));

    auto spot = t.Space(6)->GetSeparationColorSpace();
    // The #20 in the file is the escape of a space in a PDF name and is resolved before the name
    // is kept.
    EXPECT_EQ(spot->GetNthColorantName(0), "Kestrel Green");
    // GetBlackTint answers for any single named colorant and reports which one it is; IsBlackOnly
    // is what tells real black from a spot colour.
    EXPECT_TRUE(spot->GetBlackTint(Values({0.3}), &tint, &index, nullptr, &name));
    EXPECT_EQ(tint, 0.3);
    EXPECT_EQ(name, "Kestrel Green");
    EXPECT_FALSE(spot->IsBlackOnly(Values({0.3})));
    // A colorant's colour is the alternate colour at full tint, here the C1 values of the
    // transform.
    EXPECT_TRUE(spot->FetchNthColorant(0, name, alt, color));
    EXPECT_EQ(color, Values({0, 0.5, 1, 0}));
    spot->ConvertToBaseColor(Values({0.5}), color);
    EXPECT_EQ(color, Values({0, 0.25, 0.5, 0}));
    EXPECT_EQ(FailureOf([&] { spot->GetComponentIndex("Cyan"); }).text,
              "Cyan is not one of the colorants");

    // Samples through the alternate: 8-bit tints become 8-bit CMYK.
    const uint8_t tints[] = {0, 255, 51};
    uint8_t cmyk[12] = {};
    // With true the count covers the alternate space as well, 4 for CMYK, which is the room a
    // pixel needs once it is converted to the alternate.
    EXPECT_EQ(spot->GetMaxComponentCount(true), 4);
    EXPECT_EQ(spot->GetMaxComponentCount(false), 1);
    // Results are cut to whole numbers: tint 255 gives magenta 0.5 * 255 = 127.5, stored as 127,
    // and tint 51 is 0.2, which gives 25 and 51.
    spot->ConvertBitmap(tints, true, 8, 3, 1, 8, cmyk);
    const uint8_t expected[12] = {0, 0, 0, 0, 0, 127, 255, 0, 0, 25, 51, 0};
    EXPECT_TRUE(std::equal(std::begin(cmyk), std::end(cmyk), std::begin(expected)));
    // In place, the rows growing from one to four samples a pixel.
    uint8_t inPlace[12] = {0, 255, 51};
    // The first output pixel covers bytes 0 to 3, where the second and third tints still lie, so a
    // conversion that simply ran forward through the buffer would lose them.
    spot->ConvertBitmap(inPlace, true, 8, 3, 1, 8, inPlace);
    EXPECT_TRUE(std::equal(std::begin(inPlace), std::end(inPlace), std::begin(expected)));

    auto grey = t.Space(7)->GetSeparationColorSpace();
    // Black and white are judged by the alternate colour: tint 0 maps to grey 1, which is white,
    // and tint 1 maps to grey 0.
    EXPECT_TRUE(grey->IsWhite(Values({0})));
    EXPECT_TRUE(grey->IsBlack(Values({1})));
    // Object 8 has a number where the colorant name belongs.
    EXPECT_NE(FailureOf([&] { t.Space(8); }).code, 0);
}

// A function that counts its evaluations and hands them to another.
class CountingFunction : public LPdfFunction {
  public:
    // The base class is initialised before the member, so the kind is read from inInner while it
    // is still valid; the move comes after.
    explicit CountingFunction(std::shared_ptr<LPdfFunction> inInner)
        : LPdfFunction(inInner->GetKind()), mInner(std::move(inInner)) {}
    StPdfElement GetFunctionElem() const override { return mInner->GetFunctionElem(); }
    int64_t GetInputCount() const override { return mInner->GetInputCount(); }
    int64_t GetOutputCount() const override { return mInner->GetOutputCount(); }
    void GetDomain(PdfDoubles& outDomain) const override { mInner->GetDomain(outDomain); }
    void GetRange(PdfDoubles& outRange) const override { mInner->GetRange(outRange); }
    void Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) override {
        // Counted before the call, so an evaluation that fails is included.
        ++mCalls;
        mInner->Calculate(inArgs, outResult);
    }
    // Public so that the test can set it back to 0 between conversions.
    int64_t mCalls = 0;

  private:
    std::shared_ptr<LPdfFunction> mInner;
};

// Compares a converted bitmap with the same pixels converted one at a time, and counts the
// evaluations of the tint transform. The exponent 1.7 bends the curve, so the values can't be had
// by scaling the tint.
TEST(SeparationColorSpace, BitmapsEvaluateEachTintOnce) {
    ColourDoc t({
        /*3*/ "[/Separation /Spot /DeviceCMYK 4 0 R]",
        /*4*/ "<< /FunctionType 2 /Domain [0 1] /N 1.7 /C0 [0 0 0 0] /C1 [0.2 0.5 1 0] >>",
    });
    auto spot = t.Space(3)->GetSeparationColorSpace();
    auto counting = std::make_shared<CountingFunction>(spot->GetTintTransform());
    // Every later conversion of this space goes through the counter, which passes the arguments on
    // unchanged.
    spot->SetTintTransform(counting);
    // An odd width makes rows end inside a byte at the small depths: 37 samples of 1 bit take 5
    // bytes with 3 bits left over. Three rows show whether each starts on a new byte.
    const int64_t width = 37, rows = 3;
    for (const int32_t bits : {1, 2, 4, 8}) {
        std::vector<uint8_t> samples(size_t(UPdfColorSpaceUtils::RowBytes(bits, 1, width) * rows));
        // A step of 89 modulo 256 spreads the bytes, so many different tints occur at each depth.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = uint8_t(i * 89 + 7);
        for (const int32_t destBits : {8, 16}) {
            const int64_t destRow = UPdfColorSpaceUtils::RowBytes(destBits, 4, width);
            // converted takes its size from expected, which works because declarators are
            // initialised from left to right.
            std::vector<uint8_t> expected(size_t(destRow * rows)), converted(expected.size());
            for (int64_t y = 0; y < rows; ++y)
                for (int64_t x = 0; x < width; ++x)
                    spot->ConvertPixel(samples.data() + y * (samples.size() / rows), true, x, bits,
                                       destBits, x, expected.data() + y * destRow);
            // The pixel loop above went through the counter too, so it is reset before the bitmap
            // is measured.
            counting->mCalls = 0;
            spot->ConvertBitmap(samples.data(), true, bits, width, rows, destBits,
                                converted.data());
            EXPECT_EQ(converted, expected) << bits << " " << destBits;
            // A depth of n bits has 2^n possible tints, for example 16 at 4 bits against 111
            // pixels, so the bound fails if pixels are evaluated one by one.
            EXPECT_LE(counting->mCalls, int64_t(1) << bits) << bits << " " << destBits;
            // The tints are kept while the tint transform stays.
            counting->mCalls = 0;
            spot->ConvertBitmap(samples.data(), true, bits, width, rows, destBits,
                                converted.data());
            EXPECT_EQ(counting->mCalls, 0) << bits << " " << destBits;
        }
    }
}

TEST(DeviceNColorSpace, AttributesColorantsAndMerges) {
    ColourDoc t({
        /*3*/ "[/DeviceN [/Orange /Cyan] /DeviceCMYK 4 0 R << /Subtype /NChannel"
              " /Colorants << /Orange 5 0 R >>"
              " /Process << /ColorSpace /DeviceCMYK /Components [/Cyan /Magenta /Yellow /Black] >> "
              ">>]",
        /*4*/
        Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ 0 0 4 2 roll }"),
        /*5*/
        "[/Separation /Orange /DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1"
        " /C0 [0 0 0 0] /C1 [0 0.6 1 0] >>]",
        /*6*/ "[/DeviceN [/Cyan /None /Spot] /DeviceCMYK 7 0 R]",
        /*7*/
        Stream("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
               "{ pop pop 0 0 0 }"),
        /*8*/ "[/DeviceN [/Spot /Cyan /None /None /None] /DeviceRGB 9 0 R]",
        /*9*/
        Stream("/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1]",
               "{ 5 2 roll pop pop }"),
        /*10*/ "[/DeviceN [/A /B] /DeviceGray 9 0 R 12]",
        /*11*/ "[/DeviceN [/A /B] /DeviceGray 9 0 R << /Subtype 3 >>]",
    });
    // Object 3 has the fifth entry of a DeviceN array, the attributes, with Subtype, Colorants and
    // Process; the checks below read each of them.
    auto orange = t.Space(3)->GetDeviceNColorSpace();
    ASSERT_TRUE(orange);
    EXPECT_TRUE(orange->IsNChannel());
    EXPECT_EQ(orange->GetColorantsEntryCount(), 1);
    ASSERT_TRUE(orange->GetProcessColorSpace());
    EXPECT_EQ(orange->GetProcessColorSpace()->GetCSType(), kColorSpace_DeviceCMYK);
    EXPECT_EQ(orange->GetProcessComponents().size(), 4u);
    std::string name;
    std::shared_ptr<LPdfColorSpace> alt;
    PdfDoubles color;
    // Orange through its Colorants entry, Cyan through the tint transform.
    EXPECT_TRUE(orange->FetchNthColorant(0, name, alt, color));
    ASSERT_EQ(color.size(), 4u);
    EXPECT_NEAR(color[1], 0.6, 1e-12);
    EXPECT_EQ(color[2], 1.0);
    EXPECT_TRUE(orange->FetchNthColorant(1, name, alt, color));
    EXPECT_EQ(name, "Cyan");
    // The program gets orange 0 and cyan 1, and "0 0 4 2 roll" turns 0 1 0 0 into 0 0 0 1.
    EXPECT_EQ(color, Values({0, 0, 0, 1}));
    // Attributes of the wrong kind are passed over: a number in place of the dictionary in object
    // 10 and a number as Subtype in object 11 leave ordinary DeviceN spaces.
    EXPECT_FALSE(t.Space(10)->GetDeviceNColorSpace()->IsNChannel());
    EXPECT_FALSE(t.Space(11)->GetDeviceNColorSpace()->IsNChannel());

    // A None channel the tint transform ignores does not hide anything.
    auto withNone = t.Space(6)->GetDeviceNColorSpace();
    EXPECT_EQ(withNone->GetColorantCount(), 2);
    // Colorants are counted without None, components with it, so colorant 1, Spot, is component 2.
    // Values are ordered by component, so code that reads them has to convert the index first.
    EXPECT_EQ(withNone->GetColorantComponentIndex(1), 2);
    double tint = 0;
    int64_t index = -1;
    EXPECT_TRUE(withNone->GetBlackTint(Values({0, 0, 0.7}), &tint, &index, nullptr, &name));
    EXPECT_EQ(name, "Spot");
    // The index returned is the component index.
    EXPECT_EQ(index, 2);
    // Two colorants are in use here, so no single tint describes the colour.
    EXPECT_FALSE(withNone->GetBlackTint(Values({0.1, 0, 0.7})));

    PdfDoubles merged;
    // Colorants are matched by name: Spot 0.5 and Cyan 0.2 move to their places in the second
    // space. Its three None channels take the alternate colour 0.1, 0.3, 0.6, and the 0.9 of the
    // source's None is dropped.
    UPdfColorSpaceUtils::MergeDeviceNAltColors(t.Space(6), t.Space(8), Values({0.2, 0.9, 0.5}),
                                               Values({0.1, 0.3, 0.6}), merged);
    EXPECT_EQ(merged, Values({0.5, 0.2, 0.1, 0.3, 0.6}));
    const uint8_t source[] = {0xFF, 0x00, 0x80};                       // Cyan None Spot at 8 bits
    const uint8_t altSamples[] = {0x80, 0x00, 0xFF, 0xFF, 0x00, 0x00}; // 16-bit RGB
    // The filler 9 does not occur in the expected bytes, so a byte that was not written shows up.
    uint8_t out[5] = {9, 9, 9, 9, 9};
    // The three depths are those of the source, the alternate samples and the output, followed by
    // width and rows. The 16-bit 0x8000 becomes 127 at 8 bits, as 32768 / 65535 * 255 = 127.5 is
    // cut.
    UPdfColorSpaceUtils::MergeDeviceNAltBitmaps(t.Space(6), t.Space(8), source, altSamples, 8, 16,
                                                8, 1, 1, out);
    const uint8_t expected[5] = {0x80, 0xFF, 127, 255, 0};
    EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(expected)));
    // Both components of object 3 are real colorants, so it has no None channels to take the
    // alternate values.
    EXPECT_EQ(FailureOf([&] {
                  UPdfColorSpaceUtils::MergeDeviceNAltColors(t.Space(8), t.Space(3), Values({}),
                                                             Values({}), merged);
              }).text,
              "( theAltCompCount + theDstColorantCount ) != theOutputCompCount");

    PdfDoubles ranges;
    EXPECT_EQ(LPdfDeviceNColorSpace::MakeDefaultRanges(2, ranges), 2);
    EXPECT_TRUE(LPdfDeviceNColorSpace::IsDefaultRanges(2, ranges));
    // The list holds pairs for two components, so its length alone rules it out for one.
    EXPECT_FALSE(LPdfDeviceNColorSpace::IsDefaultRanges(1, ranges));
    EXPECT_FALSE(LPdfDeviceNColorSpace::IsDefaultRanges(2, Values({0, 1, 0.5, 1})));
}

TEST(ColorSpace, ConvertedElementsAndReplacedAlternates) {
    ColourDoc t({
        /*3*/ "[/Pattern /DeviceRGB]",
        /*4*/ "/Pattern",
        /*5*/ "[/DeviceN [/A /B] /DeviceRGB 6 0 R]",
        /*6*/ Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0 }"),
        /*7*/ "/DeviceCMYK",
        /*8*/ "[/Indexed /DeviceRGB 0 <102030>]",
        /*9*/ "/DeviceRGB",
    });
    auto cmyk = t.Space(7);
    StPdfElement converted;
    // A Pattern with a base becomes a new array with the base replaced. The plain Pattern below
    // has nothing to convert and stays a name.
    ASSERT_TRUE(t.Space(3)->CreateConvertedColorSpaceElement(cmyk, converted));
    EXPECT_EQ(converted.getArray()->GetNameStringAt(0), "Pattern");
    StPdfElement base;
    ASSERT_TRUE(converted.getArray()->FetchElementAt(1, base, true));
    EXPECT_EQ(base.getName(), "DeviceCMYK");
    ASSERT_TRUE(t.Space(4)->CreateConvertedColorSpaceElement(cmyk, converted));
    EXPECT_EQ(converted.getName(), "Pattern");

    // DeviceN to CMYK: the colorants, four None channels and {6 4 roll pop pop}.
    auto deviceN = t.Space(5)->GetDeviceNColorSpace();
    ASSERT_TRUE(deviceN->CreateConvertedColorSpaceElement(cmyk, converted));
    // Reading the converted element back as a colour space checks that the array and its new tint
    // transform are usable, not just present.
    auto rebuilt = LPdfColorSpace::NewColorSpace(converted);
    ASSERT_TRUE(rebuilt);
    auto rebuiltN = rebuilt->GetDeviceNColorSpace();
    EXPECT_EQ(rebuiltN->GetComponentNames(),
              (std::vector<std::string>{"A", "B", "None", "None", "None", "None"}));
    EXPECT_EQ(rebuilt->GetBaseCSType(), kColorSpace_DeviceCMYK);
    PdfDoubles color;
    // The converted colour is the DeviceN's own components followed by the CMYK values, in the
    // order of the rebuilt names.
    deviceN->GetConvertedDeviceNComponents(Values({0.2, 0.7}), Values({0.1, 0.2, 0.3, 0.4}), color);
    EXPECT_EQ(color, Values({0.2, 0.7, 0.1, 0.2, 0.3, 0.4}));
    PdfDoubles alternate;
    // The transform rolls 0.2 0.7 0.1 0.2 0.3 0.4 into 0.1 0.2 0.3 0.4 0.2 0.7 and pops the last
    // two, which leaves the CMYK values exactly as they were given.
    rebuilt->ConvertToBaseColor(color, alternate);
    EXPECT_EQ(alternate, Values({0.1, 0.2, 0.3, 0.4}));

    // Replacing a base: written into the element and rebuilt from it.
    auto indexed = t.Space(8);
    indexed->SetBaseAltColorSpace(cmyk);
    EXPECT_EQ(indexed->GetBaseCSType(), kColorSpace_DeviceCMYK);
    SPdfObjRef ref;
    ASSERT_TRUE(t.Obj(8).getArray()->FetchRefAt(1, ref));
    // The array holds a reference to object 7 and not a copy of the space.
    EXPECT_EQ(ref, SPdfObjRef(7, 0));
    // DeviceRGB has no base to replace. The call fails, and the object is still a plain name
    // afterwards.
    const auto noBase = FailureOf([&] { t.Space(9)->SetBaseAltColorSpace(cmyk); });
    EXPECT_EQ(PdfFourCCText(noBase.code), "pNul");
    EXPECT_TRUE(t.Obj(9).isName());

    // Renaming a DeviceN component.
    deviceN->SetNthComponentName(1, "Orange");
    EXPECT_EQ(deviceN->GetFamilyName(), "DeviceN[A Orange]");
    EXPECT_EQ(t.Obj(5).getArray()->GetElementAt(1, true).getArray()->GetNameStringAt(1), "Orange");
}
