// The fix plan: what the previous report, the settings and a flattening
// make of it, and the fixer's questions on the settings.
#include "FixTestSupport.h"
#include "Fixing/PDFFixer.h"
#include "log_sink_guard.h"

#include "Document/LPdfPDFDoc.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using fixtest::FakeFixSettings;
using fixtest::SettingRow;

// Every field of the plan that differs from its reset value, in field
// order, as "name" for a switch and "name=value" otherwise; the profile
// paths are left to the tests that set them.
std::string Describe(const FixPlan& plan) {
    // A default-constructed plan supplies the reset values for the numeric fields. The switches
    // are not compared with it: a switch is listed whenever it is true.
    const FixPlan reset;
    std::string out;
    // The separator goes before every entry but the first, so an expected plan has single spaces
    // and no trailing one, and a plan with nothing set gives an empty string.
    auto add = [&out](const std::string& text) { out += (out.empty() ? "" : " ") + text; };
    const std::pair<const char*, bool FixPlan::*> switches[] = {
        {"styleIsMono", &FixPlan::styleIsMono},
        {"hasOutputIntents", &FixPlan::hasOutputIntents},
        {"fixDeviceRGB", &FixPlan::fixDeviceRGB},
        {"fixCalRGB", &FixPlan::fixCalRGB},
        {"fixICCBasedRGB", &FixPlan::fixICCBasedRGB},
        {"fixLab", &FixPlan::fixLab},
        {"fixDeviceGrayNoOutputIntent", &FixPlan::fixDeviceGrayNoOutputIntent},
        {"fixDeviceGrayInCMYKJob", &FixPlan::fixDeviceGrayInCMYKJob},
        {"fixDeviceCMYKInGrayJob", &FixPlan::fixDeviceCMYKInGrayJob},
        {"fixCMYKBlackInGrayJob", &FixPlan::fixCMYKBlackInGrayJob},
        {"fixSeparationImages", &FixPlan::fixSeparationImages},
        {"fixCMYKImageNoOutputIntent", &FixPlan::fixCMYKImageNoOutputIntent},
        {"fixCMYKVectorNoOutputIntent", &FixPlan::fixCMYKVectorNoOutputIntent},
        {"fixSpotAlternates", &FixPlan::fixSpotAlternates},
        {"fixCalGrayMode1", &FixPlan::fixCalGrayMode1},
        {"fixCalGrayOther", &FixPlan::fixCalGrayOther},
        {"fixICCBasedGrayMode1", &FixPlan::fixICCBasedGrayMode1},
        {"fixICCBasedGrayOther", &FixPlan::fixICCBasedGrayOther},
        {"fixICCBasedCMYKImageMode1", &FixPlan::fixICCBasedCMYKImageMode1},
        {"fixICCBasedCMYKImageOther", &FixPlan::fixICCBasedCMYKImageOther},
        {"fixICCBasedCMYKVectorMode1", &FixPlan::fixICCBasedCMYKVectorMode1},
        {"fixICCBasedCMYKVectorOther", &FixPlan::fixICCBasedCMYKVectorOther},
        {"conversionIntentWarnFlag", &FixPlan::conversionIntentWarnFlag},
        {"fixMaxSpots", &FixPlan::fixMaxSpots},
        {"convertPureVectorColours", &FixPlan::convertPureVectorColours},
        {"pureVectorWarnFlag", &FixPlan::pureVectorWarnFlag},
        {"removeEmbeddedPostScript", &FixPlan::removeEmbeddedPostScript},
        {"removeAlternates", &FixPlan::removeAlternates},
        {"removeOPI", &FixPlan::removeOPI},
        {"removeReferenceXObjects", &FixPlan::removeReferenceXObjects},
        {"removeLayers", &FixPlan::removeLayers},
        {"removeRenderingIntents", &FixPlan::removeRenderingIntents},
        {"fixJPEG2000", &FixPlan::fixJPEG2000},
        {"fixWhiteTextOverprint", &FixPlan::fixWhiteTextOverprint},
        {"fixWhiteVectorOverprint", &FixPlan::fixWhiteVectorOverprint},
        {"fixGreyTextOverprint", &FixPlan::fixGreyTextOverprint},
        {"fixGreyVectorOverprint", &FixPlan::fixGreyVectorOverprint},
        {"removeTransferFunctions", &FixPlan::removeTransferFunctions},
        {"removeHalftonePhase", &FixPlan::removeHalftonePhase},
        {"removeHalftoneScreen", &FixPlan::removeHalftoneScreen},
        {"removeUnderColourRemoval", &FixPlan::removeUnderColourRemoval},
        {"removeBlackGeneration", &FixPlan::removeBlackGeneration},
        {"fixOverprintMode", &FixPlan::fixOverprintMode},
    };
    // The words come out in table order and the tests compare the whole string, so moving a row
    // changes the expected plans. A switch of FixPlan that has no row here would change without a
    // test noticing.
    for (const auto& [name, flag] : switches) {
        if (plan.*flag)
            add(name);
    }
    // Numbers follow all the switches, which is why an expected plan reads
    // "conversionIntentWarnFlag convertPureVectorColours conversionIntent=2". A number set to its
    // reset value leaves no trace in the text.
    const std::pair<const char*, int32_t FixPlan::*> numbers[] = {
        {"conversionIntent", &FixPlan::conversionIntent},
        {"inkLimit", &FixPlan::inkLimit},
        {"pureVectorFaultValue", &FixPlan::pureVectorFaultValue},
        {"richBlackLimit", &FixPlan::richBlackLimit},
        {"jpegMode", &FixPlan::jpegMode},
        {"resolutionLimit", &FixPlan::resolutionLimit},
    };
    for (const auto& [name, number] : numbers) {
        if (plan.*number != reset.*number)
            add(std::string(name) + "=" + std::to_string(plan.*number));
    }
    // The mode is shown whenever its switch is on rather than when it differs from the reset
    // value, because 0 is a real choice: with both overprint keys set, the plan must read
    // "overprintMode=0".
    if (plan.fixOverprintMode)
        add("overprintMode=" + std::to_string(plan.overprintMode));
    // The types appear in the container's own iteration order, which the expected strings have to
    // follow.
    for (const std::string& type : plan.outlineFontTypes)
        add("font:" + type);
    // An image name may hold spaces, so "image:img 12 0" is one entry, not three.
    for (const ustring& image : plan.imagesToReseparate)
        add("image:" + image.str());
    return out;
}

