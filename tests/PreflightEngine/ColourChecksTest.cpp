// The colour-space checks of one use of a colour space: the families the
// profile asks about, the job-style conflicts, low ink, colour use, spot
// alternates and shadings; colour values that do not hold four inks, and
// spot alternates that lead back into spots, in damaged models; and the
// keys the page-item walk finds in the colour fixtures.
#include "Analyse/BShading.h"
#include "ColourCheckSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using colourtest::CMYK;
using colourtest::ColourRun;

namespace {

// The JSON object stays open at its end: Checks() appends further members and the closing brace,
// so this string does not parse on its own. MaxSpotsUsed, CMYKBlackUsedInGrayscale and the two
// low-ink keys are not in it, because they carry limits or change which other key is recorded. A
// test that needs one passes it to Checks().
const char* kEveryKeyAtWarn = R"({
    "RegistrationUsed":{"sev":"warn"}, "LabColourSpaceUsed":{"sev":"warn"},
    "IndexedColourSpaceUsed":{"sev":"warn"}, "DeviceNColourSpaceUsed":{"sev":"warn"},
    "NChannelDeviceNColourSpaceUsed":{"sev":"warn"}, "PatternColourSpaceUsed":{"sev":"warn"},
    "ICCBasedGrayUsed":{"sev":"warn"}, "ICCBasedRGBUsed":{"sev":"warn"},
    "ICCBasedCMYKImage":{"sev":"warn"}, "ICCBasedCMYKVector":{"sev":"warn"},
    "DeviceGrayWithNoOutputIntent":{"sev":"warn"}, "DeviceGrayUsedInCMYKJobs":{"sev":"warn"},
    "CalGrayColourSpaceUsed":{"sev":"warn"}, "DeviceRGBColourSpaceUsed":{"sev":"warn"},
    "CalRGBColourSpaceUsed":{"sev":"warn"}, "DeviceCMYKImageWithNoOutputIntent":{"sev":"warn"},
    "DeviceCMYKVectorWithNoOutputIntent":{"sev":"warn"},
    "DeviceCMYKUsedInGrayscale":{"sev":"warn"}, "ColourUsed":{"sev":"warn"},
    "ShadingUsed":{"sev":"warn"})";

// inMore holds bare JSON members without braces or a leading comma. The comma is added only when
// there is something to follow it, since an empty inMore would otherwise leave a trailing comma
// before the closing brace.
std::string Checks(const std::string& inMore = "") {
    return std::string(kEveryKeyAtWarn) + (inMore.empty() ? "" : "," + inMore) + "}";
}

// Also a bare member, given to ColourRun as the destination text. The cases with an empty
// destination are judged as CMYK jobs: the same DeviceGray colour records DeviceGrayUsedInCMYKJobs
// there, but DeviceGrayWithNoOutputIntent with this style.
const std::string kMono = R"("style":"mono")";

// One use of a colour by an item of the kind.
struct ColourCase {
    // Printed by SCOPED_TRACE when a case fails, as the loop gives every case the same assertion
    // line.
    const char* name;
    std::string destination;
    std::string moreChecks;
    // Decides between the Image and Vector variants of the CMYK keys, and also which class of item
    // the loop creates.
    uint32_t kind;
    // Builds the colour in the run's model.
    std::function<BColour*(ColourRun&)> colour;
    // Compared as a whole list, so an extra key or another order fails just as an absent key does.
    // With nearly all keys at warn, each case also proves which keys its colour does not record.
    std::vector<std::string> keys;
};

} // namespace

