/*
 * Checks how StandardsHandler turns a tree of setting files into named standards and how it
 * answers lookups on them. Each test writes its files into a temporary folder, calls load with
 * that folder's locator and then queries the handler, so the files must be in place before load.
 * Lookups go by folder and normalised name, and a miss gives an empty profile rather than an
 * error. The later tests follow the references between standards, from a profile to the standards
 * it names, and the groups of ICC profiles matched by file ID.
 */
#include "EngineTestSupport.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "Settings/StandardsHandler.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <sstream>

using enginetest::Record;
using enginetest::TempFolder;

namespace {

// Parses the text into a message that the returned profile holds through a shared pointer, so the
// temporary may go out of scope.
WCheckProfile Profile(const std::string& json) {
    return WCheckProfile(std::make_shared<const umessage>(Record(json)));
}

// Joins the parts without escaping: the name must hold no quotes or backslashes, and the checks
// must be a complete JSON object.
std::string Standard(const std::string& what, const std::string& checks) {
    return R"({"what":")" + what + R"(","checks":)" + checks + "}";
}

} // namespace

TEST(Standards, NamesFoldersAndLaterFilesWin) {
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    TempFolder resources;
    // Stored with an underscore and a space and looked up below with the two swapped. Just the
    // last extension is cut off, so the dot inside the name stays.
    resources.file("Required/Settings/PDFX/A_B.c d.mvs", Standard("abcd", "{}"));
    // The extension is matched without regard to case; other.txt below is passed over for its
    // extension.
    resources.file("Required/Settings/PDFX/CAPS.MVS", Standard("caps", "{}"));
    resources.file("Required/Settings/PDFX/other.txt", Standard("other", "{}"));
    // A file that does not parse is reported in the log and must not keep the others from loading.
    resources.file("Required/Settings/PDFX/broken.mvs", "{not json");
    // Both names normalise to PDFX/Twin; the one later in name order wins.
    resources.file("Required/Settings/PDFX/Twin.mvs", Standard("first", "{}"));
    // The name order comes from the full file names: '.' sorts before '_', so Twin.mvs is read
    // first and Twin_.mvs replaces it.
    resources.file("Required/Settings/PDFX/Twin_.mvs", Standard("second", "{}"));
    resources.file("Required/Settings/PDFLevel/PDF14.mvs", Standard("PDF 1.4", "{}"));
    resources.file("Required/Settings/Style/SpotAsProcess.mvs", Standard("sap", "{}"));
    StandardsHandler handler;
    handler.load(resources.locator());
    capture.restore();

    EXPECT_EQ(handler.getStandard("PDFX", "A B.c_d").profile()->what(), "abcd");
    // The file has no such member; loading adds the folder name to the profile.
    EXPECT_EQ(handler.getStandard("PDFX", "A B.c_d").profile()->string_value("standards_type"),
              "PDFX");
    EXPECT_EQ(handler.getStandard("PDFX", "CAPS").profile()->what(), "caps");
    EXPECT_TRUE(handler.getStandard("PDFX", "other").empty());
    EXPECT_EQ(handler.getStandard("PDFX", "Twin").profile()->what(), "second");
    EXPECT_NE(log.str().find("cannot parse standard: PDFX/broken"), std::string::npos);
    // No file was written below Settings/Standards, so the folder does not exist; load reports
    // that and carries on.
    EXPECT_NE(log.str().find("missing standard folder: Standards"), std::string::npos);
    EXPECT_EQ(StandardsHandler::normalizeName("PDF/X-1a:2001"), "PDFX-1a2001");

    std::ostringstream styleLog;
    testsupport::LogSinkGuard styleCapture(&styleLog);
    // A style is asked for in lower case with underscores and still finds SpotAsProcess.mvs.
    EXPECT_EQ(handler.getStyleRestrictions("spot_as_process").profile()->what(), "sap");
    EXPECT_TRUE(handler.getStyleRestrictions("").empty());
    EXPECT_TRUE(handler.getStyleRestrictions("purple").empty());
    EXPECT_TRUE(handler.getStyleRestrictions("mono").empty()); // not loaded
    styleCapture.restore();
    EXPECT_NE(styleLog.str().find("standard not found for style: purple"), std::string::npos);
    EXPECT_NE(styleLog.str().find("standard not found for style: mono"), std::string::npos);
    // An empty style means that no restriction was asked for, so it gives an empty result without
    // a log line, unlike an unknown name.
    EXPECT_EQ(styleLog.str().find("standard not found for style: \n"), std::string::npos);
}

