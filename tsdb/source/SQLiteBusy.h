// The bounded, interruptible wait on a busy database shared by the store's
// operations.
#pragma once

#include <sqlite3.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

#include <chrono>

namespace tsdb {

// Runs attempt() until it answers something other than SQLITE_BUSY or the
// total wait reaches limit, sleeping step between tries (an interruption
// point). Answers the last result.
template <class Attempt>
int retryWhileBusy(Attempt attempt, std::chrono::milliseconds step,
                   std::chrono::milliseconds limit) {
    // The clock starts at the first busy answer: most calls never see one
    // and should not pay for reading it (a reload steps once per row).
    int rc = attempt();
    if (rc != SQLITE_BUSY)
        return rc;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= limit)
            return rc;
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - waited);
        const auto pause = remaining < step ? remaining : step;
        boost::this_thread::sleep(boost::posix_time::milliseconds(pause.count() + 1));
        rc = attempt();
        if (rc != SQLITE_BUSY)
            return rc;
    }
}

} // namespace tsdb
