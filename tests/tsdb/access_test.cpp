// The database access: working copy from the shared file, the one reader,
// publishing updates under the lock file, versions, and credential checks
// through a fake query service.
#include "reference_data.h"
#include "shared_database.h"
#include "tsdb/source/FileSync.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "tsdb_fixture.h"
#include "utils/file/LockFile.h"
#include "utils/file/UserSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace {

// A writer of the working copy (the application data folder and the shared
// file are its arguments) stands mid-transaction with changed pages written
// to the file, after their old content went to the journal, until it is
// killed.
TS_CHILD_BODY(writeUntilKilled) {
    ::setenv("TS_APPDATA_DIR", arguments.at(0).c_str(), 1);
    TSDBSpec spec;
    spec.path = UFileSpecCore(arguments.at(1).c_str());
    auto access = TSDBAccess::open(spec, tsdbtest::quickAccessOptions());
    if (!access || !access->lockUpdate())
        return 1;
    // A small page cache makes the engine write changed pages to the file.
    access->store()->exec("PRAGMA cache_size=10;");
    access->store()->exec("BEGIN;");
    const ustring filler(std::string(1000, 'k').c_str());
    for (int i = 0; i < 500; ++i)
        access->store()->exec("INSERT INTO country(code, name) VALUES (?, ?);",
                              {ustring(("K" + std::to_string(i)).c_str()), filler});
    tsdbtest::readyToBeKilled(arguments);
}

// A writer of the working copy (arguments: its application data folder,
// the shared file, its tag and the rounds): adds one row per round through
// the update path until all are published; on the way every copy it reads
// must be whole.
TS_CHILD_BODY(publishRounds) {
    ::setenv("TS_APPDATA_DIR", arguments.at(0).c_str(), 1);
    TSDBSpec spec;
    spec.path = UFileSpecCore(arguments.at(1).c_str());
    const std::string tag = arguments.at(2);
    const int rounds = std::atoi(arguments.at(3).c_str());
    TSDBAccess::Options o = tsdbtest::quickAccessOptions();
    o.lockTries = 400;
    o.lockWait = std::chrono::milliseconds(5);
    auto access = TSDBAccess::open(spec, o);
    if (!access)
        return 2;
    for (int i = 0; i < rounds;) {
        access->makeSureItsUpToDate();
        std::set<ustring> check;
        access->store()->singleColumnQuery("PRAGMA integrity_check;", check);
        if (check != std::set<ustring>{ustring("ok")})
            return 3;
        if (!access->lockUpdate())
            return 4;
        const std::string code = tag + std::to_string(i);
        access->store()->exec("INSERT INTO country(code, name) VALUES (?, 'x');",
                              {ustring(code.c_str())});
        const bool published = access->publishUpdate();
        access->unlockUpdate();
        if (published)
            ++i;
    }
    return 0;
}

class Access : public ::testing::Test {
  protected:
    void SetUp() override {
        setAppData("appdata");
        ::mkdir(scratch.file("shared").c_str(), 0700);
        spec.path = UFileSpecCore(shared.c_str());
        writeShared(4);
    }
    void setAppData(const std::string& name) {
        ::setenv("TS_APPDATA_DIR", scratch.file(name).c_str(), 1);
    }
    // A new shared file (encoded form) with the reference data, and what
    // the extra SQL adds to it.
    void writeShared(int version, const char* extra = "") {
        tsdbtest::writeSharedDatabase(scratch.file("build.db"), spec.path, options.keys, version,
                                      extra);
    }
    static TSDBAccess::Options quickOptions() { return tsdbtest::quickAccessOptions(); }
    std::shared_ptr<TSDBAccess> openWithCopy(const char* copyName) {
        TSDBSpec s = spec;
        s.copyName = copyName;
        return TSDBAccess::open(s, options);
    }
    // Adds a country through the access's update path; answers the publish.
    static bool addCountry(TSDBAccess& access, const char* code) {
        access.makeSureItsUpToDate();
        EXPECT_TRUE(access.lockUpdate());
        access.store()->exec("INSERT INTO country(code, name) VALUES (?, 'x');", {ustring(code)});
        const bool published = access.publishUpdate();
        access.unlockUpdate();
        return published;
    }
    static bool hasCountry(TSDBAccess& access, const char* code) {
        std::vector<std::shared_ptr<DBCountry>> found;
        access.getReader()->getCountries({ustring(code)}, found);
        return found.size() == 1;
    }

