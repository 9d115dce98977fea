// The colour-profile refresh of the updater: the rows the server gives for
// the profiles the mech specs name replace the table as a whole, and each
// profile file is copied from the shipped folders or downloaded once from
// the image server, with server data kept inside the profile folder and on
// the image server; a broken installation is an error for the caller.
#include "UpdaterFixture.h"

#include "ProfileTestPeer.h"
#include "log_sink_guard.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

using profiletest::exists;
using profiletest::iccProfile;
using profiletest::readFile;
using profiletest::writeFile;

namespace {

// Exposes the refresh and points it at the test's shipped folders.
class Refresh : public TSDBUpdater {
  public:
    using TSDBUpdater::syncColourProfiles;
    using TSDBUpdater::TSDBUpdater;
    // Replaces the whole folder list rather than adding to it, so a test that calls this after
    // SetUp must name each folder it still wants.
    void shipFrom(std::vector<UFileSpecCore> folders) {
        m_shippedProfileFolders = std::move(folders);
    }
};

// Holds bare pointers, so rows are filled from string literals, which outlive the reply built from
// them.
struct ProfileRow {
    const char* id;
    const char* fileName;
    const char* path;
};

// The reply of the colour-profile query; every field ends with its TAB, so
// an empty path is a field of its own.
std::string profileReply(const std::vector<ProfileRow>& rows) {
    // The column names must stand in the order in which the loop below appends the fields. A row
    // of 11, A.icc and an empty path becomes 11, 2024-01-01, A.icc and nothing, each followed by a
    // TAB, then the closing ~.
    std::string reply = "[COL_NAMES]PROFILEID\tDATEMODIFIED\tFILENAME\tPATH~[_COL_NAMES][RECORD]";
    for (const ProfileRow& r : rows)
        reply += std::string(r.id) + "\t2024-01-01\t" + r.fileName + "\t" + r.path + "\t~";
    return reply + "[_RECORD]";
}

// Gives each test a profile folder with old contents, two shipped folders, an open store and a
// loopback server. A test names profile IDs through mechSpec, puts the server's reply in place,
// runs syncColourProfiles and then compares the stored rows, the files and the requests the server
// recorded.
class ProfileRefresh : public tsdbsynctest::UpdaterFixture {
  protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        // Parents come before their children, because mkdir makes one level at a time.
        for (const char* folder : {"data", "data/Profiles", "data/Profiles/CustomProfiles",
                                   "data/Profiles/old", "res", "res/CMYK", "res/Gray"})
            ::mkdir(scratch.file(folder).c_str(), 0700);
        // Three kinds of earlier content: the user's own folder, a leftover folder and a loose
        // file. The tests check which of them a refresh removes.
        writeFile(scratch.file("data/Profiles/CustomProfiles/Mine.icc"), iccProfile("mine"));
        writeFile(scratch.file("data/Profiles/old/stale.icc"), iccProfile("stale"));
        writeFile(scratch.file("data/Profiles/loose.txt"), "a plain file");
        cmyk = profiletest::systemProfile(profiletest::kGhostscriptCMYK);
        gray = profiletest::systemProfile(profiletest::kGhostscriptGray);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without the real profiles.
        ASSERT_FALSE(cmyk.empty()) << profiletest::kGhostscriptCMYK;
        ASSERT_FALSE(gray.empty()) << profiletest::kGhostscriptGray;
        // The shipped files hold real system profiles while the server hands out made ones, so the
        // bytes of a finished file tell whether it was copied or downloaded.
        writeFile(scratch.file("res/CMYK/Coated.icc"), cmyk);
        writeFile(scratch.file("res/Gray/Dot20.icc"), gray);

