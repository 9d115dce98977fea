// The check-settings profiles, tickets and engine contexts of
// tests/data/preflight bind to the settings list without an error and
// resolve to what the check tests rely on: the limits the fixtures cross,
// the fix of MaxSpotsUsed, the job styles, the destination colour.
#include "EngineTestSupport.h"
#include "PreflightProfileSupport.h"
#include "Settings/BCheckSettingList.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using enginetest::CommittedDescriptions;
using enginetest::Record;
using enginetest::SourcePath;
using enginetest::TempFolder;
using preflightprofiles::DataText;
using preflightprofiles::EffectiveProfile;

namespace {

const char* const kProfiles[] = {"checks-1.mvs", "checks-1-mono.mvs",
                                 "checks-1-spot_as_process.mvs", "checks-1-pdfx.mvs"};
const char* const kTickets[] = {"none.json",        "one-destination.json",
                                "two-unnamed.json", "bleed.json",
                                "mono.json",        "spot_as_process.json"};

class PreflightProfiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The job's process profiles, found as the program finds its own.
        const std::string missing = preflightprofiles::PutProcessProfiles(resources);
        ASSERT_TRUE(missing.empty()) << missing;
        preflightprofiles::LoadShippedStandards(standards);
        list.setTables(&descriptions, &standards);
        list.setResourceLocator(resources.locator());
    }

    // Binds as a check run does; the log of the binding in *log.
    void Attach(const std::string& ticket, const std::string& profile, std::string* log) {
        profileRecord = EffectiveProfile(ticket, profile);
        std::ostringstream captured;
        {
            testsupport::LogSinkGuard capture(&captured);
            list.attach(profileRecord);
        }
        *log = captured.str();
    }

    TempFolder resources;
    ProblemDescriptionTable descriptions{CommittedDescriptions()};
    StandardsHandler standards;
    ACheckSettingList list;
    WTicketT profileRecord;
};

TEST_F(PreflightProfiles, EveryKeyIsADescribedCheck) {
    // A misspelt key would silently fall back to its description's default.
    for (const char* name : kProfiles) {
        umessage profile = Record(DataText(name));
        umessage checks;
        ASSERT_TRUE(profile.get_message_at("checks", 0, checks)) << name;
        EXPECT_GT(checks.names().size(), 130u) << name;
        for (const ustring& key : checks.names())
            EXPECT_FALSE(descriptions.find(key).empty()) << name << ": " << key;
    }
}

TEST_F(PreflightProfiles, EveryTicketAndProfileBindsWithoutError) {
    for (const char* ticket : kTickets) {
        for (const char* profile : kProfiles) {
            std::string log;
            Attach(ticket, profile, &log);
            EXPECT_EQ(log.find("ERROR"), std::string::npos) << ticket << " + " << profile << log;
            EXPECT_EQ(log.find("FAULT"), std::string::npos) << ticket << " + " << profile << log;
            EXPECT_TRUE(list.isBound());
            list.detach();
        }
    }
}

