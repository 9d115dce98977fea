// The SQLite store with its page codec: keyed files, the keying of plain
// files, wrong keys, busy databases, and crash recovery through the codec.
#include "tsdb/source/DBSchema.h"
#include "tsdb/source/PageCodec.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb_fixture.h"

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>

#include <boost/thread/thread.hpp>

#include <chrono>
#include <thread>

namespace {

// Checks the pad arithmetic of the page codec on plain buffers, then the store on real files.
// Stores write a file with a pad, and the tests look at it from outside: as raw bytes, through
// plain SQLite, which must answer SQLITE_NOTADB for a keyed file, or through the codec's VFS.
// Opening an existing keyed file needs the right pad and a user table, so the helper that fills
// databases makes that table first. The crash test kills a child process in mid-transaction, and
// the lock tests set a second connection against the store's bounded busy wait.
const std::string kPad = "K3y-Pad-0123";
const std::string kOtherPad = "Other-Pad-99";

// An empty pad opens the file as a plain SQLite database. stepMs and limitMs shape the wait on a
// locked database; tests that expect a failure pass a short limit to stay quick.
SQLiteDB::Options optionsWith(const std::string& pad, int stepMs = 20, int limitMs = 2000) {
    SQLiteDB::Options o;
    o.pad = pad;
    o.busyStep = std::chrono::milliseconds(stepMs);
    o.busyLimit = std::chrono::milliseconds(limitMs);
    return o;
}

// A plain SQLite file starts with the 15 characters "SQLite format 3" and a zero byte. That is why
// the comparisons build their string with an explicit length of 16.
std::string headerOf(const std::string& path) {
    return tsdbtest::readFile(path).substr(0, 16);
}

// Leaves one user row with version 4 and one row 'hello' in t. The user table is not optional:
// without it a keyed file cannot be opened again. No transaction is opened, so each statement
// commits by itself.
void fillSmallDatabase(SQLDB& db) {
    tsdb::createUserTable(db);
    db.exec("INSERT INTO user(userID, version) VALUES (?, ?);", {ustring("u"), int64_t(4)});
    db.exec("CREATE TABLE t (v TEXT);");
    db.exec("INSERT INTO t VALUES (?);", {ustring("hello")});
}

TEST(PageCodec, PadIsTheReversedKeyXoredWithTheConstant) {
    // A key shorter than the wanted length is neither repeated nor filled up: three characters
    // give a pad of three.
    EXPECT_EQ(tsdb::pageCodecPad("abc", 12, 0), "cba");
    // A longer key is cut to its first 12 characters before it is reversed; reversing first would
    // start from "fedc" and give another pad.
    EXPECT_EQ(tsdb::pageCodecPad("0123456789abcdef", 12, 1),
              tsdb::pageCodecPad("0123456789ab", 12, 1));
    // Reversed, AB is BA; XOR with 0x20 flips the case bit, so 0x42 becomes 0x62 (b) and 0x41
    // becomes 0x61 (a).
    const std::string pad = tsdb::pageCodecPad("AB", 2, 0x20);
    EXPECT_EQ(pad, "ba");
    // The pad restarts at every page: the offset within the page picks the
    // pad byte, and the transform is its own inverse.
    unsigned char bytes[5] = {0, 0, 0, 0, 0};
    // Zero bytes show the pad itself. Offset 1 starts at y, and after z the pad wraps to x: yzxyz.
    tsdb::pageTransform(bytes, 5, 1, "xyz");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "yzxyz");
    tsdb::pageTransform(bytes, 5, 1, "xyz");
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[4], 0);
}

// Pages of any size at any offset, with pads of several lengths, get byte i
// XORed with pad[(offset + i) % length].
TEST(PageCodec, TransformOfWholePagesMatchesTheBytewiseRule) {
    // Pads of 1, 3, 12, 32 and 601 bytes. In the longer ones the last character differs from the
    // rest, so a wrap at the wrong place shows. With the 12-byte pad, offset 4093 starts at index
    // 1, since 4093 = 341 * 12 + 1.
    const std::string pads[] = {"q", "xyz", "0123456789ab", std::string(31, 'k') + "z",
                                std::string(600, 'p') + "Q"};
    for (const std::string& pad : pads)
        for (const std::size_t count : {std::size_t(0), std::size_t(7), std::size_t(100),
                                        std::size_t(511), std::size_t(4096), std::size_t(5000)})
            for (const uint64_t offset : {uint64_t(0), uint64_t(5), uint64_t(4093)}) {
                std::vector<unsigned char> bytes(count), expected(count);
                for (std::size_t i = 0; i < count; ++i) {
                    // Varied input, cut to eight bits (i = 37 gives 262, stored as 6), so that a
                    // transform which overwrites instead of XORing is noticed.
                    bytes[i] = static_cast<unsigned char>(i * 7 + 3);
                    expected[i] = static_cast<unsigned char>(
                        bytes[i] ^ static_cast<unsigned char>(pad[(offset + i) % pad.size()]));
                }
                tsdb::pageTransform(bytes.data(), count, offset, pad);
                EXPECT_EQ(bytes, expected) << pad.size() << " " << count << " " << offset;
            }
}