    tsdbtest::ScratchFolder scratch;
    std::string shared = scratch.file("shared/tessarin.db");
    TSDBAccess::Options options = quickOptions();
    TSDBSpec spec;
};

TEST_F(Access, OpensAWorkingCopyAndSharesOneReader) {
    auto access = TSDBAccess::open(spec, options);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->copyPath().path(), ustring(scratch.file("appdata/Corvalen/db").c_str()));
    EXPECT_TRUE(access->profilesPending());
    auto first = access->getReader();
    auto second = access->getReader();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->getUser().userID, ustring("u-1"));
    EXPECT_FALSE(access->needsUpdate());
    std::weak_ptr<TSDBReader> old = first;
    first.reset();
    second.reset();
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(access->getReader());
}

TEST_F(Access, EveryAcceptedFormOfTheSharedFileOpens) {
    for (const char* form : {"plain", "pageScrambled", "scrambledOnly"}) {
        const std::string build = scratch.file(std::string(form) + ".db");
        SQLiteDB::Options o;
        o.pad = std::string(form) == "pageScrambled" ? options.keys.pagePad() : "";
        {
            SQLiteDB db(UFileSpecCore(build.c_str()), o);
            tsdbtest::ReferenceShape shape;
            shape.publishersPerCountry = 1;
            tsdbtest::fillReferenceData(db, shape);
        }
        std::string bytes = tsdbtest::readFile(build);
        if (std::string(form) == "scrambledOnly")
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>(bytes[i] ^ options.keys.mirrorKey[i % 32]);
        tsdbtest::writeFile(shared, bytes);
        auto access = openWithCopy(form);
        ASSERT_TRUE(access) << form;
        EXPECT_EQ(access->getReader()->getUser().userID, ustring("u-1")) << form;
        EXPECT_TRUE(tsdbtest::readFile(shared) == bytes) << form;
    }
}

TEST_F(Access, VersionsDecideUpdateOrRefusal) {
    for (int version : {3, 4, 5}) {
        writeShared(version);
        auto access = openWithCopy(("v" + std::to_string(version)).c_str());
        if (version == 5) {
            EXPECT_FALSE(access);
            continue;
        }
        ASSERT_TRUE(access);
        EXPECT_EQ(access->needsUpdate(), version < 4);
    }
}

