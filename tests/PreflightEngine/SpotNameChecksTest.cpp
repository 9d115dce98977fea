// The spot-name checks: alternates that are no device space, colour-book
// suffixes after a space, the colourant None, each finding pointing at its
// colour space and naming it.
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "FamilyCheckRun.h"

#include <gtest/gtest.h>

using enginetest::FamilyCheckRun;

namespace {

// Every case binds all three keys, so an expected list of findings also proves that the remaining
// checks stayed silent.
const std::string kSpotKeys = R"({"SpotAlternateNotDevice":{"sev":"warn"},
    "AmbiguousSpotName":{"sev":"warn"},"SpotNoneUsed":{"sev":"warn"}})";

// No alternate at all.
constexpr uint32_t kNoAlternate = BFamily::Unknown;

// A space of the family with the colourant name (Separation) or names
// (DeviceN), over an alternate of the given family.
BColourSpace* AddSpot(BDocumentStructure& ioState, uint32_t inFamily, const std::string& inName,
                      uint32_t inAlternate) {
    // Stays null for kNoAlternate. Otherwise the alternate is created in the same store as the
    // space itself, so the model holds it as a colour space of its own, and it must not add
    // findings.
    BColourSpace* alternate = nullptr;
    if (inAlternate != kNoAlternate)
        alternate = ioState.colourSpaces.Create(inAlternate);
    BColourSpace* space = ioState.colourSpaces.Create(inFamily);
    space->alternate = alternate;
    // A Separation has a single name, while the other families get a list to which "Black" is
    // always added. The process-space case takes this second branch too, with an empty first name.
    if (inFamily == BFamily::Separation)
        space->colourantName = ustring(inName);
    else
        space->colourants = {ustring(inName), ustring("Black")};
    // The pointer is not owned by the caller. The tests use its address to recognise the space in
    // the findings.
    return space;
}

} // namespace

