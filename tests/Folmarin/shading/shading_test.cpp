// Shadings of types 1 to 3 and the shading base: the factory and the nested
// failure texts, extend flags and bounds, replacing the colour space, and
// the colour conversion through the converter's hooks.
#include "Element/LPdfDict.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Functions/LPdfFunction.h"
#include "Resource/Shadings/LPdfCoordBasedShading.h"
#include "shading_fixture.h"

#include <array>
#include <cmath>

using colourtest::ColourDoc;
using colourtest::FailureOf;
using shadingtest::ShadingOf;

namespace {

// Takes one input, which suits axial and radial shadings; a type 1 shading needs two and must
// refuse it.
const std::string kLinear = "<< /FunctionType 2 /Domain [0 1] /N 1 /C1 [1 0 0] >>";
// Averages its two inputs, so (0.2, 0.6) gives 0.4. Being a stream it can't be written inside a
// dictionary, so the tests add it as an object of its own and refer to it as 4 0 R.
const std::string kTwoIn =
    colourtest::Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }");

// inCoords holds the start and end points, x0 y0 x1 y1. inExtra goes into the dictionary as it is,
// so a case can add entries such as Extend or Background.
std::string Axial(const std::string& inExtra, const std::string& inCoords = "0 0 10 0") {
    return "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [" + inCoords + "] /Function " +
           kLinear + " " + inExtra + " >>";
}

// inCoords holds two circles, x0 y0 r0 x1 y1 r1.
std::string Radial(const std::string& inCoords, const std::string& inExtra) {
    return "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [" + inCoords + "] /Function " +
           kLinear + " " + inExtra + " >>";
}

} // namespace

// Each class level wraps the failure of the level below in its own "Invalid ... Dictionary (error:
// ...)". An axial shading without a ColorSpace therefore names four levels around the failed
// check, while an unknown or absent type fails in the factory with no wrapping at all.
TEST(Shading, RefusedDictionariesNameEveryLevel) {
    struct Case {
        std::string object;
        std::string code;
        std::string text; // the whole text, or a part of it when it ends with "..."
    };
    const std::vector<Case> cases = {
        {"<< /ShadingType 8 /ColorSpace /DeviceRGB >>", "erro", "Unsupported shading type (8)"},
        {"<< /ColorSpace /DeviceRGB >>", "pAsr",
         "!( inShadingDict->FetchIntWithKey( \"ShadingType\", typeShading ) )"},
        {"<< /ShadingType 2 /Coords [0 0 1 0] /Function " + kLinear + " >>", "parm",
         "Invalid Axial Shading Dictionary (error: Invalid Coord Shading Dictionary (error: "
         "Invalid Function Based Shading Dictionary (error: Invalid Shading Dictionary (error: "
         "!( mShadingDict->FetchElementWithKey( \"ColorSpace\", csElem, false ) )))))"},
        {"<< /ShadingType 2 /ColorSpace /DeviceCMYK /Background [0 0 1] /Coords [0 0 1 0] "
         "/Function " +
             kLinear + " >>",
         "parm", "bgArr->GetCount() != mColorSpace->GetCSComponentCount()..."},
        {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >>", "parm",
         "Invalid Axial Shading Dictionary (error: Invalid Coord Shading Dictionary (error: "
         "Invalid Function Based Shading Dictionary (error: mFunction.get() == NULL)))"},
        {"<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1] /Function 4 0 R >>", "parm",
         "size_t( arrDomain->GetCount() ) != mDomain.size()..."},
        {"<< /ShadingType 1 /ColorSpace /DeviceGray /Function " + kLinear + " >>", "parm",
         "Invalid Function Shading Dictionary (error: mFunction->GetInputCount() != 2)"},
        {"<< /ShadingType 1 /ColorSpace /DeviceGray /Matrix [1 0 0 1 0] /Function 4 0 R >>", "parm",
         "Invalid Function Shading Dictionary (error: Invalid Matrix parameter)"},
        {Axial("", "0 0 10 0 1"), "parm",
         "Invalid Axial Shading Dictionary (error: Invalid Coord Shading Dictionary (error: "
         "size_t( arrCoords->GetCount() ) != mCoords.size()))"},
        {Axial("/Extend [true false true]"), "parm", "arrExtend->GetCount() != 2..."},
        {Axial("/Extend [true 1]"), "parm", "!( arrExtend->FetchBoolAt( 1, mExtend[1] ) )..."},
        {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 1 0 0 2] /Function 4 0 R >>",
         "parm", "mFunction->GetInputCount() != 1..."},
    };
    for (const Case& c : cases) {
        // The first text becomes object 3 and kTwoIn object 4, which is why the cases refer to
        // their two-input function as 4 0 R.
        ColourDoc t({c.object, kTwoIn});
        // The factory has to return null as well as report the failure, so the null check runs
        // inside the captured call.
        const auto failure = FailureOf([&] { EXPECT_FALSE(ShadingOf(t, 3)); });
        EXPECT_EQ(PdfFourCCText(failure.code), c.code) << c.object;
        // Text ending in "..." is cut by those three characters and may then occur anywhere in the
        // failure, which keeps such cases free of the wrapping around the check.
        if (c.text.size() > 3 && c.text.compare(c.text.size() - 3, 3, "...") == 0)
            EXPECT_NE(failure.text.find(c.text.substr(0, c.text.size() - 3)), std::string::npos)
                << failure.text;
        else
            EXPECT_EQ(failure.text, c.text);
    }
}

