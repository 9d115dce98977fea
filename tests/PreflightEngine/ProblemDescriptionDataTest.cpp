// The committed description file: every check and setting key once, known
// types, defaults that fit their type, conflicts that name described keys.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using enginetest::CommittedDescriptions;
using enginetest::CommittedTable;

// The two parts of the test close the set together. The legacy names, 319 by the count in the
// table's own test, and the three keys without a code make 322, so once they are all found no
// unknown key fits in. The second size is that of the raw file: the table does not count an entry
// that is not a record, and equal sizes show that none was dropped.
TEST(ProblemDescriptionData, HoldsExactlyTheKnownKeys) {
    const ProblemDescriptionTable& table = CommittedTable();
    EXPECT_EQ(table.size(), 322u);
    EXPECT_EQ(CommittedDescriptions().size(), 322u);
    // Every key of the legacy code table is described.
    for (int code = 0; code < ProblemDescriptionTable::kLegacyCodeCount; ++code) {
        // A code without a key gives an empty name, and such gaps in the numbering are skipped.
        ustring name = ProblemDescriptionTable::legacyCodeName(code);
        if (!name.empty()) {
            EXPECT_FALSE(table.find(name).empty()) << name;
        }
    }
    // The three keys without a code, and the kept misspellings.
    for (const char* key : {"MetaDataDetected", "NonStandardTransparencyEffectAppliedToObject",
                            "PDFTrappingDefined", "PlacedGraphicHasOveriddenProfile",
                            "PDFForICCHasEncrypedComments", "Setting_TACSampleSize"})
        EXPECT_FALSE(table.find(key).empty()) << key;
}

TEST(ProblemDescriptionData, TypesDefaultsAndTextsFit) {
    const ProblemDescriptionTable& table = CommittedTable();
    std::set<ustring> described;
    // The names are gathered up front because the conflict check after the main loop asks whether
    // the other side of a conflict is described at all.
    for (const ustring& key : table.keys())
        described.insert(key);
    for (const ustring& key : table.keys()) {
        SCOPED_TRACE(key.str());
        ProblemDescription d = table.find(key);
        // Type 0 is what the table answers for a missing or misspelt type word, so a typing error
        // in the file shows up here.
        EXPECT_NE(d.type(), 0);
        // This has to stop the test, since the defaults are dereferenced on the next line.
        ASSERT_NE(d.defaults(), nullptr);
        const umessage& defaults = *d.defaults();
        ustring sev = defaults.string_value("sev");
        bool setting = key.find("Setting_") == 0;
        if (setting) {
            EXPECT_EQ(sev, "parameter");
            EXPECT_TRUE(d.type() == kDescriptionParameter ||
                        d.type() == kDescriptionStringParameter);
        } else if (d.type() == kDescriptionParameter) {
            // A parameter need not carry the Setting_ prefix, but it still has the severity word
            // "parameter" in place of a rank.
            EXPECT_EQ(sev, "parameter");
        } else {
            // Rank 0 belongs to words that are no severity; the known ones run from ignore, 1, to
            // fault, 4.
            EXPECT_NE(SeverityRank(sev), 0) << sev;
        }
        if (d.type() == kDescriptionBoolean) {
            for (const char* limit : {"note", "warn", "fault", "ignore", "P", "PV"})
                EXPECT_FALSE(defaults.has_field(limit)) << limit;
        }
        if (d.type() == kDescriptionLimitsLow || d.type() == kDescriptionLimitsHigh) {
            // A limit check at a severity above ignore has the limit of that
            // severity, so a default never classifies at no level.
            if (SeverityRank(sev) >= 2) {
                // The limit is stored under the severity's own name: a default of "warn" needs a
                // number in the field "warn".
                EXPECT_TRUE(defaults.has_number(sev, 0)) << sev;
            }
            // A low limit is crossed downwards, so the warning must come first at the higher
            // value, as with 225 and 150 for the contone resolution. For a high limit the order
            // turns round. Equal limits fail both ways, as they would leave no range for the
            // warning.
            if (defaults.has_number("warn", 0) && defaults.has_number("fault", 0)) {
                double warn = defaults.double_value("warn");
                double fault = defaults.double_value("fault");
                if (d.type() == kDescriptionLimitsLow)
                    EXPECT_GT(warn, fault);
                else
                    EXPECT_LT(warn, fault);
            }
        }
        EXPECT_TRUE(d.hasSingleText());
        EXPECT_FALSE(d.singleText().empty());
        // Conflicts name described keys, never on text parameters.
        uint64_t count = 0;
        // Only the returned flag matters here; the count itself is not looked at.
        if (CommittedDescriptions().get_message(key).value_count("conflicts", count)) {
            EXPECT_NE(d.type(), kDescriptionStringParameter);
            EXPECT_FALSE(d.conflictText().empty());
        }
    }
    // The index lists a conflict under the key that names it. The loop above covers that naming
    // side, so this one checks the named side, which needs a text and a suitable type of its own.
    for (const auto& entry : table.conflictIndex())
        for (const ustring& other : entry.second) {
            EXPECT_TRUE(described.count(other)) << entry.first << " -> " << other;
            EXPECT_FALSE(table.find(other).conflictText().empty()) << other;
            EXPECT_NE(table.find(other).type(), kDescriptionStringParameter) << other;
        }
    // The limit triples carry their texts too.
    for (const char* key : {"Setting_PDFVersion", "PDFVersionTooLow", "PDFVersionTooHigh",
                            "Setting_ContoneDownsample", "ResTooLowContone", "ResTooHighContone",
                            "Setting_BitmapDownsample", "ResTooLowBitmap", "ResTooHighBitmap"})
        EXPECT_FALSE(table.find(key).conflictText().empty()) << key;
}

TEST(ProblemDescriptionData, PrintAdDefaultsAndAlternateTexts) {
    const ProblemDescriptionTable& table = CommittedTable();
    struct Limit {
        const char* key;
        const char* level;
        double value;
    } limits[] = {{"ResTooLowContone", "warn", 225},
                  {"ResTooLowContone", "fault", 150},
                  {"InkWeightTAC", "warn", 300},
                  {"InkWeightTAC", "fault", 330},
                  {"SolidLineTooSmall", "warn", 0.25}};
    for (const Limit& l : limits)
        EXPECT_EQ(table.find(l.key).defaults()->double_value(l.level), l.value) << l.key;
    // An empty first alternate falls back to the group header, so this asks that whatever is shown
    // in its place differs from the single text.
    for (const char* key : {"PDFVersionTooLow", "PDFMultiPage", "TooManyImages", "PDFRotated",
                            "ProfileNotSpecified", "PDFXOutputIntentNotRecommendedICCProfile"})
        EXPECT_NE(table.find(key).alternateText(1), table.find(key).singleText()) << key;
    EXPECT_FALSE(table.find("IllegalFilename").alternateText(2).empty());
    // Only page geometry is measured in the user's unit.
    for (const ustring& key : table.keys())
        if (table.find(key).userUnits()) {
            EXPECT_TRUE(key.find("Float") == 0 || key.find("Setting_") == 0) << key;
        }
}
