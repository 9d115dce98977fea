// The mech-spec check catalogue over the engine's legacy codes and problem
// descriptions: a generic column addresses the check at its legacy code and
// acts by the check's description type.
#include "engineBridge/EngineCheckCatalogue.h"

#include "Settings/ProblemDescriptionTable.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

// Covers the three description types the checks below expect to be understood, or a type that is
// not one of them: somethingElse must end up as no kind at all.
ProblemDescriptionTable descriptions() {
    std::istringstream json(R"({"ResTooLowBitmap":{"type":"limitsLow"},
        "ImageJPEGEncoded":{"type":"boolean"},
        "PDFVersionTooHigh":{"type":"limitsHigh"},
        "TrueTypeFontUsed":{"type":"somethingElse"}})");
    umessage file;
    file.read(json);
    return ProblemDescriptionTable(file);
}

// The name is C_23, the legacy code in four upper-case hex digits and the position in two decimal
// digits. Code 26 at position 1 gives C_23001A01.
std::string genericColumn(const char* key, int position) {
    char name[32];
    std::snprintf(name, sizeof name, "C_23%04X%02d", ProblemDescriptionTable::legacyCodeOf(key),
                  position);
    return name;
}

} // namespace

TEST(EngineCheckCatalogue, GenericColumnsReachTheEnginesChecks) {
    const ProblemDescriptionTable table = descriptions();
    const auto catalogue = makeEngineCheckCatalogue(&table);
    // The list includes a negative code, for which the catalogue must give the same answer as the
    // table.
    for (int code : {-1, 0, 347, 348, 432, 433})
        EXPECT_EQ(catalogue->checkKeyAt(code), ProblemDescriptionTable::legacyCodeName(code));
    EXPECT_EQ(catalogue->kindOf("ResTooLowBitmap"), MechSpecCheckKind::limitsLow);
    EXPECT_EQ(catalogue->kindOf("ImageJPEGEncoded"), MechSpecCheckKind::boolean);
    EXPECT_EQ(catalogue->kindOf("TrueTypeFontUsed"), MechSpecCheckKind::none);
    EXPECT_EQ(catalogue->kindOf("NoSuchCheck"), MechSpecCheckKind::none);
    // Without a table even a check that is otherwise known has no kind.
    EXPECT_EQ(makeEngineCheckCatalogue(nullptr)->kindOf("ImageJPEGEncoded"),
              MechSpecCheckKind::none);

    // A negative code would not fit the four hex digits, and the column built from it would
    // address no check, so the test stops here.
    ASSERT_GE(ProblemDescriptionTable::legacyCodeOf("ResTooLowBitmap"), 0);
    // The code in the column name leads back to ResTooLowBitmap. Its type is limitsLow, so the
    // text 150 at position 1 becomes the warning limit 150 with severity warn.
    HGDLLRow row{{"ALL_JPEG", "1"}, {ustring(genericColumn("ResTooLowBitmap", 1).c_str()), "150"}};
    const umessage settings = mechSpecSettingsOf(row, catalogue.get());
    umessage entry;
    ASSERT_TRUE(settings.get_message_at("ResTooLowBitmap", 0, entry));
    EXPECT_EQ(entry.double_or("warn", 0, -1), 150.0);
    EXPECT_EQ(entry.string_value("sev"), ustring("warn"));
}