// The raising opener tells a file that is no database from a failure that
// passes (the lock file held), where the quiet one answers empty for both.
TEST_F(Access, TheRaisingOpenerSaysWhatFailed) {
    struct Case {
        const char* name;
        std::string bytes; // the shared file's content; empty: keep the database
        bool lockHeld;
        int code;
        bool notADatabase;
    };
    const std::string database = tsdbtest::readFile(shared);
    const std::string damaged = database.substr(0, database.size() / 2);
    const Case cases[] = {
        {"a PDF", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj<<>>endobj\n", false, 5, true},
        {"five bytes", "SQLit", false, 5, true},
        {"a cut encoded copy", damaged, false, 5, true},
        {"the lock file held", "", true, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tsdbtest::writeFile(shared, c.bytes.empty() ? database : c.bytes);
        LockFile lock(UFileSpecCore((shared + ".L").c_str()));
        if (c.lockHeld) {
            ASSERT_TRUE(lock.acquire());
        }
        EXPECT_FALSE(TSDBAccess::open(spec, options));
        try {
            TSDBAccess::openOrThrow(spec, options);
            ADD_FAILURE() << "opened";
        } catch (const TSDBException& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(dynamic_cast<const TSDBNotADatabase*>(&e) != nullptr, c.notADatabase);
        }
    }
    tsdbtest::writeFile(shared, database);
    EXPECT_TRUE(TSDBAccess::openOrThrow(spec, options));
}

TEST_F(Access, MissingSharedFileOrServerLocation) {
    TSDBSpec missing = spec;
    missing.path = UFileSpecCore(scratch.file("shared/none.db").c_str());
    auto access = TSDBAccess::open(missing, options);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->store(), nullptr);
    auto reader = access->getReader();
    EXPECT_EQ(reader->getUser().refreshHours, 2);
    EXPECT_TRUE(reader->getColours(1).empty());
    EXPECT_FALSE(reader->getDestinationSettings("R1", "N1_1", "S1"));

    TSDBSpec server;
    server.host = "db.example";
    server.user = "u";
    server.database = "ref";
    EXPECT_TRUE(server.isConfigured());
    EXPECT_FALSE(TSDBAccess::open(server, options));
}

TEST_F(Access, UpdatesOfOtherAccessesAreCopiedAndNeverOverwritten) {
    auto a = openWithCopy("a");
    auto b = openWithCopy("b");
    ASSERT_TRUE(a && b);
    int signals = 0;
    b->changed.connect([&] { ++signals; });
    EXPECT_TRUE(addCountry(*b, "B1"));
    EXPECT_EQ(signals, 1);
    {
        const std::string bytes = tsdbtest::readFile(shared);
        unsigned char first[6];
        std::memcpy(first, bytes.data(), 6);
        EXPECT_EQ(tsdb::sharedFileForm(first, options.keys), tsdb::SharedFileForm::encoded);
    }
    // a's copy predates b's update: publishing it would lose B1.
    ASSERT_TRUE(a->lockUpdate());
    a->store()->exec("INSERT INTO country(code, name) VALUES ('A1', 'x');");
    EXPECT_FALSE(a->publishUpdate());
    a->unlockUpdate();
    EXPECT_TRUE(hasCountry(*a, "B1"));
    EXPECT_FALSE(hasCountry(*a, "A1"));
    EXPECT_TRUE(addCountry(*a, "A2"));
    EXPECT_TRUE(hasCountry(*b, "A2"));
    EXPECT_TRUE(hasCountry(*b, "B1"));
    EXPECT_FALSE(tsdbtest::readFile(shared + ".updated").size());
}

TEST_F(Access, LockTimeoutsLeaveCopiesAndSharedFileInPlace) {
    auto a = openWithCopy("a");
    auto b = openWithCopy("b");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(addCountry(*b, "B1"));
    const std::string copyBefore = tsdbtest::readFile(a->copyPath().native_path());
    {
        LockFile other(UFileSpecCore((shared + ".L").c_str()));
        ASSERT_TRUE(other.acquire());
        try {
            a->getReader();
            ADD_FAILURE();
        } catch (const TSDBException& e) {
            EXPECT_EQ(e.code(), 6);
        }
        EXPECT_TRUE(tsdbtest::readFile(a->copyPath().native_path()) == copyBefore);

        const std::string sharedBefore = tsdbtest::readFile(shared);
        ASSERT_TRUE(b->lockUpdate());
        b->store()->exec("INSERT INTO country(code, name) VALUES ('B2', 'x');");
        EXPECT_FALSE(b->publishUpdate());
        b->unlockUpdate();
        EXPECT_TRUE(tsdbtest::readFile(shared) == sharedBefore);
        EXPECT_FALSE(UFileSpecCore((shared + ".updated").c_str()).exists());
    }
    EXPECT_TRUE(hasCountry(*a, "B1"));
}

TEST_F(Access, DamagedSharedFileIsAnErrorAndKeepsTheCopy) {
    auto access = TSDBAccess::open(spec, options);
    ASSERT_TRUE(access);
    const std::string copyBefore = tsdbtest::readFile(access->copyPath().native_path());
    std::string bytes = tsdbtest::readFile(shared);
    tsdbtest::writeFile(shared, bytes.substr(0, bytes.size() / 2));
    try {
        access->getReader();
        ADD_FAILURE();
    } catch (const TSDBException& e) {
        EXPECT_EQ(e.code(), 5);
    }
    EXPECT_TRUE(tsdbtest::readFile(access->copyPath().native_path()) == copyBefore);
    EXPECT_FALSE(UFileSpecCore((access->copyPath().path() + ".part")).exists());
}

TEST_F(Access, PublishWaitsUntilTheReaderIsReleased) {
    auto access = TSDBAccess::open(spec, options);
    ASSERT_TRUE(access);
    auto reader = access->getReader();
    ASSERT_TRUE(access->lockUpdate());
    access->store()->exec("INSERT INTO country(code, name) VALUES ('W1', 'x');");
    const std::string sharedBefore = tsdbtest::readFile(shared);
    std::atomic<bool> done{false};
    std::thread publisher([&] {
        EXPECT_TRUE(access->publishUpdate());
        done = true;
    });
    while (!access->publishWaiting())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(done);
    EXPECT_TRUE(tsdbtest::readFile(shared) == sharedBefore);
    reader.reset();
    publisher.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(tsdbtest::readFile(shared) == sharedBefore);
    EXPECT_FALSE(access->lockUpdate()); // one updater at a time, refused at once
    access->unlockUpdate();
    EXPECT_TRUE(access->lockUpdate());
    access->unlockUpdate();
}

// A writer of the working copy dies mid-transaction; its journal holds pages
// of that copy. Another workstation publishes, and the next opening copies
// the new shared file in: the old journal must not be played back into it.
TEST_F(Access, AKilledWritersJournalNeverReachesTheNextCopy) {
    const std::string copy = scratch.file("appdata/Corvalen/db");
    ASSERT_TRUE(
        tsdbtest::killChildWhenReady("writeUntilKilled", {scratch.file("appdata"), shared}));
    ASSERT_TRUE(UFileSpecCore((copy + "-journal").c_str()).exists());
    {
        auto other = openWithCopy("other");
        ASSERT_TRUE(other);
        EXPECT_TRUE(addCountry(*other, "B1"));
    }
    auto again = TSDBAccess::open(spec, options);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->copyPath().native_path(), copy);
    std::set<ustring> check;
    again->store()->singleColumnQuery("PRAGMA integrity_check;", check);
    EXPECT_EQ(check, std::set<ustring>{ustring("ok")});
    EXPECT_TRUE(hasCountry(*again, "B1"));
    EXPECT_FALSE(hasCountry(*again, "K1"));
    EXPECT_TRUE(addCountry(*again, "A1"));
    auto fresh = openWithCopy("fresh");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(hasCountry(*fresh, "B1"));
    EXPECT_TRUE(hasCountry(*fresh, "A1"));
}