TEST(ColourChecks, EachUseRecordsTheKeysOfItsSpaceAndJob) {
    const std::vector<ColourCase> cases = {
        {"DeviceRGB",
         "",
         "",
         kItemVector,
         [](ColourRun& r) {
             // ColourUsed is at warn here too, yet it is not expected: plain RGB records only its
             // own key. In this table ColourUsed appears only where cyan or magenta ink is in use.
             return r.Colour(r.Space(BFamily::DeviceRGB), InkValueVector::FromThree(1, 2, 3));
         },
         {"DeviceRGBColourSpaceUsed"}},
        {"CMYK vector without output intent",
         "",
         "",
         kItemVector,
         [](ColourRun& r) { return r.Colour(r.Space(BFamily::DeviceCMYK), CMYK(3, 50, 0, 0)); },
         {"DeviceCMYKVectorWithNoOutputIntent", "ColourUsed"}},
        {"CMYK image without output intent",
         "",
         "",
         kItemImage,
         [](ColourRun& r) { return r.Colour(r.Space(BFamily::DeviceCMYK), CMYK(0, 0, 0, 100)); },
         {"DeviceCMYKImageWithNoOutputIntent"}},
        {"DeviceGray in a CMYK job",
         "",
         "",
         kItemVector,
         [](ColourRun& r) { return r.Colour(r.Space(BFamily::DeviceGray), {500000}); },
         {"DeviceGrayUsedInCMYKJobs"}},
        {"DeviceGray in a mono job",
         kMono,
         "",
         kItemVector,
         [](ColourRun& r) { return r.Colour(r.Space(BFamily::DeviceGray), {500000}); },
         {"DeviceGrayWithNoOutputIntent"}},
        {"CalRGB",
         "",
         "",
         kItemVector,
         [](ColourRun& r) {
             return r.Colour(r.Space(BFamily::CalRGB), {1, 2, 3});
         },
         {"CalRGBColourSpaceUsed"}},
        {"CalGray",
         "",
         "",
         kItemVector,
         [](ColourRun& r) { return r.Colour(r.Space(BFamily::CalGray), {1}); },
         {"CalGrayColourSpaceUsed"}},
        {"Lab",
         "",
         "",
         kItemVector,
         [](ColourRun& r) {
             return r.Colour(r.Space(BFamily::Lab), {1, 2, 3});
         },
         {"LabColourSpaceUsed"}},
        {"ICC gray",
         "",
         "",
         kItemVector,
         [](ColourRun& r) {
             // The base space chooses which ICC key is recorded but is not reported as a device
             // space itself. Hence there is no DeviceGrayUsedInCMYKJobs, although DeviceGray used
             // directly in the same job records it.
             return r.Colour(r.Space(BFamily::ICCBased, r.Space(BFamily::DeviceGray)), {1});
         },
         {"ICCBasedGrayUsed"}},
        {"ICC CMYK image with cyan: never a DeviceCMYK key",
         "",
         "",
         kItemImage,
         [](ColourRun& r) {
             return r.Colour(r.Space(BFamily::ICCBased, r.Space(BFamily::DeviceCMYK)),
                             CMYK(20, 0, 0, 0));
         },
         {"ICCBasedCMYKImage", "ColourUsed"}},
        {"ICC CMYK vector",
         "",
         "",
         kItemVector,
         [](ColourRun& r) {
             // Black alone is not colour: K 30 leaves the other three plates at zero, so
             // ColourUsed stays away. The image case with C 20 does record it.
             return r.Colour(r.Space(BFamily::ICCBased, r.Space(BFamily::DeviceCMYK)),
                             CMYK(0, 0, 0, 30));
         },
         {"ICCBasedCMYKVector"}},
        {"ICC over ICC over RGB",
         "",
         "",
         kItemVector,
         [](ColourRun& r) {
             // The outer profile's base is itself ICCBased, so the kind of profile can only be
             // told by going down to the first space that is not ICC, here DeviceRGB. The two
             // levels give one ICCBasedRGBUsed, not two.
             BColourSpace* inner = r.Space(BFamily::ICCBased, r.Space(BFamily::DeviceRGB));
             return r.Colour(r.Space(BFamily::ICCBased, inner), {1, 2, 3});
         },
         {"ICCBasedRGBUsed"}},
        {"Indexed over ICC RGB",
         "",
         "",
         kItemImage,
         [](ColourRun& r) {
             // Unlike an ICC space, an Indexed space is reported and its base is then checked as
             // well, which gives two keys, the outer space first.
             BColourSpace* icc = r.Space(BFamily::ICCBased, r.Space(BFamily::DeviceRGB));
             return r.Colour(r.Space(BFamily::Indexed, icc), {3});
         },
         {"IndexedColourSpaceUsed", "ICCBasedRGBUsed"}},
        {"registration",
         "",
         "",
         kItemVector,
         [](ColourRun& r) {
             // The colourant name "All" makes this registration colour. Its CMYK alternate adds no
             // key, because alternates are looked at only when spots are converted.
             return r.Colour(r.Spot("All", r.Space(BFamily::DeviceCMYK)), {kFullInk});
         },
         {"RegistrationUsed"}},
        {"NChannel",
         "",
         "",
         kItemVector,
         [](ColourRun& r) {
             // The colourants are set by hand and the colour below needs one value for each, in
             // the same order. Cyan is a process name and brings in the CMYK vector key and
             // ColourUsed; Orange is not and adds no key of its own.
             BColourSpace* n = r.Space(BFamily::DeviceN);
             n->colourants = {ustring("Cyan"), ustring("Orange")};
             // The flag adds the NChannel key to the general DeviceN key; it does not replace it.
             n->nChannel = true;
             return r.Colour(n, {kFullInk, kFullInk});
         },
         // A process colourant counts as CMYK use.
         {"DeviceNColourSpaceUsed", "NChannelDeviceNColourSpaceUsed",
          "DeviceCMYKVectorWithNoOutputIntent", "ColourUsed"}},
        {"CMYK black-only vector in a mono job",
         kMono,
         R"("CMYKBlackUsedInGrayscale":{"sev":"warn"})",
         kItemVector,
         [](ColourRun& r) { return r.Colour(r.Space(BFamily::DeviceCMYK), CMYK(0, 0, 0, 100)); },
         {"CMYKBlackUsedInGrayscale"}},
        {"the same with the black-only key ignored",
         kMono,
         R"("CMYKBlackUsedInGrayscale":{"sev":"ignore"})",
         kItemVector,
         [](ColourRun& r) { return r.Colour(r.Space(BFamily::DeviceCMYK), CMYK(0, 0, 0, 100)); },
         {"DeviceCMYKUsedInGrayscale"}},
        {"CMYK with cyan in a mono job",
         kMono,
         R"("CMYKBlackUsedInGrayscale":{"sev":"warn"})",
         kItemVector,
         [](ColourRun& r) { return r.Colour(r.Space(BFamily::DeviceCMYK), CMYK(10, 0, 0, 100)); },
         {"DeviceCMYKUsedInGrayscale", "ColourUsed"}},
        {"spot with an RGB alternate, spots kept",
         "",
         R"("MaxSpotsUsed":{"sev":"warn","warn":9})",
         kItemVector,
         [](ColourRun& r) {
             // MaxSpotsUsed is present but does not ask for conversion, so Gold stays a plate of
             // its own and its RGB alternate is never output. The empty key list shows that the
             // alternate was not checked.
             return r.Colour(r.Spot("Gold", r.Space(BFamily::DeviceRGB)), {kFullInk});
         },
         {}},
        {"spot with an RGB alternate, spots converted",
         "",
         R"("MaxSpotsUsed":{"sev":"warn","warn":9,"fix":1})",
         kItemVector,
         [](ColourRun& r) {
             // The same colour as in the case before, but now the profile converts spots. The
             // alternate is then what gets printed, so its DeviceRGB is reported.
             return r.Colour(r.Spot("Gold", r.Space(BFamily::DeviceRGB)), {kFullInk});
         },
         {"DeviceRGBColourSpaceUsed"}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh run for each case keeps records and collected inks of one case out of the next.
        // It must exist before the colour is built, because the case's function creates spaces and
        // colours in this run's model.
        ColourRun run(Checks(c.moreChecks), c.destination);
        BColour* colour = c.colour(run);
        // The item's class is kept in step with its kind, so an image case never passes a plain
        // item that merely claims to be an image.
        BPageItem* item =
            c.kind == kItemImage ? run.AddItem<BImageItem>(c.kind) : run.AddItem(c.kind);
        run.checker->CheckColour(run.Bundle(), item, *colour);
        EXPECT_EQ(run.Keys(), c.keys);
    }
}

// With an item, cyan in a mono job records DeviceCMYKUsedInGrayscale as well, as the table above
// shows. With a null item only ColourUsed is left, since it depends on the ink values alone. The
// checker has to accept the null pointer.
TEST(ColourChecks, WithoutAnItemTheJobConflictsOfCMYKAreNotJudged) {
    ColourRun run(Checks(), kMono);
    BColour* colour = run.Colour(run.Space(BFamily::DeviceCMYK), CMYK(10, 0, 0, 0));
    run.checker->CheckColour(run.Bundle(), nullptr, *colour);
    EXPECT_EQ(run.Keys(), std::vector<std::string>{"ColourUsed"});
}

// Both keys are recorded when the ink lies below the limit. The plate check cuts each value to
// whole percents and skips zeros; the composite adds the uncut values and divides by 100. Cutting
// before adding would turn four times 0.9 into 0, which is below 0.03, and would record a key the
// fourth case does not expect.
TEST(ColourChecks, LowInkJudgesWholePercentsOfTheInkedPlatesAndTheCompositeAsAFraction) {
    struct LowInkCase {
        const char* name;
        InkValueVector values;
        // A complete JSON object, not members for Checks(): only the low-ink keys are in force, so
        // the CMYK and ColourUsed keys these colours would otherwise record do not appear in the
        // lists.
        const char* checks;
        std::vector<std::string> keys;
    };
    const std::vector<LowInkCase> cases = {
        // Only the black plate is judged: 40 is below 50, the zeros are not.
        {"K 40",
         CMYK(0, 0, 0, 40),
         R"({"LowInkEachPlate":{"sev":"warn","warn":50}})",
         {"LowInkEachPlate"}},
        {"K 60", CMYK(0, 0, 0, 60), R"({"LowInkEachPlate":{"sev":"warn","warn":50}})", {}},
        // 0.9 % truncates to 0 and is not judged.
        {"C 0.9 K 60", CMYK(0.9, 0, 0, 60), R"({"LowInkEachPlate":{"sev":"warn","warn":50}})", {}},
        // ... but counts in the composite: four of them are 0.036, not 0.
        {"0.9 on each plate",
         CMYK(0.9, 0.9, 0.9, 0.9),
         R"({"LowInkEachPlate":{"sev":"warn","warn":50},
             "LowInkComposite":{"sev":"warn","warn":0.03}})",
         {}},
        {"0.9 on each plate, composite limit 0.05",
         CMYK(0.9, 0.9, 0.9, 0.9),
         R"({"LowInkComposite":{"sev":"warn","warn":0.05}})",
         {"LowInkComposite"}},
        // Four full plates are 4.0, not 400.
        {"400 %",
         CMYK(100, 100, 100, 100),
         R"({"LowInkComposite":{"sev":"warn","warn":4.5}})",
         {"LowInkComposite"}},
        {"400 % above 3.9",
         CMYK(100, 100, 100, 100),
         R"({"LowInkComposite":{"sev":"warn","warn":3.9}})",
         {}},
    };
    for (const LowInkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ColourRun run(c.checks);
        BColour* colour = run.Colour(run.Space(BFamily::DeviceCMYK), c.values);
        run.checker->CheckColour(run.Bundle(), run.AddItem(kItemVector), *colour);
        EXPECT_EQ(run.Keys(), c.keys);
    }
}

