// Calls deferred to the event loop.
#include "widgets/CallLater.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

TEST(CallLater, RunsOnceFromTheEventLoopNeverInsideTheCall) {
    std::vector<int> order;
    callLater(0, [&] { order.push_back(2); });
    order.push_back(1);
    EXPECT_EQ(order, (std::vector<int>{1}));
    // Waits for the events, not for a time: the loop ends when both ran.
    QElapsedTimer guard;
    guard.start();
    callLater(5, [&] { order.push_back(3); });
    while (order.size() < 3 && guard.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // Single shot: more turns of the loop call nothing again.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(order.size(), 3u);
}

// A call made on a thread whose loop ends before its time goes with that
// thread's event dispatcher, uncalled, and lets go of what it holds.
TEST(CallLater, ACallNotYetDueGoesWithItsThread) {
    std::weak_ptr<int> held;
    bool called = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        auto token = std::make_shared<int>(0);
        held = token;
        callLater(3600 * 1000, [token, &called] { called = true; });
    }));
    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    EXPECT_FALSE(called);
    EXPECT_TRUE(held.expired());
}
