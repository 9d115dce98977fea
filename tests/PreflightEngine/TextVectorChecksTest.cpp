// The per-item checks of text runs and vectors as the page-item walk calls
// them: text size by how the colour prints and the knockout sizes with
// their running minima, white, grey and light overprint and black
// knockout, non-proportional scaling (mirrored and zero included) and the
// ink weight of text.
#include "Checks/ColourCheckSettings.h"
#include "Checks/ItemChecks.h"
#include "PageItemRun.h"

#include <gtest/gtest.h>

#include <functional>

using pageitems::ItemRun;

namespace {

// One row of the table. The build function puts items into a fresh run before the walk, and the
// findings are the recorded keys in order, followed by ": " and the argument where there is one.
struct ItemCase {
    const char* name;
    std::string checks;
    // Marks a mono job, in which the black knockout and ink weight checks are expected to stay
    // silent.
    bool mono;
    std::function<void(ItemRun&)> build;
    std::vector<std::string> findings;
};

} // namespace

TEST(TextVectorChecks, EachRunRecordsTheKeysOfItsFacts) {
    // The limits differ from key to key, so the argument in a finding shows which limit was
    // applied. Text of 6.5 pt on two plates, for instance, is under the 9 for separated text and
    // the 8 for two-plate knockout and records both.
    const std::string sizes = R"({"SolidTextTooSmall":{"sev":"warn","warn":5},
        "ScreenedTextTooSmall":{"sev":"warn","warn":7},
        "SeparatedTextTooSmall":{"sev":"warn","warn":9},
        "MinTextSizeFor1PlateKnockout":{"sev":"fault","fault":6},
        "MinTextSizeFor2PlateKnockout":{"sev":"warn","warn":8},
        "MinTextSizeForWhiteKnockout":{"sev":"warn","warn":10},
        "StrokedText":{"sev":"warn"}})";
    // The light limits are percentages of ink: a grey value of 0.9 leaves about 10 %, which is
    // under 20.
    const std::string overprint = R"({"WhiteTextOverprint":{"sev":"warn"},
        "GreyTextOverprint":{"sev":"warn"},"BlackTextKnockout":{"sev":"warn","warn":95},
        "LightTextOverprint":{"sev":"warn","warn":20},"WhiteVectorOverprint":{"sev":"warn"},
        "GreyVectorOverprint":{"sev":"warn"},"BlackVectorKnockout":{"sev":"warn"},
        "LightVectorOverprint":{"sev":"warn","warn":20}})";
    // The limit is the deviation in percent, taken from the larger scale over the smaller: 0.8
    // gives 1 / 0.8 = 1.25, hence 25 %.
    const std::string scaling = R"({"TextNonPropScaled":{"sev":"warn","warn":10}})";
    // Two conditions have to be met: black above the parameter 95 and total ink above 250. The
    // argument names both, parameter first.
    const std::string ink = R"({"TextInkWeight":{"sev":"fault","fault":250,"PV":95}})";
    const std::vector<ItemCase> cases = {
        {"stroked text without a size",
         sizes,
         false,
         [](ItemRun& r) { r.Text(nullptr, -1).renderMode = 1; },
         {"StrokedText"}},
        {"5 pt black knocking out: the argument is the limit 6.0",
         sizes,
         false,
         [](ItemRun& r) { r.Text(r.Cmyk(0, 0, 0, 100), 5); },
         {"MinTextSizeFor1PlateKnockout: 6.0"}},
        {"solid 4 pt one-plate text: one problem per step",
         sizes,
         false,
         [](ItemRun& r) { r.Text(r.Cmyk(0, 0, 0, 100), 4); },
         {"SolidTextTooSmall: 5.0", "MinTextSizeFor1PlateKnockout: 6.0"}},
        {"overprinting text is not judged for knockout",
         sizes,
         false,
         [](ItemRun& r) { r.Text(r.Cmyk(0, 0, 0, 100), 4).fillOverprint = true; },
         {"SolidTextTooSmall: 5.0"}},
        {"screened two-plate text",
         sizes,
         false,
         [](ItemRun& r) { r.Text(r.Cmyk(40, 0, 0, 100), 6.5); },
         {"SeparatedTextTooSmall: 9.0", "MinTextSizeFor2PlateKnockout: 8.0"}},
        {"white CMYK text knocking out",
         sizes,
         false,
         [](ItemRun& r) { r.Text(r.Cmyk(0, 0, 0, 0), 12); },
         {}},
        {"small white CMYK text knocking out",
         sizes,
         false,
         [](ItemRun& r) { r.Text(r.Cmyk(0, 0, 0, 0), 9); },
         {"MinTextSizeForWhiteKnockout: 10.0"}},
        {"a pattern fill has no size check",
         sizes,
         false,
         [](ItemRun& r) {
             BColour* pattern = r.Cmyk(0, 0, 0, 100);
             // The ink values stay at plain black, which at 3 pt would fall below the solid and
             // one-plate limits; the pattern family alone keeps the size checks away.
             pattern->colourSpace = r.Space(BFamily::Pattern);
             r.Text(pattern, 3);
         },
         {}},
        {"white text overprinting is never light overprint",
         overprint,
         false,
         [](ItemRun& r) {
             // White has no ink and would pass for light as well, so the row makes sure that one
             // fact is not recorded under two keys.
             BTextRunItem& text = r.Text(r.Cmyk(0, 0, 0, 0), 12);
             text.whiteOverprint = true;
         },
         {"WhiteTextOverprint"}},
        {"grey overprint, black knockout and light overprint of text",
         overprint,
         false,
         [](ItemRun& r) {
             // The three facts are independent of each other, so a single run records three
             // findings.
             BTextRunItem& text = r.Text(r.Cmyk(0, 0, 0, 100), 12);
             text.greyOverprint = true;
             text.blackKnockout = true;
             text.overprintGreyValue = 0.9; // 9.9 % below the 20 % limit
         },
         {"GreyTextOverprint", "BlackTextKnockout: 95", "LightTextOverprint"}},
        {"no black knockout in a mono job",
         overprint,
         true,
         [](ItemRun& r) {
             // One text run and one plain item, so that the mono rule is tested for both knockout
             // keys.
             r.Text(r.Cmyk(0, 0, 0, 100), 12).blackKnockout = true;
             r.Add().blackKnockout = true;
         },
         {}},
        {"vectors: white, grey, black knockout and light",
         overprint,
         false,
         [](ItemRun& r) {
             // A grey value of 0.95 would be under the light limit, but the light finding expected
             // below comes from the second item.
             BPageItem& white = r.Add();
             white.whiteOverprint = true;
             white.overprintGreyValue = 0.95; // light, but white says it first
             BPageItem& other = r.Add();
             other.greyOverprint = true;
             other.blackKnockout = true;
             other.overprintGreyValue = 0.9;
         },
         {"WhiteVectorOverprint", "GreyVectorOverprint", "BlackVectorKnockout",
          "LightVectorOverprint"}},
        {"80 % horizontally is 25 % non-proportional",
         scaling,
         false,
         [](ItemRun& r) { r.Text(nullptr).horizontalScaling = 0.8; },
         {"TextNonPropScaled: 10"}},
        {"105 % is within 10 %",
         scaling,
         false,
         [](ItemRun& r) { r.Text(nullptr).horizontalScaling = 1.05; },
         {}},
        {"mirrored text is judged by its size",
         scaling,
         false,
         [](ItemRun& r) {
             // The sign is dropped before judging: -1 is proportional, while -0.5 gives 1 / 0.5 =
             // 2, or 100 % over, and exceeds the limit of 10.
             r.Text(nullptr).horizontalScaling = -1;
             r.Text(nullptr).horizontalScaling = -0.5;
         },
         {"TextNonPropScaled: 10"}},
        {"scaling 0 shows nothing and is not judged",
         scaling,
         false,
         [](ItemRun& r) { r.Text(nullptr).horizontalScaling = 0; },
         {}},
        {"rich black text of 300 % over K 95 and 250",
         ink,
         false,
         [](ItemRun& r) {
             // The colour adds up to 100 + 50 + 50 + 100 = 300; the ink fields are set by hand to
             // the same figures because the check works on them.
             BTextRunItem& text = r.Text(r.Cmyk(100, 50, 50, 100));
             text.totalInk = 300;
             text.blackInk = 100;
         },
         {"TextInkWeight: 95, 250"}},
        {"black at the parameter is not judged",
         ink,
         false,
         [](ItemRun& r) {
             // The total is again 300 and over the limit, so the black value alone decides: 95 is
             // not above 95.
             BTextRunItem& text = r.Text(r.Cmyk(100, 50, 55, 95));
             text.totalInk = 300;
             text.blackInk = 95;
         },
         {}},
        {"no ink weight of text in a mono job",
         ink,
         true,
         [](ItemRun& r) {
             BTextRunItem& text = r.Text(nullptr);
             text.totalInk = 300;
             text.blackInk = 100;
         },
         {}},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.name);
        ItemRun r(c.checks, c.mono);
        // The items must be in place before Walk, which runs the checks over them.
        c.build(r);
        r.Walk();
        EXPECT_EQ(r.Findings(), c.findings);
    }
}

