/*
 * Checks how the description table answers for a key: the fields of a found record, the values
 * that stand in for missing or malformed ones, the index of conflicts, and the mapping between
 * keys and their old numeric codes. Most tests build a small table from JSON text, look a key up
 * and question the description they get back. An unknown key gives an empty description rather
 * than an error, so callers can ask it for its type or texts without testing it first. The
 * severity comparison and the legacy codes need no table at all.
 */
#include "Settings/ProblemDescriptionTable.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using enginetest::Record;

TEST(ProblemDescriptionTable, EmptyFileAnswersDefaults) {
    ProblemDescriptionTable table{umessage()};
    ProblemDescription d = table.find("Hairline");
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.type(), 0);
    EXPECT_EQ(d.minSeverity(), 1);
    EXPECT_EQ(d.singleText(), "");
    EXPECT_EQ(d.alternateText(1), "");
    EXPECT_EQ(d.defaults(), nullptr);
    EXPECT_FALSE(d.fixable());
    EXPECT_FALSE(d.userUnits());
    EXPECT_EQ(d.alwaysFix(), 0);
    EXPECT_FALSE(d.hasSingleText());
    EXPECT_TRUE(table.conflictIndex().empty());
}

TEST(ProblemDescriptionTable, FieldsAndFallbacks) {
    // The records bend one rule at a time: A has an empty alternate text and a number where a
    // boolean belongs, B has words in the wrong case and an empty single text, C is no record, and
    // D gives its type as a list.
    ProblemDescriptionTable table(Record(R"({
        "A": {"type": "limitsHigh", "min_sev": "warn", "singleText": "s",
              "multiTextHeader": "h", "multiTextItem": "i", "alternateText1": "",
              "fixable": true, "userUnits": 1, "always_fix": 1,
              "defaults": {"sev": "fault"}},
        "B": {"type": "Boolean", "min_sev": "Fault", "alternateText3": "three",
              "singleText": ""},
        "C": "not a record",
        "D": {"type": ["stringParameter", "boolean"]}
    })"));
    ProblemDescription a = table.find("A");
    EXPECT_EQ(a.type(), kDescriptionLimitsHigh);
    EXPECT_EQ(a.minSeverity(), 3);
    EXPECT_EQ(a.alternateText(1), "h"); // empty alternate 1 falls back to the header
    // The second alternate falls back to the item text, here because the field is missing. The
    // third has no fallback and stays empty.
    EXPECT_EQ(a.alternateText(2), "i");
    EXPECT_EQ(a.alternateText(3), "");
    EXPECT_TRUE(a.fixable());
    EXPECT_FALSE(a.userUnits()); // only a boolean true counts
    EXPECT_EQ(a.alwaysFix(), 1);
    ASSERT_NE(a.defaults(), nullptr);
    EXPECT_EQ(a.defaults()->string_value("sev"), "fault");

    ProblemDescription b = table.find("B");
    EXPECT_EQ(b.type(), 0); // type words compare byte for byte
    // "Fault" with a capital is no known severity, so the least severity drops to 1, the same
    // answer as for a missing field.
    EXPECT_EQ(b.minSeverity(), 1);
    EXPECT_EQ(b.alternateText(3), "three");
    // The field's presence counts, not its content: B's single text is there but empty.
    EXPECT_TRUE(b.hasSingleText());
    EXPECT_FALSE(b.hasMultiTextHeader());

    EXPECT_TRUE(table.find("C").empty());
    // Of a list of types the first one counts.
    EXPECT_EQ(table.find("D").type(), kDescriptionStringParameter);
    EXPECT_EQ(table.size(), 3u);
}

TEST(ProblemDescriptionTable, ConflictIndexIsOneSidedInFileOrder) {
    ProblemDescriptionTable table(Record(R"({
        "Z": {"conflicts": ["Y", "X"]},
        "M": {"conflicts": []},
        "A": {"conflicts": ["B", "C"]},
        "N": {"conflicts": [3, 4]}
    })"));
    // The entries come out by key, A before Z, although Z is written first, while the names within
    // an entry keep their written order, Y before X. M has an empty list and N only numbers, so
    // neither gets an entry, and Y gets none for being named by Z.
    const auto& index = table.conflictIndex();
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].first, "A");
    EXPECT_EQ(index[0].second, std::vector<ustring>({"B", "C"})); // numbers give no entry
    EXPECT_EQ(index[1].first, "Z");
    EXPECT_EQ(index[1].second, std::vector<ustring>({"Y", "X"}));
}

// The result is the difference of the ranks, not just a sign: fault is 4, note 2, ignore 1 and an
// unknown word 0. So fault against note gives 4 - 2 = 2, and "Fault", unknown because of its
// capital, gives 0 - 1 = -1 against ignore.
TEST(ProblemDescriptionTable, CompareSeverities) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {{"fault", "note", 2}, {"note", "fault", -2}, {"fault", "other", 4},
                 {"x", "y", 0},        {"warn", "warn", 0},   {"Fault", "ignore", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CompareSeverities(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(ProblemDescriptionTable, LegacyCodes) {
    EXPECT_EQ(ProblemDescriptionTable::legacyCodeName(0), "ImageRotated");
    EXPECT_EQ(ProblemDescriptionTable::legacyCodeName(432), "WrongPluginVersion");
    EXPECT_EQ(ProblemDescriptionTable::legacyCodeName(2), "");
    EXPECT_EQ(ProblemDescriptionTable::legacyCodeName(433), "");
    EXPECT_EQ(ProblemDescriptionTable::legacyCodeName(-1), "");
    EXPECT_EQ(ProblemDescriptionTable::legacyCodeOf("ImageRotated"), 0);
    EXPECT_EQ(ProblemDescriptionTable::legacyCodeOf("MetaDataDetected"), -1);
    EXPECT_EQ(ProblemDescriptionTable::legacyCodeOf("imagerotated"), -1);
    int filled = 0;
    // Going from code to name and back must end at the same code, which also proves that no name
    // is used for two codes.
    for (int code = 0; code < ProblemDescriptionTable::kLegacyCodeCount; ++code) {
        ustring name = ProblemDescriptionTable::legacyCodeName(code);
        if (name.empty())
            continue;
        ++filled;
        EXPECT_EQ(ProblemDescriptionTable::legacyCodeOf(name), code) << name;
    }
    EXPECT_EQ(filled, 319);
}
