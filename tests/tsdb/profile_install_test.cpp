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

// Forks a child that runs body and exits with its result; with a gate (a
// pipe) the child first waits until the parent closed its write end.
pid_t startChild(const std::function<int()>& body, const int* gate = nullptr) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (gate != nullptr) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
        }
        ::_exit(body());
    }
    return pid;
}

} // namespace

// Several processes copy profiles into one folder at the same time, each
// to targets of its own: every copy arrives whole under its name and none
// leaves anything else behind. Each process names its staging from the
// same start (forked children count alike, as separate starts did), so
// names chosen by counting would meet at once.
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
    for (int p = 0; p < kProcesses; ++p)
        children.push_back(startChild(
            [&, p] {
                int failed = 0;
                for (int k = 0; k < kCopies; ++k) {
                    const std::string target =
                        shared + "/p" + std::to_string(p) + "-" + std::to_string(k) + ".icc";
                    if (!copyProfileWhole(UFileSpecCore(source.c_str()),
                                          UFileSpecCore(target.c_str())))
                        ++failed;
                }
                return std::min(failed, 100);
            },
            gate));
    ::close(gate[0]);
    ::close(gate[1]); // all start now
    for (const pid_t child : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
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
        return startChild([&, killed] {
            ::close(report[0]);
            ::close(hold[1]);
            auto* staging = new tsu::file::StagingFile(
                profileStagingFile(UFileSpecCore((folder + "/Half.icc").c_str())));
            tsdbtest::writeFile(staging->path().native_path(), "half a profile");
            UFileSpecCore stagingFolder = staging->path();
            stagingFolder.go_up();
            const std::string line = stagingFolder.name().str() + "\n";
            (void)!::write(report[1], line.data(), line.size());
            ::close(report[1]);
            if (killed)
                ::raise(SIGKILL);
            char c;
            (void)!::read(hold[0], &c, 1);
            return 0;
        });
    };
    const pid_t killed = stageHalf(true);
    const pid_t live = stageHalf(false);
    ::close(report[1]);
    ::close(hold[0]);
    std::string reported;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        reported.append(buffer, std::size_t(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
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
    const pid_t next = startChild([&] {
        return copyProfileWhole(UFileSpecCore(source.c_str()),
                                UFileSpecCore((folder + "/Next.icc").c_str()))
                   ? 0
                   : 1;
    });
    ASSERT_EQ(::waitpid(next, &status, 0), next);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<std::string> names = namesIn(folder);
    for (const auto& [name, goes] : staged)
        EXPECT_EQ(std::count(names.begin(), names.end(), name), goes ? 0 : 1) << name;
    EXPECT_EQ(std::count(names.begin(), names.end(), "Next.icc"), 1);
    EXPECT_EQ(names.size(), staged.size()); // Next.icc in place of the one that went
    ::close(hold[1]);
    ASSERT_EQ(::waitpid(live, &status, 0), live);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