TEST_F(PreflightProfiles, LimitsTheFixturesCross) {
    std::string log;
    Attach("one-destination.json", "checks-1.mvs", &log);
    struct Case {
        const char* key;
        double value;
        int level;
    } cases[] = {
        {"ResTooLowContone", 10, 4},
        {"ResTooLowContone", 200, 3},
        {"ResTooLowContone", 300, 1},
        {"ResTooHighContone", 300, 3},
        {"ResTooLowBitmap", 300, 3},
        {"MaxSpotsUsed", 4, 3},
        {"MaxSpotsUsed", 0, 1}, // the process style tightens the limit of 1 to 0 {"MaxPlates", 8,
                                // 3},          {"MaxPlates", 4, 1},
        {"PDFVersionTooHigh", 1.7, 3},
        {"PDFVersionTooHigh", 1.6, 1},
        {"PDFVersionTooLow", 1.3, 3},
        {"LowInkEachPlate", 3, 3},
        {"LowInkEachPlate", 5, 1},
        {"LowInkComposite", 0.53, 3},
        {"ImageNonPropScaled", 100, 3},
        {"ImageNonPropScaled", 0.5, 1},
        {"RichBlackDetected", 40, 3},
        {"RichBlackDetected", 0, 1},
        {"PDFFileSize", 0.57, 3},
    };
    for (const Case& c : cases) {
        double limit = -1;
        EXPECT_EQ(list.classifyValue(c.key, c.value, &limit), c.level) << c.key << " " << c.value;
    }
    double limit = -1;
    list.classifyValue("ResTooLowContone", 10, &limit);
    EXPECT_EQ(limit, 150);
    EXPECT_EQ(list.getSeverity("Base14FontNotEmbedded"), 3);
    EXPECT_EQ(list.getSetting("MaxSpotsUsed").fix, 1);
    EXPECT_EQ(list.getSetting("FontNotEmbedded").fix, 0);
    ustring version;
    list.getParameter("Setting_PDFXVersion", version);
    EXPECT_TRUE(version.empty());
    // Incompatible pairs at warn (BlackUsed and BlackNotUsed, ...) do not
    // contradict each other: only active limits and fixes do. So this
    // profile alone never yields DestinationSettingsConflict.
    std::set<ustring> texts;
    EXPECT_TRUE(list.checkSettingConflicts(texts));
    EXPECT_TRUE(texts.empty());
}

TEST_F(PreflightProfiles, StylesDestinationsAndVariants) {
    std::string log;
    Attach("mono.json", "checks-1-mono.mvs", &log);
    EXPECT_EQ(list.style(), "mono");
    EXPECT_EQ(list.getSeverity("ColourUsed"), 4);
    EXPECT_EQ(list.getSeverity("CMYKBlackUsedInGrayscale"), 3);

    Attach("spot_as_process.json", "checks-1-spot_as_process.mvs", &log);
    EXPECT_EQ(list.style(), "spot_as_process");
    EXPECT_EQ(list.destinationColour().name, "Spot from Cyan");
    EXPECT_EQ(list.getSeverity("ColorNotSpotAs"), 4);
    EXPECT_EQ(list.getSetting("MaxSpotsUsed").fix, 1);

    Attach("one-destination.json", "checks-1.mvs", &log);
    EXPECT_EQ(list.style(), "process");
    ASSERT_EQ(profileRecord.destinationCount(), 1u);
    std::vector<ustring> fields = profileRecord.userFieldNames(*profileRecord.destination(0));
    EXPECT_EQ(fields, (std::vector<ustring>{"ACNm", "RnDt"})); // no booking number
    // Booked 20 pt larger than float-ad's 283.465 x 425.197 pt page.
    EXPECT_NEAR(profileRecord.getTrimBox().width, 303.465, 0.01);
    EXPECT_NEAR(profileRecord.getTrimBox().height, 445.197, 0.01);

    Attach("bleed.json", "checks-1.mvs", &log);
    EXPECT_NEAR(profileRecord.getBleedBox().width - profileRecord.getTrimBox().width, 17.008, 0.01);

    // The PDF/X variant names the level, whose standard restricts the job:
    // the version limit and the embedding check become faults.
    Attach("one-destination.json", "checks-1-pdfx.mvs", &log);
    ustring version;
    list.getParameter("Setting_PDFXVersion", version);
    EXPECT_EQ(version, "PDF/X-1a:2001");
    EXPECT_EQ(list.getSeverity("Base14FontNotEmbedded"), 4);
    double limit = -1;
    EXPECT_EQ(list.classifyValue("PDFVersionTooHigh", 1.7, &limit), 4);

    Attach("two-unnamed.json", "checks-1.mvs", &log);
    EXPECT_EQ(profileRecord.destinationCount(), 2u);
    Attach("none.json", "checks-1.mvs", &log);
    EXPECT_EQ(profileRecord.destinationCount(), 0u);
    EXPECT_EQ(list.style(), "process");
}

