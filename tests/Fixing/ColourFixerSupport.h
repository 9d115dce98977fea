// What the colour-fixer tests share: the fixtures of
// tests/data/fixing/colour_fixtures.py written once per run, plans of a
// CMYK and a grey job over Ghostscript's profiles, and Ghostscript renders
// compared by their mean ΔE.
#pragma once

#include "../Folmarin/document_fixture.h"
#include "Fixing/FixPlan.h"
#include "cmyk_pam.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace colourfix {

inline const std::string kCMYKProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
inline const std::string kOtherCMYKProfile = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
inline const std::string kRGBProfile = "/usr/share/color/icc/ghostscript/default_rgb.icc";
inline const std::string kGrayProfile = "/usr/share/color/icc/ghostscript/default_gray.icc";

// Mean ΔE (CIE76) that a conversion may leave between two renders through
// the same CMYK profile: the bound of the converter's own document tests.
constexpr double kMaxMeanDeltaE = 3.0;

// The folder holding the colour fixtures, written by their script on first
// use. A missing script or python3 fails the test that asks.
inline const std::string& FixtureDir() {
    static doctest::TempFolder folder;
    static const bool written = [] {
        const std::string script = std::string(TS_TEST_DATA_DIR) + "/fixing";
        const auto run = pdfroundtrip::RunProgram(
            {pdfroundtrip::kPython3, "-c",
             "import sys; sys.path.insert(0, sys.argv[1]); import colour_fixtures; "
             "colour_fixtures.write(sys.argv[2])",
             script, folder.Root()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.exitCode == 0;
    }();
    EXPECT_TRUE(written);
    return folder.Root();
}

inline std::string Fixture(const std::string& inName) {
    return FixtureDir() + "/" + inName;
}

// A process (CMYK) job with RGB, grey and CMYK working spaces.
inline FixPlan CMYKPlan() {
    FixPlan plan;
    plan.processProfilePath = kCMYKProfile.c_str();
    plan.cmykWorkingSpacePath = kCMYKProfile.c_str();
    plan.rgbWorkingSpacePath = kRGBProfile.c_str();
    plan.grayWorkingSpacePath = kGrayProfile.c_str();
    plan.conversionIntent = 1;
    return plan;
}

// A mono job: the grey profile is the output.
inline FixPlan MonoPlan() {
    FixPlan plan = CMYKPlan();
    plan.styleIsMono = true;
    plan.processProfilePath = kGrayProfile.c_str();
    return plan;
}

using cmykpam::Pam;

// A Ghostscript pamcmyk32 render at 36 dpi through the CMYK profile, of
// every page or of page inPage (1-based) alone; grey is rendered as black
// ink, as the converter writes it.
inline Pam RenderCMYK(const std::string& inPdf, const std::string& inOut, int inPage = 0) {
    std::vector<std::string> argv = {"gs",
                                     "-q",
                                     "-dNOPAUSE",
                                     "-dBATCH",
                                     "-dSAFER",
                                     "-sDEVICE=pamcmyk32",
                                     "-r36",
                                     "-dRenderIntent=1",
                                     "-dDeviceGrayToK=true",
                                     "-sDefaultGrayProfile=" + kGrayProfile,
                                     "-sOutputICCProfile=" + kCMYKProfile,
                                     "-sDefaultRGBProfile=" + kRGBProfile,
                                     "-sDefaultCMYKProfile=" + kCMYKProfile,
                                     "-sOutputFile=" + inOut};
    if (inPage > 0) {
        argv.push_back("-dFirstPage=" + std::to_string(inPage));
        argv.push_back("-dLastPage=" + std::to_string(inPage));
    }
    argv.push_back(inPdf);
    const auto result = pdfroundtrip::RunProgram(argv);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return cmykpam::ReadPam(doctest::ReadFile(inOut));
}

inline double MeanDeltaE(const Pam& inA, const Pam& inB) {
    return cmykpam::MeanDeltaE(kCMYKProfile.c_str(), inA, inB);
}

// qpdf --check passes and Ghostscript renders the file without an error.
inline void ExpectValidOutput(const std::string& inPdf, const std::string& inRenderPath) {
    const auto check = pdfroundtrip::RunProgram({"qpdf", "--check", inPdf});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto render = pdfroundtrip::RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                                  "-sDEVICE=pamcmyk32", "-r20", "-dPDFSTOPONERROR",
                                                  "-sOutputFile=" + inRenderPath, inPdf});
    EXPECT_EQ(render.exitCode, 0) << render.output;
    EXPECT_EQ(render.output.find("rror"), std::string::npos) << render.output;
}

} // namespace colourfix
