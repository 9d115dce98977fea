// The profile checks: which key a missing or unreadable process profile
// gets (named by the job, silent behind a destination, or the local
// default), the working-space profiles, whether the destinations name their
// own profile, and the proofing notice, which a mono job never gets.
#include "FamilyCheckRun.h"

#include <gtest/gtest.h>

using enginetest::FamilyCheckRun;
using enginetest::GhostscriptProfile;

namespace {

// Every key of the family at note, so that each finding is recorded.
const std::string kProfileKeys = R"("DestinationProfileNotFound":{"sev":"note"},
    "DestinationProfileCorrupt":{"sev":"note"},"SilentProfileNotFound":{"sev":"note"},
    "SilentProfileCorrupt":{"sev":"note"},"LocalOutputProfileNotFound":{"sev":"note"},
    "LocalOutputProfileCorrupt":{"sev":"note"},"WorkingSpaceProfileNotFound":{"sev":"note"},
    "CustomProfileSpecified":{"sev":"note"},"ProfileNotSpecified":{"sev":"note"},
    "ProfileSuitableForProofing":{"sev":"note"},"ProfileNotSuitableForProofing":{"sev":"note"})";

// Both fragments bring their own trailing comma, as the entries in the checks column do, so an
// empty string can stand in for them. They differ only in the style, which is what makes a job
// mono.
const std::string kDestination = R"("destinations":[{"identifier":"a"}],)";
const std::string kMonoDestination = R"("destinations":[{"identifier":"a","style":"mono"}],)";

// A profile whose header signature is broken: found, but unreadable.
std::string Damaged(std::string inProfile) {
    // The signature of an ICC profile starts at byte 36, so changing that one byte is enough. The
    // size test keeps the index inside the string, and the parameter is a copy, so the caller's
    // profile stays intact.
    if (inProfile.size() > 36)
        inProfile[36] = 'X'; // 'acsp'
    return inProfile;
}

// The state of the local default profiles in a case. It applies to the CMYK and the gray one
// alike.
enum class Local { kSound, kMissing, kDamaged };

} // namespace

// Each row combines job settings, destinations and the state of the local profiles, and lists the
// complete findings in order. The first mono row repeats the process profile entry that gives
// ProfileSuitableForProofing under a plain destination, so the missing notice there comes from the
// mono style alone.
TEST(ProfileChecks, ProcessProfileDestinationsAndProofing) {
    const std::string cmyk = GhostscriptProfile("default_cmyk.icc");
    const std::string gray = GhostscriptProfile("default_gray.icc");
    // All the profiles installed below are made from these two, so an empty one would make every
    // sound profile unreadable.
    ASSERT_FALSE(cmyk.empty());
    ASSERT_FALSE(gray.empty());
    struct Case {
        const char* what;
        std::string checks; // further entries of the job profile
        std::string ticket;
        Local local;
        std::vector<std::string> findings;
        const char* argument; // of the first finding; not compared when null
    } cases[] = {
        {"no destination, the local profiles are found", "", "", Local::kSound, {}, nullptr},
        {"no destination, the local profile is missing",
         "",
         "",
         Local::kMissing,
         {"LocalOutputProfileNotFound"},
         "\"USWebCoatedSWOP.icc\""},
        {"no destination, the local profile cannot be read",
         "",
         "",
         Local::kDamaged,
         {"LocalOutputProfileCorrupt"},
         "\"USWebCoatedSWOP.icc\""},
        {"no destination, the job's own profile is missing",
         R"("Setting_ProcessProfile":{"P":["Absent.icc"]},)",
         "",
         Local::kSound,
         {"DestinationProfileNotFound"},
         "\"Absent.icc\""},
        {"the destination's profile cannot be read",
         R"("Setting_ProcessProfile":{"P":["Damaged.icc"]},)",
         kDestination,
         Local::kSound,
         {"DestinationProfileCorrupt", "CustomProfileSpecified", "ProfileNotSuitableForProofing"},
         "\"Damaged.icc\""},
        {"the destination's profile suits proofing",
         R"("Setting_ProcessProfile":{"P":["Press.icc"],"note":1},)",
         kDestination,
         Local::kSound,
         {"CustomProfileSpecified", "ProfileSuitableForProofing"},
         nullptr},
        {"a silent profile is missing",
         R"("Setting_ProcessProfile":{"P":["Absent.icc","silent"]},)",
         kDestination,
         Local::kSound,
         {"SilentProfileNotFound", "ProfileNotSpecified", "ProfileNotSuitableForProofing"},
         "\"Absent.icc\""},
        {"a silent profile cannot be read",
         R"("Setting_ProcessProfile":{"P":["Damaged.icc","silent"]},)",
         kDestination,
         Local::kSound,
         {"SilentProfileCorrupt", "ProfileNotSpecified", "ProfileNotSuitableForProofing"},
         "\"Damaged.icc\""},
        {"the override gives the silent profile's place to a missing local one",
         R"("Setting_ProcessProfile":{"P":["Press.icc","silent"]},
            "Setting_OverrideDestinationProfiles":{"note":1},)",
         kDestination,
         Local::kMissing,
         {"LocalOutputProfileNotFound", "ProfileNotSpecified", "ProfileNotSuitableForProofing"},
         "\"USWebCoatedSWOP.icc\""},
        {"a mono job names its gray profile and hears nothing of proofing",
         R"("Setting_GrayscaleProfile":{"P":["Press Gray.icc"]},
            "Setting_ProcessProfile":{"P":["Press.icc"],"note":1},)",
         kMonoDestination,
         Local::kSound,
         {"CustomProfileSpecified"},
         nullptr},
        {"a mono job judges its gray profile, not the CMYK one",
         R"("Setting_GrayscaleProfile":{"P":["Damaged.icc"]},
            "Setting_ProcessProfile":{"P":["Absent.icc"]},)",
         kMonoDestination,
         Local::kSound,
         {"DestinationProfileCorrupt", "CustomProfileSpecified"},
         "\"Damaged.icc\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own run, so profiles installed for one case cannot be found by the
        // next.
        FamilyCheckRun run;
        // For kMissing neither local file is installed. For kDamaged both are there but cannot be
        // read, which leads to a different key.
        if (c.local != Local::kMissing) {
            const bool damaged = c.local == Local::kDamaged;
            run.Resource("Required/Profiles/CMYK/USWebCoatedSWOP.icc",
                         damaged ? Damaged(cmyk) : cmyk);
            run.Resource("Required/Profiles/Gray/20 Dot Gain.icc", damaged ? Damaged(gray) : gray);
        }
        // These are present in every case, and Damaged.icc exists in both the CMYK and the gray
        // folder. Absent.icc is installed nowhere, so naming it gives a not-found key.
        run.Resource("Required/Profiles/CMYK/Press.icc", cmyk);
        run.Resource("Required/Profiles/CMYK/Damaged.icc", Damaged(cmyk));
        run.Resource("Required/Profiles/Gray/Press Gray.icc", gray);
        run.Resource("Required/Profiles/Gray/Damaged.icc", Damaged(gray));
        // Working spaces of their own, found whatever the case does to the
        // local profiles.
        for (const char* folder : {"RGB", "CMYK", "Gray"})
            run.Resource(std::string("Required/Profiles/") + folder + "/Working.icc", cmyk);
        // The names stand in the order RGB, CMYK, gray. All three can be found, so no case in this
        // table gets a WorkingSpaceProfileNotFound among its findings.
        const std::string working =
            R"("Setting_WorkingSpaceProfiles":{"P":["Working.icc","Working.icc","Working.icc"]},)";
        // The job's entries and the working spaces end in commas and kProfileKeys does not, so the
        // pieces join to a valid object in this order only.
        run.BindChecks("{" + c.checks + working + kProfileKeys + "}", c.ticket);
        run.Run(CheckFamily::kProfiles);
        // Compares the order too: first the process profile's own problem, then whether a profile
        // is specified, then the proofing notice. For a damaged silent profile that is
        // SilentProfileCorrupt, ProfileNotSpecified, ProfileNotSuitableForProofing.
        EXPECT_EQ(run.Findings(), c.findings);
        // Rows without an argument leave it null. The list is tested as well, because front() must
        // not be called on an empty vector.
        if (c.argument != nullptr && !c.findings.empty()) {
            const ProblemRecord* first = run.Find(c.findings.front());
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(FamilyCheckRun::Argument(*first), c.argument);
        }
        // The override asks for the variant that names the local profile.
        if (const ProblemRecord* notSpecified = run.Find("ProfileNotSpecified")) {
            // The override is recognised by its setting name in the case's text, so another case
            // that has "Override" in its checks would be expected to use alternate text 1 as well.
            // Only the rows with a silent profile reach this point, as the others do not report
            // ProfileNotSpecified.
            const bool overrideOn = c.checks.find("Override") != std::string::npos;
            EXPECT_EQ(notSpecified->details().alternateText, overrideOn ? 1 : 0);
        }
    }
}

