// Opening the configured database behind the wait window: what comes back,
// what the boxes ask and say, and which failures forget the database
// setting. The databases are written by make-sample-db from edited copies of
// the sample description; boxes are answered and recorded, never shown.
#include "syncWindow/DatabaseWithProgress.h"

#include "app/ConfiguredDatabase.h"
#include "app/ServerSettings.h"
#include "dialog_test_support.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/shared_database.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBException.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "tsdb/tsdb_fixture.h"
#include "utils/process/SpawnChild.h"

#include "../support/pipe_watchdog.h"

#include <QProcess>
#include <QPushButton>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef TS_MAKE_SAMPLE_DB
#define TS_MAKE_SAMPLE_DB ""
#define TS_SAMPLE_DB_JSON ""
#endif

namespace {

using SB = QMessageBox::StandardButton;
using dialogtest::MessageBoxAnswers;

const char* const kDatabaseKeys[] = {"DatabaseSpec", "mysql_host",     "mysql_port",
                                     "mysql_user",   "mysql_password", "mysql_db"};

TSDBSpec fileSpec(const std::string& path, const char* copyName = "db") {
    TSDBSpec spec;
    spec.path = UFileSpecCore(path.c_str());
    spec.copyName = copyName;
    return spec;
}

// A box as the answerer saw it.
struct SeenBox {
    std::string title;
    std::string text;
    int buttons = 0;
    int defaultButton = SB::NoButton;
};

// Holds the lock file beside a shared database from another process, as a
// second workstation would: `flock FILE sleep 60` in a process group of its
// own, killed with its sleep at the end.
class ForeignLock {
  public:
    explicit ForeignLock(const std::string& lockFile) : m_path(lockFile) {
        tsu::process::ChildSetup setup;
        setup.own_group = true;
        m_pid = tsu::process::spawn_child({"/usr/bin/flock", lockFile, "sleep", "60"}, setup);
    }
    ~ForeignLock() {
        if (m_pid <= 0)
            return;
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;

    // Waits until the other process holds the lock (false when it never
    // does). The probe never creates nor removes the file.
    bool waitUntilHeld() const {
        for (int round = 0; m_pid > 0 && round < 3000; ++round) {
            const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                ::close(fd); // also lets go of a lock the probe took
                if (busy)
                    return true;
            }
            ::usleep(10000);
        }
        return false;
    }

  private:
    std::string m_path;
    pid_t m_pid = -1;
};

class DatabaseOpening : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        const char* appData = std::getenv("TS_APPDATA_DIR");
        m_hadAppData = appData != nullptr;
        m_appData = appData ? appData : "";
        ::setenv("TS_APPDATA_DIR", scratch.file("appdata").c_str(), 1);
        TSPreferences& preferences = TSPreferences::instance();
        for (const char* key : kDatabaseKeys) {
            m_saved.push_back(TSPreferences::read(key));
            preferences.setValue(key, "");
        }
        m_previousOpener = setDatabaseOpener(
            [this](const TSDBSpec& spec) { return TSDBAccess::openOrThrow(spec, options()); });
    }
    void TearDown() override {
        setDatabaseOpener(m_previousOpener);
        for (std::size_t i = 0; i < m_saved.size(); ++i)
            TSPreferences::instance().setValue(kDatabaseKeys[i], m_saved[i]);
        if (m_hadAppData)
            ::setenv("TS_APPDATA_DIR", m_appData.c_str(), 1);
        else
            ::unsetenv("TS_APPDATA_DIR");
    }

    // The keys make-sample-db writes with; short waits for the lock file.
    static TSDBAccess::Options options() {
        TSDBAccess::Options o = tsdbtest::quickAccessOptions();
        o.keys = DBKeySettings::load();
        return o;
    }

    // A database file written by make-sample-db from the sample description
    // with the user row's version changed.
    std::string sampleDatabase(const std::string& name, int version) {
        const std::string json = tsdbtest::readFile(TS_SAMPLE_DB_JSON);
        const std::string current = "\"version\": 4,";
        const std::size_t at = json.find(current);
        EXPECT_NE(at, std::string::npos) << "sample description without a version 4 user row";
        if (at == std::string::npos)
            return {};
        std::string edited = json;
        edited.replace(at, current.size(), "\"version\": " + std::to_string(version) + ",");
        const std::string description = scratch.file(name + ".json");
        const std::string database = scratch.file(name);
        tsdbtest::writeFile(description, edited);
        const int exitCode =
            QProcess::execute(TS_MAKE_SAMPLE_DB, {QString::fromStdString(description),
                                                  QString::fromStdString(database)});
        EXPECT_EQ(exitCode, 0) << "make-sample-db " << description;
        return database;
    }

    static void setPreference(const char* key, const std::string& value) {
        TSPreferences::instance().setValue(key, ustring(value.c_str()));
    }
    static std::string preference(const char* key) { return TSPreferences::read(key).str(); }

    // The version of the user row in a shared file, through an access of
    // its own.
    int storedVersion(const std::string& path) {
        TSDBSpec spec;
        spec.path = UFileSpecCore(path.c_str());
        spec.copyName = "check";
        std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec, options());
        return access ? access->readUserRecord().version : -1;
    }

    // Answers every box with the button and records it.
    MessageBoxAnswerer answering(SB button) {
        return [this, button](QMessageBox& box) {
            SeenBox seen;
            seen.title = box.windowTitle().toStdString();
            seen.text = box.text().toStdString();
            seen.buttons = int(box.standardButtons());
            if (QPushButton* defaultButton = box.defaultButton())
                seen.defaultButton = int(box.standardButton(defaultButton));
            boxes.push_back(seen);
            return dialogtest::click(box, button);
        };
    }

    tsdbtest::ScratchFolder scratch;
    std::vector<SeenBox> boxes;

  private:
    bool m_hadAppData = false;
    std::string m_appData;
    std::vector<ustring> m_saved;
    DatabaseOpener m_previousOpener;
};