TEST(Standards, RestrictionsNamedByAProfile) {
    testsupport::LogSinkGuard quiet(nullptr);
    TempFolder resources;
    resources.file("Required/Settings/PDFLevel/PDF14.mvs", Standard("PDF 1.4", "{}"));
    resources.file("Required/Settings/PDFLevel/PDF13.mvs", Standard("PDF 1.3", "{}"));
    // Its fault limit of 1.3 makes this standard refer to PDF13.mvs, which is the innermost
    // restriction checked at the end.
    resources.file(
        "Required/Settings/PDFX/PDFX-1a2001.mvs",
        Standard("PDF/X-1a:2001", R"({"PDFVersionTooHigh":{"sev":"fault","fault":1.3}})"));
    resources.file("Required/Settings/Standards/Ads.mvs",
                   Standard("Ads", R"({"Setting_PDFXVersion":{"P":["PDF/X-1a:2001"]}})"));
    StandardsHandler handler;
    handler.load(resources.locator());
    struct Case {
        const char* checks;
        const char* standard;
        const char* pdfx;
        const char* level;
    } cases[] = {
        {R"({"PDFVersionTooHigh":{"sev":"warn","warn":1.4}})", "", "", "PDF 1.4"},
        {R"({"PDFVersionTooHigh":{"sev":"warn","warn":1.35}})", "", "", "PDF 1.4"},
        {R"({"PDFVersionTooHigh":{"sev":"ignore","ignore":1.4}})", "", "", ""},
        {R"({"PDFVersionTooHigh":{"sev":"fault","warn":1.4}})", "", "", ""}, // fault limit absent
        {R"({"PDFVersionTooHigh":{"sev":"warn","warn":1e300}})", "", "", ""},
        {R"({"PDFVersionTooHigh":{"sev":"warn","warn":-2e9}})", "", "", ""},
        {R"({"Setting_Standard":{"P":["Ads"]},"Setting_PDFXVersion":{"P":["PDF/X-1a:2001"]}})",
         "Ads", "PDF/X-1a:2001", ""},
        {R"({"Setting_Standard":{"P":["Absent"]}})", "", "", ""},
    };
    for (const Case& c : cases) {
        // A fresh set for each case, so that no pointer from the row before can satisfy an
        // expectation. The set holds what the profile names directly: the "Ads" row expects no
        // level, although its PDF/X standard leads to PDF 1.3.
        RestrictionSet set;
        handler.getStandardRestrictions(Profile(std::string(R"({"checks":)") + c.checks + "}"),
                                        set);
        EXPECT_EQ(set.standard ? set.standard->what() : ustring(), c.standard) << c.checks;
        EXPECT_EQ(set.pdfx ? set.pdfx->what() : ustring(), c.pdfx) << c.checks;
        EXPECT_EQ(set.pdfLevel ? set.pdfLevel->what() : ustring(), c.level) << c.checks;
    }
    // Loading added each standard's restrictions, with their own inside.
    WCheckProfile ads = handler.getStandard("Standards", "Ads");
    // Must hold before restrictionAt(0) is used.
    ASSERT_EQ(ads.restrictionCount(), 1u);
    EXPECT_EQ(ads.restrictionAt(0).profile()->what(), "PDF/X-1a:2001");
    EXPECT_EQ(ads.restrictionAt(0).restrictionCount(), 1u);
    EXPECT_EQ(ads.restrictionAt(0).restrictionAt(0).profile()->what(), "PDF 1.3");
}

// A group lists profile files by name, and an ID belongs to it when one of the listed files has
// that ID. Absent.icc does not exist and must not spoil the match with Press.icc.
TEST(Standards, GWGGroups) {
    testsupport::LogSinkGuard quiet(nullptr);
    TempFolder resources;
    std::ifstream in("/usr/share/color/icc/ghostscript/default_cmyk.icc", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A file that cannot be opened leaves the stream empty, so this also catches a missing
    // Ghostscript profile.
    ASSERT_FALSE(bytes.str().empty()) << "Ghostscript's default_cmyk.icc is needed";
    resources.file("Required/Profiles/CMYK/Press.icc", bytes.str());
    resources.file("Press.icc", bytes.str()); // outside the profile folder
    resources.file(
        "Required/Settings/Standards/GWGICCProfiles.json",
        R"({"GWG 2015_Magazine":["Press.icc","Absent.icc"],"Sneaky":["../../Press.icc"]})");
    StandardsHandler handler;
    handler.load(resources.locator());
    std::array<uint8_t, 16> id{};
    // Read from the copy in the top folder; the bytes are the same as in the CMYK folder, so the
    // ID is the same too.
    ASSERT_TRUE(UICCUtils::GetProfileFileID(resources.path() + "/Press.icc", id));
    EXPECT_TRUE(handler.isGWGProfile("GWG2015Magazine", id));
    EXPECT_TRUE(handler.isGWGProfile("GWG 2015_Magazine", id));
    EXPECT_FALSE(handler.isGWGProfile("GWG2015Magazine", std::array<uint8_t, 16>{}));
    // A group without a list does not restrict: the ID that the known group refused just above is
    // accepted here.
    EXPECT_TRUE(handler.isGWGProfile("Unknown group", std::array<uint8_t, 16>{}));
    // A name that climbs out of the profile folder is not read.
    EXPECT_FALSE(handler.isGWGProfile("Sneaky", id));
}