// Colours whose values are not the four inks of their CMYK space: an Indexed
// colour holds a palette index, a damaged colour fewer values than four.
// Neither is judged for low ink, and the plates are those of the space.
TEST(ColourChecks, ValuesThatAreNotFourInksAreNotJudgedForLowInk) {
    // Four full plates reach only 4.0, so with a composite limit of 4.5 any colour judged as four
    // inks would record LowInkComposite. Its absence therefore proves that the judgement was
    // skipped, not that it was passed. The Indexed key shows that the colour was still checked for
    // its space.
    const char* checks = R"({"LowInkEachPlate":{"sev":"warn","warn":50},
                             "LowInkComposite":{"sev":"warn","warn":4.5},
                             "IndexedColourSpaceUsed":{"sev":"warn"}})";
    struct ShortCase {
        const char* name;
        bool indexed;
        InkValueVector values;
        std::vector<std::string> keys;
    };
    const std::vector<ShortCase> cases = {
        {"Indexed over CMYK", true, {200000}, {"IndexedColourSpaceUsed"}},
        {"Indexed over CMYK, damaged with five values",
         true,
         CMYK(1, 1, 1, 1),
         {"IndexedColourSpaceUsed"}},
        {"CMYK with two values", false, {200000, 300000}, {}},
        {"CMYK without values", false, {}, {}},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.name);
        ColourRun run(checks);
        BColourSpace* cmyk = run.Space(BFamily::DeviceCMYK);
        // Both kinds of case rest on the same CMYK space, either directly or as the base of an
        // Indexed one, so the plates expected below are the same for all.
        BColour* colour =
            run.Colour(c.indexed ? run.Space(BFamily::Indexed, cmyk) : cmyk, c.values);
        run.checker->CheckColour(run.Bundle(), run.AddItem(kItemVector), *colour);
        EXPECT_EQ(run.Keys(), c.keys);
        // The first four entries are the process plates. Without usable ink values the checker
        // cannot tell which plates are empty and counts all four, even for the colour that has no
        // values.
        const auto& inks = run.checker->InksUsedSummary();
        EXPECT_TRUE(inks[0] && inks[1] && inks[2] && inks[3]) << "every plate of the space";
    }
}