// No destinations are given and the local profiles are sound, so the process profile adds nothing,
// and every record must come from the working spaces.
TEST(ProfileChecks, WorkingSpaceProfilesEachNamedOnce) {
    const std::string cmyk = GhostscriptProfile("default_cmyk.icc");
    ASSERT_FALSE(cmyk.empty());
    struct Case {
        const char* what;
        const char* names; // "P" of Setting_WorkingSpaceProfiles
        std::vector<std::string> arguments;
    } cases[] = {
        {"RGB and gray missing, RGB first",
         R"(["NoRGB.icc","Working.icc","NoGray.icc"])",
         {"\"NoRGB.icc\"", "\"NoGray.icc\""}},
        {"all found", R"(["Working.icc","Working.icc","Working.icc"])", {}},
        {"a profile not named is not missing", R"(["","Working.icc"])", {}},
        {"a name that would leave the profile folders is missing",
         R"(["../Working.icc"])",
         {"\"../Working.icc\" (Working.icc)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FamilyCheckRun run;
        // Without these two the run would also report a missing local output profile, and the key
        // comparison below would fail.
        run.Resource("Required/Profiles/CMYK/USWebCoatedSWOP.icc", cmyk);
        run.Resource("Required/Profiles/Gray/20 Dot Gain.icc",
                     GhostscriptProfile("default_gray.icc"));
        for (const char* folder : {"RGB", "CMYK", "Gray"})
            run.Resource(std::string("Required/Profiles/") + folder + "/Working.icc", cmyk);
        // The names go in as raw JSON, so a case can pass a list shorter than three. Places that
        // are left out or empty give no finding.
        run.BindChecks(std::string(R"({"Setting_WorkingSpaceProfiles":{"P":)") + c.names + "}," +
                       kProfileKeys + "}");
        run.Run(CheckFamily::kProfiles);
        std::vector<std::string> arguments;
        for (const auto& record : run.checker->Problems().records()) {
            EXPECT_EQ(record->key(), "WorkingSpaceProfileNotFound");
            // Two missing profiles share one key and so form a group. Its header is skipped,
            // because only the item records stand for one profile each.
            if (record->role() != kProblemGroupHeader)
                arguments.push_back(FamilyCheckRun::Argument(*record));
        }
        // The order counts: the missing RGB profile must come before the gray one. The name with a
        // folder in it shows the quoted form with brackets, since it differs from its file name.
        EXPECT_EQ(arguments, c.arguments);
    }
}