// Two accesses of one user and copy name (two instances of the program) each
// get a working copy of their own: one copying the shared file in never
// leaves the other writing to a file that is gone.
TEST_F(Access, AccessesOfOneCopyNameNeverShareTheWorkingCopy) {
    auto a = TSDBAccess::open(spec, options);
    auto b = TSDBAccess::open(spec, options);
    ASSERT_TRUE(a && b);
    {
        auto other = openWithCopy("other");
        ASSERT_TRUE(other);
        EXPECT_TRUE(addCountry(*other, "O1"));
    }
    ASSERT_TRUE(b->lockUpdate());
    EXPECT_TRUE(hasCountry(*a, "O1")); // a copies the new version in
    EXPECT_NO_THROW(b->store()->exec("INSERT INTO country(code, name) VALUES ('B1', 'x');"));
    EXPECT_FALSE(b->publishUpdate()); // b's copy predates O1
    b->unlockUpdate();
    EXPECT_TRUE(addCountry(*b, "B2"));
    EXPECT_TRUE(addCountry(*a, "A1"));

    // A file put in place of a working copy under its open store makes the
    // publish fail rather than publish that file.
    b->makeSureItsUpToDate();
    ASSERT_TRUE(b->lockUpdate());
    b->store()->exec("INSERT INTO country(code, name) VALUES ('B3', 'x');");
    const std::string stranger = b->copyPath().native_path() + ".stranger";
    tsdbtest::writeFile(stranger, tsdbtest::readFile(a->copyPath().native_path()));
    ASSERT_EQ(std::rename(stranger.c_str(), b->copyPath().native_path().c_str()), 0);
    EXPECT_FALSE(b->publishUpdate());
    b->unlockUpdate();

    auto fresh = openWithCopy("fresh");
    ASSERT_TRUE(fresh);
    for (const char* code : {"O1", "B2", "A1"})
        EXPECT_TRUE(hasCountry(*fresh, code)) << code;
    for (const char* code : {"B1", "B3"})
        EXPECT_FALSE(hasCountry(*fresh, code)) << code;
}