TEST(Shading, CommonEntriesAndFunctionShadingBounds) {
    // Objects 3 and 5 are shadings, one with every common entry and one with none; both use the
    // function in object 4.
    ColourDoc t({"<< /ShadingType 1 /ColorSpace /DeviceCMYK /Background [0 0 0 1] /BBox [10 20 0 "
                 "0] /AntiAlias true /Domain [1 0 2 -1] /Function 4 0 R >>",
                 kTwoIn, "<< /ShadingType 1 /ColorSpace /DeviceGray /Function 4 0 R >>"});
    auto shading = ShadingOf(t, 3);
    ASSERT_TRUE(shading);
    EXPECT_EQ(shading->GetBackgroundColor(), colourtest::Values({0, 0, 0, 1}));
    EXPECT_TRUE(shading->HasBBox());
    // The BBox corners come in the wrong order, (10, 20) before (0, 0), and are sorted into x 0, y
    // 0, width 10, height 20.
    EXPECT_EQ(shading->GetBBox(), Rect2D(0, 0, 10, 20));
    EXPECT_TRUE(shading->GetAntiAlias());
    Rect2D bounds;
    // Starts as a scaling by 2, so the identity found further down must have been written by
    // GetShadingBounds and can't be left over from the caller.
    tsu::Matrix2D matrix(2, 0, 0, 2, 0, 0);
    // A Domain in descending order is taken as it stands.
    shading->GetShadingBounds(bounds, matrix);
    // Domain lists x0 x1 y0 y1, so x runs from 1 to 0 and y from 2 to -1. That gives the negative
    // width -1 and height -3, unlike the BBox, which is sorted.
    EXPECT_EQ(bounds, Rect2D(1, 2, -1, -3));
    auto plain = ShadingOf(t, 5);
    ASSERT_TRUE(plain);
    plain->GetShadingBounds(bounds, matrix);
    // Without a Domain the unit square applies.
    EXPECT_EQ(bounds, Rect2D(0, 0, 1, 1));
    EXPECT_TRUE(matrix.is_identity());
    EXPECT_FALSE(plain->HasBBox());
    bool flags[4];
    EXPECT_FALSE(plain->GetExtendFlags(flags[0], flags[1], flags[2], flags[3]));
}

