// The GWG writers of the XMP collector: ad-ticket properties from a ticket
// and soft-proof approvals.
#include "EngineTestSupport.h"
#include "Metadata/AXMPMetaDataCollector.h"
#include "Metadata/GWG_Approval.h"
#include "Metadata/XmpNamespaces.h"
#include "PDFPreflight.h"
#include "utils/time/UDateTime.h"

#include <gtest/gtest.h>

namespace {

using enginetest::Record;

std::string AdsML(const AXMPMetaDataCollector& inCollector, const char* inName) {
    return inCollector.packet().get(xmpns::kAdsML, inName).value_or("<none>");
}

class GWGMetadata : public ::testing::Test {
  protected:
    // Runs before each test of this fixture. The value test at the end uses plain TEST and does
    // without it.
    void SetUp() override { EnsureEngineThreadInit(); }
};

// Widths and depths in the ticket are points and are converted to the unit of the collector: 612 /
// 72 gives 8.5 inches, 100 / 72 gives 1.38889, and 595.2755905511812 / 72 * 25.4 gives 210 mm.
TEST_F(GWGMetadata, AdTicketPropertiesFollowTheTicket) {
    struct Case {
        const char* name;
        const char* ticket;
        int32_t unit;
        std::map<std::string, std::string> expected; // AdsML property -> text
    };
    const Case cases[] = {
        {"two destinations write nothing",
         R"({"style":"mono","destinations":[{"width":100},{"width":100}]})",
         UUnits::kMillimetres,
         {{"Profile", "<none>"}, {"Color", "<none>"}, {"PrintWidthUnit", "<none>"}}},
        {"hifi is a spot style, cm becomes mm",
         R"({"destinations":[{"style":"hifi","width":595.2755905511812,"depth":-0.0}]})",
         UUnits::kCentimetres,
         {{"Profile", "GWG_v1.1_AD"},
          {"Color", "Spot"},
          {"PrintWidthUnit", "mm"},
          {"PrintHeightUnit", "mm"},
          {"PrintWidthValue", "210"},
          {"PrintHeightValue", "0"}}},
        {"ticket style wins, inches",
         R"({"style":"mono","destinations":[{"style":"spot","width":612,"depth":100}]})",
         UUnits::kInches,
         {{"Color", "BW"},
          {"PrintWidthUnit", "inches"},
          {"PrintWidthValue", "8.5"},
          {"PrintHeightValue", "1.38889"}}},
        {"no style, zero bleeds",
         R"({"destinations":[{"bleed":[0,0],"namedSize":"Half"}]})",
         UUnits::kMillimetres,
         {{"Color", "<none>"},
          {"Bleed", "<none>"},
          {"PrintFixedArea", "Half"},
          {"PrintWidthValue", "<none>"}}},
        {"second bleed set",
         R"({"destinations":[{"bleed":[0,3],"style":"cmyk"}]})",
         UUnits::kMillimetres,
         {{"Bleed", "true"}, {"Color", "Color"}}},
        {"user fields, names of coded fields",
         R"({"destinations":[{"publication":["P7","Morning Post"],
             "userFields":{"ACNm":{"value":"Acme"},"Capt":{"value":""},"BkNo":{"value":4711}}}]})",
         UUnits::kMillimetres,
         {{"AdvertiserName", "Acme"},
          {"ProductDescription", ""},
          {"SellerPlacementID", "4711"},
          {"Publication", "Morning Post"},
          {"Remarks", "<none>"}}},
    };
    for (const Case& c : cases) {
        // A new collector for each case, so that no property of an earlier ticket is left in the
        // packet.
        AXMPMetaDataCollector collector{UUnits(c.unit)};
        collector.setGWGAdTicket(Record(c.ticket));
        for (const auto& [name, text] : c.expected)
            EXPECT_EQ(AdsML(collector, name.c_str()), text) << c.name << ": " << name;
        // The change from centimetres to millimetres applies to the collector itself, not just to
        // the unit text it writes.
        if (c.unit == UUnits::kCentimetres)
            EXPECT_EQ(collector.unit().unit(), UUnits::kMillimetres);
    }
}

