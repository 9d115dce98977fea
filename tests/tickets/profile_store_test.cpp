// The check-settings profile store: listing, saving and deleting user
// profiles, and reading the shipped ones back unchanged.
#include "ticketHandling/LocalProfileRepository.h"

#include "ticket_test_support.h"
#include "utils/file/ResourceFolders.h"

#include "../support/pipe_watchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace profile_store_test {

using tickettest::DataFolder;
namespace fs = std::filesystem;

// Binary mode brings back the bytes exactly as saved, which the newline checks rely on. A file
// that cannot be opened gives an empty string, so callers assert that the text is not empty before
// they look at it.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The profile holds its record through a shared pointer, so each call makes a record of its own
// and two profiles built here never share one.
WMVS profileOf(const std::string& json) {
    WMVS profile;
    profile.profile = std::make_shared<umessage>(tickettest::fromJson(json));
    return profile;
}

// Plain strings let the tests search the listing with std::find and string literals.
std::vector<std::string> names(const std::vector<ustring>& list) {
    std::vector<std::string> out;
    for (const ustring& name : list)
        out.push_back(name.str());
    return out;
}

TEST(ProfileStore, ListsSubFoldersButNoLinkedOrParenthesisedOnesAndBoundsDepth) {
    DataFolder data;
    const std::string settings = data.path() + "/Settings";
    fs::create_directories(settings + "/Archive");
    fs::create_directories(settings + "/(old)");
    // The three spellings .mvs, .MVS and .Mvs must all be listed, so the extension is matched
    // without regard to case; notes.txt has the same content and must be left out.
    data.write("Settings/Top.mvs", "{}");
    data.write("Settings/Upper.MVS", "{}");
    data.write("Settings/notes.txt", "{}");
    data.write("Settings/Archive/P.Mvs", "{}");
    data.write("Settings/(old)/Gone.mvs", "{}");
    // A link back to the top would make an endless walk if it were followed.
    fs::create_directory_symlink(settings, settings + "/Archive/loop");
    // Nine levels of folders: the deepest is not listed.
    std::string deep = settings;
    std::string prefix;
    // Each pass goes one folder deeper and leaves one profile there. L8 lies eight folders below
    // Settings and is the last to be listed; L9, one deeper, is past the bound.
    for (int level = 1; level <= 9; ++level) {
        deep += "/d" + std::to_string(level);
        prefix += "d" + std::to_string(level) + "/";
        fs::create_directory(deep);
        std::ofstream(deep + "/L" + std::to_string(level) + ".mvs") << "{}";
    }
    // The listing takes the data folder, not Settings itself. Names come back relative to
    // Settings, with slashes between folders and without the extension, so Settings/Archive/P.Mvs
    // is "Archive/P".
    const std::vector<std::string> listed =
        names(LocalProfileRepository::listUserProfiles(UFileSpecCore(ustring(data.path()))));
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Archive/P"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Top"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Upper"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "d1/d2/d3/d4/d5/d6/d7/d8/L8"), listed.end());
    // These are substring searches, so a wrong entry is caught wherever it appears: a followed
    // link would give names such as "Archive/loop/Top".
    for (const std::string& name : listed) {
        EXPECT_EQ(name.find("Gone"), std::string::npos);
        EXPECT_EQ(name.find("loop"), std::string::npos);
        EXPECT_EQ(name.find("notes"), std::string::npos);
        EXPECT_EQ(name.find("L9"), std::string::npos);
    }
}