// A ticket whose previous report lists the problems; those named in
// fixable carry a "fix" field, the others do not.
std::string TicketWithReport(const std::vector<const char*>& fixable,
                             const std::vector<const char*>& reportedOnly = {},
                             const std::string& reportExtra = std::string()) {
    // The JSON is joined as plain text without escaping, so a key must not contain quotes or
    // backslashes. For fixable "A" and reportedOnly "B" the list becomes
    // {"what":"A","fix":[1]},{"what":"B"}.
    std::string problems;
    for (const char* key : fixable)
        problems +=
            std::string(problems.empty() ? "" : ",") + R"({"what":")" + key + R"(","fix":[1]})";
    // This loop continues the same string, so the comma test also covers the step from the last
    // fixable problem to the first one that is merely reported.
    for (const char* key : reportedOnly)
        problems += std::string(problems.empty() ? "" : ",") + R"({"what":")" + key + R"("})";
    // reportExtra lands after the closing bracket of the problem list, still inside
    // previous_report, so it has to begin with a comma, as in ,"fix_info":{...}. Two empty lists
    // still give a report with an empty problem list, which is a different input from the ticket
    // "{}".
    return R"({"previous_report":{"problems":[)" + problems + "]" + reportExtra + "}}";
}

// GoogleTest builds a new fixture object for each test, so the folder, the document and the
// settings start fresh. The fixers take the document by reference and are local to the test
// bodies, so they are gone before it is.
class PlanFixesTest : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, which is why the tests dereference
    // document without checking it again.
    void SetUp() override {
        ASSERT_FALSE(folder.Root().empty());
        document = doctest::Open(folder.Write("job.pdf", fixtest::OnePagePdf()));
        ASSERT_NE(document, nullptr);
    }

    // The page-box analyser logs its rounding for every fixer.
    testsupport::LogSinkGuard quiet{nullptr};
    // Declared before document because members are destroyed in reverse order: the fixture lets go
    // of the document before the folder that holds its file.
    doctest::TempFolder folder;
    std::shared_ptr<LPdfPDFDoc> document;
    // Used by the tests that need a single set of settings. The table-driven tests make their own
    // for each row instead.
    FakeFixSettings settings;
};

