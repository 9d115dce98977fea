// Colours: equality, descriptions, report entries and the ink questions.
#include "Analyse/BColour.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BShading.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace colour_test {

namespace {

// Checks how a colour, meaning a colour space plus ink amounts, compares, describes itself, writes
// its report entry and answers questions about its inks. The helpers assemble colours field by
// field from a raw space pointer, so the space record must outlive the colour made from it. Much
// of what is expected turns on the family: gray and RGB amounts are light, with kFullInk as white,
// while CMYK and Separation amounts are ink, with 0 as white. An ICC-based space is described
// through the base it links to.
std::shared_ptr<BColourSpace> Space(uint32_t inFamily) {
    auto space = NewColourSpaceRecord();
    space->SetFamily(inFamily);
    return space;
}

// Number, name and pattern fields keep their defaults, so a test that needs them sets them on the
// result.
BColour Colour(BColourSpace* inSpace, InkValueVector inComponents, bool inOverprint = false) {
    BColour colour;
    colour.colourSpace = inSpace;
    colour.components = std::move(inComponents);
    colour.overprint = inOverprint;
    return colour;
}

// The composed text fully expanded, arguments untranslated.
ustring Expanded(const ucomposed_string& inText) {
    return inText.render([](const ustring& s) { return s; });
}

// Lab values need the signed conversion because a and b can be negative. The argument is in Lab
// units, so Lab(-20) comes back out as -20.
InkValue Lab(double inValue) {
    return InkValueFromComponent(inValue, InkSign::Signed);
}

TEST(BColour, EqualityComparesComponentsOverprintAndPatternIdentity) {
    auto cmyk = Space(BFamily::DeviceCMYK);
    auto cmyk2 = Space(BFamily::DeviceCMYK); // an equal, separate record
    auto pattern = Space(BFamily::Pattern);
    const InkValueVector black = InkValueVector::FromFour(0, 0, 0, kFullInk);
    EXPECT_TRUE(Colour(cmyk.get(), black).IsEqual(Colour(cmyk2.get(), black)));
    EXPECT_FALSE(Colour(cmyk.get(), black).IsEqual(Colour(cmyk.get(), black, true)));
    BColour p1 = Colour(pattern.get(), {}, false), p2 = Colour(pattern.get(), {}, true);
    // Pattern colours have no components here, so this text is what tells them apart. Both get the
    // same one first, leaving overprint as the only difference.
    p1.patternIdentity = p2.patternIdentity = "12 0 R";
    EXPECT_TRUE(p1.IsEqual(p2)); // overprint does not matter for patterns
    p2.patternIdentity = "13 0 R";
    EXPECT_FALSE(p1.IsEqual(p2));
    // The temporary RGB record lives until the end of the full expression, which is long enough
    // for the comparison that follows its raw pointer.
    EXPECT_FALSE(Colour(cmyk.get(), black).IsEqual(Colour(Space(BFamily::DeviceRGB).get(), black)));
    // Equal colours hash equal.
    EXPECT_EQ(Colour(cmyk.get(), black).EqualityHash(), Colour(cmyk2.get(), black).EqualityHash());
}

TEST(BColour, LabColoursDifferingInSignStayApart) {
    auto lab = Space(BFamily::Lab);
    const BColour plus = Colour(lab.get(), {Lab(50), Lab(20), Lab(-30)});
    // Only the sign of the second value differs from plus. If the sign were lost in storage, the
    // two would be equal and both would read 20.
    const BColour minus = Colour(lab.get(), {Lab(50), Lab(-20), Lab(-30)});
    EXPECT_FALSE(plus.IsEqual(minus));
    EXPECT_EQ(Expanded(minus.Describe()).str(), "50 -20 -30");
    umessage entry;
    minus.ToMessage(entry);
    double a = 0;
    // Index 1 is the second Lab value; the report must carry the sign as well.
    ASSERT_TRUE(entry.get_double("v", 1, a));
    EXPECT_DOUBLE_EQ(a, -20.0);
}

// One row: a family code, the amounts and the text once its placeholders are filled.
struct DescribeCase {
    uint32_t family;
    InkValueVector components;
    const char* expected;
};

// Gray is stored as light but described as ink, so 250000 reads as 100 - 25 = "75%". A Separation
// amount is ink already, and 333300 reads as "33.33%".
TEST(BColour, DescribesByTheFamilyOfItsBaseSpace) {
    // Used after the table, because a row holds just a family code and has no room for colourants.
    auto deviceN = Space(BFamily::DeviceN);
    deviceN->colourants = {"Spot A", "Black"};
    const DescribeCase cases[] = {
        {BFamily::DeviceGray, {0}, "100%"},
        {BFamily::DeviceGray, {kFullInk}, "0%"},
        {BFamily::CalGray, {250000}, "75%"},
        {BFamily::DeviceRGB, {kFullInk, 500000, 0}, "100r 50g 0b"},
        {BFamily::DeviceCMYK, {0, 910000, 760000, 0}, "0c 91m 76y 0k"},
        {BFamily::Separation, {}, ""},
        {BFamily::Separation, {333300}, "33.33%"},
        {BFamily::Pattern, {kFullInk}, ""},
        {BFamily::DeviceCMYK, {kFullInk}, "100c 0m 0y 0k"}, // too few: never read beyond
    };
    for (const DescribeCase& c : cases) {
        auto space = Space(c.family);
        EXPECT_EQ(Expanded(Colour(space.get(), c.components).Describe()).str(), c.expected)
            << BFamily::PdfName(c.family);
    }
    // A DeviceN colour with more components than colourants describes two.
    EXPECT_EQ(Expanded(Colour(deviceN.get(), {100000, 200000, 300000}).Describe()).str(),
              "10% 20%");
    // An ICC-based space resting on DeviceCMYK describes with the CMYK template.
    auto cmyk = Space(BFamily::DeviceCMYK);
    auto icc = Space(BFamily::ICCBased);
    // The base decides the template; ICCBased itself does not say how many inks there are.
    icc->base = cmyk.get();
    // The unfilled template is compared, not the expanded text, as this shows which family was
    // chosen.
    const ucomposed_string text = Colour(icc.get(), {0, 0, 0, kFullInk}).Describe();
    EXPECT_EQ(text.text.str(), "%0c %1m %2y %3k");
    // RGB keeps its translatable template with the numbers as arguments.
    auto rgb = Space(BFamily::DeviceRGB);
    const ucomposed_string rgbText = Colour(rgb.get(), {kFullInk, 500000, 0}).Describe();
    EXPECT_EQ(rgbText.text.str(), "%0r %1g %2b");
    // Stops the test before arguments[1] is read from a list that is too short.
    ASSERT_EQ(rgbText.arguments.size(), 3u);
    EXPECT_EQ(rgbText.arguments[1].plain->str(), "50");
    // Lab in its own units: L 50 is "50", not "5000".
    auto lab = Space(BFamily::Lab);
    EXPECT_EQ(Expanded(Colour(lab.get(), {Lab(50), Lab(0), Lab(0)}).Describe()).str(), "50 0 0");
}

TEST(BColour, ToMessageWritesValuesPatternFieldsAndName) {
    auto gray = Space(BFamily::DeviceGray);
    // The report refers to the space by this number and does not nest the record.
    gray->number = 3;
    BColour g = Colour(gray.get(), {500000}, true);
    g.name = "pages[0]:1";
    umessage entry;
    g.ToMessage(entry);
    EXPECT_EQ(entry.int_value("colourspace"), 3);
    uint64_t count = 0;
    ASSERT_TRUE(entry.value_count("v", count));
    EXPECT_EQ(count, 1u);
    // Gray has one component, so "v" holds a single value, and 500000 is written as 0.5.
    EXPECT_DOUBLE_EQ(entry.double_value("v"), 0.5);
    bool ov = false;
    EXPECT_TRUE(entry.get_bool("ov", 0, ov) && ov);
    EXPECT_EQ(entry.string_value("name").str(), "pages[0]:1");

    auto cmyk = Space(BFamily::DeviceCMYK);
    umessage four;
    Colour(cmyk.get(), {0, 0, 0, kFullInk}).ToMessage(four);
    ASSERT_TRUE(four.value_count("v", count));
    EXPECT_EQ(count, 4u);
    // overprint is false here, and the field is then left out, not written as false.
    EXPECT_FALSE(four.has_field("ov"));

    auto pattern = Space(BFamily::Pattern);
    BColour p = Colour(pattern.get(), {});
    // Type 2 is a shading pattern in PDF, but no shading is linked yet, so the first write must
    // leave out "patternShading" and not follow a null pointer.
    p.patternType = 2;
    umessage pat;
    p.ToMessage(pat);
    EXPECT_EQ(pat.int_value("patternType"), 2);
    EXPECT_TRUE(pat.has_field("patternPaintType"));
    EXPECT_FALSE(pat.has_field("patternShading"));
    EXPECT_FALSE(pat.has_field("v"));
    BShading shading(5);
    p.patternShading = &shading;
    // Writes into the same message again now that the shading is linked; the field holds its
    // number, 5.
    p.ToMessage(pat);
    EXPECT_EQ(pat.int_value("patternShading"), 5);
}

struct TintCase {
    InkValueVector colour;
    InkValueVector inks;
    bool expected;
};

// A tint scales the inks by one common factor: 500000 of 1000000 and 250000 of 500000 are both one
// half, so the first row is true. No ink at all counts as a tint as well, while half-strength
// black against black-only inks does not.
TEST(BColour, IsTintOf) {
    auto cmyk = Space(BFamily::DeviceCMYK);
    const TintCase cases[] = {
        {{500000, 250000, 0, 0}, {kFullInk, 500000, 0, 0}, true},
        {{500000, 300000, 0, 0}, {kFullInk, 500000, 0, 0}, false}, // 30 % against 25 %
        {{0, 0, 0, 0}, {0, 0, 0, 800000}, true},
        {{0, 0, 0, 500000}, {0, 0, 0, 800000}, false},
        {{0, 400000, 0, 900000}, {0, kFullInk, 0, 0}, true}, // one ink: black ignored
        {{100, 400000, 0, 0}, {0, kFullInk, 0, 0}, false},
        {{0, 400000, 0}, {0, kFullInk, 0, 0}, false}, // three values
    };
    for (const TintCase& c : cases)
        EXPECT_EQ(Colour(cmyk.get(), c.colour).IsTintOf(c.inks), c.expected);
}

TEST(BColour, WhiteNeutralRichBlackAndFullComponent) {
    auto gray = Space(BFamily::DeviceGray);
    auto rgb = Space(BFamily::DeviceRGB);
    auto cmyk = Space(BFamily::DeviceCMYK);
    auto all = Space(BFamily::Separation);
    // "All" is a Separation like "Spot A", and the name alone makes the difference in the white
    // test below.
    all->colourantName = "All";
    auto spot = Space(BFamily::Separation);
    spot->colourantName = "Spot A";
    EXPECT_TRUE(Colour(gray.get(), {kFullInk}).IsWhite());
    EXPECT_TRUE(Colour(rgb.get(), InkValueVector::WhiteRGB()).IsWhite());
    EXPECT_TRUE(Colour(cmyk.get(), InkValueVector::NoCMYKInk()).IsWhite());
    // Zero ink throughout, but three amounts do not make a CMYK colour, so it is not taken for
    // white.
    EXPECT_FALSE(Colour(cmyk.get(), {0, 0, 0}).IsWhite());
    EXPECT_TRUE(Colour(spot.get(), {0}).IsWhite());
    EXPECT_FALSE(Colour(all.get(), {0}).IsWhite()); // registration is never white

    EXPECT_TRUE(Colour(gray.get(), {300000}).IsNeutral());
    EXPECT_TRUE(Colour(rgb.get(), {7, 7, 7}).IsNeutral());
    // Neutral RGB needs exactly equal amounts; there is no tolerance, and one unit is enough to
    // fail.
    EXPECT_FALSE(Colour(rgb.get(), {7, 7, 8}).IsNeutral());
    EXPECT_TRUE(Colour(cmyk.get(), {0, 0, 0, 5}).IsNeutral());
    EXPECT_FALSE(Colour(spot.get(), {5}).IsNeutral());

    // A single unit of cyan next to black makes it a rich black, and the black amount is returned.
    // Pure black gives kNoInk.
    EXPECT_EQ(Colour(cmyk.get(), {1, 0, 0, 900000}).RichBlackValue(), 900000u);
    EXPECT_EQ(Colour(cmyk.get(), {0, 0, 0, 900000}).RichBlackValue(), kNoInk);
    // Two components are full, and the first index is returned. The full red of the RGB colour on
    // the next line does not count and gives -1.
    EXPECT_EQ(Colour(cmyk.get(), {0, kFullInk, kFullInk, 0}).FullComponentIndex(), 1);
    EXPECT_EQ(Colour(rgb.get(), {kFullInk, 0, 0}).FullComponentIndex(), -1);
    // A tie still counts as dominant; it takes a larger component, 6 against 5, to end it.
    EXPECT_TRUE(Colour(rgb.get(), {5, 5, 1}).isDominantComponent(0));
    EXPECT_FALSE(Colour(rgb.get(), {5, 6, 1}).isDominantComponent(0));
}

TEST(BColour, SpotFromProcess) {
    BColour colour;
    colour.components = InkValueVector{kFullInk};
    colour.MakeSpotFromProcess(1);
    EXPECT_EQ(colour.name.str(), "Sport from Magenta");
    // The single amount is kept in front and the rest is filled with zeros up to the four process
    // inks.
    EXPECT_EQ(colour.components, InkValueVector({kFullInk, 0, 0, 0}));
    EXPECT_TRUE(BColour::IsSpotFromProcess(colour));
    BColour other;
    // A name that is already set survives the call, and the colour is then not recognised as made
    // from a process ink, though its components still grow to four.
    other.name = "keep";
    other.MakeSpotFromProcess(3);
    EXPECT_EQ(other.name.str(), "keep");
    EXPECT_EQ(other.components.Size(), 4u);
    EXPECT_FALSE(BColour::IsSpotFromProcess(other));
    // A copy starts unnumbered and unused.
    colour.number = 4;
    colour.useCount = 9;
    const BColour copy(colour);
    EXPECT_EQ(copy.number, -1);
    EXPECT_EQ(copy.useCount, 0);
    EXPECT_EQ(copy.name.str(), "Sport from Magenta");
}

} // namespace

} // namespace colour_test
