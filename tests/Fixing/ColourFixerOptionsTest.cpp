// The options of the colour conversion that the plan hands the colour
// fixer: black-point compensation (the flag of the intent setting) and what
// counts as a pure process colour of a vector object (the secondaries flag
// and the tolerance of the pure-colour setting). Each changes the colours
// the fixed page is painted with.
#include "ColourFixerSupport.h"
#include "Fixing/CPdfColorFixer.h"

#include "../support/numbered_pdf.h"

#include <vector>

namespace {

using namespace colourfix;

// One page of three squares: cyan with 2 % magenta and 1 % black, blue
// (cyan and magenta), and RGB black.
std::string SquaresPdf() {
    const std::string content = "1 0.02 0 0.01 k 0 0 10 10 re f\n"
                                "1 1 0 0 k 10 0 10 10 re f\n"
                                "0 0 0 rg 20 0 10 10 re f\n";
    return testpdf::BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 10] /Contents 4 0 R >>",
        testpdf::StreamObject("", content),
    });
}

// A CMYK job whose DeviceCMYK vectors and DeviceRGB are converted: the
// CMYK working space differs from the output profile, so every CMYK
// colour moves unless it is kept.
FixPlan SquaresPlan() {
    FixPlan plan = CMYKPlan();
    plan.cmykWorkingSpacePath = kOtherCMYKProfile.c_str();
    plan.fixCMYKVectorNoOutputIntent = true;
    plan.fixDeviceRGB = true;
    return plan;
}

// The operands of each colour-setting operator of the fixed page, in order.
std::vector<std::string> FixedColours(FixPlan& ioPlan) {
    doctest::TempFolder folder;
    auto doc = doctest::Open(folder.Write("squares.pdf", SquaresPdf()));
    EXPECT_TRUE(doc);
    if (!doc)
        return {};
    CPdfColorFixer fixer(*doc, ioPlan);
    fixer.PerformColorFixes();
    std::vector<std::string> colours;
    std::string operands;
    for (const std::string& token : cmykpam::Tokens(doctest::PageText(*doc, 0))) {
        if (token == "k" || token == "rg" || token == "g" || token == "sc" || token == "scn") {
            colours.push_back(operands + token);
            operands.clear();
        } else if (token == "re" || token == "f" || token.front() == '/' || token == "cs") {
            operands.clear();
        } else {
            operands += token + " ";
        }
    }
    EXPECT_EQ(colours.size(), 3u) << doctest::PageText(*doc, 0);
    colours.resize(3);
    return colours;
}

} // namespace

TEST(ColourFixerOptions, PureColourSettingsDecideWhatIsKept) {
    FixPlan plain = SquaresPlan();
    const std::vector<std::string> converted = FixedColours(plain);
    // Without the settings both CMYK squares are converted.
    EXPECT_NE(converted[0], "1 0.02 0 0.01 k");
    EXPECT_NE(converted[1], "1 1 0 0 k");

    struct Case {
        const char* name;
        bool secondaries;
        int32_t tolerance;
        bool keepsNearCyan;
        bool keepsBlue;
    };
    const Case cases[] = {
        {"tolerance 3 %", false, 3, true, false},
        {"tolerance 1 %", false, 1, false, false},
        {"secondaries", true, 0, false, true},
        {"both", true, 3, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixPlan plan = SquaresPlan();
        plan.pureVectorWarnFlag = c.secondaries;
        plan.pureVectorFaultValue = c.tolerance;
        const std::vector<std::string> colours = FixedColours(plan);
        EXPECT_EQ(colours[0] == "1 0.02 0 0.01 k", c.keepsNearCyan) << colours[0];
        EXPECT_EQ(colours[1] == "1 1 0 0 k", c.keepsBlue) << colours[1];
        // RGB is never a pure process colour.
        EXPECT_EQ(colours[2], converted[2]);
    }

    // Converting pure colours as well overrides both.
    FixPlan convertAll = SquaresPlan();
    convertAll.convertPureVectorColours = true;
    convertAll.pureVectorWarnFlag = true;
    convertAll.pureVectorFaultValue = 3;
    EXPECT_EQ(FixedColours(convertAll), converted);
}

TEST(ColourFixerOptions, IntentFlagTurnsOnBlackPointCompensation) {
    FixPlan plain = SquaresPlan();
    FixPlan compensated = SquaresPlan();
    compensated.conversionIntentWarnFlag = true;
    const std::vector<std::string> without = FixedColours(plain);
    const std::vector<std::string> with = FixedColours(compensated);
    // The RGB black is mapped onto the output's own black point.
    EXPECT_NE(without[2], with[2]);
}