// Each row is checked against the complete text of the plan, so it proves both that the named
// fields are set and that no other field listed by Describe was switched on along the way.
TEST_F(PlanFixesTest, PlanFromReportSettingsAndFlattening) {
    struct Case {
        const char* what;
        std::string ticket;
        // A row is written by position: the key, the fix mode (0 is off), then up to four limits.
        // std::nullopt skips a limit that is not set, which differs from a limit of 0.
        std::vector<SettingRow> settings;
        // "mono" is the style that sets styleIsMono and changes the variant chosen for the CMYK
        // keys; "process" does not.
        const char* style;
        // Handed to PlanFixes as its argument. When true, colour fixes are planned even if neither
        // the report nor a setting names them.
        bool flattened;
        const char* plan;
    };
    // Limits are cut to whole numbers, not rounded: ink limits 280, 300.9 and 320.7 give 320, and
    // 600 with 800.5 gives 800. The two Setting_ rows are read although their fix mode is 0, with
    // a meaning per position: intent 2.9 becomes 2 and the 1 after it raises the warn flag; for
    // pure vectors 1 switches the conversion on, 0 leaves the warn flag off and 7.5 becomes the
    // fault value 7.
    const Case cases[] = {
        {"report keys alone switch their colour fixes; a problem without fix does not",
         TicketWithReport({"DeviceRGBColourSpaceUsed", "LabColourSpaceUsed",
                           "SpotAlternateNotDevice", "MaxSpotsUsed", "SeparationImagesCustom",
                           "CMYKBlackUsedInGrayscale"},
                          {"CalRGBColourSpaceUsed", "DeviceGrayUsedInCMYKJobs"}),
         {},
         "process",
         false,
         "fixDeviceRGB fixLab fixCMYKBlackInGrayJob fixSeparationImages fixSpotAlternates "
         "fixMaxSpots"},
        {"a fix switched on in the settings without the problem in the report",
         TicketWithReport({}),
         {{"DeviceRGBColourSpaceUsed", 1}, {"PDFTitleAbsent", 1}},
         "process",
         false,
         ""},
        {"ink and rich-black limits: the most severe level set, truncated",
         TicketWithReport({"InkWeightTAC", "RichBlackDetected"}),
         {{"InkWeightTAC", 1, 280, 300.9, 320.7}, {"RichBlackDetected", 1, 250}},
         "process",
         false,
         "inkLimit=320 richBlackLimit=250"},
        {"limits of settings whose fix is off are not taken",
         TicketWithReport({"InkWeightTAC", "RichBlackDetected"}),
         {{"InkWeightTAC", 0, 280, 300}, {"RichBlackDetected", 1}},
         "process",
         false,
         ""},
        {"both JPEG keys end with JPEG (ascending key order)",
         TicketWithReport({"ImageNotJPEGEncoded", "ImageJPEGEncoded"}),
         {},
         "process",
         false,
         "jpegMode=1"},
        {"away from JPEG from the report alone",
         TicketWithReport({"ImageJPEGEncoded"}),
         {},
         "process",
         false,
         "jpegMode=2"},
        {"re-encoding as JPEG follows its setting whatever the report says",
         TicketWithReport({"ImageJPEGEncoded"}),
         {{"ImageNotJPEGEncoded", 2}},
         "process",
         false,
         "jpegMode=1"},
        {"fix modes choose the variant; mode 1 of the CMYK keys only outside mono jobs",
         TicketWithReport({"CalGrayColourSpaceUsed", "ICCBasedGrayUsed", "ICCBasedCMYKImage",
                           "ICCBasedCMYKVector"}),
         {{"CalGrayColourSpaceUsed", 1},
          {"ICCBasedGrayUsed", 2},
          {"ICCBasedCMYKImage", 1},
          {"ICCBasedCMYKVector", 3}},
         "process",
         false,
         "fixCalGrayMode1 fixICCBasedGrayOther fixICCBasedCMYKImageMode1 "
         "fixICCBasedCMYKVectorOther"},
        {"in a mono job mode 1 of the CMYK keys takes the other variant; mode 0 nothing",
         TicketWithReport({"CalGrayColourSpaceUsed", "ICCBasedGrayUsed", "ICCBasedCMYKImage",
                           "ICCBasedCMYKVector"}),
         {{"CalGrayColourSpaceUsed", 0},
          {"ICCBasedGrayUsed", 1},
          {"ICCBasedCMYKImage", 1},
          {"ICCBasedCMYKVector", 1}},
         "mono",
         false,
         "styleIsMono fixICCBasedGrayMode1 fixICCBasedCMYKImageOther fixICCBasedCMYKVectorOther"},
        {"a flattened mono job converts to its grey output",
         TicketWithReport({"Transparency"}),
         {},
         "mono",
         true,
         "styleIsMono fixICCBasedRGB fixCMYKImageNoOutputIntent fixCMYKVectorNoOutputIntent "
         "fixSpotAlternates fixICCBasedGrayOther fixICCBasedCMYKImageOther "
         "fixICCBasedCMYKVectorOther convertPureVectorColours pureVectorWarnFlag"},
        {"a flattened process job assigns, overriding what the report planned",
         TicketWithReport(
             {"ICCBasedCMYKImage", "ICCBasedGrayUsed", "DeviceCMYKImageWithNoOutputIntent"}),
         {{"ICCBasedCMYKImage", 2}, {"ICCBasedGrayUsed", 2}},
         "process",
         true,
         "fixICCBasedRGB fixSpotAlternates fixICCBasedGrayMode1 fixICCBasedCMYKImageMode1 "
         "fixICCBasedCMYKVectorMode1"},
        {"pure vector settings of zero do not undo what a flattened mono job switched on",
         TicketWithReport({}),
         {{"Setting_ConversionOfPureVectorColors", 0, 0, 0}},
         "mono",
         true,
         "styleIsMono fixICCBasedRGB fixCMYKImageNoOutputIntent fixCMYKVectorNoOutputIntent "
         "fixSpotAlternates fixICCBasedGrayOther fixICCBasedCMYKImageOther "
         "fixICCBasedCMYKVectorOther convertPureVectorColours pureVectorWarnFlag"},
        {"font types to outline: CID type 0 brings Type0, CID type 2 does not",
         "{}",
         {{"CIDType0FontUsed", 1}, {"CIDType2FontUsed", 1}, {"Type1FontUsed", 0}},
         "process",
         false,
         "font:CIDFontType0 font:CIDFontType2 font:Type0"},
        {"the other font types",
         "{}",
         {{"MMType1FontUsed", 1}, {"TrueTypeFontUsed", 2}, {"Type1FontUsed", 1}},
         "process",
         false,
         "font:MMType1 font:TrueType font:Type1"},
        {"conversion intent and pure vector colours from their setting limits",
         "{}",
         {{"Setting_ConversionRenderingIntent", 0, 2.9, 1},
          {"Setting_ConversionOfPureVectorColors", 0, 1, 0, 7.5}},
         "process",
         false,
         "conversionIntentWarnFlag convertPureVectorColours conversionIntent=2 "
         "pureVectorFaultValue=7"},
        {"a zero warn limit leaves the warn flags off",
         "{}",
         {{"Setting_ConversionRenderingIntent", 0, std::nullopt, 0},
          {"Setting_ConversionOfPureVectorColors", 0, 0, 0}},
         "process",
         false,
         ""},
        {"removal, overprint and graphics-state switches follow their settings",
         "{}",
         {{"EmbeddedPostScript", 1},
          {"PrintingAlternates", 1},
          {"OPIDetected", 1},
          {"ReferenceXObjects", 1},
          {"LayersInPDF", 1},
          {"RenderingIntentPresent", 1},
          {"ContainsJPEG2000Compression", 1},
          {"WhiteTextOverprint", 1},
          {"WhiteVectorOverprint", 1},
          {"GreyTextOverprint", 1},
          {"GreyVectorOverprint", 1},
          {"CustomTransfer", 1},
          {"HalftonePhaseSet", 1},
          {"CustomScreen", 1},
          {"UnderColourRemovalSet", 1},
          {"BlackGenerationSet", 1},
          {"OverprintModeSetToZero", 1}},
         "process",
         false,
         "removeEmbeddedPostScript removeAlternates removeOPI removeReferenceXObjects "
         "removeLayers removeRenderingIntents fixJPEG2000 fixWhiteTextOverprint "
         "fixWhiteVectorOverprint fixGreyTextOverprint fixGreyVectorOverprint "
         "removeTransferFunctions removeHalftonePhase removeHalftoneScreen "
         "removeUnderColourRemoval removeBlackGeneration fixOverprintMode overprintMode=1"},
        {"switches whose fix is off stay off; overprint mode 1 wins over mode 0",
         "{}",
         {{"EmbeddedPostScript", 0}, {"OverprintModeSetToOne", 1}, {"OverprintModeSetToZero", 1}},
         "process",
         false,
         "fixOverprintMode overprintMode=0"},
        {"resolution limit of high-resolution contone images",
         "{}",
         {{"ResTooHighContone", 1, 600, 800.5}},
         "process",
         false,
         "resolutionLimit=800"},
        {"a run without a previous report plans from the settings alone",
         "{}",
         {{"DeviceRGBColourSpaceUsed", 1}, {"InkWeightTAC", 1, 300}, {"LayersInPDF", 1}},
         "process",
         false,
         "removeLayers"},
        {"images to reseparate from the report's fix information",
         TicketWithReport({}, {}, R"(,"fix_info":{"images_to_reseparate":["img 12 0","img 7 0"]})"),
         {},
         "process",
         false,
         "image:img 12 0 image:img 7 0"},
    };
    for (const Case& c : cases) {
        // New settings and a new fixer for every row keep one row's keys from leaking into the
        // next; only the opened document is shared.
        FakeFixSettings run;
        run.setTicket(c.ticket);
        run.jobStyle = c.style;
        for (const SettingRow& row : c.settings)
            run.add(row);
        PDFFixer fixer(*document, run);
        fixer.PlanFixes(c.flattened);
        // A non-fatal check, so one wrong row does not hide the rows after it; the description
        // tells which one failed.
        EXPECT_EQ(Describe(fixer.plan()), c.plan) << c.what;
    }
}