TEST(SQLiteStore, NewFileEndsUpKeyedAndReadsBackOnlyThroughTheCodec) {
    tsdbtest::ScratchFolder scratch;
    const std::string path = scratch.file("db");
    {
        // The inner scope closes the connection before the file is read from outside.
        SQLiteDB db(UFileSpecCore(path.c_str()), optionsWith(kPad));
        fillSmallDatabase(db);
    }
    EXPECT_NE(headerOf(path), std::string("SQLite format 3", 16));
    // Without the codec SQLite finds no valid header and answers SQLITE_NOTADB, not an empty
    // result.
    EXPECT_EQ(tsdbtest::rawQuery(path, "SELECT v FROM t;"), SQLITE_NOTADB);
    std::string rows;
    EXPECT_EQ(tsdbtest::rawQuery(path, "SELECT v FROM t;", &rows, tsdb::pageCodecVfs(kPad)),
              SQLITE_OK);
    EXPECT_EQ(rows, "hello\n");
    // Reopening passes the probe and keeps the data.
    SQLiteDB again(UFileSpecCore(path.c_str()), optionsWith(kPad));
    // An empty condition selects the whole table; selectOne still answers because the helper
    // inserted exactly one user.
    auto user = again.selectOne<DBUser>("user", "");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->version, 4);
}

TEST(SQLiteStore, PlainFileIsKeyedOnOpen) {
    tsdbtest::ScratchFolder scratch;
    const std::string path = scratch.file("db");
    {
        SQLiteDB plain(UFileSpecCore(path.c_str()), optionsWith(""));
        fillSmallDatabase(plain);
        // Fifty blobs of 3000 bytes are 150000 bytes, more than the largest SQLite page of 65536.
        // The file has many pages, and keying only the first would fail the integrity check below.
        plain.exec("CREATE TABLE big (b BLOB);");
        for (int i = 0; i < 50; ++i)
            plain.exec("INSERT INTO big VALUES (randomblob(3000));");
    }
    EXPECT_EQ(headerOf(path), std::string("SQLite format 3", 16));
    {
        // Opening a plain file with a pad converts it in place; the rows must be readable through
        // the same connection at once.
        SQLiteDB keyed(UFileSpecCore(path.c_str()), optionsWith(kPad));
        std::set<ustring> rows;
        keyed.singleColumnQuery("SELECT v FROM t;", rows);
        EXPECT_EQ(rows, std::set<ustring>{ustring("hello")});
    }
    EXPECT_NE(headerOf(path), std::string("SQLite format 3", 16));
    std::string check;
    // integrity_check walks the whole database, so a page left plain or transformed twice would be
    // reported, which a look at the header alone would miss.
    EXPECT_EQ(tsdbtest::rawQuery(path, "PRAGMA integrity_check;", &check, tsdb::pageCodecVfs(kPad)),
              SQLITE_OK);
    EXPECT_EQ(check, "ok\n");
}

TEST(SQLiteStore, WrongKeyOrMissingUserTableFailsAndLeavesTheFile) {
    tsdbtest::ScratchFolder scratch;
    const std::string keyed = scratch.file("keyed");
    const std::string noUser = scratch.file("nouser");
    {
        SQLiteDB db(UFileSpecCore(keyed.c_str()), optionsWith(kPad));
        fillSmallDatabase(db);
        // Creating a keyed file without a user table works; only opening it again fails.
        SQLiteDB db2(UFileSpecCore(noUser.c_str()), optionsWith(kPad));
        db2.exec("CREATE TABLE t (v TEXT);");
    }
    // Two different causes, a wrong pad for a good file and the right pad for a file without the
    // user table, must end in the same error text.
    for (const auto& [path, pad] : {std::pair{keyed, kOtherPad}, std::pair{noUser, kPad}}) {
        const std::string before = tsdbtest::readFile(path);
        try {
            SQLiteDB db(UFileSpecCore(path.c_str()), optionsWith(pad));
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "cannot open sqlite db");
        }
        // Keying plain files on open is what makes this check matter: a store that took an
        // unreadable file for a plain one and keyed it again would change its bytes.
        EXPECT_EQ(tsdbtest::readFile(path), before);
    }
}