const char* const kUpdateQuestion = "The database was written in an older format and must be "
                                    "updated before it can be used. Update it now?";

TEST_F(DatabaseOpening, ConfiguredDatabaseCases) {
    ASSERT_STRNE(TS_MAKE_SAMPLE_DB, "") << "make-sample-db is not built";
    const std::string current = sampleDatabase("sample.db", 4);
    const std::string old = sampleDatabase("old.db", 3);
    const std::string newer = sampleDatabase("newer.db", 5);
    const std::string pdf = scratch.file("ad.pdf");
    tsdbtest::writeFile(pdf, "%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n");
    const std::string missing = scratch.file("gone/none.db");

    enum class Expect { none, opened, stillOld };
    struct Case {
        const char* name;
        std::string spec; // DatabaseSpec
        const char* host; // mysql_host (the server values stay incomplete)
        bool locked;      // another process holds the lock file
        SB answer;        // to the update question
        Expect result;
        int code;
        const char* text;
        bool reset; // the database setting was forgotten
        int questions;
    };
    const Case cases[] = {
        {"nothing configured", "", "host", false, SB::Ok, Expect::none, 0, "", false, 0},
        {"a PDF", pdf, "host", false, SB::Ok, Expect::none, 5, "cannot open DB", true, 0},
        {"a missing file", missing, "host", false, SB::Ok, Expect::none, 0, "", false, 0},
        {"the lock file held", current, "host", true, SB::Ok, Expect::none, 6, "database is locked",
         false, 0},
        {"a newer version", newer, "host", false, SB::Ok, Expect::none, 10,
         "wrong database version", false, 0},
        {"an older version, Cancel", old, "host", false, SB::Cancel, Expect::stillOld, 0, "", false,
         1},
        {"an older version, Ok", old, "host", false, SB::Ok, Expect::opened, 0, "", false, 1},
        {"the current version", current, "host", false, SB::Ok, Expect::opened, 0, "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPreference("DatabaseSpec", c.spec);
        setPreference("mysql_host", c.host);
        const std::string before = c.spec.empty() ? "" : tsdbtest::readFile(c.spec);
        boxes.clear();
        int code = -1;
        ustring text("unchanged");
        std::shared_ptr<TSDBAccess> access;
        {
            MessageBoxAnswers answers(answering(c.answer));
            std::unique_ptr<ForeignLock> lock;
            if (c.locked) {
                lock = std::make_unique<ForeignLock>(c.spec + ".L");
                ASSERT_TRUE(lock->waitUntilHeld());
            }
            access = openDatabaseWithProgress(code, text);
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(text.str(), c.text);
        EXPECT_EQ(bool(access), c.result != Expect::none);
        if (access) {
            EXPECT_EQ(access->needsUpdate(), c.result == Expect::stillOld);
        }
        access.reset();
        // Forgotten: the database values go back to their defaults.
        EXPECT_EQ(preference("DatabaseSpec"), c.reset ? "" : c.spec);
        EXPECT_EQ(preference("mysql_host"), c.reset ? "" : c.host);
        ASSERT_EQ(int(boxes.size()), c.questions);
        for (const SeenBox& box : boxes) {
            EXPECT_EQ(box.title, "Error");
            EXPECT_EQ(box.text, kUpdateQuestion);
            EXPECT_EQ(box.buttons, SB::Ok | SB::Cancel);
            EXPECT_EQ(box.defaultButton, SB::Cancel);
        }
        if (c.spec == old) {
            // Ok published the update to the shared file; Cancel left it be.
            if (c.answer == SB::Ok)
                EXPECT_EQ(storedVersion(old), 4);
            else
                EXPECT_EQ(tsdbtest::readFile(old), before);
        }
    }
}

// A format update that cannot be made or kept is an error the caller shows,
// and the question comes at most twice; the database still comes back.
TEST_F(DatabaseOpening, FailedFormatUpdates) {
    ASSERT_STRNE(TS_MAKE_SAMPLE_DB, "") << "make-sample-db is not built";
    const std::string old = sampleDatabase("old.db", 3);
    const std::string oldBytes = tsdbtest::readFile(old);
    setPreference("DatabaseSpec", old);

    enum class Hook { updaterHeld, sharedFileChanges, staysOld };
    struct Case {
        const char* name;
        Hook hook;
        int code;
        const char* text;
        int questions;
        bool stillOld; // the access that comes back
    };
    const Case cases[] = {
        // The synchronisation holds the one updater of the access.
        {"no updater", Hook::updaterHeld, 7, "database is being updated", 1, true},
        // Another process replaced the shared file: the commit is refused
        // (the working copy is updated, the shared file is not).
        {"commit refused", Hook::sharedFileChanges, 1, "The updated database could not be saved", 1,
         false},
        // Every open finds the older format again.
        {"still old after updating", Hook::staysOld, 1,
         "The database could not be brought up to date", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tsdbtest::writeFile(old, oldBytes);
        std::shared_ptr<TSDBAccess> held;
        std::unique_ptr<TSDBUpdater> holder;
        if (c.hook == Hook::updaterHeld) {
            held = TSDBAccess::openOrThrow(fileSpec(old, "held"), options());
            holder = held->createUpdater(serverConnectionSettings());
            ASSERT_TRUE(holder);
        }
        const DatabaseOpener quick = setDatabaseOpener([&](const TSDBSpec& spec) {
            if (c.hook == Hook::updaterHeld)
                return held;
            if (c.hook == Hook::staysOld)
                tsdbtest::writeFile(old, oldBytes);
            std::shared_ptr<TSDBAccess> access = TSDBAccess::openOrThrow(spec, options());
            if (c.hook == Hook::sharedFileChanges) {
                const struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 3600, 0}};
                ::utimensat(AT_FDCWD, old.c_str(), later, 0);
            }
            return access;
        });
        boxes.clear();
        int code = -1;
        ustring text;
        std::shared_ptr<TSDBAccess> access;
        {
            MessageBoxAnswers answers(answering(SB::Ok));
            access = openDatabaseWithProgress(code, text);
        }
        setDatabaseOpener(quick);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(text.str(), c.text);
        ASSERT_TRUE(access);
        EXPECT_EQ(access->needsUpdate(), c.stillOld);
        EXPECT_EQ(int(boxes.size()), c.questions);
        EXPECT_EQ(preference("DatabaseSpec"), old); // kept
    }
}

TEST_F(DatabaseOpening, ChosenDatabaseFile) {
    ASSERT_STRNE(TS_MAKE_SAMPLE_DB, "") << "make-sample-db is not built";
    const std::string pdf = scratch.file("ad.pdf");
    tsdbtest::writeFile(pdf, "%PDF-1.4\n%%EOF\n");
    struct Case {
        const char* name;
        std::string path;
        bool opened;
        int code;
    };
    const Case cases[] = {
        {"the current version", sampleDatabase("sample.db", 4), true, 0},
        // The older format is refused without a word.
        {"an older version", sampleDatabase("old.db", 3), false, 0},
        {"a PDF", pdf, false, 5},
        {"a missing file", scratch.file("none.db"), false, 5},
    };
    boxes.clear();
    MessageBoxAnswers answers(answering(SB::Ok));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int code = -1;
        ustring text;
        std::shared_ptr<TSDBAccess> access =
            openDatabaseFileWithProgress(UFileSpecCore(c.path.c_str()), "prefs_db", code, text);
        EXPECT_EQ(bool(access), c.opened);
        EXPECT_EQ(code, c.code);
        if (access) {
            EXPECT_NE(access->copyPath().path().str().find("/prefs_db"), std::string::npos);
        }
    }
    EXPECT_TRUE(boxes.empty());
}