// The limits are tried in the order third, second, first, and the fourth only when the other three
// are missing. No plan is made here: the fixer answers from the settings as soon as it is
// constructed.
TEST_F(PlanFixesTest, FixLimitTakesTheMostSevereLevelSet) {
    struct Case {
        SettingRow setting;
        bool found;
        double limit;
    };
    // Traced by row: 1, 2, 3, 4 gives 3; without the third it gives 2; with just the first and
    // fourth it gives 1, not 4; the fourth alone gives 4. With no limit set, or with the fix off,
    // there is no answer.
    const Case cases[] = {
        {{"K", 1, 1, 2, 3, 4}, true, 3},
        {{"K", 1, 1, 2, std::nullopt, 4}, true, 2},
        {{"K", 1, 1, std::nullopt, std::nullopt, 4}, true, 1},
        {{"K", 1, std::nullopt, std::nullopt, std::nullopt, 4}, true, 4},
        {{"K", 1}, false, -1},
        {{"K", 0, 1, 2, 3, 4}, false, -1},
    };
    for (const Case& c : cases) {
        FakeFixSettings run;
        run.setTicket("{}");
        run.add(c.setting);
        PDFFixer fixer(*document, run);
        // The start value lies outside the limits used in the table, so a row that expects -1 also
        // proves that a failed lookup leaves the caller's variable alone.
        double limit = -1;
        EXPECT_EQ(fixer.GetFixLimit("K", limit), c.found);
        EXPECT_EQ(limit, c.limit);
        int32_t mode = -1;
        // The mode depends on the fix being on and not on the limits: the row with mode 1 and no
        // limits has no limit to give but still has a mode.
        EXPECT_EQ(fixer.GetFixMode("K", mode), c.setting.fix != 0);
    }
    // A key without a setting gives nothing.
    FakeFixSettings run;
    // Neither a ticket nor a setting was given, so constructing a fixer and asking it questions
    // must work with nothing to read.
    PDFFixer fixer(*document, run);
    double limit = -1;
    int32_t mode = -1;
    EXPECT_FALSE(fixer.GetFixLimit("Unknown", limit));
    EXPECT_FALSE(fixer.GetFixMode("Unknown", mode));
    EXPECT_FALSE(fixer.IsFixRequested("Unknown"));
    // A failed mode lookup must not write to its output, just as with the limits above.
    EXPECT_EQ(mode, -1);
}