TEST(SpotNameChecks, AlternatesSuffixesAndNone) {
    struct Case {
        const char* what;
        // Decides what is judged: for DeviceN only the alternate counts, so "Kestrel Red C" over
        // CMYK gives no finding there, while the same name in a Separation does.
        uint32_t family;
        // The suffix is the text after the last space, compared with its case. "Kestrel Red C"
        // yields C and is found, "Kestrel C Red" yields Red and is not, and a trailing space
        // yields an empty suffix.
        const char* name;
        // CMYK and gray are accepted. RGB is reported although it is a device family, and so are
        // Lab, ICC-based and a missing alternate.
        uint32_t alternate;
        // Compared as a vector, so the order counts: the finding about the alternate comes before
        // the one about the name.
        std::vector<std::string> findings;
    } cases[] = {
        {"a colour-book name ending in space and C",
         BFamily::Separation,
         "Kestrel Red C",
         BFamily::DeviceCMYK,
         {"AmbiguousSpotName"}},
        {"U is no ambiguous suffix", BFamily::Separation, "Kestrel Red U", BFamily::DeviceCMYK, {}},
        {"without a space there is no suffix",
         BFamily::Separation,
         "Kestrel RedC",
         BFamily::DeviceCMYK,
         {}},
        {"CVU",
         BFamily::Separation,
         "Kestrel Gold CVU",
         BFamily::DeviceCMYK,
         {"AmbiguousSpotName"}},
        {"CVC", BFamily::Separation, "Gold CVC", BFamily::DeviceGray, {"AmbiguousSpotName"}},
        {"CVS", BFamily::Separation, "Gold CVS", BFamily::DeviceCMYK, {"AmbiguousSpotName"}},
        {"CVP", BFamily::Separation, "Gold CVP", BFamily::DeviceCMYK, {"AmbiguousSpotName"}},
        {"M", BFamily::Separation, "Kestrel Amber M", BFamily::DeviceCMYK, {"AmbiguousSpotName"}},
        {"the suffix is compared with its case",
         BFamily::Separation,
         "Kestrel Red c",
         BFamily::DeviceCMYK,
         {}},
        {"only the last word counts",
         BFamily::Separation,
         "Kestrel C Red",
         BFamily::DeviceCMYK,
         {}},
        {"a trailing space leaves an empty suffix",
         BFamily::Separation,
         "Kestrel Red C ",
         BFamily::DeviceCMYK,
         {}},
        {"an RGB alternate",
         BFamily::Separation,
         "Gold",
         BFamily::DeviceRGB,
         {"SpotAlternateNotDevice"}},
        {"a Lab alternate", BFamily::Separation, "Gold", BFamily::Lab, {"SpotAlternateNotDevice"}},
        {"a gray alternate", BFamily::Separation, "Gold", BFamily::DeviceGray, {}},
        {"no alternate", BFamily::Separation, "Gold", kNoAlternate, {"SpotAlternateNotDevice"}},
        {"None", BFamily::Separation, "None", BFamily::DeviceCMYK, {"SpotNoneUsed"}},
        {"None over RGB",
         BFamily::Separation,
         "None",
         BFamily::DeviceRGB,
         {"SpotAlternateNotDevice", "SpotNoneUsed"}},
        {"an ambiguous name over Lab",
         BFamily::Separation,
         "Kestrel Red C",
         BFamily::Lab,
         {"SpotAlternateNotDevice", "AmbiguousSpotName"}},
        {"All is not special here",
         BFamily::Separation,
         "All",
         BFamily::DeviceRGB,
         {"SpotAlternateNotDevice"}},
        {"a DeviceN space over an ICC-based alternate",
         BFamily::DeviceN,
         "Kestrel Red C",
         BFamily::ICCBased,
         {"SpotAlternateNotDevice"}},
        {"a DeviceN space's names are not judged",
         BFamily::DeviceN,
         "Kestrel Red C",
         BFamily::DeviceCMYK,
         {}},
        {"a process space is not a spot", BFamily::DeviceRGB, "", kNoAlternate, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new run for each case keeps the spaces and findings of one case out of the next.
        FamilyCheckRun run;
        run.BindChecks(kSpotKeys);
        BColourSpace* space = AddSpot(run.state, c.family, c.name, c.alternate);
        run.Run(CheckFamily::kSpotNames);
        EXPECT_EQ(run.Findings(), c.findings);
        // The function passed in returns its text unchanged, so the name is rendered without
        // translation, in the form expected as the finding's argument.
        const std::string name = space->Name().render([](const ustring& t) { return t; }).str();
        for (const auto& record : run.checker->Problems().records()) {
            // A header stands for its group and not for one space. SpotAlternateNotDevice has a
            // header even for a single finding, so without this skip the checks below would be
            // applied to it.
            if (record->role() == kProblemGroupHeader)
                continue;
            EXPECT_EQ(FamilyCheckRun::Argument(*record), name) << record->key();
            // Has to stop the test on failure, because the first object is dereferenced next.
            ASSERT_EQ(record->objects().size(), 1u) << record->key();
            EXPECT_EQ(record->objects().begin()->second->address(), uintptr_t(space));
        }
    }
}

TEST(SpotNameChecks, EverySpaceInModelOrderWithItsOwnObject) {
    FamilyCheckRun run;
    run.BindChecks(kSpotKeys);
    // Each call creates an alternate as well, so the model ends up with eight spaces, of which
    // only these four may be reported.
    BColourSpace* first = AddSpot(run.state, BFamily::Separation, "Gold", BFamily::DeviceRGB);
    BColourSpace* second = AddSpot(run.state, BFamily::DeviceN, "Silver", BFamily::Lab);
    BColourSpace* third =
        AddSpot(run.state, BFamily::Separation, "Kestrel Blue C", BFamily::DeviceCMYK);
    BColourSpace* fourth =
        AddSpot(run.state, BFamily::Separation, "Kestrel Red C", BFamily::DeviceCMYK);
    run.Run(CheckFamily::kSpotNames);

    // Pairing the key with the address catches a finding that has the right key but points at
    // another space, which a list of keys alone would not show.
    std::vector<std::pair<std::string, uintptr_t>> findings;
    for (const auto& record : run.checker->Problems().records()) {
        if (record->role() == kProblemGroupHeader)
            continue;
        ASSERT_EQ(record->objects().size(), 1u);
        findings.emplace_back(record->key().str(), record->objects().begin()->second->address());
    }
    // Both findings about alternates come first, then both about names, each pair in the order of
    // creation.
    const std::vector<std::pair<std::string, uintptr_t>> expected = {
        {"SpotAlternateNotDevice", uintptr_t(first)},
        {"SpotAlternateNotDevice", uintptr_t(second)},
        {"AmbiguousSpotName", uintptr_t(third)},
        {"AmbiguousSpotName", uintptr_t(fourth)},
    };
    EXPECT_EQ(findings, expected);
    // An alternate that is no device space always forms a group, even alone.
    const ProblemRecord* alternate = run.Find("SpotAlternateNotDevice");
    ASSERT_NE(alternate, nullptr);
    // Looking the key up gives the header of the group, not one of its findings.
    EXPECT_EQ(alternate->role(), kProblemGroupHeader);
    // The header counts the Separation over RGB and the DeviceN over Lab together, so a group is
    // formed by key and not by family.
    EXPECT_EQ(alternate->count(), 2);
}