// The steps share one folder and one change counter, and later ones use files that earlier ones
// saved, so their order matters.
TEST(ProfileStore, SavesThroughCheckedNamesAndAnnouncesOnlySuccess) {
    DataFolder data;
    const UFileSpecCore folder{ustring(data.path())};
    int changes = 0;
    // The slot holds a reference to the local counter. The scoped connection is declared after the
    // counter and so is destroyed first, which keeps the signal from calling into a dead variable
    // once the test ends.
    boost::signals2::scoped_connection counting =
        LocalProfileRepository::localProfilesChanged().connect([&] { ++changes; });
    const WMVS profile =
        profileOf(R"({"what":"Mine","checks":{"PDFVersionTooHigh":{"sev":"warn"}}})");

    const struct {
        const char* name;
        bool saved;
    } cases[] = {
        {"Mine", true},       {"Group/Inner", false}, // the sub-folder does not exist
        {"../Escape", false}, {"/abs", false},        {"a\\b", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is measured as a difference, so a signal from an earlier save cannot hide a
        // missing or surplus one here.
        const int before = changes;
        EXPECT_EQ(LocalProfileRepository::saveUserProfile(folder, c.name, profile), c.saved);
        EXPECT_EQ(changes - before, c.saved ? 1 : 0);
    }
    // Joined to Settings without a check, "../Escape" would land beside that folder, in the data
    // folder itself.
    EXPECT_FALSE(fs::exists(data.path() + "/Escape.mvs"));
    EXPECT_FALSE(fs::exists(data.path() + "/Settings/Group"));
    // The same name that was refused in the table is accepted once its folder exists. The slash is
    // therefore allowed, and a save does not make missing sub-folders.
    fs::create_directory(data.path() + "/Settings/Group");
    EXPECT_TRUE(LocalProfileRepository::saveUserProfile(folder, "Group/Inner", profile));

    // One JSON line; it reads back equal; no temporary is left.
    const std::string text = readAll(data.path() + "/Settings/Mine.mvs");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The first newline is also the last byte, so the record takes exactly one line.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    WMVS back;
    ASSERT_TRUE(LocalProfileRepository::getProfileByName(folder, "Mine", back));
    EXPECT_EQ(tickettest::toJson(*back.profile), tickettest::toJson(*profile.profile));
    // A leftover under any extension other than .mvs would be caught here; the Group folder is the
    // one entry let through as a directory.
    for (const auto& entry : fs::directory_iterator(data.path() + "/Settings"))
        EXPECT_EQ(entry.path().extension() == ".mvs" || fs::is_directory(entry.path()), true)
            << entry.path();

    // A file that cannot be replaced: false, old content kept, no signal.
    fs::create_directory(data.path() + "/Settings/Blocked.mvs");
    // Taken after the save into Group, so the final count covers the blocked save, the save
    // without a data folder and the deletes.
    const int before = changes;
    EXPECT_FALSE(LocalProfileRepository::saveUserProfile(folder, "Blocked", profile));
    EXPECT_EQ(changes, before);
    EXPECT_TRUE(fs::is_directory(data.path() + "/Settings/Blocked.mvs"));

    // No data folder: false, nothing made.
    EXPECT_FALSE(LocalProfileRepository::saveUserProfile(
        UFileSpecCore(ustring(data.path() + "/missing")), "Mine", profile));
    EXPECT_FALSE(fs::exists(data.path() + "/missing"));

    EXPECT_TRUE(LocalProfileRepository::deleteUserProfile(folder, "Mine"));
    EXPECT_FALSE(LocalProfileRepository::deleteUserProfile(folder, "Mine"));
    // This path leads to a file that does exist, Settings/Group/Inner.mvs, so the refusal comes
    // from the name and not from a missing file.
    EXPECT_FALSE(LocalProfileRepository::deleteUserProfile(folder, "../Settings/Group/Inner"));
    // A folder named like a profile is no profile: it stays, nothing is announced.
    EXPECT_FALSE(LocalProfileRepository::deleteUserProfile(folder, "Blocked"));
    EXPECT_TRUE(fs::is_directory(data.path() + "/Settings/Blocked.mvs"));
    // Of all the calls since the counter was noted, just the first delete of "Mine" succeeded,
    // hence one more change.
    EXPECT_EQ(changes, before + 1);
}

TEST(ProfileStore, ReadsBinaryAndJsonAndNamesByFileName) {
    DataFolder data;
    // The record carries no name of its own, so the name checked below can come only from the
    // file. Just the last extension is cut: A.B.mvs gives "A.B".
    umessage record = tickettest::fromJson(R"({"checks":{"A":{"fix":1}}})");
    std::ofstream binary(data.path() + "/A.B.mvs", std::ios::binary);
    record.write_binary(binary);
    // Closing flushes the stream; without it the reader could find an incomplete file.
    binary.close();
    data.write("bad.mvs", "{\"checks\":");
    WMVS profile;
    ASSERT_TRUE(LocalProfileRepository::getProfile(UFileSpecCore(ustring(data.path() + "/A.B.mvs")),
                                                   profile));
    EXPECT_EQ(profile.profile->what(), "A.B");
    EXPECT_FALSE(
        LocalProfileRepository::canLoadProfile(UFileSpecCore(ustring(data.path() + "/bad.mvs"))));
    EXPECT_FALSE(LocalProfileRepository::canLoadProfile(UFileSpecCore(ustring(data.path()))));
}

// A profile is read only from what was opened, when that is a regular file
// of at most 16 MiB: a named pipe (also behind a link), a folder or a
// device fails at once, and so does a file past the bound, however well it
// would read.
TEST(ProfileStore, ReadsOnlyARegularFileWithinTheBound) {
    DataFolder data;
    const std::string record = R"({"checks":{"A":{"fix":1}}})";
    data.write("good.mvs", record);
    // Trailing spaces are valid JSON white space, so the padding changes the size and nothing
    // else. The record has 26 bytes, and this file is filled up to exactly 16,777,216, the largest
    // size accepted.
    data.write("full.mvs", record + std::string((16u << 20) - record.size(), ' '));
    // One byte more, 16,777,217, and the same record must be refused.
    data.write("huge.mvs", record + std::string((16u << 20) + 1 - record.size(), ' '));
    const std::string pipe = data.path() + "/pipe.mvs";
    ASSERT_TRUE(testsupport::makePipe(pipe));
    // One link leads to the pipe and one to a regular file: links are followed, and the kind of
    // the target decides.
    fs::create_symlink(pipe, data.path() + "/link.mvs");
    fs::create_symlink(data.path() + "/good.mvs", data.path() + "/linked.mvs");
    const struct {
        std::string path;
        bool read;
    } cases[] = {
        {data.path() + "/good.mvs", true},
        {data.path() + "/linked.mvs", true},
        {data.path() + "/full.mvs", true},
        {data.path() + "/huge.mvs", false},
        {pipe, false},
        {data.path() + "/link.mvs", false},
        {data.path(), false},
        {"/dev/zero", false},
        {data.path() + "/missing.mvs", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        WMVS profile;
        // Starts as the opposite of the expected result, so a call that never assigns it fails the
        // check below.
        bool read = !c.read;
        // Opening a pipe that has no writer can block for good. The time limit turns such a hang
        // into a failed expectation.
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2), pipe, [&] {
            read = LocalProfileRepository::getProfile(UFileSpecCore(ustring(c.path)), profile);
        }));
        EXPECT_EQ(read, c.read);
        // A failed read must also leave the profile empty, so no partly read record reaches the
        // caller.
        EXPECT_EQ(profile.empty(), !c.read);
    }
}

