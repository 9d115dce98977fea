// The page-item, text and vector, and ink-weight checks on the real files of
// tests/data/preflight (item_fixtures.py): each fixture goes through the
// check run as the check job runs it, with checks-2.mvs (some limits moved
// where a test reads a measured value through a problem's argument), and
// the records are compared with what the fixture's geometry and colours
// give. The ink expectations are computed here from the sizes: the render
// draws two pixels per point and the window is the default sample size.
#include "Analyse/BPageItem.h"
#include "Checks/AJobChecker.h"
#include "Document/LPdfPDFDoc.h"
#include "EngineTestSupport.h"
#include "PDFPreflight.h"
#include "PreflightFixtures.h"
#include "PreflightProfileSupport.h"
#include "Runs/CheckRun.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/RunSupport.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace item_and_ink_fixtures_test {

using preflightfixtures::FixtureFolder;
using preflightprofiles::DataText;

namespace {

// What one record said.
struct Finding {
    std::string key;
    int32_t severity = 0;
    std::vector<std::string> arguments;
    std::string headerValue;
    // Pages of the page items it points at (fonts and colours have none).
    std::vector<int32_t> pages;
    size_t objects = 0;
};

std::vector<Finding> Snapshot(const AJobChecker& inChecker) {
    std::vector<Finding> findings;
    for (const auto& record : inChecker.Problems().records()) {
        if (record->role() == kProblemGroupHeader)
            continue;
        Finding f;
        f.key = record->key().str();
        f.severity = record->severity();
        for (const ucomposed_string& argument : record->details().arguments)
            f.arguments.push_back(
                argument.render([](const ustring& inText) { return inText; }).str());
        f.headerValue = record->details().headerValue.text.str();
        for (const auto& [address, holder] : record->objects())
            if (holder->type() == typeid(BPageItem))
                f.pages.push_back(reinterpret_cast<const BPageItem*>(holder->address())->pageIndex);
        std::sort(f.pages.begin(), f.pages.end());
        f.objects = record->objects().size();
        findings.push_back(std::move(f));
    }
    return findings;
}

using Tables = preflightprofiles::RunTables;

// checks-2.mvs with the named checks replaced (each a JSON object).
umessage Checks2(const std::map<std::string, std::string>& inChanges = {}) {
    umessage profile = enginetest::Record(DataText("checks-2.mvs"));
    umessage checks;
    profile.get_message_at("checks", 0, checks);
    for (const auto& [key, json] : inChanges) {
        checks.erase(ustring(key));
        checks.append<umessage>(ustring(key), umessage_details::type_message,
                                std::make_shared<umessage>(enginetest::Record(json)));
    }
    profile.erase("checks");
    profile.append<umessage>("checks", umessage_details::type_message,
                             std::make_shared<umessage>(checks));
    return profile;
}

// Runs the fixture through the check run with the ticket and the profile.
std::vector<Finding> CheckFixture(const std::string& inFixture, const umessage& inProfile,
                                  const std::string& inTicket = "none.json") {
    const Tables& tables = Tables::Get();
    umessage context;
    testsupport::LogSinkGuard quiet(nullptr);
    PDFPreflight engine(&context);
    engine.settings().setTables(&tables.descriptions, &tables.standards);
    engine.settings().setResourceLocator(tables.resources.locator());
    umessage ticket = enginetest::Record(DataText("tickets/" + inTicket));
    ticket.append<umessage>("mvs", umessage_details::type_message,
                            std::make_shared<umessage>(inProfile));
    const WTicketT profile(std::make_shared<umessage>(ticket));
    std::vector<Finding> findings;
    umessage report;
    SettingsBinding binding(engine.settings(), profile, SettingsBinding::kRun);
    std::shared_ptr<LPdfPDFDoc> doc = OpenRunDocument(
        UFileSpecCore(ustring(FixtureFolder::Get().file(inFixture + ".pdf"))), engine.context());
    ScopedCheckRunObserver observer([&](const AJobChecker& inChecker, const CheckRunTimes&) {
        findings = Snapshot(inChecker);
    });
    RunPreflight(engine, *doc, report, true);
    return findings;
}

std::vector<const Finding*> All(const std::vector<Finding>& inFindings, const std::string& inKey) {
    std::vector<const Finding*> out;
    for (const Finding& f : inFindings)
        if (f.key == inKey)
            out.push_back(&f);
    return out;
}

// The one record of a key on a page (-1: any page).
const Finding* OnPage(const std::vector<Finding>& inFindings, const std::string& inKey,
                      int32_t inPage = -1) {
    for (const Finding* f : All(inFindings, inKey))
        if (inPage < 0 || std::find(f->pages.begin(), f->pages.end(), inPage) != f->pages.end())
            return f;
    return nullptr;
}

// The value the check reports for a solid patch of inSide points whose
// plates all carry 100 %, over the default window: the window is
// trunc(2 x 40.0879434) pixels made odd, the patch 2 pixels per point; the
// mean over the window, summed over the plates, rounded as reported.
int32_t PatchCoverage(double inSide, int inPlates, double inPercent = 100) {
    const double window = double(int64_t(std::trunc(2 * 40.0879434)) | 1);
    const double side = std::min(2 * inSide, window);
    const double mean = inPercent * side * side / (window * window);
    return int32_t(mean * inPlates + 0.5);
}

class ItemAndInkFixtures : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FixtureFolder::Get().failure().empty()) << FixtureFolder::Get().failure();
        ASSERT_TRUE(Tables::Get().failure().empty()) << Tables::Get().failure();
    }
};