TEST_F(PlanFixesTest, FixableProblemsAndForcedFixes) {
    // Three kinds of key are set up: Transparency is fixable without a setting,
    // DeviceRGBColourSpaceUsed is fixable but switched off, and PDFTitleAbsent is switched on but
    // reported without a "fix" field.
    settings.setTicket(
        TicketWithReport({"Transparency", "DeviceRGBColourSpaceUsed"}, {"PDFTitleAbsent"}));
    settings.add({"PDFTitleAbsent", 1});
    settings.add({"DeviceRGBColourSpaceUsed", 0});
    PDFFixer fixer(*document, settings);
    // The list is ready before PlanFixes is called. PDFTitleAbsent is not in it, since a problem
    // without a "fix" field does not count as fixable.
    EXPECT_EQ(fixer.fixableProblems(),
              (std::set<ustring>{"DeviceRGBColourSpaceUsed", "Transparency"}));
    // A document-level fix runs whenever its switch is on, listed or not;
    // a listed problem whose fix is off is not requested.
    EXPECT_TRUE(fixer.IsFixRequested("PDFTitleAbsent"));
    EXPECT_FALSE(fixer.IsFixRequested("DeviceRGBColourSpaceUsed"));
    // Neither reported nor set, so it is not requested yet. The flattened plan below forces this
    // same key, and the answer then changes.
    EXPECT_FALSE(fixer.IsFixRequested("ICCBasedRGBUsed"));

    // Flattening forces the colours it brings, without settings.
    fixer.PlanFixes(true);
    // The comparison is exact. Flattened plans also switch on fixSpotAlternates, as the table test
    // shows, but that brings no key of its own into this set.
    const std::set<ustring> forced = {"DeviceCMYKImageWithNoOutputIntent",
                                      "DeviceCMYKVectorWithNoOutputIntent",
                                      "ICCBasedCMYKImage",
                                      "ICCBasedCMYKVector",
                                      "ICCBasedGrayUsed",
                                      "ICCBasedRGBUsed"};
    EXPECT_EQ(fixer.forcedFixes(), forced);
    // A forced key has to pass both tests: it is requested although it has no setting, and it
    // joins the fixable problems although the report never listed it.
    for (const ustring& key : forced) {
        EXPECT_TRUE(fixer.IsFixRequested(key)) << key;
        EXPECT_EQ(fixer.fixableProblems().count(key), 1u) << key;
    }
    // Planning alone must not raise these two flags, not even for a flattened document.
    EXPECT_FALSE(fixer.paintedDeviceGray());
    EXPECT_FALSE(fixer.paintedDeviceCMYK());
}