        writeShared(4);
        access = open();
        ASSERT_TRUE(access);
        // Queries and downloads go to the same loopback server; only the path prefix, /hg or
        // /img/, tells them apart in its record.
        settings.syncURL = ustring(server.url("/hg").c_str());
        settings.imageURL = ustring(server.url("/img/").c_str());
        settings.retryWaitSeconds = 0.01;
        db().exec("UPDATE user SET part2='second';");
        ASSERT_TRUE(access->lockUpdate());
        refresh = std::make_unique<Refresh>(access, settings);
        refresh->readUser();
        refresh->shipFrom({UFileSpecCore(scratch.file("res/CMYK").c_str()),
                           UFileSpecCore(scratch.file("res/Gray").c_str())});
        // Keeps the text pattern with its %0 and %1 unfilled, which is what the tests compare. The
        // lambda uses the fixture, so the refresh must not outlive it.
        refresh->setCommentaryCallback(
            [this](const ParamString& text) { comments.push_back(text.text.str()); });
        // With the table emptied, the profile IDs of a refresh come only from the test's own
        // mechSpec calls.
        db().exec("DELETE FROM mechspec;");
    }
    // Drops the refresh while the store, the server and the comment list it works with still
    // exist. The pointer may be null here if SetUp stopped early, which reset allows.
    void TearDown() override { refresh.reset(); }

    // Dereferences access unchecked, so it may be called only after SetUp has opened the store.
    SQLDB& db() { return *access->store(); }
    UFileSpecCore data() const { return UFileSpecCore(scratch.file("data").c_str()); }
    std::string profile(const std::string& name) const {
        return scratch.file("data/Profiles/" + name);
    }
    // Mech spec id with its process and gray profiles (type 1 = publisher's).
    void mechSpec(int id, int publisher, int process, int processType, int grayID, int grayType) {
        // The type decides the owner stored with the profile: profile 11 with type 1 under
        // publisher 7 is expected with owner 7, and with type 0 the owner is 0.
        db().exec("INSERT INTO mechspec(mechSpecID, publisherID, name, processProfileID, "
                  "processProfileType, grayscaleProfileID, grayscaleProfileType) VALUES "
                  "(?,?,'spec',?,?,?,?);",
                  {int64_t(id), int64_t(publisher), int64_t(process), int64_t(processType),
                   int64_t(grayID), int64_t(grayType)});
    }
    // "id fileName remotePath ownerID" of every stored row, in table order.
    std::vector<std::string> storedRows() {
        std::vector<DBColourProfile> rows;
        db().select(DBColourProfile::fieldDescriptors(), "colourProfile", "", rows);
        std::vector<std::string> out;
        // An empty remote path leaves two spaces in a row, as in "17 Dot20.icc  0".
        for (const DBColourProfile& r : rows)
            out.push_back(std::to_string(r.profileID) + " " + r.fileName.str() + " " +
                          r.remotePath.str() + " " + std::to_string(r.ownerID));
        return out;
    }
    std::vector<std::string> imageRequests() const {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: a path with /hg further in still counts as an image request.
        for (const std::string& t : server.targets())
            if (t.rfind("/hg", 0) != 0)
                out.push_back(t);
        return out;
    }
    // Reads the server's record twice, so the difference is reliable only while no request is
    // arriving.
    std::size_t hgRequests() const { return server.targets().size() - imageRequests().size(); }

    profiletest::FileServer server;
    std::shared_ptr<TSDBAccess> access;
    std::unique_ptr<Refresh> refresh;
    std::string cmyk, gray;
    std::vector<std::string> comments;
    std::ostringstream log;
    // Declared after log so that it is destroyed first; the guard holds a pointer to that stream.
    testsupport::LogSinkGuard logGuard{&log};
};

