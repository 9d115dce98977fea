// The plate counts, rich black, colours that break a spot-as-process job's
// destination colour, white-only documents and the consistency of spot
// definitions; over small models and the colour fixtures.
#include "ColourCheckSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using colourtest::CMYK;
using colourtest::ColourRun;

namespace {

// Sets the ink-usage summary as the page-item walk would leave it.
void Summary(ColourRun& ioRun, const std::vector<int>& inFlags,
             std::vector<const char*> inSpots = {}) {
    // The flags are indexes into the checker's summary, not counts. In the cases below 0 to 3
    // stand for the process plates, with 3 as black, so {0, 3} means cyan and black. Entries are
    // only switched on, so calling this twice on one run adds to what is already set.
    for (int flag : inFlags)
        ioRun.checker->InksUsedSummary()[size_t(flag)] = true;
    // Spot names are handed over separately from the flags, and the spot count follows the names:
    // the "many" run below leaves flag 15 unset and still gets two spots counted.
    for (const char* name : inSpots)
        ioRun.checker->NoteSpotName(ustring(name));
}

// A missing record counts as 0 objects, so an expectation on the result fails with a plain
// mismatch instead of dereferencing null.
size_t ObjectCount(const ProblemRecord* inRecord) {
    return inRecord == nullptr ? 0 : inRecord->objects().size();
}

// This is a list of JSON members without the enclosing braces, in the form ColourRun takes as its
// second argument. It carries no colourMakeup, unlike the brand colour used further down, so the
// destination here is known by its name alone.
const std::string kSpotAsCyan = R"("style":"spot_as_process","colourName":"Spot from Cyan")";

} // namespace