TEST(Shading, ExtendFlagsAndBounds) {
    struct Case {
        std::string object;
        std::array<bool, 4> flags; // left, top, right, bottom
        Rect2D bounds;             // after the matrix, normalised
    };
    // An axial shading lies along the x axis of its own space and its matrix turns it into place.
    // Left and right follow the two Extend values, top and bottom are unbounded in every axial
    // case, and the bounds have no height. The flags belong to that space, so the axis pointing
    // down still reports its end as right. For the circles 0 0 2 and 10 0 4, r = 2 + 2s and x =
    // 10s: r is 0 at s = -1, x = -10, and the right edge is 10 + 4 = 14, hence the width of 24.
    const std::vector<Case> cases = {
        {Axial(""), {false, true, false, true}, Rect2D(0, 0, 10, 0)},
        {Axial("/Extend [true false]"), {true, true, false, true}, Rect2D(0, 0, 10, 0)},
        // An axis pointing down runs from (5, 10) to (5, 0).
        {Axial("/Extend [false true]", "5 10 5 0"), {false, true, true, true}, Rect2D(5, 0, 0, 10)},
        // Each end of a radial shading extends for itself: the growing end
        // is unbounded, the shrinking one stays near its circle.
        {Radial("0 0 1 0 0 5", "/Extend [true false]"),
         {false, false, false, false},
         Rect2D(-5, -5, 10, 10)},
        {Radial("0 0 1 0 0 5", "/Extend [false true]"),
         {true, true, true, true},
         Rect2D(-5, -5, 10, 10)},
        {Radial("0 0 5 0 0 1", "/Extend [true false]"),
         {true, true, true, true},
         Rect2D(-5, -5, 10, 10)},
        // The shrinking start extends to the point (-10, 0) where r is 0.
        {Radial("0 0 2 10 0 4", "/Extend [true false]"),
         {false, false, false, false},
         Rect2D(-10, -4, 24, 8)},
        {Radial("3 3 0 3 3 2", ""), {false, false, false, false}, Rect2D(1, 1, 4, 4)},
        {Radial("3 3 0 3 3 0", ""), {false, false, false, false}, Rect2D(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        ColourDoc t({c.object});
        auto shading = ShadingOf(t, 3);
        ASSERT_TRUE(shading) << c.object;
        bool flags[4];
        const bool any = shading->GetExtendFlags(flags[0], flags[1], flags[2], flags[3]);
        // The return value must be true exactly when at least one side is extended.
        EXPECT_EQ(any, flags[0] || flags[1] || flags[2] || flags[3]) << c.object;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(flags[i], c.flags[size_t(i)]) << c.object << " flag " << i;
        Rect2D bounds;
        tsu::Matrix2D matrix;
        shading->GetShadingBounds(bounds, matrix);
        // Two opposite corners are enough because the cases involve no more than quarter turns.
        // The minimum and the absolute difference below undo any swap of the corners, as happens
        // with the axis that points down.
        const Point2D a = matrix.transform_point(Point2D(bounds.left(), bounds.bottom()));
        const Point2D b = matrix.transform_point(Point2D(bounds.right(), bounds.top()));
        EXPECT_NEAR(std::min(a.x, b.x), c.bounds.x, 1e-9) << c.object;
        EXPECT_NEAR(std::min(a.y, b.y), c.bounds.y, 1e-9) << c.object;
        EXPECT_NEAR(std::fabs(b.x - a.x), c.bounds.width, 1e-9) << c.object;
        EXPECT_NEAR(std::fabs(b.y - a.y), c.bounds.height, 1e-9) << c.object;
    }
}

TEST(Shading, SetColorSpaceWritesReferenceOrCopy) {
    // The shading is object 3, the ICCBased space object 4 and its profile stream object 5. Object
    // 7 holds a CalRGB array directly under CS, so that array has no object number of its own.
    ColourDoc t({Axial(""), "[/ICCBased 5 0 R]", colourtest::Stream("/N 3", ""),
                 "[/CalRGB << /WhitePoint [0.95 1 1.09] >>]",
                 "<< /CS [/CalRGB << /WhitePoint [0.95 1 1.09] >>] >>"});
    auto shading = ShadingOf(t, 3);
    ASSERT_TRUE(shading);
    TPdfElement<LPdfDict> dict = t.Obj(3).getDict();
    // The same object, or another one over the same element: untouched.
    shading->SetColorSpace(shading->GetColorSpace());
    EXPECT_FALSE(dict->IsModified());

    // This space is an object of its own, so the dictionary gets the reference 4 0 R and the
    // shading keeps the very same space object.
    shading->SetColorSpace(t.Space(4));
    SPdfObjRef ref;
    ASSERT_TRUE(dict->FetchRefWithKey("ColorSpace", ref));
    EXPECT_EQ(ref, SPdfObjRef(4, 0));
    EXPECT_EQ(shading->GetColorSpace(), t.Space(4));

    // A direct array is copied into the dictionary, and the space is made
    // anew over the copy.
    TPdfElement<LPdfDict> holder = t.Obj(7).getDict();
    StPdfElement directArray;
    ASSERT_TRUE(holder->FetchElementWithKey("CS", directArray, false));
    auto calDirect = LPdfColorSpace::NewColorSpace(directArray);
    ASSERT_TRUE(calDirect);
    shading->SetColorSpace(calDirect);
    StPdfElement stored;
    ASSERT_TRUE(dict->FetchElementWithKey("ColorSpace", stored, false));
    EXPECT_TRUE(stored.isArray());
    // No valid reference means the stored array is direct, as it was in its source dictionary.
    EXPECT_FALSE(stored->GetObjectRef().IsValid());
    EXPECT_EQ(shading->GetColorSpace()->GetCSType(), kColorSpace_CalRGB);
    // The shading's space must rest on the array now in its own dictionary and not on the one in
    // object 7. Otherwise a change to one dictionary's array would show up in the other's shading.
    EXPECT_EQ(shading->GetColorSpace()->GetCSElem().get(), stored.get());
    EXPECT_NE(stored.get(), directArray.get());
}

TEST(Shading, ConversionReplacesFunctionSpaceAndBackground) {
    ColourDoc t({Axial("/Background [1 0.5 0]"), "/DeviceCMYK",
                 "<< /FunctionType 2 /Domain [0 1] /N 1 /C1 [0 0 0 1] >>"});
    auto shading = ShadingOf(t, 3);
    ASSERT_TRUE(shading);
    // Object 4 is the target space and object 5 the function that replaces the shading's own.
    shadingtest::TestConverter converter(t, t.Space(4), 5);
    shading->ColorConvert(&converter, nullptr);
    TPdfElement<LPdfDict> dict = t.Obj(3).getDict();
    SPdfObjRef ref;
    ASSERT_TRUE(dict->FetchRefWithKey("Function", ref));
    // The axial dictionary held its function directly; after the conversion it refers to object 5
    // instead.
    EXPECT_EQ(ref, SPdfObjRef(5, 0));
    ASSERT_TRUE(dict->FetchRefWithKey("ColorSpace", ref));
    EXPECT_EQ(ref, SPdfObjRef(4, 0));
    // The new function has four outputs, one for each CMYK component, so function and colour space
    // agree again.
    EXPECT_EQ(shading->GetFunction()->GetOutputCount(), 4);
    // The Background is written in the dictionary with the new colour space.
    EXPECT_EQ(shading->GetBackgroundColor(), colourtest::Values({0, 0.5, 1, 0}));
    // Three numbers have become four. A stale array of three would be refused on the next read,
    // since the Background count must match the component count of the colour space.
    EXPECT_EQ(dict->GetArrayWithKey("Background")->GetCount(), 4);
}