// Bad input must neither throw nor add to the plan. The planning result is the same as for a run
// that has no report.
TEST_F(PlanFixesTest, MissingOrDamagedReportPlansNothingFromIt) {
    // In order: no report, a report without problems, a problem without a key beside one without
    // "fix", a report that is text, a problem list that is text with numbers as image names, and
    // problems that are numbers with fix_info as text.
    const char* tickets[] = {
        R"({})",
        R"({"previous_report":{}})",
        R"({"previous_report":{"problems":[{"fix":[1]},{"what":"DeviceRGBColourSpaceUsed"}]}})",
        R"({"previous_report":"text"})",
        R"({"previous_report":{"problems":"text","fix_info":{"images_to_reseparate":[1,2]}}})",
        R"({"previous_report":{"problems":[1,2],"fix_info":"text"}})",
    };
    for (const char* ticket : tickets) {
        FakeFixSettings run;
        run.setTicket(ticket);
        // The fix is switched on so that the empty plan means something: this colour fix needs a
        // fixable entry in the report, and its setting must not stand in for a damaged one.
        run.add({"DeviceRGBColourSpaceUsed", 1});
        PDFFixer fixer(*document, run);
        fixer.PlanFixes(false);
        EXPECT_EQ(Describe(fixer.plan()), "") << ticket;
        // The third ticket holds a "fix" without a "what", so an empty key is tolerated in the
        // list. A key with text in it would mean that something was read out of a damaged report.
        for (const ustring& key : fixer.fixableProblems())
            EXPECT_TRUE(key.empty()) << ticket;
    }
    // No ticket at all.
    FakeFixSettings none;
    // setTicket was never called on these settings, which is a different case from the empty
    // ticket "{}" in the list above.
    PDFFixer fixer(*document, none);
    fixer.PlanFixes(false);
    EXPECT_EQ(Describe(fixer.plan()), "");
}

