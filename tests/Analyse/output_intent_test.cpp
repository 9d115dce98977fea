// Output intents read from Ghostscript's PDF/X output and from script-made
// variants (tests/data/analyse/make_colour_fixtures.py).
#include "Analyse/BOutputIntent.h"
#include "colour_fixtures.h"
#include "log_sink_guard.h"

#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"

#include <gtest/gtest.h>

namespace {

using analysetest::ColourFixtures;

// Wraps the raw sixteen bytes in an identity whose other parts are empty, so a profile read with
// ReadDestOutputProfile is compared through the same IDText form as the records and the fixture's
// expected IDs.
std::string Hex(const std::array<uint8_t, 16>& inID) {
    return ICCProfileIdentity(inID, {}, {}).IDText().str();
}

TEST(OutputIntents, GhostscriptPDFXOutput) {
    testsupport::LogSinkGuard quiet(nullptr);
    ColourFixtures& fixtures = ColourFixtures::Get();
    ASSERT_TRUE(fixtures.Ready());
    // Tested before the file is opened, so that a missing Ghostscript result fails with this
    // message and not as a failed open.
    ASSERT_FALSE(fixtures.ExpectedID("gs_intent").empty()) << "Ghostscript made no PDF/X file";
    auto doc = fixtures.Open("pdfx_gs.pdf");
    ASSERT_NE(doc, nullptr);
    BOutputIntentList intents;
    ASSERT_TRUE(ReadOutputIntents(*doc, &intents));
    ASSERT_EQ(intents.size(), 1u);
    const BOutputIntent& intent = *intents[0];
    EXPECT_EQ(intent.subtype, "GTS_PDFX");
    EXPECT_FALSE(intent.outputConditionIdentifier.empty());
    EXPECT_TRUE(intent.hasProfile);
    EXPECT_EQ(intent.profile.IDText().str(), fixtures.ExpectedID("gs_intent"));
    EXPECT_FALSE(intent.profile.name.empty());
    EXPECT_TRUE(intent.profile.path.empty());
}

TEST(OutputIntents, VariantsWithDamagedProfileAndANumber) {
    testsupport::LogSinkGuard quiet(nullptr);
    ColourFixtures& fixtures = ColourFixtures::Get();
    ASSERT_TRUE(fixtures.Ready());
    auto doc = fixtures.Open("intents.pdf");
    ASSERT_NE(doc, nullptr);
    BOutputIntentList intents;
    ASSERT_TRUE(ReadOutputIntents(*doc, &intents));
    // RGB, CMYK A, CMYK B and the damaged one; the number gives no record.
    ASSERT_EQ(intents.size(), 4u);
    const char* keys[] = {"intent_rgb", "intent_cmykA", "intent_cmykB"};
    const char* identifiers[] = {"sRGB IEC61966-2.1", "CMYK A", "CMYK B"};
    // Only the first three records carry a readable profile. Their order must match keys and
    // identifiers, since one index selects from all three.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(intents[i]->subtype, "GTS_PDFX");
        EXPECT_EQ(intents[i]->outputConditionIdentifier, identifiers[i]);
        EXPECT_EQ(intents[i]->info, std::string(identifiers[i]) + " info");
        EXPECT_EQ(intents[i]->registryName, "http://www.color.org");
        EXPECT_TRUE(intents[i]->hasProfile);
        EXPECT_EQ(intents[i]->profile.IDText().str(), fixtures.ExpectedID(keys[i]));
        EXPECT_FALSE(intents[i]->profile.name.empty());
    }
    // Damage to the profile costs only the profile: the record still exists and keeps its
    // identifier, while hasProfile is false and the identity stays empty.
    EXPECT_EQ(intents[3]->outputConditionIdentifier, "Damaged");
    EXPECT_FALSE(intents[3]->hasProfile);
    EXPECT_TRUE(intents[3]->profile.IsEmpty());
    // A null list is accepted. The answer still tells that the document has output intents.
    EXPECT_TRUE(ReadOutputIntents(*doc, nullptr));

    // The first CMYK profile wins; there is no grey one.
    UICCUtils::ProfilePtr cmyk, gray;
    ReadDestOutputProfile(*doc, cmyk, gray);
    ASSERT_NE(cmyk, nullptr);
    EXPECT_EQ(Hex(UICCUtils::GetProfileID(cmyk)), fixtures.ExpectedID("intent_cmykA"));
    EXPECT_EQ(gray, nullptr);
    // A profile given on entry is kept.
    UICCUtils::ProfilePtr given = cmyk, none;
    // This file has a CMYK profile of its own, so the pointer comparison below would fail if the
    // reader replaced the profile passed in.
    auto other = fixtures.Open("intents.pdf");
    ReadDestOutputProfile(*other, given, none);
    EXPECT_EQ(given, cmyk);
}

TEST(OutputIntents, DocumentWithoutOutputIntents) {
    testsupport::LogSinkGuard quiet(nullptr);
    ColourFixtures& fixtures = ColourFixtures::Get();
    ASSERT_TRUE(fixtures.Ready());
    auto doc = fixtures.Open("no_intents.pdf");
    ASSERT_NE(doc, nullptr);
    // Starts with one stale record, so that the empty list below proves the reader drops old
    // contents even when it answers false.
    BOutputIntentList intents{std::make_shared<BOutputIntent>()};
    EXPECT_FALSE(ReadOutputIntents(*doc, &intents));
    EXPECT_TRUE(intents.empty()); // replaced by what was read
    UICCUtils::ProfilePtr cmyk, gray;
    ReadDestOutputProfile(*doc, cmyk, gray);
    EXPECT_EQ(cmyk, nullptr);
    EXPECT_EQ(gray, nullptr);
}

} // namespace