// Eight profiles cover the possible sources of a file: two are shipped, one is already sound,
// three need a download, one repeats a name and one has no name.
TEST_F(ProfileRefresh, FetchesOnlyWhatIsMissingOrDamagedAndOncePerName) {
    mechSpec(1, 7, 11, 1, 12, 0);
    mechSpec(2, 8, 13, 0, 14, 1);
    mechSpec(3, 9, 15, 0, 16, 0);
    mechSpec(4, 9, 17, 0, 18, 0);
    server.put("/hg?getdata", profileReply({
                                  {"11", "Coated.icc", "prof\\cmyk\\"}, // shipped: copied
                                  {"12", "Dot Gain.icc", "prof\\gray\\"},
                                  {"13", "Valid.icc", "prof\\"},   // present and sound
                                  {"14", "Damaged.icc", "prof\\"}, // present and cut
                                  {"15", "Dot Gain.icc", "other\\"},
                                  {"16", "", "prof\\"},
                                  {"17", "Dot20.icc", ""}, // shipped in Gray
                                  {"18", "O'Brien.icc", "it's\\"},
                              }));
    // Served only under prof/gray. Row 15 gives the same file name with another folder, and a
    // request for that path would show up in the list checked below.
    server.put("/img/prof/gray/Dot%20Gain.icc", iccProfile("dot gain"));
    server.put("/img/prof/Damaged.icc", iccProfile("repaired"));
    server.put("/img/it's/O'Brien.icc", iccProfile("quoted"));
    // A decoy: had the refresh downloaded Coated.icc instead of copying it, the comparison with
    // cmyk would fail.
    server.put("/img/prof/cmyk/Coated.icc", iccProfile("not the shipped one"));
    writeFile(profile("Valid.icc"), iccProfile("valid"));
    // The whole profile is 132 + 5 = 137 bytes and its header says so. The first 60 bytes keep
    // that size and the acsp mark at 36, so only the stored size contradicts the length.
    writeFile(profile("Damaged.icc"), iccProfile("valid").substr(0, 60));

    refresh->syncColourProfiles(db(), data());

    EXPECT_EQ(refresh->state(), TSDBUpdater::kUpdated);
    // Seven rows for eight replies: row 16 has no file name and is not stored. Row 15 is stored
    // although its file came from row 12's path.
    EXPECT_EQ(storedRows(),
              (std::vector<std::string>{"11 Coated.icc prof\\cmyk\\ 7",
                                        "12 Dot Gain.icc prof\\gray\\ 0", "13 Valid.icc prof\\ 0",
                                        "14 Damaged.icc prof\\ 8", "15 Dot Gain.icc other\\ 0",
                                        "17 Dot20.icc  0", "18 O'Brien.icc it's\\ 0"}));
    EXPECT_EQ(readFile(profile("Coated.icc")), cmyk);
    EXPECT_EQ(readFile(profile("Dot20.icc")), gray);
    EXPECT_EQ(readFile(profile("Dot Gain.icc")), iccProfile("dot gain"));
    EXPECT_EQ(readFile(profile("Valid.icc")), iccProfile("valid"));
    EXPECT_EQ(readFile(profile("Damaged.icc")), iccProfile("repaired"));
    EXPECT_EQ(readFile(profile("O'Brien.icc")), iccProfile("quoted"));
    std::vector<std::string> requests = imageRequests();
    // Sorted because the order of the downloads is not part of this check.
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string>{"/img/it's/O'Brien.icc", "/img/prof/Damaged.icc",
                                                  "/img/prof/gray/Dot%20Gain.icc"}));
    // Two files copied (Coated, Dot20) and three downloaded (Dot Gain, Damaged, O'Brien) make
    // five; the sound file and the repeated name add none.
    ASSERT_EQ(comments.size(), 5u);
    EXPECT_EQ(comments.back(), "Downloading profiles (%0/%1)");

    // Other folders go; the user's own profiles and plain files stay.
    EXPECT_FALSE(exists(scratch.file("data/Profiles/old")));
    EXPECT_EQ(readFile(profile("CustomProfiles/Mine.icc")), iccProfile("mine"));
    EXPECT_TRUE(exists(profile("loose.txt")));

    // A second refresh finds every file in place.
    refresh->syncColourProfiles(db(), data());
    // The server's record and the comments keep adding up over both runs, so unchanged totals mean
    // that the second run fetched and reported nothing.
    EXPECT_EQ(imageRequests().size(), 3u);
    EXPECT_EQ(comments.size(), 5u);
}

TEST_F(ProfileRefresh, NoProfileNamedLeavesEverythingAlone) {
    const std::vector<std::string> before = storedRows();
    // Without stored rows the comparison after the refresh would prove nothing.
    ASSERT_FALSE(before.empty());
    refresh->syncColourProfiles(db(), data());
    EXPECT_EQ(hgRequests(), 0u);
    EXPECT_EQ(storedRows(), before);
    // The clearing of old folders belongs to a refresh that has profiles to handle; with none
    // named, even the leftover folder stays.
    EXPECT_TRUE(exists(scratch.file("data/Profiles/old/stale.icc")));
    EXPECT_EQ(refresh->state(), TSDBUpdater::kUnchanged);
}