// GoogleTest's fatal assertions cannot be used in a function that returns a value, so a missing
// file is recorded as a failure and empty bytes are returned. A caller that builds on the bytes
// has to stop by itself.
std::string FileBytes(const std::string& path) {
    std::string bytes = doctest::ReadFile(path);
    EXPECT_FALSE(bytes.empty()) << path << " is missing (Ghostscript's profiles, libgs-common)";
    return bytes;
}

// The identifier is put into a PDF literal string as it is, so it must not hold backslashes or
// unbalanced parentheses. The profile is referred to with generation 0, and profileObject must
// match the place of its stream in the file.
std::string OutputIntent(const char* identifier, int profileObject) {
    return "<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (" +
           std::string(identifier) + ") /DestOutputProfile " + std::to_string(profileObject) +
           " 0 R >>";
}

// Each profile's source is told apart by its bytes and by the count of files read: grey and CMYK
// have to come from the document, RGB and the process profile from their paths.
TEST_F(PlanFixesTest, OutputIntentsGiveTheWorkingSpacesAndPathsNeverReplaceThem) {
    const std::string gray = FileBytes(fixtest::GhostscriptProfilePath("default_gray.icc"));
    const std::string cmyk = FileBytes(fixtest::GhostscriptProfilePath("default_cmyk.icc"));
    const std::string rgb = FileBytes(fixtest::GhostscriptProfilePath("srgb.icc"));
    // Without this stop, a missing profile would be embedded as an empty stream and the later
    // checks would fail for a misleading reason.
    ASSERT_FALSE(gray.empty() || cmyk.empty() || rgb.empty());
    // An RGB intent first, then grey, then CMYK.
    const std::string pdf = fixtest::OnePagePdf(
        "[" + OutputIntent("RGB", 6) + " " + OutputIntent("Grey", 4) + " " +
            OutputIntent("CMYK", 5) + "]",
        {testpdf::StreamObject("/N 1", gray), testpdf::StreamObject("/N 4", cmyk),
         testpdf::StreamObject("/N 3", rgb)});
    // The streams are passed in the order grey, CMYK, RGB and become objects 4, 5 and 6, while the
    // intents are listed as RGB, Grey, CMYK and so point to 6, 4 and 5. Reordering the streams
    // means renumbering the intents.
    auto withIntents = doctest::Open(folder.Write("intents.pdf", pdf));
    ASSERT_NE(withIntents, nullptr);

    // The settings name other files for every working space: the document's
    // own profiles stay.
    settings.setTicket("{}");
    settings.workingSpaces.cmyk = fixtest::GhostscriptProfilePath("ps_cmyk.icc").c_str();
    settings.workingSpaces.gray = fixtest::GhostscriptProfilePath("ps_gray.icc").c_str();
    settings.workingSpaces.rgb = fixtest::GhostscriptProfilePath("a98.icc").c_str();
    settings.processPath = fixtest::GhostscriptProfilePath("ps_cmyk.icc").c_str();
    PDFFixer fixer(*withIntents, settings);
    fixer.PlanFixes(false);
    // A reference, not a copy: after the second PlanFixes below it has to show the new state of
    // the same plan.
    FixPlan& plan = fixer.plan();
    EXPECT_TRUE(plan.hasOutputIntents);
    // The paths are taken over into the plan even where the document's own profile wins, so a
    // filled path does not tell which profile is in use.
    EXPECT_EQ(plan.cmykWorkingSpacePath.path(), settings.workingSpaces.cmyk.path());
    EXPECT_EQ(plan.grayWorkingSpacePath.path(), settings.workingSpaces.gray.path());
    EXPECT_EQ(plan.rgbWorkingSpacePath.path(), settings.workingSpaces.rgb.path());
    EXPECT_EQ(plan.processProfilePath.path(), settings.processPath.path());

    const UICCUtils::ProfilePtr planGray = plan.grayWorkingSpaceProfile();
    const UICCUtils::ProfilePtr planCMYK = plan.cmykWorkingSpaceProfile();
    ASSERT_NE(planGray, nullptr);
    ASSERT_NE(planCMYK, nullptr);
    // The embedded profile is default_gray.icc while the settings name ps_gray.icc, so equal bytes
    // show that the document was the source. CMYK works the same way with default_cmyk.icc and
    // ps_cmyk.icc.
    EXPECT_EQ(UICCUtils::GetProfileData(planGray), gray);
    EXPECT_EQ(UICCUtils::GetProfileData(planCMYK), cmyk);
    // Has to be checked before the loop below, whose requests for RGB and the process profile
    // raise the count.
    EXPECT_EQ(plan.profileFilesRead(), 0);

    // The RGB working space and the process profile come from their files,
    // each read once however often they are asked for.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(plan.rgbWorkingSpaceProfile(), nullptr);
        ASSERT_NE(plan.processProfile(), nullptr);
    }
    // The document has an RGB intent too, but it does not supply the RGB working space: the bytes
    // are those of a98.icc from the settings, not of the embedded srgb.icc.
    EXPECT_EQ(UICCUtils::GetProfileData(plan.rgbWorkingSpaceProfile()),
              FileBytes(fixtest::GhostscriptProfilePath("a98.icc")));
    // One read for RGB and one for the process profile, although RGB was asked for four times. The
    // test's own reads through FileBytes are not counted.
    EXPECT_EQ(plan.profileFilesRead(), 2);

    // Planning again starts from the document's profiles once more.
    fixer.PlanFixes(false);
    // Planning clears the count along with the profiles read from files, so a second plan does not
    // carry over the 2 from the first.
    EXPECT_EQ(plan.profileFilesRead(), 0);
    EXPECT_EQ(UICCUtils::GetProfileData(plan.grayWorkingSpaceProfile()), gray);
}

