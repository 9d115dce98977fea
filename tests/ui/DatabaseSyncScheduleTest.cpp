// The automatic database synchronisation: when it is due and when the next
// check comes (every case of the plan: the start-up's table over the real
// preferences holds only what their reading adds), over an injected clock.
#include "desktop/DatabaseSyncSchedule.h"
#include "gui_test.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr int64_t kNow = 1'800'000'000;
constexpr int64_t kHour = 3600;

TEST(DatabaseSyncPlan, DueOncePerIntervalAndNeverABusyTimer) {
    struct Case {
        const char* what;
        double hours;
        bool allowed;
        int64_t last;
        bool start;
        int64_t next;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"one hour ago", 3.0, true, kNow - kHour, false, 2 * kHour},
        {"four hours ago", 3.0, true, kNow - 4 * kHour, true, 3 * kHour},
        {"exactly one interval ago", 3.0, true, kNow - 3 * kHour, true, 3 * kHour},
        {"never", 3.0, true, -1, true, 3 * kHour},
        {"zero", 3.0, true, 0, true, 3 * kHour},
        {"in the future", 3.0, true, kNow + kHour, true, 3 * kHour},
        {"now", 3.0, true, kNow, true, 3 * kHour},
        {"not allowed", 3.0, false, -1, false, 3 * kHour},
        {"fractional hours truncate", 0.5001, true, -1, true, 1800},
        {"interval 0 is off", 0.0, true, -1, false, kSyncOffRecheckSeconds},
        {"negative is off", -2.0, true, -1, false, kSyncOffRecheckSeconds},
        {"NaN is off", nan, true, -1, false, kSyncOffRecheckSeconds},
        {"infinity is off", inf, true, -1, false, kSyncOffRecheckSeconds},
        {"a tiny interval waits a second", 1e-9, true, -1, true, 1},
        {"a year waits 24 days at most", 24.0 * 365, true, -1, true, kLongestSyncWaitSeconds},
        {"a year, ten days gone", 24.0 * 365, true, kNow - 240 * kHour, false,
         kLongestSyncWaitSeconds},
        {"huge", 1e300, true, kNow - kHour, false, kLongestSyncWaitSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DatabaseSyncCheck plan = planDatabaseSync(c.hours, c.allowed, c.last, kNow);
        EXPECT_EQ(plan.start, c.start);
        EXPECT_EQ(plan.nextCheckSeconds, c.next);
        EXPECT_LE(plan.nextCheckSeconds * 1000, int64_t(std::numeric_limits<int>::max()));
    }
}

TEST(DatabaseSyncScheduler, RecordsTheStartAndKeepsOneCheckPending) {
    int64_t now = kNow;
    int64_t stored = kNow - 4 * kHour;
    int starts = 0;
    DatabaseSyncScheduler scheduler({[] { return 3.0; }, [] { return true; },
                                     [&] { return stored; }, [&](int64_t t) { stored = t; },
                                     [&] { ++starts; }, [&] { return now; }});
    scheduler.check();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stored, kNow);
    EXPECT_NEAR(double(scheduler.remainingMilliseconds()), 3.0 * kHour * 1000, 5000);

    // A second call (a second caller, or by hand) re-arms the same timer:
    // one hour later, two hours remain and nothing starts.
    now += kHour;
    scheduler.check();
    EXPECT_EQ(starts, 1);
    EXPECT_NEAR(double(scheduler.remainingMilliseconds()), 2.0 * kHour * 1000, 5000);
    EXPECT_EQ(scheduler.findChildren<QTimer*>().size(), 1);
}

TEST(DatabaseSyncScheduler, TheArmedCheckRunsFromTheEventLoop) {
    int64_t now = kNow;
    int64_t stored = -1;
    int starts = 0;
    // One second's interval: the first check starts, the timer's check one
    // second later (with the clock moved on) starts again.
    DatabaseSyncScheduler scheduler({[] { return 1.0 / 3600; }, [] { return true; },
                                     [&] { return stored; }, [&](int64_t t) { stored = t; },
                                     [&] { ++starts; }, [&] { return now; }});
    scheduler.check();
    ASSERT_EQ(starts, 1);
    now += 1;
    EXPECT_TRUE(testsupport::waitUntil([&] { return starts == 2; }));
    EXPECT_EQ(stored, kNow + 1);
    EXPECT_GE(scheduler.remainingMilliseconds(), 0) << "the chain stopped";
}

} // namespace
