// Colour-profile installation: copies without overwriting, refuses names
// and list entries that would reach outside the colour folder, and reports
// a missing required folder.
#include "folder_watch.h"
#include "tsdb/source/ColourProfileInstaller.h"
#include "tsdb/source/DBSchema.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ProfileInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"data", "data/Profiles", "data/Profiles/CustomProfiles", "res",
                                   "res/CMYK", "res/Gray", "res/RGB"})
            ::mkdir(scratch.file(folder).c_str(), 0700);
        tsdbtest::writeFile(scratch.file("data/Profiles/Process.icc"), "process");
        tsdbtest::writeFile(scratch.file("data/Profiles/Kept.icc"), "new kept");
        tsdbtest::writeFile(scratch.file("data/Profiles/CustomProfiles/Mine.icc"), "mine");
        tsdbtest::writeFile(scratch.file("res/CMYK/Coated.icc"), "cmyk");
        tsdbtest::writeFile(scratch.file("res/Gray/Dot20.icc"), "gray");
        tsdbtest::writeFile(scratch.file("res/RGB/sRGB.icc"), "rgb");
        tsdbtest::writeFile(scratch.file("evil.icc"), "outside");
        SQLiteDB::Options o;
        o.pad = "profile-pad!";
        store = std::make_unique<SQLiteDB>(UFileSpecCore(scratch.file("db").c_str()), o);
        tsdb::createTables(*store);
        for (const char* name : {"Process.icc", "Kept.icc", "NotDownloaded.icc", "../evil.icc",
                                 "Profiles/Process.icc", "..", "a\\b.icc", ""}) {
            DBColourProfile profile;
            profile.fileName = name;
            store->insert("colourProfile", profile);
        }
        DBColourProfile nul;
        nul.fileName = ustring("x\0/../../evil.icc", 17);
        store->insert("colourProfile", nul);
        folders.colourFolder = UFileSpecCore(colour.c_str());
        for (const char* kind : {"res/CMYK", "res/Gray", "res/RGB"})
            folders.requiredFolders.push_back(UFileSpecCore(scratch.file(kind).c_str()));
    }
    ProfileInstallResult install() {
        return installColourProfiles(UFileSpecCore(scratch.file("data").c_str()), *store, folders);
    }
    bool inColour(const char* name) {
        return UFileSpecCore((colour + "/" + name).c_str()).exists();
    }

    tsdbtest::ScratchFolder scratch;
    std::string colour = scratch.file("icc");
    std::unique_ptr<SQLiteDB> store;
    ProfileFolders folders;
};

TEST_F(ProfileInstall, CopiesEverySourceOnceAndNeverOverwrites) {
    ::mkdir(colour.c_str(), 0700);
    tsdbtest::writeFile(colour + "/Kept.icc", "old kept");
    ProfileInstallResult result = install();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.installed, 5);
    for (const char* name : {"Process.icc", "Coated.icc", "Dot20.icc", "sRGB.icc", "Mine.icc"})
        EXPECT_TRUE(inColour(name)) << name;
    EXPECT_EQ(tsdbtest::readFile(colour + "/Kept.icc"), "old kept");
    EXPECT_FALSE(inColour("NotDownloaded.icc"));
    EXPECT_EQ(tsdbtest::readFile(scratch.file("evil.icc")), "outside");
    EXPECT_FALSE(UFileSpecCore(scratch.file("data/evil.icc").c_str()).exists());
    EXPECT_EQ(install().installed, 0);
}

TEST_F(ProfileInstall, ListRemovesOnlyFilesThisProgramInstalledThere) {
    ASSERT_TRUE(install().ok);
    tsdbtest::writeFile(colour + "/Foreign.icc", "other program");
    ::mkdir((colour + "/sub").c_str(), 0700);
    const std::string list = colour + "/Process.icc\n" + colour + "/Foreign.icc\n" +
                             scratch.file("evil.icc") + "\n" + colour + "/sub/../Coated.icc\n" +
                             "Dot20.icc\n\n" + colour + "/Gone.icc\n";
    tsdbtest::writeFile(colour + "/- Tessarin Profile List", list);
    // Process.icc comes back from the database's folder after its removal.
    ::remove(scratch.file("data/Profiles/Process.icc").c_str());
    ProfileInstallResult result = install();
    EXPECT_EQ(result.removed, 1);
    EXPECT_FALSE(inColour("Process.icc"));
    EXPECT_TRUE(inColour("Foreign.icc"));
    EXPECT_TRUE(inColour("Coated.icc"));
    EXPECT_TRUE(inColour("Dot20.icc"));
    EXPECT_TRUE(inColour("sub"));
    EXPECT_EQ(tsdbtest::readFile(scratch.file("evil.icc")), "outside");
    EXPECT_FALSE(inColour("- Tessarin Profile List"));
}