TEST(ColourChecks, SpotNamesAndInkUseAreCollectedOverAllUses) {
    ColourRun run(Checks(R"("MaxSpotsUsed":{"sev":"warn","warn":9})"));
    BColourSpace* cmyk = run.Space(BFamily::DeviceCMYK);
    BPageItem* item = run.AddItem(kItemVector);
    // One checker sees all four colours, so the lists it collects must outlast a single
    // CheckColour call. Gold comes twice to show that a repeated name is not added again.
    for (const char* name : {"Gold", "All", "Gold", "Silver"})
        run.checker->CheckColour(run.Bundle(), item, *run.Colour(run.Spot(name, cmyk), {kFullInk}));
    // "All" is registration, not a spot; each name once.
    EXPECT_EQ(run.Spots(), (std::vector<std::string>{"Gold", "Silver"}));
    const auto& inks = run.checker->InksUsedSummary();
    EXPECT_TRUE(inks[12] && inks[15] && inks[16]);
    // The alternate is not checked while spots are kept.
    EXPECT_FALSE(inks[6]);
    EXPECT_TRUE(run.Has("RegistrationUsed"));
}

// Damaged models: a spot whose alternate is a spot again, an alternate that
// leads back to the first space, a DeviceN or Indexed alternate. The walk
// checks the first space and stops.
TEST(ColourChecks, SpotAlternatesAreFollowedOnlyIntoProcessSpacesNotYetChecked) {
    // Conversion has to be switched on here. With spots kept, no alternate is followed, and the
    // cases would pass without ever reaching their loops.
    const std::string checks = Checks(R"("MaxSpotsUsed":{"sev":"warn","warn":9,"fix":1})");
    struct AlternateCase {
        const char* name;
        std::function<BColourSpace*(ColourRun&)> space;
        // The names collected show how far the walk went: a name appears once its spot has been
        // checked.
        std::vector<std::string> spots;
    };
    const std::vector<AlternateCase> cases = {
        {"two spots, each the other's alternate",
         [](ColourRun& r) {
             // A loop needs both ends, so the first spot is created without an alternate and is
             // linked once the second exists. Silver is not expected, because a spot is not
             // entered as the alternate of a spot.
             BColourSpace* gold = r.Spot("Gold", nullptr);
             gold->alternate = r.Spot("Silver", gold);
             return gold;
         },
         {"Gold"}},
        {"a spot that is its own alternate",
         [](ColourRun& r) {
             BColourSpace* gold = r.Spot("Gold", nullptr);
             gold->alternate = gold;
             return gold;
         },
         {"Gold"}},
        {"a DeviceN alternate",
         [](ColourRun& r) {
             // The DeviceN space points back to the spot, so entering it would close the loop.
             // Only Gold is expected, without Orange.
             BColourSpace* n = r.Space(BFamily::DeviceN);
             n->colourants = {ustring("Orange")};
             BColourSpace* gold = r.Spot("Gold", n);
             n->alternate = gold;
             return gold;
         },
         {"Gold"}},
        {"an Indexed alternate over a spot",
         [](ColourRun& r) {
             // The second spot sits one level deeper, as the base of the Indexed space, and leads
             // back to the first. Silver is not collected, so the Indexed alternate is not opened
             // to look for its base.
             BColourSpace* gold = r.Spot("Gold", nullptr);
             gold->alternate = r.Space(BFamily::Indexed, r.Spot("Silver", gold));
             return gold;
         },
         {"Gold"}},
        // An ICC record that names a spot as its base and points back to
        // the first space: the chain stops it.
        {"an ICC alternate leading back",
         [](ColourRun& r) {
             BColourSpace* gold = r.Spot("Gold", nullptr);
             // An ICC space is an allowed alternate, so the walk enters it and collects Silver
             // from its base. It then finds Gold through the ICC space's own alternate and stops,
             // as that space has already been checked.
             BColourSpace* icc = r.Space(BFamily::ICCBased, r.Spot("Silver", nullptr));
             icc->alternate = gold;
             gold->alternate = icc;
             return gold;
         },
         {"Gold", "Silver"}},
    };
    for (const AlternateCase& c : cases) {
        SCOPED_TRACE(c.name);
        ColourRun run(checks);
        BColourSpace* space = c.space(run);
        // The walk starts from the space itself, with no colour made for it. That it returns at
        // all is part of the test, since following these links without a stop would never end.
        run.checker->CheckColourSpaces(run.Bundle(), run.AddItem(kItemVector), *space, nullptr);
        EXPECT_EQ(run.Spots(), c.spots);
    }
}