// Both sides of each limit are tried. A maximum is broken only above its value and a minimum only
// below it: cyan with black is two plates, which meets a MinPlates of 2, and one plate besides
// black, which meets a MinNonBlackPlates of 1, so just BlackUsed remains.
TEST(PlateChecks, CountsOfPlatesSpotsAndBlack) {
    const char* counts = R"({"ColourNotUsed":{"sev":"warn"},"BlackUsed":{"sev":"warn"},
        "BlackNotUsed":{"sev":"warn"},"MaxPlates":{"sev":"warn","warn":4},
        "MinPlates":{"sev":"warn","warn":2},"MaxNonBlackPlates":{"sev":"warn","warn":3},
        "MinNonBlackPlates":{"sev":"warn","warn":1}})";
    // The keys are the complete expected result in report order, because the whole vector is
    // compared. A new check that fires on one of these summaries, or a change of order, fails the
    // case.
    struct CountCase {
        const char* name;
        std::vector<int> flags;
        std::vector<const char*> spots;
        std::vector<std::string> keys;
    };
    // With all four process plates and two spots the totals are 6 plates, above 4, and 5 besides
    // black, above 3. RGB or Lab alone gives 0 plates, so both minimums are broken, yet
    // ColourNotUsed stays away.
    const std::vector<CountCase> cases = {
        // Black text alone: one plate, none besides black.
        {"black only",
         {3, 6},
         {},
         {"ColourNotUsed", "MinPlates", "BlackUsed", "MinNonBlackPlates"}},
        // An RGB image is colour even without a process plate.
        {"RGB only", {5}, {}, {"MinPlates", "BlackNotUsed", "MinNonBlackPlates"}},
        {"Lab only", {9}, {}, {"MinPlates", "BlackNotUsed", "MinNonBlackPlates"}},
        // "MaxSpotsUsed" allows none unless the profile says otherwise.
        {"CMYK and two spots",
         {0, 1, 2, 3, 15},
         {"Gold", "Silver"},
         {"MaxSpotsUsed", "MaxPlates", "BlackUsed", "MaxNonBlackPlates"}},
        {"cyan and black", {0, 3}, {}, {"BlackUsed"}},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a run of its own, since the summary flags and spot names would otherwise
        // carry over into the next one.
        ColourRun run(counts);
        Summary(run, c.flags, c.spots);
        run.checker->Run(CheckFamily::kPlates);
        EXPECT_EQ(run.Keys(), c.keys);
    }

    // The arguments are the count found, then the limit. Black alone is 1 plate against 2, and 0
    // plates besides black against 1.
    ColourRun black(counts);
    Summary(black, {3});
    black.checker->Run(CheckFamily::kPlates);
    EXPECT_EQ(black.Arguments("MinPlates"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(black.Arguments("MinNonBlackPlates"), (std::vector<std::string>{"0", "1"}));

    ColourRun many(counts);
    Summary(many, {0, 1, 2, 3}, {"Gold", "Silver"});
    many.checker->Run(CheckFamily::kPlates);
    EXPECT_EQ(many.Arguments("MaxPlates"), (std::vector<std::string>{"6", "4"}));
    EXPECT_EQ(many.Arguments("MaxNonBlackPlates"), (std::vector<std::string>{"5", "3"}));
}

// The two numbers and the listed objects have different sources here: the count of 2 comes from
// the names noted by Summary, the objects from the spot spaces created in the run. Both have to be
// set up for the record to be complete.
TEST(PlateChecks, TooManySpotsNameTheCountTheLimitAndEverySpotSpace) {
    ColourRun run(R"({"MaxSpotsUsed":{"sev":"warn","warn":1}})");
    BColourSpace* cmyk = run.Space(BFamily::DeviceCMYK);
    run.Spot("Gold", cmyk);
    run.Spot("Silver", cmyk);
    run.Spot("All", cmyk);
    Summary(run, {15}, {"Gold", "Silver"});
    run.checker->Run(CheckFamily::kPlates);
    EXPECT_EQ(run.Arguments("MaxSpotsUsed"), (std::vector<std::string>{"2", "1"}));
    // Three spot spaces exist, but "All" must be left out of the objects. It was not noted as a
    // name either, so only this expectation covers its exclusion.
    EXPECT_EQ(ObjectCount(run.Find("MaxSpotsUsed")), 2u) << "the two spots, not registration";
}

// The limit printed is the one the classification names; without one, the
// crossed level's. A fault above a limit of 0 has no alternate text.
TEST(PlateChecks, CountedChecksPrintALimitAndUseTheAlternateTextForFaults) {
    // In these cases severity 4 goes with a fault and 3 with a warning, while alternateText is 1
    // when the fault sentence replaces the ordinary one.
    struct LimitCase {
        const char* name;
        const char* checks;
        std::vector<std::string> arguments;
        int severity;
        int alternateText;
    };
    // For the limit of 2.7, three plates are too many and the limit prints as 2, so the fraction
    // is dropped, not rounded up to 3. In the last case both limits are crossed: the printed limit
    // is the note's 1, but the severity stays that of the fault.
    const std::vector<LimitCase> cases = {
        {"fault above 2", R"({"MaxPlates":{"sev":"fault","fault":2}})", {"3", "2"}, 4, 1},
        {"fault above 0", R"({"MaxPlates":{"sev":"fault","fault":0}})", {"3", "0"}, 4, 0},
        {"warn above 2.7", R"({"MaxPlates":{"sev":"warn","warn":2.7}})", {"3", "2"}, 3, 0},
        // A fixed fault limit is not the reported choice; the crossed one is.
        {"fixable fault above 2",
         R"({"MaxPlates":{"sev":"fault","fault":2,"fix":1}})",
         {"3", "2"},
         4,
         1},
        {"fixable fault and note",
         R"({"MaxPlates":{"sev":"fault","fault":2,"note":1,"fix":1}})",
         {"3", "1"},
         4,
         1},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ColourRun run(c.checks);
        // Two process colours and black make three plates, which is above each limit in the table,
        // so every case must yield a record.
        Summary(run, {0, 1, 3});
        run.checker->Run(CheckFamily::kPlates);
        const ProblemRecord* record = run.Find("MaxPlates");
        // The record is dereferenced below, so a missing one has to end the test here. The
        // remaining cases are then not run.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(run.Arguments("MaxPlates"), c.arguments);
        EXPECT_EQ(record->details().severity, c.severity);
        EXPECT_EQ(record->details().alternateText, c.alternateText);
    }
}

// The sentences of the counts agree with the count: one spot colour or
// plate in the singular, none or two in the plural, at the warning and at
// the fault level (whose sentence is another).
TEST(PlateChecks, CountedSentencesAgreeWithTheirCount) {
    struct Case {
        const char* checks;
        std::vector<int> flags;
        std::vector<const char*> spots;
        const char* key;
        const char* sentence;
    };
    // Only the count decides between singular and plural, not the limit: "0 plates are used; at
    // least 1 are expected" keeps "are" beside the 1. For the checks besides black, {0, 3} counts
    // as 1 and {0, 1, 3} as 2.
    const std::vector<Case> cases = {
        {R"({"MinSpotsUsed":{"sev":"warn","warn":1}})",
         {3},
         {},
         "MinSpotsUsed",
         "0 spot colours are used; at least 1 are expected."},
        {R"({"MaxSpotsUsed":{"sev":"warn","warn":0}})",
         {3},
         {"Gold"},
         "MaxSpotsUsed",
         "1 spot colour is used; at most 0 are allowed."},
        {R"({"MaxSpotsUsed":{"sev":"warn","warn":0}})",
         {3},
         {"Gold", "Silver"},
         "MaxSpotsUsed",
         "2 spot colours are used; at most 0 are allowed."},
        {R"({"MinSpotsUsed":{"sev":"fault","fault":2}})",
         {3},
         {"Gold"},
         "MinSpotsUsed",
         "1 spot colour is used; the ad must print with at least 2."},
        {R"({"MaxSpotsUsed":{"sev":"fault","fault":1}})",
         {3},
         {"Gold", "Silver"},
         "MaxSpotsUsed",
         "2 spot colours are used; the ad may print with no more than 1."},
        {R"({"MinPlates":{"sev":"warn","warn":1}})",
         {},
         {},
         "MinPlates",
         "0 plates are used; at least 1 are expected."},
        {R"({"MinPlates":{"sev":"warn","warn":2}})",
         {3},
         {},
         "MinPlates",
         "1 plate is used; at least 2 are expected."},
        {R"({"MinPlates":{"sev":"warn","warn":3}})",
         {0, 3},
         {},
         "MinPlates",
         "2 plates are used; at least 3 are expected."},
        {R"({"MinPlates":{"sev":"fault","fault":2}})",
         {3},
         {},
         "MinPlates",
         "1 plate is used; the ad must print on at least 2."},
        {R"({"MaxPlates":{"sev":"fault","fault":1}})",
         {0, 3},
         {},
         "MaxPlates",
         "2 plates are used; the ad may print on no more than 1."},
        {R"({"MaxNonBlackPlates":{"sev":"warn","warn":0}})",
         {0, 3},
         {},
         "MaxNonBlackPlates",
         "1 plate besides black is used; at most 0 are allowed."},
        {R"({"MaxNonBlackPlates":{"sev":"warn","warn":0}})",
         {0, 1, 3},
         {},
         "MaxNonBlackPlates",
         "2 plates besides black are used; at most 0 are allowed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        ColourRun run(c.checks);
        Summary(run, c.flags, c.spots);
        run.checker->Run(CheckFamily::kPlates);
        const ProblemRecord* record = run.Find(c.key);
        ASSERT_NE(record, nullptr);
        // The callback returns the text it is given unchanged, so the comparison is with the
        // built-in English wording, numbers filled in.
        EXPECT_EQ(record->FormatItem().render([](const ustring& inText) { return inText; }).str(),
                  c.sentence);
    }
}

// Two conditions must hold together. Y40 K99.5 passes both, Y40 K99 fails because black must be
// above 99, and C0.5 K100 fails because half a percent does not count as colour.
TEST(PlateChecks, RichBlackIsBlackAbove99WithWholePercentsOfColour) {
    const char* checks = R"({"RichBlackDetected":{"sev":"warn","warn":0}})";
    struct RichCase {
        const char* name;
        InkValueVector values;
        bool indexed;
        bool rich;
    };
    const std::vector<RichCase> cases = {
        {"C0 M0 Y40 K100", CMYK(0, 0, 40, 100), false, true},
        {"Y40 K99.5", CMYK(0, 0, 40, 99.5), false, true},
        {"C0.5 K100", CMYK(0.5, 0, 0, 100), false, false},
        {"Y40 K99", CMYK(0, 0, 40, 99), false, false},
        {"K100", CMYK(0, 0, 0, 100), false, false},
        // Values that are not four inks are never judged.
        {"Indexed over CMYK", {990000}, true, false},
        {"Indexed over CMYK, damaged with four values", CMYK(0, 0, 40, 100), true, false},
        {"CMYK with three values", {400000, 0, 0}, false, false},
    };
    for (const RichCase& c : cases) {
        SCOPED_TRACE(c.name);
        ColourRun run(checks);
        BColourSpace* cmyk = run.Space(BFamily::DeviceCMYK);
        // The Indexed space is built over the same CMYK space, so the damaged case differs from
        // the first one only in its colour space. That shows the space is looked at as well as the
        // number of values.
        run.Colour(c.indexed ? run.Space(BFamily::Indexed, cmyk) : cmyk, c.values);
        run.checker->Run(CheckFamily::kRichBlack);
        EXPECT_EQ(run.Has("RichBlackDetected"), c.rich);
    }
}

// Colours that offend are gathered as objects of one record, so two rich blacks in the fixture
// give one problem with two objects, not two problems.
TEST(PlateChecks, RichBlackColoursOfTheFixtureShareOneRecord) {
    ColourRun run(colourtest::FixtureChecks("checks-1.mvs"), "",
                  colourtest::FixtureFile("colours-richblack.pdf"));
    run.CheckAll();
    const ProblemRecord* record = run.Find("RichBlackDetected");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->severity(), 3);
    EXPECT_EQ(ObjectCount(record), 2u) << "Y40 K100 and Y40 K99.5";
    EXPECT_FALSE(run.Has("NoFontsOrVectorUsed"));
}

// The destination is judged in two ways. Without a makeup, the cyan job accepts C60 M20 and
// refuses C20 M60, while K80 passes as neutral. With a makeup, the inks must keep its proportions.
TEST(PlateChecks, SpotAsProcessColoursMustFollowTheDestinationColour) {
    const char* checks = R"({"ColorNotSpotAs":{"sev":"warn"}})";
    struct SpotAsCase {
        const char* name;
        std::string destination;
        InkValueVector values;
        bool offends;
    };
    // The makeup has cyan and magenta at 2 to 1. C20 M10 is half of it and passes; C20 M20 is 1 to
    // 1 and does not. White passes too, as a tint of nothing.
    const std::string brand =
        R"("style":"spot_as_process","colourName":"Brand","colourMakeup":[40,20,0,0])";
    const std::vector<SpotAsCase> cases = {
        {"cyan dominant", kSpotAsCyan, CMYK(60, 20, 0, 0), false},
        {"magenta dominant", kSpotAsCyan, CMYK(20, 60, 0, 0), true},
        {"neutral", kSpotAsCyan, CMYK(0, 0, 0, 80), false},
        {"a tint of the brand colour", brand, CMYK(20, 10, 0, 0), false},
        {"not a tint", brand, CMYK(20, 20, 0, 0), true},
        {"white", brand, CMYK(0, 0, 0, 0), false},
        // A damaged colour without four values is not judged.
        {"two values", brand, {300000, 300000}, false},
        {"not a spot-as job", R"("style":"process","colourName":"Brand")", CMYK(20, 60, 0, 0),
         false},
    };
    for (const SpotAsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ColourRun run(checks, c.destination);
        // The pointer is kept because the expected argument is the colour's own description, which
        // spares the test from spelling out its format.
        BColour* colour = run.Colour(run.Space(BFamily::DeviceCMYK), c.values);
        // ColorNotSpotAs is reported by the rich black family, so running the plates family here
        // would not be the same test.
        run.checker->Run(CheckFamily::kRichBlack);
        EXPECT_EQ(run.Has("ColorNotSpotAs"), c.offends);
        if (c.offends) {
            EXPECT_EQ(run.Arguments("ColorNotSpotAs"),
                      std::vector<std::string>{colour->Describe().text.str()});
            EXPECT_EQ(ObjectCount(run.Find("ColorNotSpotAs")), 1u);
        }
    }
}

TEST(PlateChecks, TheSpotAsProcessFixtureBreaksTheDestinationOnce) {
    ColourRun run(colourtest::FixtureChecks("checks-1-spot_as_process.mvs"), kSpotAsCyan,
                  colourtest::FixtureFile("colours-spot-as-process.pdf"));
    run.CheckAll();
    ASSERT_TRUE(run.Has("ColorNotSpotAs"));
    EXPECT_EQ(ObjectCount(run.Find("ColorNotSpotAs")), 1u) << "C20 M60 only";
}

// White that knocks out removes the picture beneath it and so shows in print, whereas overprinting
// white adds no ink and leaves nothing to see. The two runs use the same checks, so only the
// fixture makes the difference.
TEST(PlateChecks, WhiteTextOverAPictureIsSomethingToPrintUnlessItOverprints) {
    const std::string checks = colourtest::FixtureChecks("checks-1.mvs");
    ColourRun knockout(checks, "", colourtest::FixtureFile("whitetext-over-image.pdf"));
    knockout.CheckAll();
    EXPECT_FALSE(knockout.Has("NoFontsOrVectorUsed"));

    ColourRun overprint(checks, "", colourtest::FixtureFile("whitetext-overprint.pdf"));
    overprint.CheckAll();
    EXPECT_TRUE(overprint.Has("NoFontsOrVectorUsed"));
}

// A, B and C have the same alternate and the same default colour, so B and C are listed against A.
// D differs by its C10 and must not appear. The offending names keep their case while the name
// they are compared with is printed in lower case.
TEST(PlateChecks, SpotsSharingAnAlternateUnderOtherNamesAreListedForTheFirst) {
    // Both consistency checks are switched on, so that the single key expected below also proves
    // that differing names do not set off the same-name check.
    ColourRun run(R"({"SpotWithSameAlternateDiffName":{"sev":"warn"},
                      "SpotWithSameNameDiffAlternate":{"sev":"warn"}})");
    BColourSpace* cmyk = run.Space(BFamily::DeviceCMYK);
    run.Spot("A", cmyk);
    run.Spot("B", cmyk);
    run.Spot("C", cmyk);
    run.Spot("D", cmyk, CMYK(10, 0, 0, 0));
    run.checker->Run(CheckFamily::kSpotConsistency);
    EXPECT_EQ(run.Keys(), std::vector<std::string>{"SpotWithSameAlternateDiffName"});
    // One record covers the group; B and C do not get one each.
    EXPECT_EQ(run.checker->Problems().records().size(), 1u);
    EXPECT_EQ(run.Arguments("SpotWithSameAlternateDiffName"),
              (std::vector<std::string>{"'B', 'C'", "'a'"}));
}