// Of eight rows only 25, 26 and 28 lead to a file. The others carry a name or path that would
// leave the folder or hit the user's own, and they cause no request.
TEST_F(ProfileRefresh, ServerDataStaysInTheProfileFolderAndOnTheImageServer) {
    mechSpec(1, 7, 21, 0, 22, 0);
    mechSpec(2, 7, 23, 0, 24, 0);
    mechSpec(3, 7, 25, 0, 26, 0);
    mechSpec(4, 7, 27, 0, 28, 0);
    // Lies two levels above the profile folder. One level up is data/evil.icc, which must not
    // appear either.
    writeFile(scratch.file("evil.icc"), "outside");
    server.put("/hg?getdata", profileReply({
                                  {"21", "CustomProfiles", "prof\\"}, // the user's folder by name
                                  {"22", "..\\evil.icc", "prof\\"},
                                  {"23", "../evil.icc", "prof\\"},
                                  {"24", "a.icc", "..\\..\\"},
                                  {"25", "b.icc", "@evil.example\\"},
                                  {"26", "c%2f..%2f..%2fevil.icc", "prof\\"},
                                  {"27", "..", "prof\\"},
                                  {"28", "d.icc", "q?x=1#frag\\"},
                              }));
    // The folder name follows /img/ in the address, so the @ remains part of the path and cannot
    // change the host.
    server.put("/img/@evil.example/b.icc", iccProfile("b"));
    // The percent sign is itself encoded as %25, so %2f in the name arrives as %252f and is never
    // read as a slash.
    server.put("/img/prof/c%252f..%252f..%252fevil.icc", iccProfile("c"));
    // Unencoded, ? would start a query and # a fragment, cutting the path short; the = needs no
    // encoding here.
    server.put("/img/q%3Fx=1%23frag/d.icc", iccProfile("d"));

    refresh->syncColourProfiles(db(), data());

    EXPECT_EQ(readFile(profile("CustomProfiles/Mine.icc")), iccProfile("mine"));
    EXPECT_EQ(readFile(scratch.file("evil.icc")), "outside");
    EXPECT_FALSE(exists(scratch.file("data/evil.icc")));
    EXPECT_FALSE(exists(profile("a.icc")));
    EXPECT_EQ(readFile(profile("b.icc")), iccProfile("b"));
    EXPECT_EQ(readFile(profile("c%2f..%2f..%2fevil.icc")), iccProfile("c"));
    EXPECT_EQ(readFile(profile("d.icc")), iccProfile("d"));
    std::vector<std::string> requests = imageRequests();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string>{"/img/@evil.example/b.icc",
                                                  "/img/prof/c%252f..%252f..%252fevil.icc",
                                                  "/img/q%3Fx=1%23frag/d.icc"}));
    // Rows that are passed over do not fail the refresh as a whole.
    EXPECT_EQ(refresh->state(), TSDBUpdater::kUpdated);
}

TEST_F(ProfileRefresh, AMissingShippedFolderIsAnErrorAndChangesNothing) {
    mechSpec(1, 7, 11, 1, 12, 0);
    server.put("/hg?getdata", profileReply({{"11", "Coated.icc", "prof\\"}}));
    const std::vector<std::string> before = storedRows();
    // The first folder exists and holds Coated.icc, so a refresh that checked folders only as it
    // reached them could already have copied the file before failing.
    refresh->shipFrom({UFileSpecCore(scratch.file("res/CMYK").c_str()),
                       UFileSpecCore(scratch.file("res/Missing").c_str())});
    // Caught by hand because the message matters too; it is the text the caller gets, while the
    // missing path goes to the log.
    try {
        refresh->syncColourProfiles(db(), data());
        FAIL() << "a missing shipped folder passed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Please re-install Tessarin");
    }
    EXPECT_EQ(storedRows(), before);
    EXPECT_TRUE(exists(scratch.file("data/Profiles/old/stale.icc")));
    EXPECT_FALSE(exists(profile("Coated.icc")));
    EXPECT_NE(refresh->state(), TSDBUpdater::kUpdated);
    EXPECT_NE(log.str().find("required profile folder missing: " + scratch.file("res/Missing")),
              std::string::npos);
}