TEST(ColourChecks, AShadingIsReportedOnceAndItsColoursAreCheckedLastFirst) {
    ColourRun run(Checks());
    BColourSpace* cmyk = run.Space(BFamily::DeviceCMYK);
    // The shading is a local declared after the run and is destroyed before it, so the run's model
    // outlives the pointers to spaces and colours stored here.
    BShading shading(0);
    shading.colourSpace = cmyk;
    // Two different spot names make the order of the checks visible in Spots(). The expected
    // order, Second then First, is neither the order of adding nor alphabetical.
    shading.AddColour(run.Colour(run.Spot("First", cmyk), {kFullInk}));
    shading.AddColour(run.Colour(run.Spot("Second", cmyk), {kFullInk}));
    BPageItem* item = run.AddItem(kItemVector);
    run.checker->CheckShading(run.Bundle(), shading, item);
    EXPECT_EQ(run.Spots(), (std::vector<std::string>{"Second", "First"}));
    // The records are counted because a test for presence would also pass if the shading were
    // reported again for each of its two colours.
    int shadingRecords = 0;
    for (const auto& record : run.checker->Problems().records())
        shadingRecords += record->key() == "ShadingUsed" ? 1 : 0;
    EXPECT_EQ(shadingRecords, 1);
    // The shading's own space has no values: every plate.
    EXPECT_TRUE(run.Has("ColourUsed"));
}