// Another workstation's update whose modification time falls in the second
// of the version copied, or equals its time to the nanosecond, is still
// another version: the next access copies it and never publishes over it.
TEST_F(Access, ACopyIsCurrentOnlyForTheVersionItWasMadeFrom) {
    for (const bool sameTime : {false, true}) {
        const std::string code = sameTime ? "T1" : "S1";
        ASSERT_TRUE(openWithCopy("a"));
        const DBFileStamp copied = DBFileStamp::of(spec.path);
        {
            auto other = openWithCopy("other");
            ASSERT_TRUE(other);
            EXPECT_TRUE(addCountry(*other, code.c_str()));
        }
        DBFileStamp backdated = copied;
        if (!sameTime)
            backdated.nanoseconds = (copied.nanoseconds + 1) % 1000000000;
        backdated.setModificationTime(spec.path);
        ASSERT_EQ(DBFileStamp::of(spec.path).seconds, copied.seconds);

        auto a = openWithCopy("a");
        ASSERT_TRUE(a);
        EXPECT_TRUE(hasCountry(*a, code.c_str())) << code;
        EXPECT_TRUE(addCountry(*a, ("A" + code).c_str()));
        auto fresh = openWithCopy(("fresh" + code).c_str());
        ASSERT_TRUE(fresh);
        EXPECT_TRUE(hasCountry(*fresh, code.c_str())) << code;
        EXPECT_TRUE(hasCountry(*fresh, ("A" + code).c_str())) << code;
    }
}

// A new working copy and a new shared file reach the storage, with their
// folder entries, before they take the old file's place.
TEST_F(Access, CopiesAndPublishesAreFlushedBeforeTheirRename) {
    std::vector<std::string> flushed;
    std::mutex flushedMutex;
    tsdb::setSyncObserver([&](const std::string& path) {
        std::lock_guard<std::mutex> lock(flushedMutex);
        flushed.push_back(path);
    });
    auto a = openWithCopy("a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(addCountry(*a, "F1"));
    tsdb::setSyncObserver(nullptr);
    const std::string copy = a->copyPath().native_path();
    auto position = [&](const std::string& path) {
        return std::find(flushed.begin(), flushed.end(), path) - flushed.begin();
    };
    const auto end = static_cast<std::ptrdiff_t>(flushed.size());
    EXPECT_LT(position(copy + ".part"), position(scratch.file("appdata/Corvalen")));
    EXPECT_LT(position(scratch.file("appdata/Corvalen")), end);
    EXPECT_LT(position(shared + ".updated"), position(scratch.file("shared")));
    EXPECT_LT(position(scratch.file("shared")), end);
}

// A shared file whose copy would pass the size setting is refused, however
// small the file itself (a zlib stream inflates a thousandfold).
TEST_F(Access, ACopyBeyondTheSizeSettingIsRefused) {
    writeShared(4, "CREATE TABLE filler (b); INSERT INTO filler VALUES (zeroblob(8000000));");
    ASSERT_LT(UFileSpecCore(shared.c_str()).size(), 200000);

    UserSettings::set_store_root(UFileSpecCore(scratch.file("config").c_str()));
    UserSettings::set_identity("corvalen", "tessarin-db-test");
    {
        UserSettings settings;
        settings.set_int("DBCopyLimitMB", 4);
    }
    TSDBAccess::Options limited = quickOptions();
    UserSettings::clear_identity();
    UserSettings::set_store_root(UFileSpecCore());
    EXPECT_FALSE(TSDBAccess::open(spec, limited));
    const std::string copy = scratch.file("appdata/Corvalen/db");
    EXPECT_FALSE(UFileSpecCore(copy.c_str()).exists());
    EXPECT_FALSE(UFileSpecCore((copy + ".part").c_str()).exists());
    EXPECT_TRUE(TSDBAccess::open(spec, options)); // the default allows it
}

// The last owner of the access may let it go while a lookup runs: the
// lookup then ends the access on its own thread, which must not wait for
// the reader it is itself serving.
TEST_F(Access, TheLastOwnerMayLetGoDuringALookup) {
    TSDBAccess::Options patient = options;
    patient.busyStep = std::chrono::milliseconds(5);
    patient.busyLimit = std::chrono::milliseconds(60000);
    auto access = TSDBAccess::open(spec, patient);
    ASSERT_TRUE(access);
    auto reader = access->getReader();
    // Another connection holds the working copy, so the lookup waits inside.
    SQLiteDB::Options o;
    o.pad = options.keys.pagePad();
    SQLiteDB blocker(access->copyPath(), o);
    blocker.exec("BEGIN EXCLUSIVE;");
    std::promise<std::size_t> found;
    std::future<std::size_t> result = found.get_future();
    std::thread lookup([&found, reader = std::move(reader)]() mutable {
        std::vector<std::shared_ptr<DBCountry>> countries;
        reader->getCountries({}, countries);
        reader.reset();
        found.set_value(countries.size());
    });
    std::weak_ptr<TSDBAccess> weak = access;
    while (weak.use_count() < 2) // the lookup holds the access
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    access.reset();
    blocker.exec("ROLLBACK;");
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        lookup.detach();
        FAIL() << "the lookup's thread waits for itself";
    }
    lookup.join();
    EXPECT_EQ(result.get(), 3u);
    EXPECT_TRUE(weak.expired());
}

