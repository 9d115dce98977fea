// Calls handed from other threads to an object's thread: they run there in
// order while the relay is attached, none runs once it is detached (not
// even while another thread keeps posting), and one still queued when the
// object goes is dropped with it.
#include "widgets/ThreadRelay.h"

#include "gui_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// A namespace of its own: the test files are compiled together.
namespace threadrelay {

// Turns the event loop until done() holds (gui_test.h): the bound only
// ends a broken build's test; a passing run waits for what it checks.
template <class Done> bool serveUntil(Done done) {
    return testsupport::waitUntil(done);
}

// Runs work on a thread of its own and waits for it to end.
template <class Work> void onOtherThread(Work work) {
    std::thread worker(work);
    worker.join();
}

// Queued on the target's thread behind everything posted to it before.
template <class Call> void postBehind(QObject& target, Call call) {
    QMetaObject::invokeMethod(&target, call, Qt::QueuedConnection);
}

TEST(ThreadRelay, PostsBeforeTheDetachRunOnTheTargetsThreadAndPostsAfterItAreDropped) {
    QObject target;
    const auto relay = std::make_shared<ThreadRelay>(&target);
    std::vector<int> ran;
    std::vector<QThread*> ranOn;
    onOtherThread([&] {
        relay->post([&] {
            ran.push_back(1);
            ranOn.push_back(QThread::currentThread());
        });
        relay->post([&] {
            ran.push_back(2);
            ranOn.push_back(QThread::currentThread());
        });
    });
    // Queued, not run on the poster's thread.
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(serveUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, (std::vector<QThread*>{target.thread(), target.thread()}));

    relay->detach();
    bool behind = false;
    onOtherThread([&] {
        relay->post([&] { ran.push_back(3); });
        // From the same thread after it: had the post been queued, it
        // would have run first.
        postBehind(target, [&] { behind = true; });
    });
    ASSERT_TRUE(serveUntil([&] { return behind; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// The owner detaches first thing as it goes; a call queued before that is
// dropped with the owner's pending events, not run on a dead object.
TEST(ThreadRelay, CallStillQueuedWhenTheTargetGoesIsDropped) {
    auto target = std::make_unique<QObject>();
    const auto relay = std::make_shared<ThreadRelay>(target.get());
    bool ran = false;
    onOtherThread([&] { relay->post([&] { ran = true; }); });
    relay->detach();
    target.reset();
    QObject other;
    bool behind = false;
    postBehind(other, [&] { behind = true; });
    ASSERT_TRUE(serveUntil([&] { return behind; }));
    EXPECT_FALSE(ran);
    // The senders still hold the relay: their posts go nowhere.
    onOtherThread([&] { relay->post([&] { ran = true; }); });
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

// A sender that keeps posting while the owner detaches: every call it got
// in before the detach returned is queued ahead of what the owner queues
// next, and nothing comes after.
TEST(ThreadRelay, NothingArrivesAfterTheDetachWhileAnotherThreadKeepsPosting) {
    QObject target;
    const auto relay = std::make_shared<ThreadRelay>(&target);
    int ran = 0;
    int ranAfterMark = 0;
    bool marked = false;
    std::atomic<bool> detached{false};
    std::atomic<bool> stop{false};
    std::atomic<int> queued{0};
    std::atomic<int> postsAfterDetach{0};
    std::thread sender([&] {
        while (!stop.load()) {
            const bool after = detached.load();
            // A few calls in the queue at a time while attached.
            if (!after && queued.load() > 50) {
                std::this_thread::yield();
                continue;
            }
            ++queued;
            relay->post([&] {
                --queued;
                ++ran;
                if (marked)
                    ++ranAfterMark;
            });
            if (after)
                ++postsAfterDetach;
        }
    });
    const bool sent = serveUntil([&] { return ran > 100; });
    relay->detach();
    detached = true;
    postBehind(target, [&] { marked = true; });
    const bool kept = serveUntil([&] { return marked && postsAfterDetach.load() > 1000; });
    stop = true;
    sender.join();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(kept);
    EXPECT_EQ(ranAfterMark, 0);
}

} // namespace threadrelay
