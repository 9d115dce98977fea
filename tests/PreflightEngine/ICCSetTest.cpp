// The generated ICC profile set: every profile opens with its class and
// colour space, every press profile reproduces its characterisation data and
// holds its total ink limit, and a damaged copy is refused.
#include "EngineTestSupport.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "log_sink_guard.h"
#include "utils/file/ResourceFolders.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <sstream>

using enginetest::TempFolder;

namespace {

// Builds the path below the profile folder of the resources; the argument includes the colour
// subfolder, such as "CMYK/".
std::string ProfilePath(const std::string& relative) {
    return resources_folder().path().str() + "/Required/Profiles/" + relative;
}

// Ties a generated press profile to the base name of its characterisation file, without extension,
// and to its ink limit. The limit is the sum of the four inks in percent, so 400 would be full ink
// on all plates.
struct Press {
    const char* file;
    const char* ti3;
    double inkLimit;
};

const Press kPress[] = {
    {"FOGRA39L_coated.icc", "FOGRA39L", 330},
    {"FOGRA28L_webcoated.icc", "FOGRA28L", 300},
    {"FOGRA29L_uncoated.icc", "FOGRA29L", 300},
    {"FOGRA30L_uncoated_yellowish.icc", "FOGRA30L", 300},
    {"FOGRA40L_SC.icc", "FOGRA40L", 280},
    {"TR002_newsprint.icc", "TR002", 240},
    {"TR003_SWOP.icc", "TR003", 300},
    {"TR005_SWOP.icc", "TR005", 300},
    {"TR006_GRACoL.icc", "TR006", 320},
};

// Plain arrays of doubles, so that cmyk can be handed to the colour transform as it stands.
struct Patch {
    double cmyk[4];
    double lab[3];
};

// The CMYK and Lab columns of a characterisation file.
std::vector<Patch> ReadTi3(const std::string& path) {
    // A file that cannot be opened gives an empty list, which the caller catches by its minimum
    // number of patches.
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> fields;
    std::vector<Patch> patches;
    // The format section lists the column names and the data section holds the rows. The names
    // have to be complete before the first row, because values are matched to them by position.
    bool inFormat = false, inData = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        // Whole words are compared, so "BEGIN_DATA_FORMAT" is not mistaken for "BEGIN_DATA".
        if (first == "BEGIN_DATA_FORMAT") {
            inFormat = true;
        } else if (first == "END_DATA_FORMAT") {
            inFormat = false;
        } else if (inFormat) {
            fields.push_back(first);
            for (std::string w; words >> w;)
                fields.push_back(w);
        } else if (first == "BEGIN_DATA") {
            inData = true;
        } else if (first == "END_DATA") {
            // Stops at the end of the first data section; further tables in the same file are not
            // read.
            break;
        } else if (inData && !first.empty()) {
            std::vector<std::string> values{first};
            for (std::string w; words >> w;)
                values.push_back(w);
            // Zeroed first, so a column the file lacks reads as 0.
            Patch p{};
            // Bounded by the shorter of the two lists, so a short row or one with surplus values
            // is not read past its end.
            for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
                static const char* const kNames[] = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K",
                                                     "LAB_L",  "LAB_A",  "LAB_B"};
                // Indices 0 to 3 go to the inks and 4 to 6 to Lab: "LAB_A" is index 5 and lands in
                // lab[1]. Columns with other names are passed over.
                for (int k = 0; k < 7; ++k)
                    if (fields[i] == kNames[k])
                        (k < 4 ? p.cmyk[k] : p.lab[k - 4]) =
                            std::strtod(values[i].c_str(), nullptr);
            }
            patches.push_back(p);
        }
    }
    return patches;
}

} // namespace

// Opens each profile with lcms2 for class and colour space, then with the loader of the engine, so
// a profile that just one of them accepts still fails.
TEST(ICCSet, ProfilesOpenWithTheirClassAndSpace) {
    struct Case {
        std::string file;
        cmsProfileClassSignature cls;
        cmsColorSpaceSignature space;
    };
    std::vector<Case> cases = {
        {"CMYK/USWebCoatedSWOP.icc", cmsSigOutputClass, cmsSigCmykData},
        {"Gray/20 Dot Gain.icc", cmsSigOutputClass, cmsSigGrayData},
        {"Gray/Gray.icc", cmsSigDisplayClass, cmsSigGrayData},
        {"RGB/sRGB.icc", cmsSigDisplayClass, cmsSigRgbData},
        {"RGB/AdobeRGB1998.icc", cmsSigDisplayClass, cmsSigRgbData},
    };
    for (const Press& p : kPress)
        cases.push_back({std::string("CMYK/") + p.file, cmsSigOutputClass, cmsSigCmykData});
    for (const Case& c : cases) {
        cmsHPROFILE profile = cmsOpenProfileFromFile(ProfilePath(c.file).c_str(), "r");
        // Stops the test here, because the calls below need a valid handle.
        ASSERT_NE(profile, nullptr) << c.file << " is missing from the generated resources";
        EXPECT_EQ(cmsGetDeviceClass(profile), c.cls) << c.file;
        EXPECT_EQ(cmsGetColorSpace(profile), c.space) << c.file;
        cmsCloseProfile(profile);
        EXPECT_NE(UICCUtils::CreateProfileFromFile(ProfilePath(c.file)), nullptr) << c.file;
    }
    // The press profiles name their data.
    char description[256] = {};
    cmsHPROFILE fogra =
        cmsOpenProfileFromFile(ProfilePath("CMYK/FOGRA39L_coated.icc").c_str(), "r");
    ASSERT_NE(fogra, nullptr);
    cmsGetProfileInfoASCII(fogra, cmsInfoDescription, "en", "US", description, sizeof description);
    cmsCloseProfile(fogra);
    // The file name of the characterisation data inside the description shows what the profile was
    // built from.
    EXPECT_NE(std::string(description).find("FOGRA39L.ti3"), std::string::npos) << description;
    // 20 % gain at 50 %: the profile's 50 % gray prints as 70 % tone.
    cmsHPROFILE gray = cmsOpenProfileFromFile(ProfilePath("Gray/20 Dot Gain.icc").c_str(), "r");
    ASSERT_NE(gray, nullptr);
    // The curve belongs to the profile: it must not be freed here, and it has to be evaluated
    // before the profile is closed.
    cmsToneCurve* trc = static_cast<cmsToneCurve*>(cmsReadTag(gray, cmsSigGrayTRCTag));
    ASSERT_NE(trc, nullptr);
    double y = cmsEvalToneCurveFloat(trc, 0.5f);
    // Rescales the curve value so that 0.0275 counts as 0 and 1 stays 1, then turns lightness into
    // tone. For a tone of 0.70 the curve has to give about 0.0275 + 0.30 * 0.9725 = 0.319 at 0.5.
    EXPECT_NEAR(1.0 - (y - 0.0275) / (1 - 0.0275), 0.70, 0.005);
    cmsCloseProfile(gray);
}