// Two processes add rows to one shared file through their own working
// copies; every update arrives and every copy they read is whole.
TEST_F(Access, TwoProcessesNeverLoseAnUpdate) {
    const int rounds = 20;
    auto child = [&](const char* tag) {
        return tsdbtest::runInChild("publishRounds", {scratch.file(std::string("appdata-") + tag),
                                                      shared, tag, std::to_string(rounds)});
    };
    int statusA = -1, statusB = -1;
    std::thread a([&] { statusA = child("A"); });
    std::thread b([&] { statusB = child("B"); });
    a.join();
    b.join();
    ASSERT_EQ(statusA, 0);
    ASSERT_EQ(statusB, 0);
    auto access = openWithCopy("check");
    ASSERT_TRUE(access);
    std::set<ustring> codes;
    access->store()->singleColumnQuery("SELECT code FROM country WHERE code GLOB '[AB][0-9]*';",
                                       codes);
    EXPECT_EQ(codes.size(), 2u * rounds);
}

class FakeQueryService : public HGDLLQueryService {
  public:
    std::function<void(const std::function<void(const HGDLLRow&)>&)> reply;
    DBUser sent;
    ustring table;
    void perform(const ServerConnectionSettings&, const ustring& t, const DBUser& credentials,
                 const std::function<void(const HGDLLRow&)>& handleRow) override {
        sent = credentials;
        table = t;
        reply(handleRow);
    }
};

TEST(ValidateUser, ServerAnswersBecomeResultsOrErrors) {
    auto service = std::make_shared<FakeQueryService>();
    setHGDLLQueryService(service);
    const ServiceCredentials credentials{"first", "second", "pw"};
    service->reply = [](const auto& row) {
        row(HGDLLRow{{"USERID", "u-9"}, {"REFRESH_HOURS", "12"}, {"NA", "injected"}});
    };
    EXPECT_TRUE(TSDBAccess::validateUser({}, credentials));
    EXPECT_EQ(service->table, ustring("user"));
    EXPECT_EQ(service->sent.part2, ustring("second"));
    EXPECT_EQ(service->sent.password, ustring("pw"));
    service->reply = [](const auto&) {};
    EXPECT_FALSE(TSDBAccess::validateUser({}, credentials));
    for (int code : {1000, 1001, 1006}) {
        service->reply = [code](const auto&) { throw HGDLL_exception(code, "rejected"); };
        EXPECT_FALSE(TSDBAccess::validateUser({}, credentials)) << code;
    }
    service->reply = [](const auto&) { throw HGDLL_exception(1002, "server down"); };
    EXPECT_THROW(TSDBAccess::validateUser({}, credentials), HGDLL_exception);
    setHGDLLQueryService(nullptr);
    try {
        TSDBAccess::validateUser({}, credentials);
        ADD_FAILURE();
    } catch (const TSDBException& e) {
        EXPECT_EQ(e.code(), 9);
    }
}

TEST(ValidateUser, ReplyRowsFillOnlyServerColumns) {
    std::vector<DBUser> rows;
    HGDLLQuery<DBUser> query({}, DBUser(), "user", rows);
    query.handleRecord({{"USERID", "u-9"}, {"UPLOAD_ON", "1"}, {"REFRESH_HOURS", ""}, {"NA", "x"}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].userID, ustring("u-9"));
    EXPECT_TRUE(rows[0].trackUploads);
    EXPECT_EQ(rows[0].refreshHours, 2);
    EXPECT_EQ(rows[0].part1, ustring());
}

} // namespace
