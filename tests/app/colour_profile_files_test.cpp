// The colour-profile files of an effective profile: names from the check
// settings (the destination's own, the profile's, the engine's defaults),
// files found among the required profiles first, then under the data
// folder; names that would leave their folder and entries that are no
// regular files are never handed out.
#include "app/ColourProfileFiles.h"

#include "PDFPreflight.h"
#include "utils/file/ResourceFolders.h"

#include "app_test_support.h"
#include "tsdb/tsdb_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using apptest::profileOf;
using apptest::settingWithNames;

umessage mvsWith(const char* key, const umessage& setting) {
    return apptest::mvsWith({{key, setting}});
}

// Builds the expected path in two steps: the localised lookup first, then the plain resources
// folder when that yields no valid spec. The second step matters for names that have no file
// there, such as Folder.icc, where a test still needs the path ending in
// Required/Profiles/RGB/Folder.icc to compare with.
std::string required(const std::string& model, const std::string& name) {
    const ustring relative(("Required/Profiles/" + model + "/" + name).c_str());
    UFileSpecCore found = find_localised_resource(relative);
    if (!found.is_valid()) {
        found = resources_folder();
        found.append(relative);
    }
    return found.path().c_str();
}

class ColourProfileFiles : public ::testing::Test {
  protected:
    // Runs once, before the first SetUp, which already looks up a required profile.
    static void SetUpTestSuite() { InitPDFPreflight(); }
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so a broken installation is
        // reported as such and not as a series of wrong paths.
        ASSERT_TRUE(find_localised_resource("Required/Profiles/RGB/sRGB.icc").is_file())
            << "the required profiles are missing";
        mCustom = mData.file("Profiles/CustomProfiles");
        // mkdir makes one level at a time, so Profiles has to exist before CustomProfiles.
        ASSERT_EQ(::mkdir(mData.file("Profiles").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(mCustom.c_str(), 0755), 0);
        // Shares its name with a required profile on purpose: only with both files present can a
        // test tell which folder is searched first.
        tsdbtest::writeFile(mCustom + "/sRGB.icc", "user copy");
        tsdbtest::writeFile(mCustom + "/Mine.icc", "user profile");
        tsdbtest::writeFile(mData.file("Profiles/Press.icc"), "user output profile");
        // Lies two levels above mCustom and one above Profiles, so "../../secret.icc" and
        // "../secret.icc" both reach an existing file. A refusal therefore cannot be mistaken for
        // a file that was not found.
        tsdbtest::writeFile(mData.file("secret.icc"), "outside the profile folders");
        ASSERT_EQ(::mkdir((mCustom + "/Folder.icc").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((mCustom + "/sub").c_str(), 0755), 0);
        tsdbtest::writeFile(mCustom + "/sub/Deep.icc", "below the folder");
        // The pipe exists under a profile's name, so a mere existence check would accept it; the
        // lookup has to ask for a regular file.
        ASSERT_EQ(::mkfifo((mCustom + "/Pipe.icc").c_str(), 0644), 0);
    }

    tsdbtest::ScratchFolder mData;
    std::string mCustom;
};

TEST_F(ColourProfileFiles, WorkingSpaceNamesFindTheirFiles) {
    // Preloaded into the path slots before each call. A refused name has to leave this text
    // standing, while its flag still changes from -1 to 1.
    const std::string kept = "/kept/as/given.icc";
    struct Case {
        // A std::string and not a char pointer, because the last name holds a NUL: 8 characters,
        // the NUL and 4 more make the 13 bytes given. Cut at the NUL it would read Mine.icc, which
        // exists.
        std::string name;
        std::string path; // RGB slot; kept: left as given
        // 0 when the answer lies under the data folder, otherwise 1. Missing.icc gets 0 although
        // there is no such file, since its path is still placed in the custom folder.
        int flag;
    } cases[] = {
        {"sRGB.icc", required("RGB", "sRGB.icc"), 1}, // resources win over the data folder
        {"Mine.icc", mCustom + "/Mine.icc", 0},
        {"Missing.icc", mCustom + "/Missing.icc", 0},     // names where it belongs
        {"Folder.icc", required("RGB", "Folder.icc"), 1}, // a folder is no profile
        {"Pipe.icc", required("RGB", "Pipe.icc"), 1},     // nor is a pipe
        // names that leave their folder are refused
        {"../../secret.icc", kept, 1},
        {"../CustomProfiles/Mine.icc", kept, 1},
        {"sub/Deep.icc", kept, 1},
        {mData.file("secret.icc"), kept, 1},
        {"..", kept, 1},
        {".", kept, 1},
        {"sub\\Deep.icc", kept, 1},
        {std::string("Mine.icc\0.txt", 13), kept, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slots are filled in the order RGB, CMYK, Gray. Only the first name varies; the other two
        // stay valid, to show that a refused name does not stop or shift the slots after it.
        const WEffectiveProfileT profile =
            profileOf(mvsWith("Setting_WorkingSpaceProfiles",
                              settingWithNames({c.name, "USWebCoatedSWOP.icc", "Mine.icc"})));
        std::array<UFileSpecCore, 3> paths{kept.c_str(), kept.c_str(), kept.c_str()};
        std::array<int, 3> flags{-1, -1, -1};
        ASSERT_TRUE(listWorkingSpaceProfiles(mData.path().c_str(), profile, paths, &flags));
        EXPECT_EQ(paths[0].path(), ustring(c.path.c_str()));
        EXPECT_EQ(flags[0], c.flag);
        EXPECT_EQ(paths[1].path(), ustring(required("CMYK", "USWebCoatedSWOP.icc").c_str()));
        EXPECT_EQ(flags[1], 1);
        EXPECT_EQ(paths[2].path(), ustring((mCustom + "/Mine.icc").c_str()));
        EXPECT_EQ(flags[2], 0);
    }
}

// Asks for both kinds of profile with settings present and absent, going from the most specific
// source to the defaults. The steps share profile, output and flags, so their order matters.
TEST_F(ColourProfileFiles, NamesComeFromDestinationProfileOrDefaults) {
    // Working spaces without the setting: the engine's defaults.
    const WEffectiveProfileT bare = profileOf(mvsWith("Other", settingWithNames({})));
    std::array<UFileSpecCore, 3> working;
    ASSERT_TRUE(listWorkingSpaceProfiles(mData.path().c_str(), bare, working));
    EXPECT_EQ(working[0].path(), ustring(required("RGB", "sRGB.icc").c_str()));
    EXPECT_EQ(working[1].path(), ustring(required("CMYK", "USWebCoatedSWOP.icc").c_str()));
    EXPECT_EQ(working[2].path(), ustring(required("Gray", "Gray.icc").c_str()));

    // Output profiles: CMYK from the first destination, Gray from the
    // profile's local output profiles.
    WEffectiveProfileT profile = profileOf(mvsWith(
        "Setting_LocalOutputProfiles", settingWithNames({"FOGRA39L_coated.icc", "Gray.icc"})));
    // A destination carries check settings of its own, nested in the profile's message. The
    // profile also names FOGRA39L_coated.icc for CMYK, so getting Press.icc proves that the
    // destination goes first.
    umessage destination;
    destination.append_message_copy(
        "mvs", mvsWith("Setting_ProcessProfile", settingWithNames({"Press.icc"})));
    profile->append_message_copy("destinations", destination);
    std::array<UFileSpecCore, 2> output;
    std::array<int, 2> flags{-1, -1};
    ASSERT_TRUE(listOutputProfiles(mData.path().c_str(), profile, output, &flags));
    // Output profiles are looked up in Profiles itself, not in CustomProfiles as the working
    // spaces are.
    EXPECT_EQ(output[0].path(), ustring(mData.file("Profiles/Press.icc").c_str()));
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(output[1].path(), ustring(required("Gray", "Gray.icc").c_str()));
    EXPECT_EQ(flags[1], 1);

    // Without a Profiles folder a missing name stays the resources' path.
    ASSERT_TRUE(listOutputProfiles(mData.file("nowhere").c_str(), profile, output, &flags));
    EXPECT_EQ(output[0].path(), ustring(required("CMYK", "Press.icc").c_str()));
    EXPECT_EQ(flags[0], 1);

    // The defaults of the local output profiles.
    ASSERT_TRUE(listOutputProfiles(mData.path().c_str(), bare, output, &flags));
    EXPECT_EQ(output[0].path(), ustring(required("CMYK", "USWebCoatedSWOP.icc").c_str()));
    // The Gray default differs from that of the working spaces, which is Gray.icc.
    EXPECT_EQ(output[1].path(), ustring(required("Gray", "20 Dot Gain.icc").c_str()));

    // A destination's refused name falls back to nothing: the path stays.
    umessage hostile;
    hostile.append_message_copy(
        "mvs", mvsWith("Setting_ProcessProfile", settingWithNames({"../secret.icc"})));
    WEffectiveProfileT withHostile = profileOf(mvsWith("Other", settingWithNames({})));
    withHostile->append_message_copy("destinations", hostile);
    // Earlier calls left real paths in the slots, so they are set afresh to make an untouched slot
    // visible. The CMYK default does not step in for the refused name.
    output = {UFileSpecCore("/kept"), UFileSpecCore("/kept")};
    ASSERT_TRUE(listOutputProfiles(mData.path().c_str(), withHostile, output, &flags));
    EXPECT_EQ(output[0].path(), ustring("/kept"));
}

// Settings that lack one entry lead to defaults, but a profile with no settings at all must answer
// false and leave the caller's paths and flags as they were.
TEST_F(ColourProfileFiles, ProfileWithoutSettingsAnswersFalse) {
    const WEffectiveProfileT none;
    const WEffectiveProfileT empty(std::make_shared<umessage>());
    auto withoutMvs = std::make_shared<umessage>();
    withoutMvs->append<ustring>("operator", umessage_details::type_string, "kim");
    // Three stages of absence: no message, a message without fields, and one with a field but no
    // "mvs".
    for (const WEffectiveProfileT& profile : {none, empty, WEffectiveProfileT(withoutMvs)}) {
        std::array<UFileSpecCore, 3> working{UFileSpecCore("/a"), UFileSpecCore("/b"),
                                             UFileSpecCore("/c")};
        std::array<UFileSpecCore, 2> output{UFileSpecCore("/d"), UFileSpecCore("/e")};
        std::array<int, 3> flags{7, 7, 7};
        EXPECT_FALSE(listWorkingSpaceProfiles(mData.path().c_str(), profile, working, &flags));
        EXPECT_FALSE(listOutputProfiles(mData.path().c_str(), profile, output));
        EXPECT_EQ(working[0].path(), ustring("/a"));
        EXPECT_EQ(output[1].path(), ustring("/e"));
        EXPECT_EQ(flags[0], 7);
    }
}

} // namespace