// Every shipped profile, saved as a user profile and read back, is the same
// record.
TEST(ProfileStore, ShippedProfilesSurviveASaveUnchanged) {
    DataFolder data;
    const UFileSpecCore folder{ustring(data.path())};
    const std::vector<ustring> shipped = LocalProfileRepository::listDefaultSet();
    // With an empty list the loop below would run no checks and the test would pass for nothing.
    ASSERT_FALSE(shipped.empty()) << "no shipped profiles among the resources";
    const UFileSpecCore builtIn = find_localised_resource("Required/Settings/DefaultSet");
    for (const ustring& name : shipped) {
        SCOPED_TRACE(name.str());
        // append changes the path it is called on, so each pass works on a copy and builtIn stays
        // the folder.
        UFileSpecCore file = builtIn;
        ASSERT_TRUE(file.append(name + ".mvs"));
        WMVS original;
        ASSERT_TRUE(LocalProfileRepository::getProfile(file, original));
        // Every profile is saved under the same name, so from the second pass on this also
        // replaces an existing file.
        ASSERT_TRUE(LocalProfileRepository::saveUserProfile(folder, "copy", original));
        WMVS back;
        ASSERT_TRUE(LocalProfileRepository::getProfile(
            UFileSpecCore(ustring(data.path() + "/Settings/copy.mvs")), back));
        // The copy is read from a file with a different name, yet its record must still match the
        // original.
        EXPECT_EQ(tickettest::toJson(*back.profile), tickettest::toJson(*original.profile));
    }
}

} // namespace profile_store_test
