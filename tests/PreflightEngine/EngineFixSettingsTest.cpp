// The fixer over the engine's settings list: what the list resolves for a
// bound profile reaches the fixer's plan and questions.
#include "Runs/EngineFixSettings.h"
#include "../Folmarin/document_fixture.h"
#include "../support/numbered_pdf.h"
#include "EngineTestSupport.h"
#include "Fixing/PDFFixer.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

namespace {

using enginetest::ListFixture;

const char* kDescriptions = R"({
    "PDFTitleAbsent": {"type": "boolean", "defaults": {"sev": "ignore"}},
    "InkWeightTAC": {"type": "limitsHigh", "defaults": {"sev": "fault", "fault": 330, "warn": 300}},
    "ResTooHighContone": {"type": "limitsHigh", "defaults": {"sev": "warn", "warn": 600}},
    "Setting_WorkingSpaceProfiles": {"type": "stringParameter"}})";

TEST(EngineFixSettings, ResolvedSettingsReachThePlan) {
    testsupport::LogSinkGuard quiet(nullptr);
    doctest::TempFolder folder;
    auto document = doctest::Open(folder.Write(
        "job.pdf", testpdf::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"})));
    ASSERT_NE(document, nullptr);

    ListFixture f(kDescriptions);
    EngineFixSettings unbound(f.list);
    EXPECT_FALSE(unbound.getSetting("InkWeightTAC").exists());
    EXPECT_EQ(unbound.ticket(), nullptr);

    // The title fix is on in the profile although the report does not list
    // it; the ink limit keeps its default warn level and gets a fault level
    // of its own; the resolution check keeps its defaults, fix off.
    f.bind(R"({"mvs":{"checks":{"PDFTitleAbsent":{"sev":"warn","fix":1},
                                "InkWeightTAC":{"fault":320.5,"fix":2}}},
               "previous_report":{"problems":[{"what":"InkWeightTAC","fix":[1]},
                                              {"what":"ResTooHighContone","fix":[1]}]}})");
    EngineFixSettings settings(f.list);
    const FixSetting ink = settings.getSetting("InkWeightTAC");
    EXPECT_EQ(ink.name, "InkWeightTAC");
    EXPECT_EQ(ink.fix, 2);
    ASSERT_TRUE(ink.hasLimit(FixSetting::kFault));
    EXPECT_EQ(ink.limits[FixSetting::kFault], 320.5);
    EXPECT_FALSE(ink.hasLimit(FixSetting::kNote));
    EXPECT_FALSE(settings.getSetting("NoSuchCheck").exists());
    ASSERT_NE(settings.ticket(), nullptr);
    EXPECT_TRUE(settings.ticket()->has_field("previous_report"));

    PDFFixer fixer(*document, settings);
    EXPECT_EQ(fixer.fixableProblems(), (std::set<ustring>{"InkWeightTAC", "ResTooHighContone"}));
    EXPECT_TRUE(fixer.IsFixRequested("PDFTitleAbsent"));
    EXPECT_FALSE(fixer.IsFixRequested("ResTooHighContone"));
    fixer.PlanFixes(false);
    EXPECT_EQ(fixer.plan().inkLimit, 320);
    EXPECT_EQ(fixer.plan().resolutionLimit, -1);
    EXPECT_FALSE(fixer.plan().styleIsMono);
}

} // namespace
