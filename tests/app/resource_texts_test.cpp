// Names, value texts and display colours of the records of
// tests/data/inspector/make_records.py, with links that loop, run deep or
// fan out; and the Lab conversion against Little CMS.
#include "app/ColourSpaceName.h"
#include "app/DisplayColours.h"

#include <gtest/gtest.h>

#include "inspector_records.h"
#include <lcms2.h>

#include <cstdio>
#include <string>

namespace resource_texts_test {

using namespace umessage_details;

using inspector_records::labelled;
using inspector_records::loadRecords;

std::string hex(DisplayColour c) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", c);
    return text;
}

class ResourceTextsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        structure = new umessage(loadRecords("structure.json"));
        links = new umessage(loadRecords("links.json"));
    }
    static void TearDownTestSuite() {
        delete structure;
        delete links;
    }
    static AnalysisColourSpace space(const char* label, const umessage* root = structure) {
        return labelled<AnalysisColourSpace>(*root, "colourspaces", label);
    }
    static AnalysisColour colour(const char* label, const umessage* root = structure) {
        return labelled<AnalysisColour>(*root, "colours", label);
    }
    static AnalysisShading shading(const char* label) {
        return labelled<AnalysisShading>(*structure, "shadings", label);
    }
    static umessage* structure;
    static umessage* links;
};
umessage* ResourceTextsTest::structure = nullptr;
umessage* ResourceTextsTest::links = nullptr;

TEST_F(ResourceTextsTest, ColourSpaceNamesAndDescriptions) {
    const struct {
        const char* space;
        const char* name;
        const char* ignoringDefault;
        const char* description;
    } cases[] = {
        {"cmyk", "CMYK", "CMYK", ""},
        {"grey", "Grey", "Grey", ""},
        {"calgrey", "Grey-Calibrated", "Grey-Calibrated", ""},
        {"calrgb", "RGB-Calibrated", "RGB-Calibrated", ""},
        {"lab", "Lab", "Lab", ""},
        {"icc-rgb", "RGB ICC \"sRGB\"", "RGB ICC \"sRGB\"", ""},
        {"icc-nobase", " ICC \"Loose\"", " ICC \"Loose\"", ""},
        {"indexed-embedded", "CMYK ICC \"Coated\" Indexed", "CMYK ICC \"Coated\" Indexed", ""},
        {"indexed-nobase", " Indexed", " Indexed", ""},
        {"sep-gold", "Spot \"Gold\"", "Spot \"Gold\"", "Alternate CMYK"},
        {"sep-all", "Registration", "Registration", "Alternate CMYK"},
        {"sep-black", "Black", "Black", "Alternate CMYK"},
        {"sep-noalt", "Spot \"Lonely\"", "Spot \"Lonely\"", ""},
        {"sep-alt-icc", "Spot \"Teal\"", "Spot \"Teal\"", "Alternate RGB ICC \"sRGB\""},
        {"devn-1", "Monotone (Gold)", "Monotone (Gold)", ""},
        {"devn-2", "Duotone (A,B)", "Duotone (A,B)", ""},
        {"devn-3", "Tritone (Cyan,Gold,Navy)", "Tritone (Cyan,Gold,Navy)", ""},
        {"devn-4", "Quadtone (Cyan,Magenta,Yellow,Black)", "Quadtone (Cyan,Magenta,Yellow,Black)",
         ""},
        {"devn-none", "DeviceN ()", "DeviceN ()", ""},
        {"pattern", "Pattern", "Pattern", ""},
        {"grey-with-default", "RGB", "Grey", ""},
        {"cmyk-embedded-default", "CMYK ICC \"Fogra\"", "CMYK", ""},
        {"lowercase", "", "", ""},
        {"no-family", "", "", ""},
    };
    for (const auto& c : cases) {
        const AnalysisColourSpace s = space(c.space);
        EXPECT_EQ(colourSpaceName(*structure, s).str(), c.name) << c.space;
        EXPECT_EQ(colourSpaceName(*structure, s, true).str(), c.ignoringDefault) << c.space;
        EXPECT_EQ(colourSpaceDescription(*structure, s).str(), c.description) << c.space;
    }
    // Absent spaces have neither name nor description.
    EXPECT_EQ(colourSpaceName(*structure, AnalysisColourSpace()).str(), "");
    EXPECT_EQ(colourSpaceDescription(*structure, AnalysisColourSpace()).str(), "");
}