// The server names profiles as it likes; a name of one of this program's
// record files in the colour folder must never become that file.
TEST_F(ProfileInstall, ProfileNamesNeverReachOurRecordFiles) {
    const std::string remove = colour + "/Coated.icc\n";
    for (const char* name : {"- Tessarin Profile List", "- Tessarin Installed Profiles",
                             "- tessarin profile list", "- Tessarin Installed Profiles.new"}) {
        tsdbtest::writeFile(scratch.file("data/Profiles/") + name, remove);
        tsdbtest::writeFile(scratch.file("data/Profiles/CustomProfiles/") + name, remove);
        DBColourProfile profile;
        profile.fileName = name;
        store->insert("colourProfile", profile);
    }
    EXPECT_EQ(install().installed, 6); // the six profiles of the fixture only
    EXPECT_FALSE(inColour("- Tessarin Profile List"));
    EXPECT_FALSE(inColour("- tessarin profile list"));
    EXPECT_NE(tsdbtest::readFile(colour + "/- Tessarin Installed Profiles"), remove);
    const ProfileInstallResult again = install();
    EXPECT_EQ(again.removed, 0);
    EXPECT_TRUE(inColour("Coated.icc"));
}

TEST_F(ProfileInstall, MissingRequiredFolderIsReportedAndTheRestInstalled) {
    folders.requiredFolders[1] = UFileSpecCore(scratch.file("res/Missing").c_str());
    ProfileInstallResult result = install();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.missingFolder.path(), ustring(scratch.file("res/Missing").c_str()));
    EXPECT_TRUE(inColour("Process.icc"));
    EXPECT_TRUE(inColour("sRGB.icc"));
    EXPECT_TRUE(inColour("Mine.icc"));
}

TEST(ProfileFileNames, OnlyPlainNamesPass) {
    for (const char* bad : {"", ".", "..", "../x.icc", "a/b", "a\\b", "/etc/passwd"})
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
    EXPECT_FALSE(isPlainFileName(ustring("a\0b", 3)));
    for (const char* good : {"x.icc", "..x.icc", "ISO Coated v2 (ECI).icc", "- list"})
        EXPECT_TRUE(isPlainFileName(good)) << good;
}

// A header of the given declared size with "acsp" and no tags.
std::string iccHeader(std::uint32_t declared) {
    std::string bytes(132, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((declared >> (24 - 8 * i)) & 0xff);
    bytes.replace(36, 4, "acsp");
    return bytes;
}

TEST(ProfileFile, OnlyICCProfilesInstallAndNothingIsOverwritten) {
    tsdbtest::ScratchFolder scratch;
    const std::string colour = scratch.file("icc");
    struct Case {
        const char* name;
        std::string bytes;
        bool installs;
    };
    std::string wrongSignature = iccHeader(132);
    wrongSignature[36] = 'x';
    std::string tooManyTags = iccHeader(144);
    tooManyTags.replace(128, 4, std::string("\0\0\0\2", 4)); // 2 tags need 24 bytes, 12 left
    tooManyTags.resize(144, '\0');
    std::string oneTag = tooManyTags;
    oneTag[131] = 1;
    // A real press profile, and copies whose header the colour engine
    // refuses although its size, signature and tag table add up.
    const std::string press =
        tsdbtest::readFile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    ASSERT_GT(press.size(), 132u + 101u * 12u) << "libgs-common's default_cmyk.icc is missing";
    std::string manyTags = press;
    manyTags.replace(128, 4, std::string("\0\0\0\x65", 4)); // 101 tags
    std::string unknownClass = press;
    unknownClass.replace(12, 4, "xxxx");
    std::string futureVersion = press;
    futureVersion[8] = char(0xFF);
    const Case cases[] = {
        {"press.icc", press, true},
        {"101 tags.icc", manyTags, false},
        {"unknown class.icc", unknownClass, false},
        {"version 255.icc", futureVersion, false},
        {"header only.icc", iccHeader(132), true},
        {"padded.icc", iccHeader(132) + std::string(50, '\0'), true},
        {"one tag.icc", oneTag, true},
        {"text.icc", "not a profile", false},
        {"truncated.icc", iccHeader(132).substr(0, 131), false},
        {"declares more.icc", iccHeader(1000), false},
        {"declares less than a header.icc", iccHeader(64), false},
        {"signature.icc", wrongSignature, false},
        {"tags.icc", tooManyTags, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = scratch.file(c.name);
        tsdbtest::writeFile(source, c.bytes);
        EXPECT_EQ(isICCProfileFile(UFileSpecCore(source.c_str())), c.installs);
        EXPECT_EQ(installProfileFile(UFileSpecCore(source.c_str()), UFileSpecCore(colour.c_str())),
                  c.installs);
        EXPECT_EQ(UFileSpecCore((colour + "/" + c.name).c_str()).exists(), c.installs);
    }
    // Once there, a file of that name is never replaced.
    const std::string again = scratch.file("again/header only.icc");
    ::mkdir(scratch.file("again").c_str(), 0700);
    tsdbtest::writeFile(again, iccHeader(132) + "x");
    EXPECT_FALSE(installProfileFile(UFileSpecCore(again.c_str()), UFileSpecCore(colour.c_str())));
    EXPECT_EQ(tsdbtest::readFile(colour + "/header only.icc"), iccHeader(132));
    EXPECT_NE(tsdbtest::readFile(colour + "/- Tessarin Installed Profiles").find("one tag.icc"),
              std::string::npos);
}

} // namespace

// A check may read the colour folder while profiles are installed: each
// name stands only for the whole file, renamed into place, never for a
// copy still being written, and no file of the copy's own is left. Both
// routes: the database's and the required profiles, and one profile file.
TEST_F(ProfileInstall, AProfileTakesItsNameOnlyWhenWhole) {
    ::mkdir(colour.c_str(), 0700);
    const std::string large = scratch.file("res/CMYK/Large.icc");
    tsdbtest::writeFile(large, std::string(3u << 20, 'p'));
    testsupport::FolderWatch watch(colour);
    EXPECT_EQ(install().installed, 7);
    tsdbtest::writeFile(scratch.file("One.icc"), iccHeader(132));
    EXPECT_TRUE(
        installProfileFile(UFileSpecCore(scratch.file("One.icc").c_str()), folders.colourFolder));
    for (const char* name : {"Process.icc", "Kept.icc", "Coated.icc", "Large.icc", "Dot20.icc",
                             "sRGB.icc", "Mine.icc", "One.icc"})
        EXPECT_EQ(watch.eventsOf(name), std::vector<std::string>{"moved in"}) << name;
    EXPECT_EQ(tsdbtest::readFile(colour + "/Large.icc"), std::string(3u << 20, 'p'));
    for (const UFileSpecCore& entry : folders.colourFolder.children())
        EXPECT_NE(entry.name().str().front(), '.') << entry.name().str();
}

namespace {

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const UFileSpecCore& entry : UFileSpecCore(folder.c_str()).children())
        names.push_back(entry.name().str());
    std::sort(names.begin(), names.end());
    return names;
}