// A named pipe or a device named as the database is no database file: the
// configured one counts as not set up, the chosen one is an error, and
// neither waits on it.
TEST_F(DatabaseOpening, ANamedPipeOrADeviceIsRefusedAtOnce) {
    const std::string pipe = scratch.file("pipe.db");
    ASSERT_TRUE(testsupport::makePipe(pipe));
    MessageBoxAnswers answers(answering(SB::Ok));
    for (const std::string& path : {pipe, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        setPreference("DatabaseSpec", path);
        EXPECT_FALSE(TSPreferences::ReadLock()->isDatabaseConfigured());
        std::shared_ptr<TSDBAccess> configured;
        std::shared_ptr<TSDBAccess> chosen;
        int configuredCode = -1;
        int chosenCode = -1;
        ustring text;
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2), pipe, [&] {
            configured = openConfiguredDatabase();
            configured = openDatabaseWithProgress(configuredCode, text);
        }));
        EXPECT_FALSE(configured);
        EXPECT_EQ(configuredCode, 0);
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2), pipe, [&] {
            chosen = openDatabaseFileWithProgress(UFileSpecCore(path.c_str()), "prefs_db",
                                                  chosenCode, text);
        }));
        EXPECT_FALSE(chosen);
        EXPECT_EQ(chosenCode, 5);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DatabaseOpening, UpdaterOfAnOpenDatabase) {
    ASSERT_STRNE(TS_MAKE_SAMPLE_DB, "") << "make-sample-db is not built";
    std::shared_ptr<TSDBAccess> current =
        TSDBAccess::openOrThrow(fileSpec(sampleDatabase("sample.db", 4)), options());
    std::shared_ptr<TSDBAccess> old =
        TSDBAccess::openOrThrow(fileSpec(sampleDatabase("old.db", 3), "old"), options());
    int code = -1;
    ustring text;
    // No updater for the older format, nor without a database.
    EXPECT_FALSE(updateDatabaseWithProgress(old, code, text));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(updateDatabaseWithProgress(nullptr, code, text));
    EXPECT_EQ(code, 0);
    std::unique_ptr<TSDBUpdater> updater = updateDatabaseWithProgress(current, code, text);
    ASSERT_TRUE(updater);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(updater->user().userID.str(), "sample-user");
    // The one updater exists: none more, and no error.
    EXPECT_FALSE(updateDatabaseWithProgress(current, code, text));
    EXPECT_EQ(code, 0);
    updater.reset();
    EXPECT_TRUE(updateDatabaseWithProgress(current, code, text));
}

TEST_F(DatabaseOpening, ErrorBox) {
    struct Case {
        int code;
        const char* text;
        const char* title; // empty: no box
        const char* message;
    };
    const Case cases[] = {
        {0, "anything", "", ""},
        {2, "no such table: size", "Error", "SQL error: no such table: size"},
        {8, "no user name", "Error", "Invalid User Name !"},
        {5, "cannot open DB", "Error (5)", "The database cannot be opened."},
        {5, "T", "Error (5)", "T"},
        {1, "Unknown exception", "Error (1)", "Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        boxes.clear();
        {
            MessageBoxAnswers answers(answering(SB::Ok));
            reportDatabaseError(c.code, c.text);
        }
        if (*c.title == '\0') {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, c.title);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].buttons, SB::Ok);
    }
}

} // namespace