TEST_F(PreflightProfiles, ItemAndInkProfileLimitsTheFixturesCross) {
    umessage profile = Record(DataText("checks-2.mvs"));
    umessage checks;
    ASSERT_TRUE(profile.get_message_at("checks", 0, checks));
    EXPECT_GT(checks.names().size(), 40u);
    for (const ustring& key : checks.names())
        EXPECT_FALSE(descriptions.find(key).empty()) << key;
    for (const char* ticket : {"none.json", "mono.json"}) {
        std::string log;
        Attach(ticket, "checks-2.mvs", &log);
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << ticket << log;
        EXPECT_EQ(log.find("FAULT"), std::string::npos) << ticket << log;
    }
    std::string log;
    Attach("none.json", "checks-2.mvs", &log);
    struct Case {
        const char* key;
        double value;
        int level;
    } cases[] = {
        {"InkWeightTAC", 400, 4},      {"InkWeightTAC", 310, 3},
        {"InkWeightTAC", 300, 1},      {"InkWeightShadow", 400, 3},
        {"SolidLineTooSmall", 0.2, 3}, {"ScreenedLineTooSmall", 0.25, 1},
        {"SolidTextTooSmall", 4, 3},   {"MinTextSizeFor1PlateKnockout", 4, 3},
        {"TextNonPropScaled", 25, 3},  {"TextNonPropScaled", 20, 1},
        {"MaxBlackOnText", 100, 3},    {"TooManyImages", 3, 3},
        {"TooManyImages", 2, 1},       {"TooManyPointsOnPath", 160, 3},
        {"MaxFlatness", 20, 3},
    };
    for (const Case& c : cases) {
        double limit = -1;
        EXPECT_EQ(list.classifyValue(c.key, c.value, &limit), c.level) << c.key << " " << c.value;
    }
    // The fix is on, so the reported limit is the warn limit; the fix
    // limit is the parameter.
    double limit = -1;
    list.classifyValue("InkWeightTAC", 400, &limit);
    EXPECT_EQ(limit, 300);
    EXPECT_EQ(list.getSetting("InkWeightTAC").parameterValue, 80);
    EXPECT_EQ(list.getSeverity("OutOfPrintArea"), 2);
    double note = 0, warn = 0;
    list.getNoteAndWarnLimits("Setting_TACSampleSize", note, warn);
    EXPECT_DOUBLE_EQ(note, 40.0879434);
    EXPECT_DOUBLE_EQ(warn, 40.0879434);
    // Only one of the two overprint-mode keys is on: no conflict.
    std::set<ustring> texts;
    EXPECT_TRUE(list.checkSettingConflicts(texts));
    EXPECT_TRUE(texts.empty());
}

TEST(PreflightContexts, RightsAreBoolsOrDeliberatelyNot) {
    umessage file = Record(DataText("contexts.json"));
    struct Case {
        const char* name;
        bool send; // get_bool succeeds with true
        bool accept;
    } cases[] = {{"no-rights", false, false},
                 {"send-and-accept", true, true},
                 {"send-only", true, false},
                 {"rights-not-bool", false, false}};
    uint64_t count = 0;
    ASSERT_TRUE(file.value_count("contexts", count));
    ASSERT_EQ(count, std::size(cases));
    for (uint64_t i = 0; i < count; ++i) {
        umessage entry, context;
        ASSERT_TRUE(file.get_message_at("contexts", i, entry));
        ASSERT_TRUE(entry.get_message_at("context", 0, context));
        ustring name;
        entry.get_string("name", 0, name);
        EXPECT_EQ(name, cases[i].name);
        bool send = false, accept = false;
        EXPECT_EQ(context.get_bool("UserCanSend", 0, send) && send, cases[i].send) << name;
        EXPECT_EQ(context.get_bool("UserCanAccept", 0, accept) && accept, cases[i].accept) << name;
    }
    // The last case carries values of other types, which count as absent.
    umessage entry, context;
    file.get_message_at("contexts", 3, entry);
    entry.get_message_at("context", 0, context);
    EXPECT_TRUE(context.has_field("UserCanSend"));
    EXPECT_TRUE(context.has_field("UserCanAccept"));
}

} // namespace