TEST_F(ItemAndInkFixtures, InkWeightFollowsThePatchAndTheWindow) {
    // The TAC limits low enough that every inked page shows its value.
    const std::vector<Finding> run = CheckFixture(
        "ink-tac", Checks2({{"InkWeightTAC", R"({"sev":"fault","warn":50,"fault":330})"},
                            {"OutOfPrintArea", R"({"sev":"note"})"}}));
    // Page 1: the window fits inside the 100 pt patch: the full 400 %.
    const Finding* page1 = OnPage(run, "InkWeightTAC", 0);
    ASSERT_NE(page1, nullptr);
    EXPECT_EQ(page1->arguments.at(0), std::to_string(PatchCoverage(100, 4)));
    EXPECT_EQ(page1->arguments.at(0), "400");
    EXPECT_EQ(page1->arguments.at(2), "1");
    EXPECT_EQ(page1->severity, 4);
    // Page 2: the 20 pt patch fills 40 x 40 of the 81 x 81 window.
    const Finding* page2 = OnPage(run, "InkWeightTAC", 1);
    ASSERT_NE(page2, nullptr);
    EXPECT_EQ(page2->arguments.at(0), std::to_string(PatchCoverage(20, 4)));
    EXPECT_EQ(page2->arguments.at(0), "98");
    EXPECT_EQ(page2->severity, 3);
    // Page 3: 340 % outside the bleed box crosses the fault limit there,
    // but ink outside the print area rises no higher than OutOfPrintArea.
    const Finding* page3 = OnPage(run, "InkWeightTAC", 2);
    ASSERT_NE(page3, nullptr);
    EXPECT_EQ(page3->arguments.at(0), std::to_string(PatchCoverage(80, 4, 85)));
    EXPECT_EQ(page3->severity, 2);
    // The bleed zone of page 1 carries K 20 %; those of pages 2 and 3 none.
    std::vector<int32_t> emptyBleed;
    for (const Finding* f : All(run, "EmptyBleedArea"))
        emptyBleed.insert(emptyBleed.end(), f->pages.begin(), f->pages.end());
    std::sort(emptyBleed.begin(), emptyBleed.end());
    EXPECT_EQ(emptyBleed, (std::vector<int32_t>{1, 2}));
}

TEST_F(ItemAndInkFixtures, ASampleSizeWithOneExtentSwitchesTheWindowOff) {
    // Only the horizontal extent: no window, so the 20 pt patch reads its
    // full 400 % as the 100 pt one does.
    const std::vector<Finding> run = CheckFixture(
        "ink-tac",
        Checks2({{"InkWeightTAC", R"({"sev":"fault","warn":50,"fault":330})"},
                 {"Setting_TACSampleSize", R"({"sev":"parameter","warn":40.0879434})"}}));
    for (int32_t page : {0, 1}) {
        const Finding* tac = OnPage(run, "InkWeightTAC", page);
        ASSERT_NE(tac, nullptr) << page;
        EXPECT_EQ(tac->arguments.at(0), "400") << page;
    }
}

TEST_F(ItemAndInkFixtures, InkWeightWithTheProfilesFixLimit) {
    const std::vector<Finding> run = CheckFixture("ink-tac", Checks2());
    // Page 1: 400 - 300 is above the fix limit 80: a fault that no fix tries.
    const Finding* page1 = OnPage(run, "InkWeightTAC", 0);
    ASSERT_NE(page1, nullptr);
    EXPECT_EQ(page1->severity, 4);
    EXPECT_EQ(page1->arguments.at(1), "300");
    EXPECT_EQ(page1->headerValue,
              "An attempt to fix the problem will not be made as the ink weight is over the fix "
              "limit.");
    EXPECT_NE(OnPage(run, "InkWeightShadow", 0), nullptr);
    // Page 2 stays under 300; page 3 (340 - 300 = 40, under the fix limit)
    // is held at the OutOfPrintArea note.
    EXPECT_EQ(OnPage(run, "InkWeightTAC", 1), nullptr);
    const Finding* page3 = OnPage(run, "InkWeightTAC", 2);
    ASSERT_NE(page3, nullptr);
    EXPECT_LE(page3->severity, 2);
    EXPECT_TRUE(page3->headerValue.empty());
    EXPECT_EQ(OnPage(run, "InkWeightShadow", 2), nullptr);
}