// Every link kind ends on records that loop, run deeper than the walk or
// point past int; the names and colours say what the walk reached.
TEST_F(ResourceTextsTest, LinksThatLoopOrRunDeepEnd) {
    const umessage& root = *links;
    const struct {
        const char* space;
        const char* name;
        const char* description;
    } cases[] = {
        {"indexed-self", " Indexed", ""},
        // icc-b's base is icc-a again: that link counts as none.
        {"icc-a", " ICC \"B\" ICC \"A\"", ""},
        {"icc-b", " ICC \"A\" ICC \"B\"", ""},
        {"sep-self", "Spot \"Loop\"", ""},
        {"default-a", "RGB", ""},
        {"default-b", "Grey", ""},
        // A wrapping reader would land on the Lab space at index 3.
        {"indexed-wide", " Indexed", ""},
        {"icc-wide", " ICC \"W\"", ""},
        {"sep-wide", "Spot \"Wide\"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colourSpaceName(root, space(c.space, links)).str(), c.name) << c.space;
        EXPECT_EQ(colourSpaceDescription(root, space(c.space, links)).str(), c.description)
            << c.space;
    }

    // Twelve ICC spaces deep: the name stops where the walk does (eight
    // links), never reaching RGB at the end.
    const std::string deep = colourSpaceName(root, space("chain-0", links)).str();
    EXPECT_EQ(deep.find("RGB"), std::string::npos) << deep;
    EXPECT_NE(deep.find("ICC \"c7\""), std::string::npos) << deep;
    EXPECT_EQ(deep.find("ICC \"c9\""), std::string::npos) << deep;
    EXPECT_EQ(colourSpaceName(root, space("chain-8", links)).str().find("RGB"), 0u);

    DisplayColour out = 0;
    // Display colours along the same loops: none is found, white stays.
    for (const char* label : {"indexed-self", "icc-a", "sep-self", "indexed-wide", "sep-wide"}) {
        out = 0;
        EXPECT_FALSE(colourSpaceValuesToDisplayRgb(root, space(label, links), {1.0}, out)) << label;
        EXPECT_EQ(out, kDisplayWhite) << label;
    }
    // A DeviceN colourant naming the DeviceN space itself: no colour; Cyan
    // still by formula.
    std::array<DisplayColour, kDisplayedColourants> colourants;
    deviceNColourantColours(root, space("devn-self", links), colourants);
    EXPECT_EQ(hex(colourants[0]), "FFFFFFFF");
    EXPECT_EQ(hex(colourants[1]), "FF00FFFF");
    // A separation whose alternate is a DeviceN naming the separation.
    EXPECT_TRUE(colourSpaceValuesToDisplayRgb(root, space("sep-via-devn", links), {1.0}, out));
    EXPECT_EQ(hex(out), "FFFFFFFF");
    // Thirty DeviceN spaces each naming ten others end after a bounded
    // number of links (the walk would branch ten times a level, eight
    // levels deep, and not end within the test's time limit).
    deviceNColourantColours(root, space("fan-F0", links), colourants);
    for (DisplayColour c : colourants)
        EXPECT_EQ(hex(c), "FFFFFFFF");
    EXPECT_TRUE(colourSpaceValuesToDisplayRgb(root, space("fan-F3", links),
                                              std::vector<double>(10, 1.0), out));
}

TEST_F(ResourceTextsTest, ColourTexts) {
    const struct {
        const char* colour;
        const char* value;
        const char* description;
        const char* pattern;
    } cases[] = {
        {"cmyk-black", "0c 0m 0y 100k", "", ""},
        {"grey-0", "100%", "", ""},
        {"rgb", "25r 50g 100b", "", ""},
        {"lab", "50 10 -20", "", ""},
        {"gold-half", "50%", "Overprinting Gold", ""},
        {"devn-3", "50% 100% 25%", "", ""},
        {"indexed", "100r 0g 0b", "", ""},
        {"indexed-nobase", "", "", ""},
        {"sep-empty", "", "", ""},
        {"space-wide", "", "", ""},
        {"pattern-shading", "", "", "(Shading #1)"},
        {"pattern-noshading", "", "", "(Shading #0)"},
        {"pattern-double", "", "", "(Shading #0)"},
        {"pattern-string", "", "", ""},
        {"tiling-coloured", "", "", "Coloured"},
        {"tiling-uncoloured", "", "", "Uncoloured"},
        {"overprint-only", "", "Overprinting ", ""},
        {"named-only", "", "Registration", ""},
    };
    for (const auto& c : cases) {
        const AnalysisColour k = colour(c.colour);
        EXPECT_EQ(colourValueText(*structure, k).str(), c.value) << c.colour;
        EXPECT_EQ(colourDescription(k).str(), c.description) << c.colour;
        EXPECT_EQ(patternKindText(k).str(), c.pattern) << c.colour;
    }
    // The value text of a colour in a space given apart from it.
    EXPECT_EQ(colourSpaceValueText(*structure, space("devn-3"), colour("rgb")).str(),
              "25% 50% 100%");
}

TEST_F(ResourceTextsTest, ShadingFontAndFilterTexts) {
    const struct {
        const char* shading;
        const char* name;
    } shadings[] = {{"axial-3", "Axial"},          {"radial-1", "Radial"},
                    {"mesh", "Coons Patch Mesh"},  {"type-0", ""},
                    {"type-9", "Repeated Vector"}, {"type-double", "Radial"}};
    for (const auto& c : shadings)
        EXPECT_EQ(shadingTypeName(shading(c.shading)).str(), c.name) << c.shading;
    EXPECT_EQ(shadingTypeName(AnalysisShading()).str(), "");

    const std::pair<const char*, const char*> fonts[] = {{"Type1", "Type 1"},
                                                         {"MMType1", "Multiple Master"},
                                                         {"Type3", "Type 3"},
                                                         {"TrueType", "TrueType"},
                                                         {"CIDFontType0", "Type 1 (CID)"},
                                                         {"CIDFontType2", "TrueType (CID)"},
                                                         {"OpenType", "OpenType"},
                                                         {"type1", "Unknown"},
                                                         {"", "Unknown"}};
    for (const auto& [type, name] : fonts)
        EXPECT_EQ(fontTypeName(type).str(), name) << type;
    const std::pair<const char*, const char*> embedding[] = {
        {"subset", "Embedded Subset"}, {"embedded", "Embedded"}, {"bare", "Not Embedded"}};
    for (const auto& [font, text] : embedding)
        EXPECT_EQ(fontEmbeddingText(labelled<AnalysisFont>(*structure, "fonts", font)).str(), text);

    const std::pair<const char*, const char*> filters[] = {{"ASCIIHexDecode", "ASCIIHex"},
                                                           {"ASCII85Decode", "ASCII85"},
                                                           {"CCITTFaxDecode", "CCITT"},
                                                           {"LZWDecode", "LZW"},
                                                           {"RunLengthDecode", "RLE"},
                                                           {"FlateDecode", "ZIP"},
                                                           {"JBIG2Decode", "JBIG2"},
                                                           {"JPXDecode", "JPEG2000"},
                                                           {"DCTDecode", "JPEG"},
                                                           {"Crypt", "-"},
                                                           {"flatedecode", "-"}};
    for (const auto& [filter, text] : filters)
        EXPECT_EQ(filterShortName(filter).str(), text) << filter;
}

TEST_F(ResourceTextsTest, DisplayColours) {
    const struct {
        const char* colour;
        bool ok;
        const char* rgb;
    } cases[] = {
        {"cmyk-black", true, "FF000000"},
        {"grey-0", true, "FF000000"},
        {"rgb", true, "FF3F7FFF"},
        // Gold at half: the alternate (0, .2, .6, .1) times 0.5 in CMYK.
        {"gold-half", true, "FFF2DAA9"},
        // From white: Cyan at 50 % takes 127 of red; Gold (E5B75B) at 100 %
        // takes 26, 72, 164; Navy (00007F) at 25 % takes 63, 63, 32.
        {"devn-3", true, "FF27783B"},
        {"indexed", true, "FFFF0000"},
        {"indexed-nobase", false, "FFFFFFFF"},
        {"no-space-1", true, "FF7F7F7F"},
        {"no-space-3", true, "FFFF0000"},
        {"no-space-4", true, "FF000000"},
        {"no-space-2", false, "12345678"},
        {"pattern-shading", false, "12345678"},
    };
    for (const auto& c : cases) {
        DisplayColour out = 0x12345678;
        EXPECT_EQ(colourToDisplayRgb(*structure, colour(c.colour), out), c.ok) << c.colour;
        EXPECT_EQ(hex(out), c.rgb) << c.colour;
    }

    const struct {
        const char* space;
        std::vector<double> values;
        bool ok;
        const char* rgb;
    } spaces[] = {
        // An additive alternate takes 1 − (1 − v)·t: full tint is the
        // alternate's values, none is white, half lies between.
        {"sep-navy", {1.0}, true, "FF00007F"},
        {"sep-navy", {0.0}, true, "FFFFFFFF"},
        {"sep-navy", {0.5}, true, "FF7F7FBF"},
        {"sep-noalt", {1.0}, false, "FFFFFFFF"},
        {"pattern", {1.0}, false, "FFFFFFFF"},
        {"no-family", {1.0}, false, "FFFFFFFF"},
        {"devn-none", {1.0}, true, "FFFFFFFF"},
        {"cmyk", {2.0, -1.0, 0.0, 0.0}, true, "FF00FFFF"}, // channels kept in 0…255
    };
    for (const auto& c : spaces) {
        DisplayColour out = 0;
        EXPECT_EQ(colourSpaceValuesToDisplayRgb(*structure, space(c.space), c.values, out), c.ok)
            << c.space;
        EXPECT_EQ(hex(out), c.rgb) << c.space;
    }
    DisplayColour out = 0;
    EXPECT_FALSE(colourSpaceValuesToDisplayRgb(*structure, AnalysisColourSpace(), {1.0}, out));
    EXPECT_EQ(out, kDisplayWhite);

    std::array<DisplayColour, kDisplayedColourants> colourants;
    deviceNColourantColours(*structure, space("devn-12"), colourants);
    const char* const expected[] = {"FF00FFFF", "FFFF00FF", "FFFFFF00", "FF000000", "FFE5B75B",
                                    "FF00007F", "FFFFFFFF", "FFFFFFFF", "FFFFFFFF", "FFFFFFFF"};
    for (std::size_t i = 0; i < kDisplayedColourants; ++i)
        EXPECT_EQ(hex(colourants[i]), expected[i]) << i;
}

TEST_F(ResourceTextsTest, ShadingSamples) {
    std::vector<DisplayColour> samples;
    shadingSampleColours(*structure, shading("axial-3"), samples, 16);
    ASSERT_EQ(samples.size(), 16u);
    EXPECT_EQ(hex(samples[0]), "FFFF0000");
    EXPECT_EQ(hex(samples[15]), "FF0000FF");
    // Samples 1 to 7 lie between red and green (no blue), 8 to 14 between
    // green and blue (no red).
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(displayBlue(samples[i]) == 0 && displayRed(samples[i]) > 0) << i;
    for (int i = 8; i <= 14; ++i)
        EXPECT_TRUE(displayRed(samples[i]) == 0 && displayBlue(samples[i]) > 0) << i;
    EXPECT_EQ(hex(samples[1]), "FFDD2200"); // d = 2/15: 255 − trunc(255·2/15)

    shadingSampleColours(*structure, shading("radial-1"), samples, 10);
    for (DisplayColour c : samples)
        EXPECT_EQ(hex(c), "FF0000FF");
    shadingSampleColours(*structure, shading("no-stops"), samples, 4);
    EXPECT_EQ(samples, std::vector<DisplayColour>(4, kDisplayWhite));
}

// The Lab formula against Little CMS: the same Lab values (D65 white) made
// XYZ by the library, adapted to its D50 connection space and transformed to
// sRGB: at most two levels apart on every channel. (The library's Lab
// profiles take every Lab value as D50, so they are no reference here.)
TEST_F(ResourceTextsTest, LabAgreesWithLittleCms) {
    const cmsCIEXYZ d65 = {0.95047, 1.0, 1.08883};
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(xyz, TYPE_XYZ_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_NE(transform, nullptr);
    const cmsCIELab samples[] = {{0, 0, 0},      {100, 0, 0},  {50, 0, 0},   {50, 20, -30},
                                 {70, -20, 40},  {30, 10, 10}, {85, 5, 60},  {60, 40, 20},
                                 {40, -10, -30}, {90, -5, -5}, {20, 5, -15}, {75, 10, 15}};
    for (const cmsCIELab& sample : samples) {
        cmsCIEXYZ atD65, atD50;
        cmsLab2XYZ(&d65, &atD65, &sample);
        cmsAdaptToIlluminant(&atD50, &d65, cmsD50_XYZ(), &atD65);
        unsigned char reference[3];
        cmsDoTransform(transform, &atD50, reference, 1);
        const DisplayColour ours = labToDisplayRgb(sample.L, sample.a, sample.b);
        const int got[3] = {displayRed(ours), displayGreen(ours), displayBlue(ours)};
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(got[c] - int(reference[c])), 2)
                << "Lab " << sample.L << " " << sample.a << " " << sample.b << " channel " << c
                << ": " << got[c] << " against " << int(reference[c]);
        EXPECT_EQ(ours >> 24, 0xFFu);
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(xyz);
    cmsCloseProfile(srgb);
}

} // namespace resource_texts_test