// Checks both directions of each press profile: ink to Lab against the measured patches, and Lab
// to ink against the total ink limit.
TEST(ICCSet, PressProfilesReproduceTheirDataAndInkLimits) {
    cmsHPROFILE lab = cmsCreateLab4Profile(cmsD50_xyY());
    for (const Press& p : kPress) {
        SCOPED_TRACE(p.file);
        cmsHPROFILE press =
            cmsOpenProfileFromFile(ProfilePath(std::string("CMYK/") + p.file).c_str(), "r");
        ASSERT_NE(press, nullptr);
        // Read from the colour folder of the system, so the test needs the characterisation files
        // installed there.
        std::vector<Patch> patches = ReadTi3(std::string("/usr/share/color/icc/") + p.ti3 + ".ti3");
        // Guards against a missing or misread file, and with it against an average over no
        // patches.
        ASSERT_GT(patches.size(), 900u);
        // Absolute colorimetric keeps the paper white in the result, as the measured values do; a
        // relative intent would map white to the media and shift the comparison.
        cmsHTRANSFORM toLab = cmsCreateTransform(press, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL,
                                                 INTENT_ABSOLUTE_COLORIMETRIC, 0);
        ASSERT_NE(toLab, nullptr);
        double sum = 0;
        for (const Patch& patch : patches) {
            cmsCIELab out;
            cmsDoTransform(toLab, patch.cmyk, &out, 1);
            cmsCIELab measured{patch.lab[0], patch.lab[1], patch.lab[2]};
            sum += cmsDeltaE(&out, &measured);
        }
        cmsDeleteTransform(toLab);
        // The limit applies to the mean colour difference over the patches, so a single patch may
        // lie further off.
        EXPECT_LE(sum / patches.size(), 2.0);

        // Every colour the profile separates stays within the ink limit.
        cmsHTRANSFORM toCMYK = cmsCreateTransform(lab, TYPE_Lab_DBL, press, TYPE_CMYK_DBL,
                                                  INTENT_RELATIVE_COLORIMETRIC, 0);
        ASSERT_NE(toCMYK, nullptr);
        // Samples 21 lightness steps by 11 by 11 chroma steps, 2541 colours in all. Many are far
        // outside the gamut of a press, which also tests the ink limit where colours are clipped.
        // The channels come back in percent, so their plain sum is comparable with inkLimit.
        double most = 0;
        for (double L = 0; L <= 100; L += 5)
            for (double a = -100; a <= 100; a += 20)
                for (double b = -100; b <= 100; b += 20) {
                    cmsCIELab in{L, a, b};
                    double cmyk[4];
                    cmsDoTransform(toCMYK, &in, cmyk, 1);
                    most = std::max(most, cmyk[0] + cmyk[1] + cmyk[2] + cmyk[3]);
                }
        cmsDeleteTransform(toCMYK);
        // Within 1 % of the limit: the separation table is interpolated
        // between grid points, which may overshoot the limit set at them.
        EXPECT_LE(most, p.inkLimit * 1.01);
        // For a limit of 330 the largest sum found therefore has to lie between 305 and 333.3.
        EXPECT_GE(most, p.inkLimit - 25.0); // the limit is used, not far undershot
        cmsCloseProfile(press);
    }
    // Closed after the loop, as both transforms of every press profile use this one Lab profile.
    cmsCloseProfile(lab);
}

// Damages a copy in a temporary folder, so the generated profile stays intact for the other tests.
TEST(ICCSet, DamagedHeaderCopyIsRefused) {
    TempFolder folder;
    std::string damaged = folder.path() + "/Damaged.icc";
    std::string command = std::string("python3 ") + TS_TEST_DATA_DIR +
                          "/icc/cut_damaged_header.py '" + ProfilePath("CMYK/USWebCoatedSWOP.icc") +
                          "' " + damaged;
    // The script has to succeed first; otherwise a copy that was never written could pass for a
    // refused one.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(UICCUtils::CreateProfileFromFile(damaged), nullptr);
}