// The refused row is third of four, so a replacement without a transaction could leave the old
// rows gone and some new ones in place.
TEST_F(ProfileRefresh, TheTableIsReplacedAsAWholeOrNotAtAll) {
    mechSpec(1, 7, 11, 0, 12, 0);
    mechSpec(2, 7, 13, 0, 14, 0);
    server.put("/hg?getdata", profileReply({{"11", "A.icc", ""},
                                            {"12", "B.icc", ""},
                                            {"13", "Poison.icc", ""},
                                            {"14", "C.icc", ""}}));
    // ABORT undoes only the failing statement and leaves the transaction open, so the old rows
    // return only if the refresh itself rolls back.
    db().exec("CREATE TRIGGER poison BEFORE INSERT ON colourProfile WHEN NEW.fileName = "
              "'Poison.icc' BEGIN SELECT RAISE(ABORT, 'poisoned row'); END;");
    const std::vector<std::string> before = storedRows();
    ASSERT_FALSE(before.empty());
    EXPECT_THROW(refresh->syncColourProfiles(db(), data()), SQLException);
    EXPECT_EQ(storedRows(), before);
    EXPECT_FALSE(db().inTransaction());
    // Downloads start only after the table is replaced, so a failed replacement asks for no image.
    EXPECT_TRUE(imageRequests().empty());

    // Once the row is accepted the whole list goes in.
    db().exec("DROP TRIGGER poison;");
    // Only A.icc is served; the other three names get a 404. All four rows are still expected, so
    // a failed download neither throws nor takes its row away.
    server.put("/img/A.icc", iccProfile("a"));
    refresh->syncColourProfiles(db(), data());
    EXPECT_EQ(storedRows().size(), 4u);
}

TEST_F(ProfileRefresh, ACancelDuringTheDownloadsEndsTheRefresh) {
    mechSpec(1, 7, 11, 0, 12, 0);
    server.put("/hg?getdata", profileReply({{"11", "A.icc", ""}, {"12", "B.icc", ""}}));
    server.put("/img/A.icc", iccProfile("a"));
    server.put("/img/B.icc", iccProfile("b"));
    bool cancelled = false;
    boost::thread* self = nullptr;
    std::mutex started;
    // Held until self is set. The worker takes the same mutex first, so the callback cannot run
    // while self is still null.
    std::unique_lock<std::mutex> hold(started);
    // The first finished download asks the thread to stop.
    refresh->setCommentaryCallback([&](const ParamString&) { self->interrupt(); });
    boost::thread worker([&] {
        std::lock_guard<std::mutex> wait(started);
        try {
            refresh->syncColourProfiles(db(), data());
        } catch (const boost::thread_interrupted&) {
            // This type does not derive from std::exception, so it needs a handler of its own.
            cancelled = true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    });
    self = &worker;
    hold.unlock();
    // The join must come before cancelled is read, since the flag is a plain bool written by the
    // worker.
    worker.join();
    EXPECT_TRUE(cancelled);
    // The interrupt takes effect at the next interruption point, which must lie before the request
    // for B.icc.
    EXPECT_EQ(imageRequests(), std::vector<std::string>{"/img/A.icc"});
    EXPECT_FALSE(exists(profile("B.icc")));
    EXPECT_NE(refresh->state(), TSDBUpdater::kUpdated);
}

// A cancel reaches a download that waits on an image server which never
// answers: the thread ends at once, not after the client's time-out.
TEST_F(ProfileRefresh, ACancelEndsADownloadFromAStalledServer) {
    mechSpec(1, 7, 11, 0, 0, 0);
    server.put("/hg?getdata", profileReply({{"11", "A.icc", ""}}));
    // The server records a request before it stalls, so the test can see that the download is
    // under way.
    server.putStall("/img/A.icc");
    bool cancelled = false;
    boost::thread worker([&] {
        try {
            refresh->syncColourProfiles(db(), data());
        } catch (const boost::thread_interrupted&) {
            cancelled = true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    });
    // Bounds the wait, so a download that never starts fails the assertion below instead of
    // hanging the test.
    const auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (imageRequests().empty() && std::chrono::steady_clock::now() < asked)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(imageRequests(), std::vector<std::string>{"/img/A.icc"});
    const auto interrupted = std::chrono::steady_clock::now();
    worker.interrupt();
    worker.join();
    // The second is slack for a slow machine; waiting for a client time-out would take the thread
    // past it.
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(1));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(exists(profile("A.icc")));
}

} // namespace
