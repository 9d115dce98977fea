// When the desktop program synchronises its database by itself: at most
// once per synchronisation interval since the last recorded start, across
// program runs, checked again by one single-shot timer.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;

// What one check decides.
struct DatabaseSyncCheck {
    bool start = false;           // start a synchronisation now
    int64_t nextCheckSeconds = 0; // when to check again
};

// The longest single wait of the check timer: 24 days, whose milliseconds
// still fit a 32-bit timer.
constexpr int64_t kLongestSyncWaitSeconds = 24 * 24 * 60 * 60;
// An interval that is not a positive number turns the automatic
// synchronisation off; whether it changed is looked at again hourly.
constexpr int64_t kSyncOffRecheckSeconds = 60 * 60;

// intervalHours: the preference SyncInterval; allowed: no setup wizard runs
// and the user may synchronise; lastStart: "lastDBSync", seconds since 1970
// (-1 when absent); now: the current time in the same unit. A last start in
// the future, at 0 or below is no start at all, so a synchronisation is due.
DatabaseSyncCheck planDatabaseSync(double intervalHours, bool allowed, int64_t lastStart,
                                   int64_t now);

// The timer chain over planDatabaseSync: every check re-arms the one timer,
// so calling check() again (by hand, or from a second caller) never starts
// a second chain. The clock, the stored value and the start are hooks, set
// by the application object (and by tests).
class DatabaseSyncScheduler : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<double()> intervalHours;
        std::function<bool()> allowed;
        std::function<int64_t()> lastStart;       // "lastDBSync", -1 when absent
        std::function<void(int64_t)> recordStart; // writes "lastDBSync"
        std::function<void()> startSync;          // without its progress window
        std::function<int64_t()> now;             // seconds since 1970
    };

    explicit DatabaseSyncScheduler(Hooks hooks, QObject* parent = nullptr);

    // Checks now and arms the timer for the next check.
    void check();
    // Milliseconds until the armed check; -1 when none is armed.
    int64_t remainingMilliseconds() const;

  private:
    Hooks hooks_;
    QTimer* timer_;
};