// Calls CheckTextSize directly with one TextSizeChecks object that is carried from run to run, so
// the minima gather over several texts. They are kept for sizes that break no limit too.
TEST(TextVectorChecks, RunningMinimaKeepTheSmallestSizeOfEachSetting) {
    ItemRun r(R"({"SolidTextTooSmall":{"sev":"warn","warn":5},
        "MinTextSizeFor1PlateKnockout":{"sev":"warn","warn":6}})");
    TextSizeChecks checks;
    // The settings are indexed by kind. The screened slot is left without one, which the last
    // expectation relies on.
    checks.settings[TextSizeChecks::kSolid] =
        r.run.settings.getSetting(ustring("SolidTextTooSmall"));
    checks.settings[TextSizeChecks::kOnePlate] =
        r.run.settings.getSetting(ustring("MinTextSizeFor1PlateKnockout"));
    BColour* black = r.Cmyk(0, 0, 0, 100);
    // The smallest size stands in the middle, so neither the first nor the last value would pass
    // for the minimum. Even 7 is above both limits.
    for (double size : {12.0, 7.0, 9.0}) {
        BTextRunItem& text = r.Text(black, size);
        r.run.checker->CheckTextSize(text, checks);
    }
    // Overprinting text knocks nothing out: its 3 pt lower the solid minimum and leave the
    // one-plate minimum at 7.
    BTextRunItem& overprinting = r.Text(black, 3);
    overprinting.fillOverprint = true;
    r.run.checker->CheckTextSize(overprinting, checks);
    EXPECT_EQ(checks.minimum[TextSizeChecks::kSolid], 3.0);
    EXPECT_EQ(checks.minimum[TextSizeChecks::kOnePlate], 7.0);
    // The largest double is the starting value and means that no size was taken for this kind.
    EXPECT_EQ(checks.minimum[TextSizeChecks::kScreened], std::numeric_limits<double>::max());
}