// Waits until the descriptor of the gate (a pipe's read end) reads its end:
// the test closes the write end for all its children at once.
void waitForTheGate(const std::string& gate) {
    const int fd = std::atoi(gate.c_str());
    char c;
    while (::read(fd, &c, 1) < 0 && errno == EINTR) {
    }
}

// A process that copies the profile source copies times into the folder
// shared, as p<number>-<k>.icc, once the gate opens; ends with the number of
// copies that failed (at most 100). Arguments: source, shared, number,
// copies, the gate's descriptor.
TS_CHILD_BODY(copyProfilesAfterTheGate) {
    const std::string& source = arguments.at(0);
    const std::string& shared = arguments.at(1);
    const std::string& number = arguments.at(2);
    const int copies = std::atoi(arguments.at(3).c_str());
    waitForTheGate(arguments.at(4));
    int failed = 0;
    for (int k = 0; k < copies; ++k) {
        const std::string target = shared + "/p" + number + "-" + std::to_string(k) + ".icc";
        if (!copyProfileWhole(UFileSpecCore(source.c_str()), UFileSpecCore(target.c_str())))
            ++failed;
    }
    return std::min(failed, 100);
}

// Stages a profile as Half.icc in the folder, writes half of it and reports
// the staging folder's name, with a line end, to the descriptor report; then
// dies (SIGKILL) or waits for the descriptor hold to read its end, and ends
// without removing its staging. Arguments: the folder, "killed" or "live",
// report, hold.
TS_CHILD_BODY(stageHalfAProfile) {
    const std::string& folder = arguments.at(0);
    const bool killed = arguments.at(1) == "killed";
    const int report = std::atoi(arguments.at(2).c_str());
    const int hold = std::atoi(arguments.at(3).c_str());
    // Held until the process ends: never destroyed.
    auto* staging = new tsu::file::StagingFile(
        profileStagingFile(UFileSpecCore((folder + "/Half.icc").c_str())));
    tsdbtest::writeFile(staging->path().native_path(), "half a profile");
    UFileSpecCore stagingFolder = staging->path();
    stagingFolder.go_up();
    const std::string line = stagingFolder.name().str() + "\n";
    (void)!::write(report, line.data(), line.size());
    ::close(report);
    if (killed)
        ::raise(SIGKILL);
    char c;
    (void)!::read(hold, &c, 1);
    ::_exit(0);
}