TEST_F(ItemAndInkFixtures, APageWithoutBleedZoneNeverHasAnEmptyBleed) {
    const std::vector<Finding> run = CheckFixture("ink-trim-is-bleed", Checks2());
    EXPECT_TRUE(All(run, "EmptyBleedArea").empty());
    EXPECT_TRUE(All(run, "TACCouldntRenderPage").empty());
}

TEST_F(ItemAndInkFixtures, AMonoJobReportsTheMeanOfItsPlates) {
    // Black and Gold at 100 % in one area: 200 % summed, 100 % as the mean.
    const auto tacOf = [](const std::vector<Finding>& inRun) {
        const Finding* f = OnPage(inRun, "InkWeightTAC", 0);
        return f != nullptr ? f->arguments.at(0) : std::string("<none>");
    };
    const umessage low = Checks2({{"InkWeightTAC", R"({"sev":"warn","warn":50})"}});
    EXPECT_EQ(tacOf(CheckFixture("ink-black-and-spot", low)),
              std::to_string(PatchCoverage(150, 2)));
    EXPECT_EQ(tacOf(CheckFixture("ink-black-and-spot", low, "mono.json")),
              std::to_string(PatchCoverage(150, 1)));
}

TEST_F(ItemAndInkFixtures, LinesFlatnessRichBlackAndPoints) {
    const std::vector<Finding> run = CheckFixture("items-lines", Checks2());
    // Only the 0.2 pt line is a hairline: the 0.25 pt one sits on the limit,
    // and the 0.1 pt one strokes in its fill's colour, so it is no line.
    const Finding* hairline = OnPage(run, "Hairline");
    ASSERT_NE(hairline, nullptr);
    EXPECT_EQ(All(run, "Hairline").size(), 1u);
    EXPECT_EQ(hairline->objects, 1u);
    // The rule lies well inside the page: its findings are not held at the
    // OutOfPrintArea note.
    EXPECT_EQ(hairline->severity, 3);
    const Finding* solid = OnPage(run, "SolidLineTooSmall");
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(All(run, "SolidLineTooSmall").size(), 1u);
    EXPECT_EQ(solid->objects, 1u);
    EXPECT_EQ(solid->arguments, std::vector<std::string>{"0.3"});
    EXPECT_EQ(solid->severity, 3);
    EXPECT_TRUE(All(run, "ScreenedLineTooSmall").empty());
    const Finding* flatness = OnPage(run, "MaxFlatness");
    ASSERT_NE(flatness, nullptr);
    EXPECT_EQ(flatness->arguments, std::vector<std::string>{"10"});
    EXPECT_TRUE(All(run, "MinFlatness").empty());
    const Finding* rich = OnPage(run, "MaxBlackOnVector");
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->arguments, std::vector<std::string>{"95"});
    const Finding* points = OnPage(run, "TooManyPointsOnPath");
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->arguments, (std::vector<std::string>{"100", "160"}));
}

TEST_F(ItemAndInkFixtures, TextRuns) {
    const std::vector<Finding> run = CheckFixture("items-text", Checks2());
    EXPECT_EQ(All(run, "StrokedText").size(), 1u);
    // The 4 pt one-plate text: one problem from each step of the size check.
    const Finding* solid = OnPage(run, "SolidTextTooSmall");
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->arguments, std::vector<std::string>{"5.0"});
    const Finding* knockout = OnPage(run, "MinTextSizeFor1PlateKnockout");
    ASSERT_NE(knockout, nullptr);
    EXPECT_EQ(knockout->arguments, std::vector<std::string>{"6.0"});
    // 80 % wide is 1 / 0.8 - 1 = 25 % non-proportional, above the limit 20.
    const Finding* scaled = OnPage(run, "TextNonPropScaled");
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->arguments, std::vector<std::string>{"20"});
    const Finding* rich = OnPage(run, "MaxBlackOnText");
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->arguments, std::vector<std::string>{"95"});
    // Courier, not Courier-Bold.
    EXPECT_EQ(All(run, "CourierUsed").size(), 1u);
    EXPECT_EQ(All(run, "OverprintModeSetToOne").size(), 1u);
    EXPECT_EQ(All(run, "WhiteTextOverprint").size(), 1u);
    EXPECT_TRUE(All(run, "LightTextOverprint").empty());
}

TEST_F(ItemAndInkFixtures, ImagesPerPageAndObjectsOffThePage) {
    const std::vector<Finding> run = CheckFixture("items-pages", Checks2());
    const std::vector<const Finding*> images = All(run, "TooManyImages");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->pages, std::vector<int32_t>{0});
    EXPECT_EQ(images[0]->arguments, (std::vector<std::string>{"3", "2"}));
    // Past the media box on both pages, recorded once.
    EXPECT_EQ(All(run, "ObjectsOffPage").size(), 1u);
}

} // namespace

} // namespace item_and_ink_fixtures_test