// The first approval is written out as a packet string and read into a second collector before the
// second approval is added. This shows that approvals already in a packet survive and that the new
// one is appended behind them.
TEST_F(GWGMetadata, ApprovalsAccumulateOlderFirst) {
    GWG_Approval first;
    first.collectApproval("kim", true, Record(R"({"software":"Tessarin","version":"3.1",
                                                   "deviceCalibrationDate":"2026-12-01"})"));
    GWG_Approval second;
    second.collectApproval("lee", false, Record(R"({"software":"Tessarin"})"));
    AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
    collector.setGWGApproval(first);
    ustring packet;
    collector.GetMetadataAsString(packet);
    AXMPMetaDataCollector later{UUnits(UUnits::kMillimetres)};
    // Asserted, because without the parsed packet the lookups below would say nothing about
    // accumulation.
    ASSERT_TRUE(later.SetMetadataFromString(packet));
    later.setGWGApproval(second);

    // Field paths need the prefix the registration returns, so that value is used instead of
    // repeating the literal.
    const std::string p = XmpPacket::registerNamespace(xmpns::kGWGProofing, "gwg-spt");
    const auto field = [&](int inItem, const std::string& inName) {
        return later.packet()
            .get(xmpns::kGWGProofing,
                 XmpPacket::Field(XmpPacket::Item("ProofingApprovals", inItem), p, inName))
            .value_or("<none>");
    };
    EXPECT_EQ(field(1, "ProofingUserLogin"), "kim");
    EXPECT_EQ(field(2, "ProofingUserLogin"), "lee");
    // Shows that there are exactly two approvals and that the first was not duplicated by the
    // round trip.
    EXPECT_EQ(field(3, "ProofingUserLogin"), "<none>");
    EXPECT_EQ(field(1, "UsePDFXOutputCondition"), "true");
    EXPECT_EQ(field(2, "UseSimulation"), "false");
    EXPECT_EQ(field(1, "ProofingSoftwarePlatform"), "Linux");
    EXPECT_EQ(field(1, "ProofingApprovalStatus"), "Approved");
    EXPECT_EQ(field(2, "ProofingSoftwareVersion"), "");
    UDateTime date;
    // The records give no approval date to compare with, so the test requires just that the text
    // parses as ISO 8601.
    EXPECT_TRUE(date.parse_iso8601(ustring(std::string_view(field(1, "ProofingApprovalDate")))));
    // Goes one level deeper: the device list is a field inside the approval item, and its first
    // entry is read.
    const auto device = [&](int inItem, const std::string& inName) {
        const std::string devices =
            XmpPacket::Field(XmpPacket::Item("ProofingApprovals", inItem), p, "ProofingDevices");
        return later.packet()
            .get(xmpns::kGWGProofing, XmpPacket::Field(XmpPacket::Item(devices, 1), p, inName))
            .value_or("<none>");
    };
    EXPECT_EQ(device(1, "ProofingDeviceCalibrationDate"), "2026-12-01");
    EXPECT_EQ(device(2, "ProofingDeviceCalibrationDate"), "");
    EXPECT_EQ(device(2, "ProofingDeviceCalibrated"), "true");
}

TEST(GWGValues, NumbersAndHeldValuesAsText) {
    // At most five decimals remain, trailing zeros are dropped and a negative zero loses its sign:
    // 35.277777 becomes 35.27778 and 0.000001 becomes 0.
    const std::pair<double, const char*> numbers[] = {
        {35.277777, "35.27778"}, {210.0, "210"}, {0.000001, "0"}, {-0.0, "0"}, {-2.5, "-2.5"}};
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(xmpvalue::FormatAdTicketNumber(value), text) << value;
    // The explicit std::string matters, since a bare literal would be held under another type.
    EXPECT_EQ(GWG_Approval::anyToXMPText(std::string("x")), "x");
    EXPECT_EQ(GWG_Approval::anyToXMPText(true), "true");
    EXPECT_EQ(GWG_Approval::anyToXMPText(int32_t(-7)), "-7");
    // A held double keeps six decimals, unlike the number format above. An empty holder and an
    // unsupported type such as float both give empty text.
    EXPECT_EQ(GWG_Approval::anyToXMPText(1.5), "1.500000");
    EXPECT_EQ(GWG_Approval::anyToXMPText(boost::any()), "");
    EXPECT_EQ(GWG_Approval::anyToXMPText(3.0f), ""); // a type it does not know
}

} // namespace
