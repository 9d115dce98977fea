/*
 * Decides when an automatic synchronisation is due and keeps a single timer running for the next
 * look. The decision is a pure function of its arguments, while the scheduler gathers them from
 * its hooks, acts on the result and re-arms the timer. Nothing is armed until check() is first
 * called.
 */
#include "desktop/DatabaseSyncSchedule.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cmath>

DatabaseSyncCheck planDatabaseSync(double intervalHours, bool allowed, int64_t lastStart,
                                   int64_t now) {
    DatabaseSyncCheck check;
    // Written as a negation so that NaN, which fails every comparison, counts as off too.
    if (!(intervalHours > 0) || !std::isfinite(intervalHours)) {
        check.nextCheckSeconds = kSyncOffRecheckSeconds;
        return check;
    }
    // Whole seconds, at least one, so that a tiny interval never re-arms the
    // timer at once; the product is clamped before it is made an integer.
    const double seconds = std::floor(std::min(intervalHours * 3600.0, 1e15));
    const int64_t interval = std::max<int64_t>(1, static_cast<int64_t>(seconds));
    int64_t wait = interval;
    if (allowed) {
        // With an interval of 3600 and a start 1000 seconds ago, the wait is 2600 and nothing
        // starts.
        const bool recorded = lastStart > 0 && lastStart < now;
        if (recorded && now - lastStart < interval)
            wait = interval - (now - lastStart);
        else
            check.start = true;
    }
    // An interval of 30 days wakes after 24, finds the start too recent and waits the remaining 6.
    check.nextCheckSeconds = std::min(wait, kLongestSyncWaitSeconds);
    return check;
}

DatabaseSyncScheduler::DatabaseSyncScheduler(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &DatabaseSyncScheduler::check);
}

void DatabaseSyncScheduler::check() {
    const double hours = hooks_.intervalHours ? hooks_.intervalHours() : 0.0;
    const bool allowed = hooks_.allowed && hooks_.allowed();
    const int64_t now = hooks_.now ? hooks_.now() : QDateTime::currentSecsSinceEpoch();
    const int64_t last = allowed && hooks_.lastStart ? hooks_.lastStart() : -1;
    const DatabaseSyncCheck plan = planDatabaseSync(hours, allowed, last, now);
    if (plan.start) {
        // Recorded before the start, so a synchronisation that fails still counts and is not
        // retried before the interval is over.
        if (hooks_.recordStart)
            hooks_.recordStart(now);
        if (hooks_.startSync)
            hooks_.startSync();
    }
    // start() on an active timer re-arms it: one pending check at most.
    timer_->start(static_cast<int>(plan.nextCheckSeconds * 1000));
}

int64_t DatabaseSyncScheduler::remainingMilliseconds() const {
    return timer_->isActive() ? timer_->remainingTime() : -1;
}