TEST_F(PlanFixesTest, WithoutOutputIntentsProfilesComeFromThePaths) {
    settings.setTicket("{}");
    settings.workingSpaces.gray = fixtest::GhostscriptProfilePath("default_gray.icc").c_str();
    // No file of this name is written to the folder, so the path is filled but cannot give a
    // profile. processPath is left unset, which covers the empty path.
    settings.workingSpaces.cmyk = (folder.Root() + "/absent.icc").c_str();
    PDFFixer fixer(*document, settings);
    fixer.PlanFixes(false);
    FixPlan& plan = fixer.plan();
    EXPECT_FALSE(plan.hasOutputIntents);
    // The first request reads the file; the one in the next check is answered from the profile
    // already held, so grey adds one to the count.
    ASSERT_NE(plan.grayWorkingSpaceProfile(), nullptr);
    EXPECT_EQ(UICCUtils::GetProfileData(plan.grayWorkingSpaceProfile()),
              FileBytes(fixtest::GhostscriptProfilePath("default_gray.icc")));
    // A file that gives no profile is tried once; an empty path never.
    for (int i = 0; i < 3; ++i) {
        // The failure has to be remembered as well: a plan that kept only successful results would
        // try the absent file again in each round.
        EXPECT_EQ(plan.cmykWorkingSpaceProfile(), nullptr);
        EXPECT_EQ(plan.processProfile(), nullptr);
    }
    // One read for the grey profile and one failed attempt at absent.icc, which counts too. The
    // three requests for the process profile add nothing because its path is empty.
    EXPECT_EQ(plan.profileFilesRead(), 2);
}

} // namespace