TEST(PlateChecks, TheSpotFixtureHasOneNameTwiceAndTwoNamesForOneAppearance) {
    ColourRun run(colourtest::FixtureChecks("checks-1.mvs"), "",
                  colourtest::FixtureFile("colours-spots.pdf"));
    run.CheckAll();
    EXPECT_EQ(run.Arguments("SpotWithSameNameDiffAlternate"), std::vector<std::string>{"'gold'"});
    EXPECT_EQ(run.Arguments("SpotWithSameAlternateDiffName"),
              (std::vector<std::string>{"'SpotB'", "'spota'"}));
    // Four spot names; "All" is registration.
    EXPECT_EQ(run.Arguments("MaxSpotsUsed"), (std::vector<std::string>{"4", "1"}));
    EXPECT_EQ(ObjectCount(run.Find("MaxSpotsUsed")), 4u);
    // Registration is left out of the spot count but still has a check of its own.
    EXPECT_TRUE(run.Has("RegistrationUsed"));
}

// Black ink in a mono job is reported under its own key and not as general CMYK use, and neither
// the black text nor the grey fill counts as colour. The last four expectations hold these pairs
// apart.
TEST(PlateChecks, AMonoJobsBlackTextAndGreyFillOfTheFixture) {
    ColourRun run(colourtest::FixtureChecks("checks-1-mono.mvs"), R"("style":"mono")",
                  colourtest::FixtureFile("colours-mono.pdf"));
    run.CheckAll();
    EXPECT_TRUE(run.Has("CMYKBlackUsedInGrayscale"));
    EXPECT_TRUE(run.Has("DeviceGrayWithNoOutputIntent"));
    EXPECT_FALSE(run.Has("DeviceCMYKUsedInGrayscale"));
    EXPECT_FALSE(run.Has("ColourUsed"));
    EXPECT_TRUE(run.Has("ColourNotUsed"));
    EXPECT_TRUE(run.Has("BlackUsed"));
}