TEST(ColourChecks, AShadingPatternIsCheckedAsPatternAndThroughItsShading) {
    ColourRun run(Checks());
    BColourSpace* rgb = run.Space(BFamily::DeviceRGB);
    BShading shading(0);
    shading.colourSpace = rgb;
    // RGB reaches the checker twice, as the shading's own space and as the space of its colour,
    // but is expected only once in the key list.
    shading.AddColour(run.Colour(rgb, {1, 2, 3}));
    BColour* pattern = run.Colour(run.Space(BFamily::Pattern), {});
    // In PDF, pattern type 2 is a shading pattern. The type and the shading pointer below belong
    // together; the colour itself has no values.
    pattern->patternType = 2;
    pattern->patternShading = &shading;
    run.checker->CheckPatternColour(run.Bundle(), *pattern, run.AddItem(kItemVector));
    // The order follows the way down: the pattern, then the shading it names, then the space of
    // the shading's colours.
    EXPECT_EQ(run.Keys(), (std::vector<std::string>{"PatternColourSpaceUsed", "ShadingUsed",
                                                    "DeviceRGBColourSpaceUsed"}));
}

TEST(ColourChecks, AMonoJobsBlackOnlyImageIsListedByName) {
    ColourRun run(Checks(R"("CMYKBlackUsedInGrayscale":{"sev":"warn"})"), kMono);
    BColour* black = run.Colour(run.Space(BFamily::DeviceCMYK), CMYK(0, 0, 0, 100));
    // The test sets no name itself; "Im1" is what AddItem gives this image. The names are kept in
    // a set, so an image used several times would be listed once.
    auto* image = run.AddItem<BImageItem>(kItemImage);
    run.checker->CheckColour(run.Bundle(), image, *black);
    EXPECT_TRUE(run.Has("CMYKBlackUsedInGrayscale"));
    EXPECT_EQ(run.checker->BlackCMYKImages(), (std::set<ustring>{ustring("Im1")}));
}

// ---- the page-item walk over the fixtures ---------------------------------

TEST(ColourChecks, TheWalkFindsTheSpacesOfTheColourFixture) {
    // Here the profile and the page come from fixture files, and CheckAll() finds the items by
    // itself, whereas the tests above hand single colours to the checker.
    ColourRun run(colourtest::FixtureChecks("checks-1.mvs"), "",
                  colourtest::FixtureFile("colours-spaces.pdf"));
    run.CheckAll();
    // Only presence is tested, so further keys recorded for the fixture do not fail this loop. The
    // list of spots below is compared in full.
    for (const char* key : {"DeviceRGBColourSpaceUsed", "DeviceCMYKVectorWithNoOutputIntent",
                            "DeviceGrayUsedInCMYKJobs", "CalRGBColourSpaceUsed",
                            "LabColourSpaceUsed", "ICCBasedGrayUsed", "ICCBasedRGBUsed",
                            "ICCBasedCMYKVector", "ShadingUsed", "DeviceNColourSpaceUsed",
                            "NChannelDeviceNColourSpaceUsed", "ColourUsed", "LowInkEachPlate"})
        EXPECT_TRUE(run.Has(key)) << key;
    EXPECT_EQ(run.Spots(), std::vector<std::string>{"Orange"});
}