// Copies the profile of the first argument to the second; 0 when it could.
TS_CHILD_BODY(copyOneProfile) {
    return copyProfileWhole(UFileSpecCore(arguments.at(0).c_str()),
                            UFileSpecCore(arguments.at(1).c_str()))
               ? 0
               : 1;
}

} // namespace

// Several processes copy profiles into one folder at the same time, each
// to targets of its own: every copy arrives whole under its name and none
// leaves anything else behind. Each process is a start of its own, so
// names chosen by counting from the start would meet at once.
TEST_F(ProfileInstall, ConcurrentCopiesIntoOneFolderNeverMeetEachOther) {
    constexpr int kProcesses = 16;
    constexpr int kCopies = 150;
    const std::string shared = scratch.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    const std::string source = scratch.file("source.icc");
    tsdbtest::writeFile(source, iccHeader(132) + std::string(2000, 's'));
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        tsu::process::ChildSetup setup = childbody::DefaultSetup();
        children.push_back(
            childbody::Start("copyProfilesAfterTheGate",
                             {source, shared, std::to_string(p), std::to_string(kCopies),
                              childbody::KeepOpen(setup, gate[0])},
                             setup));
    }
    ::close(gate[0]);
    ::close(gate[1]); // all start now
    for (const pid_t child : children) {
        ASSERT_GT(child, 0) << "a copier did not start";
        const int status = childbody::Wait(child);
        ASSERT_NE(status, -1) << child;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "copies failed: " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    const std::vector<std::string> names = namesIn(shared);
    EXPECT_EQ(names.size(), std::size_t(kProcesses * kCopies));
    const std::string body = tsdbtest::readFile(source);
    for (const std::string& name : names) {
        ASSERT_EQ(name.front(), 'p') << name << " left behind";
        ASSERT_EQ(tsdbtest::readFile(shared + "/" + name), body) << name;
    }
}

// What a copy killed halfway left beside the profiles goes when the next
// process stages a profile there; what is not such a leftover stays: a live
// process's staging, a folder of that name without the lock file, a file of
// that name.
TEST_F(ProfileInstall, AKilledCopysStagingGoesWithTheNextCopyAndNothingElse) {
    const std::string folder = scratch.file("staged");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string source = scratch.file("source.icc");
    tsdbtest::writeFile(source, iccHeader(132));
    // Stages a profile, writes half of it and reports the staging folder;
    // then dies (SIGKILL) or waits for the gate to close.
    int report[2];
    int hold[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const auto stageHalf = [&](bool killed) {
        tsu::process::ChildSetup setup = childbody::DefaultSetup();
        return childbody::Start("stageHalfAProfile",
                                {folder, killed ? "killed" : "live",
                                 childbody::KeepOpen(setup, report[1]),
                                 childbody::KeepOpen(setup, hold[0])},
                                setup);
    };
    const pid_t killed = stageHalf(true);
    const pid_t live = stageHalf(false);
    ASSERT_GT(killed, 0);
    ASSERT_GT(live, 0);
    ::close(report[1]);
    ::close(hold[0]);
    const std::string reported = childbody::ReadToEnd(report[0]);
    int status = childbody::Wait(killed);
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << status;
    ASSERT_EQ(std::count(reported.begin(), reported.end(), '\n'), 2) << reported;
    // Each staging folder holds its lock file and the half-written file.
    std::map<std::string, bool> staged; // name -> goes
    for (std::size_t at = 0, end; (end = reported.find('\n', at)) != std::string::npos;
         at = end + 1)
        staged[reported.substr(at, end - at)] = false;
    // Which one was the killed child's: the one whose lock is free now.
    for (auto& [name, goes] : staged)
        goes = name.find("-" + std::to_string(killed) + "-") != std::string::npos;
    const std::string lookalike = ".profile-download-3999991-NoLock";
    ASSERT_EQ(::mkdir((folder + "/" + lookalike).c_str(), 0700), 0);
    tsdbtest::writeFile(folder + "/" + lookalike + "/staged", "a folder of someone's");
    staged[lookalike] = false;
    tsdbtest::writeFile(folder + "/.profile-download-3999992-File00", "a file");
    staged[".profile-download-3999992-File00"] = false;

    // The next copy into the folder, in a process of its own.
    status = childbody::Run("copyOneProfile", {source, folder + "/Next.icc"});
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<std::string> names = namesIn(folder);
    for (const auto& [name, goes] : staged)
        EXPECT_EQ(std::count(names.begin(), names.end(), name), goes ? 0 : 1) << name;
    EXPECT_EQ(std::count(names.begin(), names.end(), "Next.icc"), 1);
    EXPECT_EQ(names.size(), staged.size()); // Next.icc in place of the one that went
    ::close(hold[1]);
    status = childbody::Wait(live);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