TEST(SQLiteStore, CodecFollowsEveryPageSize) {
    // 65536 is a case of its own: the two-byte page size field in the SQLite header cannot hold it
    // and stores 1 instead.
    for (int pageSize : {512, 1024, 8192, 65536}) {
        tsdbtest::ScratchFolder scratch;
        const std::string path = scratch.file("db");
        const char* vfs = tsdb::pageCodecVfs(kPad);
        sqlite3* db = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs),
            SQLITE_OK);
        // page_size takes effect here because the database is still empty. The 200000-byte blob
        // spills over several pages at any of the sizes. VACUUM then rewrites the file with
        // 4096-byte pages on the open connection, so the codec must follow the change, and the
        // last insert writes at the new size.
        const std::string sql =
            "PRAGMA page_size=" + std::to_string(pageSize) +
            "; CREATE TABLE t(b); INSERT INTO t VALUES (randomblob(200000));"
            "PRAGMA page_size=4096; VACUUM; INSERT INTO t VALUES (zeroblob(70000));";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << pageSize;
        sqlite3_close(db);
        std::string check;
        EXPECT_EQ(tsdbtest::rawQuery(path, "PRAGMA integrity_check; SELECT count(*) FROM t;",
                                     &check, vfs),
                  SQLITE_OK);
        EXPECT_EQ(check, "ok\n2\n") << pageSize;
        EXPECT_EQ(tsdbtest::rawQuery(path, "SELECT count(*) FROM t;"), SQLITE_NOTADB);
    }
}

// A child (arguments: the database and the marker of its rows) that fills
// the database, opens a transaction that spills changed pages into the file,
// and waits there to be killed once its journal is written (it checks that
// itself). It keeps its connection open until the kill: closing it would
// roll the transaction back and remove the journal.
TS_CHILD_BODY(crashMidTransactionChild) {
    const std::string& path = arguments.at(0);
    const std::string& marker = arguments.at(1);
    SQLiteDB db(UFileSpecCore(path.c_str()), optionsWith(kPad));
    fillSmallDatabase(db);
    // Outside a transaction each insert commits by itself, so these 200 rows and 'hello' are what
    // recovery must bring back.
    for (int i = 0; i < 200; ++i)
        db.exec("INSERT INTO t VALUES (?);", {ustring((marker + std::to_string(i)).c_str())});
    // A small cache makes the open transaction spill changed pages
    // into the file: only the journal can undo them.
    db.exec("PRAGMA cache_size=2;");
    db.exec("BEGIN;");
    db.exec("UPDATE t SET v = 'changed';");
    // Doubles the 201 rows with 500 random bytes apiece, about 100 KB, far more than a cache of
    // two pages can keep in memory.
    db.exec("INSERT INTO t SELECT randomblob(500) FROM t;");
    struct stat journal {};
    // Beyond 4096 bytes the journal holds more than its header. If it is missing or smaller, the
    // child does not report ready and ends with 1.
    if (::stat((path + "-journal").c_str(), &journal) == 0 && journal.st_size > 4096)
        tsdbtest::readyToBeKilled(arguments);
    return 1;
}

// True once the child stood mid-transaction with its journal written and
// was killed there.
static bool crashMidTransaction(const std::string& path, const std::string& marker) {
    // The name must match the TS_CHILD_BODY above, and the order of the arguments its at(0) and
    // at(1).
    return tsdbtest::killChildWhenReady("crashMidTransactionChild", {path, marker});
}

