// The updater object: one per access object, the user row's version, commit
// only after a change, and how a failed or cancelled run is reported and
// leaves the update permission and the database.
#include "UpdaterFixture.h"

#include "tsdb/source/TSDBException.h"

#include <boost/thread/exceptions.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using tsdbsynctest::UpdaterFixture;

// Exposes the guarded run the synchronisation entry points use.
class GuardedRun : public TSDBUpdater {
  public:
    using TSDBUpdater::runGuarded;
    using TSDBUpdater::TSDBUpdater;
};

struct Reports {
    std::vector<std::string> comments, titles, messages;
    void attach(TSDBUpdater& updater) {
        updater.setCommentaryCallback(
            [this](const ParamString& s) { comments.push_back(s.text.c_str()); });
        updater.setExceptionCallback([this](const ParamString& t, const ParamString& m) {
            titles.push_back(t.text.c_str());
            messages.push_back(m.text.c_str());
        });
    }
};

class UpdaterObject : public UpdaterFixture {};

// Runs work on a thread of its own and answers whether it ended within ten
// seconds; a thread that hangs is left behind, and the test fails.
bool endsInTime(std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    return ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

TEST_F(UpdaterObject, OneUpdaterPerAccessAndTheUserRowIsRead) {
    writeShared(4);
    auto access = open();
    ASSERT_TRUE(access);
    auto first = access->createUpdater(settings);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->user().userID, ustring("u-1"));
    EXPECT_EQ(first->user().version, 4);
    EXPECT_FALSE(access->createUpdater(settings));
    first.reset();
    EXPECT_FALSE(access->updateLocked());
    EXPECT_TRUE(access->createUpdater(settings));
}

// Whoever lets go of the access first, nothing waits: the updater keeps the
// access until it ends, also when a run drops the owner's last reference.
TEST_F(UpdaterObject, TheAccessEndsWithItsLastHolderInEitherOrder) {
    writeShared(4);
    auto access = open();
    ASSERT_TRUE(access);
    std::weak_ptr<TSDBAccess> watch = access;
    auto updater = access->createUpdater(settings);
    ASSERT_TRUE(updater);
    ASSERT_TRUE(endsInTime([&] { access.reset(); }));
    EXPECT_FALSE(watch.expired());
    EXPECT_FALSE(updater->commit()); // still usable: nothing changed, nothing published
    ASSERT_TRUE(endsInTime([&] { updater.reset(); }));
    EXPECT_TRUE(watch.expired());

    access = open();
    ASSERT_TRUE(access);
    watch = access;
    ASSERT_TRUE(access->lockUpdate());
    auto run = std::make_unique<GuardedRun>(access, settings);
    ASSERT_TRUE(endsInTime([&] { EXPECT_TRUE(run->runGuarded([&] { access.reset(); })); }));
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(endsInTime([&] { run.reset(); }));
    EXPECT_TRUE(watch.expired());
}

TEST_F(UpdaterObject, ANewerDatabaseIsRefusedAndThePermissionFreed) {
    writeShared(4);
    auto access = open();
    ASSERT_TRUE(access);
    // The working copy turns version 5 after it was opened.
    access->store()->exec("UPDATE user SET version=5;");
    try {
        access->createUpdater(settings);
        FAIL() << "a version 5 database was accepted";
    } catch (const TSDBException& e) {
        EXPECT_EQ(e.code(), 10);
    }
    EXPECT_FALSE(access->updateLocked());
}

TEST_F(UpdaterObject, CommitPublishesOnlyAfterAChange) {
    writeShared(4);
    auto access = open();
    ASSERT_TRUE(access);
    auto updater = access->createUpdater(settings);
    ASSERT_TRUE(updater);
    const std::string before = tsdbtest::readFile(spec.path.native_path().c_str());
    access->store()->exec("INSERT INTO country(code, name) VALUES ('ZZ', 'Nowhere');");
    EXPECT_FALSE(updater->commit());
    EXPECT_EQ(tsdbtest::readFile(spec.path.native_path().c_str()), before);
}

TEST_F(UpdaterObject, FailuresAreReportedAndLeaveTheUpdaterFailed) {
    writeShared(4);
    auto access = open();
    ASSERT_TRUE(access);
    const char* title = "An error occurred trying to synchronise the database";
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::vector<std::string> comments, titles, messages;
    } cases[] = {
        {"cancelled", [] { throw boost::thread_interrupted(); }, {"Update cancelled"}, {}, {}},
        {"an error",
         [] { throw std::runtime_error("reply cut short"); },
         {},
         {title},
         {"reply cut short"}},
        {"anything else", [] { throw 42; }, {}, {title}, {"Unknown exception"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(access->lockUpdate());
        {
            GuardedRun updater(access, settings);
            Reports reports;
            reports.attach(updater);
            // The failure comes inside a country's transaction: it is
            // rolled back and the permission is free before the updater
            // goes.
            EXPECT_FALSE(updater.runGuarded([&] {
                access->store()->exec("BEGIN;");
                access->store()->exec("INSERT INTO country(code, name) VALUES ('ZZ', 'Nowhere');");
                c.raise();
            }));
            EXPECT_EQ(updater.state(), TSDBUpdater::kFailed);
            EXPECT_EQ(reports.comments, c.comments);
            EXPECT_EQ(reports.titles, c.titles);
            EXPECT_EQ(reports.messages, c.messages);
            EXPECT_FALSE(access->store()->inTransaction());
            std::set<ustring> codes;
            access->store()->singleColumnQuery("SELECT code FROM country WHERE code='ZZ';", codes);
            EXPECT_TRUE(codes.empty());
            EXPECT_FALSE(access->updateLocked());

            // Failed: the next run returns at once and says nothing;
            // commit publishes nothing.
            bool ran = false;
            EXPECT_FALSE(updater.runGuarded([&] { ran = true; }));
            EXPECT_FALSE(ran);
            EXPECT_EQ(reports.comments, c.comments);
            EXPECT_FALSE(updater.commit());

            // A later updater's permission survives the failed one.
            ASSERT_TRUE(access->lockUpdate());
        }
        EXPECT_TRUE(access->updateLocked());
        access->unlockUpdate();
    }
}

TEST_F(UpdaterObject, WithoutCallbacksAFailureIsQuiet) {
    writeShared(4);
    auto access = open();
    ASSERT_TRUE(access);
    ASSERT_TRUE(access->lockUpdate());
    GuardedRun updater(access, settings);
    EXPECT_FALSE(updater.runGuarded([] { throw std::runtime_error("x"); }));
    EXPECT_EQ(updater.state(), TSDBUpdater::kFailed);
    EXPECT_FALSE(access->updateLocked());
}

} // namespace
