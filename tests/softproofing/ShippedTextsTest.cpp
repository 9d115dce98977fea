// The shipped English tables of the soft proof and the inspector read
// without damage and hold every key these windows look up (a missing key
// would show itself on screen).
#include "utils/string/StringTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace shippedtextstest {

// The helper parses one shipped table from the source tree, and the two tests look up fixed lists
// of keys in what it returns. A file that does not open is recorded as a failure but does not stop
// the helper, since gtest's fatal assertions cannot be used in a function that returns a value.
// The first test also looks into the texts it finds, while the second asks only whether the keys
// exist.
string_table shippedTable(const char* name) {
    const std::string path =
        std::string(TS_SOURCE_DIR) + "/resources/English.lproj/" + name + ".strings";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.is_open()) << path;
    string_table table;
    read_string_table(in, table); // throws on a damaged entry
    return table;
}

TEST(ShippedTexts, SoftProofSentences) {
    const string_table table = shippedTable("SoftProofingSession");
    for (const char* key :
         {"SoftProofingDisclaimer", "RequiresSoftProof", "MustRecalibrate", "ShouldRecalibrate",
          "MonitorCalibrationStale", "MonitorCalibrationRipe", "Close", "Reject", "Accept",
          "SoftProof", "ProofNeedsPDF", "ProofNotRendered"}) {
        SCOPED_TRACE(key);
        const auto entry = string_table_find(table, ustring(key));
        // Fatal, because the entry is dereferenced next; the first missing key therefore ends the
        // test, and the trace names it.
        ASSERT_NE(entry, table.end());
        const std::string text = entry->second.str();
        EXPECT_FALSE(text.empty());
        // This picks MonitorCalibrationStale and MonitorCalibrationRipe. MustRecalibrate and
        // ShouldRecalibrate do not match, as they contain "calibrate" and not "Calibration", and
        // so need no placeholders.
        if (std::string(key).find("Calibration") != std::string::npos) {
            // The day count and the limit both appear.
            EXPECT_NE(text.find("%0"), std::string::npos);
            EXPECT_NE(text.find("%1"), std::string::npos);
        }
    }
}

TEST(ShippedTexts, InspectorKeys) {
    const string_table table = shippedTable("PDFInspector");
    // The placeholders are part of the keys and are looked up as written, not filled in. The check
    // is not fatal, so one run lists all the missing keys.
    for (const char* key : {"Previewed at %1%",
                            "%1 of %2",
                            "%3 (%1 of %2)",
                            "All Plates",
                            "No destinations",
                            "%1 destinations",
                            "Cyan",
                            "Magenta",
                            "Yellow",
                            "Black",
                            "Rendering Preview...",
                            "Sorry, could not render preview",
                            "CMYK",
                            "total",
                            "Grey",
                            "RGB",
                            "Lab",
                            "%0 Indexed",
                            "Registration",
                            "Spot \"%0\"",
                            "DeviceN",
                            "Tritone",
                            "Alternate",
                            "Overprinting",
                            "Repeated Vector",
                            "Shading #%0",
                            "OpenType",
                            "Unknown",
                            "Not Embedded"})
        EXPECT_NE(string_table_find(table, ustring(key)), table.end()) << key;
}

} // namespace shippedtextstest