TEST(SQLiteStore, CrashMidTransactionRollsBackThroughTheCodec) {
    tsdbtest::ScratchFolder scratch;
    const std::string path = scratch.file("db");
    const std::string marker = "committed-row-marker";
    ASSERT_TRUE(crashMidTransaction(path, marker))
        << "the writer never stood mid-transaction with a journal";

    // Read before the store is opened: opening rolls the transaction back from this journal and
    // removes it.
    const std::string journal = tsdbtest::readFile(path + "-journal");
    ASSERT_GT(journal.size(), 4096u) << "database " << tsdbtest::readFile(path).size() << " bytes";
    EXPECT_EQ(journal.find(marker), std::string::npos) << "journal holds plain page images";
    EXPECT_EQ(tsdbtest::readFile(path).find(marker), std::string::npos);

    SQLiteDB db(UFileSpecCore(path.c_str()), optionsWith(kPad));
    std::set<ustring> result;
    db.singleColumnQuery("PRAGMA integrity_check;", result);
    EXPECT_EQ(result, std::set<ustring>{ustring("ok")});
    // 'hello' plus 200 marker rows give 201/200. Had the open transaction survived, the count
    // would be 402 and no value would still start with 'committed'.
    db.singleColumnQuery("SELECT count(*) || '/' || sum(v LIKE 'committed%') FROM t;", result);
    EXPECT_EQ(result, std::set<ustring>{ustring("201/200")});
}

// Gives tests a keyed database and a second, raw connection that can hold an exclusive lock on it.
// Tests open their own store before calling lock(), since opening has to read the file.
class BusyStore : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            SQLiteDB db(UFileSpecCore(path.c_str()), optionsWith(kPad));
            fillSmallDatabase(db);
        }
        // Opened without SQLITE_OPEN_CREATE, so the file must exist by now. The same codec VFS is
        // needed to read it at all.
        ASSERT_EQ(
            sqlite3_open_v2(path.c_str(), &holder, SQLITE_OPEN_READWRITE, tsdb::pageCodecVfs(kPad)),
            SQLITE_OK);
    }
    // Closing also rolls back a transaction still open, so a test that ends before unlock() leaves
    // no lock behind. A null handle is a no-op for sqlite3_close.
    void TearDown() override { sqlite3_close(holder); }
    void lock() {
        // EXCLUSIVE takes the lock at once rather than at the first write, and keeps out readers
        // too. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void unlock() { sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr); }

    tsdbtest::ScratchFolder scratch;
    // Built from scratch, which therefore has to be declared first.
    std::string path = scratch.file("db");
    sqlite3* holder = nullptr;
};

TEST_F(BusyStore, WaitSucceedsOnceTheLockGoes) {
    // The limit of 5000 ms leaves plenty of room over the 200 ms after which the lock is released.
    SQLiteDB db(UFileSpecCore(path.c_str()), optionsWith(kPad, 20, 5000));
    lock();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        unlock();
    });
    EXPECT_NO_THROW(db.exec("INSERT INTO t VALUES ('x');"));
    // EXPECT_NO_THROW does not leave the test, so the join is reached even when the insert fails.
    // Destroying a thread that was not joined would end the process, and TearDown must not close
    // holder while the thread uses it.
    releaser.join();
}

TEST_F(BusyStore, WaitIsBoundedAndReadsFailInsteadOfEndingShort) {
    SQLiteDB db(UFileSpecCore(path.c_str()), optionsWith(kPad, 20, 300));
    // Made before the lock, because preparing a statement may have to read the schema; only its
    // step is meant to meet the lock.
    auto select = db.selectStatement("t", "");
    lock();
    const auto start = std::chrono::steady_clock::now();
    try {
        db.exec("INSERT INTO t VALUES ('x');");
        ADD_FAILURE();
    } catch (const SQLException& e) {
        EXPECT_STREQ(e.what(), "database is locked");
    }
    // A loose bound over the 300 ms limit, so that a slow machine does not fail the test while an
    // endless wait still does.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // A false answer would look like the end of the rows and pass off a locked table as an empty
    // one, so the step must throw.
    EXPECT_THROW(select->step(), SQLException);
    auto insert = db.insertStatement("t");
    insert->bindText("v", "y");
    EXPECT_THROW(insert->step(), SQLException);
    unlock();
}

TEST_F(BusyStore, WaitIsAnInterruptionPoint) {
    // With a limit of 600000 ms, ten minutes, the wait cannot run out by itself within the test;
    // only the interruption ends it soon.
    SQLiteDB db(UFileSpecCore(path.c_str()), optionsWith(kPad, 1000, 600000));
    lock();
    // Written by the worker and read only after the join, so a plain bool is enough.
    bool interrupted = false;
    boost::thread worker([&] {
        try {
            db.exec("INSERT INTO t VALUES ('x');");
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    // Gives the worker time to reach the wait. If it is slower, the request stays pending until
    // its next interruption point, so the result does not hang on the timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    worker.interrupt();
    worker.join(); // a wait that ignores the interruption would hang here
    EXPECT_TRUE(interrupted);
    unlock();
}

// Lookups made again reuse their prepared statement; a reused statement
// answers for its new values, two open at once do not share one, and an
// idle one holds no lock that would keep another connection from writing.
TEST(SQLiteStore, SelectStatementsAreReusedWithoutSharingOrHoldingLocks) {
    tsdbtest::ScratchFolder scratch;
    const std::string path = scratch.file("db");
    SQLiteDB db(UFileSpecCore(path.c_str()), optionsWith(kPad));
    fillSmallDatabase(db);
    db.exec("INSERT INTO t VALUES (?);", {ustring("world")});
    // Filling the database may already have prepared selects, so the checks count from here.
    const std::size_t before = db.selectsPrepared();
    // The statement is destroyed when the lambda returns, which hands it back for reuse; the text
    // is taken before that. "-" stands for no row.
    auto firstOf = [&](const char* value) {
        auto select = db.selectStatement("t", {"v=?", {ustring(value)}});
        return select->step() ? select->columnText(0) : ustring("-");
    };
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(firstOf("hello"), ustring("hello"));
        EXPECT_EQ(firstOf("world"), ustring("world"));
        EXPECT_EQ(firstOf("none"), ustring("-"));
    }
    // Nine lookups with three values share one SQL text, so they add one prepared statement.
    EXPECT_EQ(db.selectsPrepared(), before + 1);

    auto outer = db.selectStatement("t", {"v=?", {ustring("hello")}});
    // Same SQL while outer is still in use: the kept statement is taken, so a second one is
    // prepared, which makes before + 2. Both are stepped before either text is read, so a shared
    // cursor would show.
    auto inner = db.selectStatement("t", {"v=?", {ustring("world")}});
    ASSERT_TRUE(outer->step());
    ASSERT_TRUE(inner->step());
    EXPECT_EQ(outer->columnText(0), ustring("hello"));
    EXPECT_EQ(inner->columnText(0), ustring("world"));
    EXPECT_EQ(db.selectsPrepared(), before + 2);
    outer.reset();
    inner.reset();

    // A statement left mid-result goes back reset: the other connection
    // takes the exclusive lock at once.
    auto partial = db.selectStatement("t", "");
    ASSERT_TRUE(partial->step());
    partial.reset();
    // The short limit of 100 ms makes a leftover read lock fail the exclusive begin quickly
    // instead of waiting for two seconds.
    SQLiteDB other(UFileSpecCore(path.c_str()), optionsWith(kPad, 20, 100));
    EXPECT_NO_THROW(other.exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES ('x'); COMMIT;"));
    EXPECT_EQ(firstOf("x"), ustring("x"));
}

// While a read is held another connection cannot write, the selects made
// meanwhile answer as usual, and the lock goes with the hold.
TEST(SQLiteStore, HeldReadKeepsOneLockForItsSelects) {
    tsdbtest::ScratchFolder scratch;
    const std::string path = scratch.file("db");
    SQLiteDB db(UFileSpecCore(path.c_str()), optionsWith(kPad));
    fillSmallDatabase(db);
    SQLiteDB other(UFileSpecCore(path.c_str()), optionsWith(kPad, 20, 100));
    {
        // The hold lasts as long as this pointer, so the end of the scope is what releases the
        // lock.
        const std::shared_ptr<void> held = db.holdRead();
        ASSERT_TRUE(held);
        // Each select is finished and handed back within its round; the lock must outlast them
        // because it belongs to the hold.
        for (int i = 0; i < 3; ++i) {
            auto select = db.selectStatement("t", {"v=?", {ustring("hello")}});
            ASSERT_TRUE(select->step());
            EXPECT_EQ(select->columnText(0), ustring("hello"));
        }
        // The begin itself fails, so no transaction stays open on the other connection and it can
        // try again below.
        EXPECT_THROW(other.exec("BEGIN EXCLUSIVE; COMMIT;"), SQLException);
    }
    EXPECT_NO_THROW(other.exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES ('x'); COMMIT;"));
    // The first connection must see the row written after the hold ended, not the state it read
    // before.
    auto select = db.selectStatement("t", {"v=?", {ustring("x")}});
    EXPECT_TRUE(select->step());
}

} // namespace
