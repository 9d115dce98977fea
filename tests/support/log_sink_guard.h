// Points the logger's sink at a stream of the test (or nowhere, with
// nullptr) while the guard lives. The previous sink comes back when the guard
// goes, also when an ASSERT or an exception leaves the test early, so no later
// test logs into a stream that no longer exists; restore() brings it back
// sooner, for a test that checks the captured lines afterwards.
#pragma once

#include "utils/log/Logger.h"

#include <ostream>

namespace testsupport {

class LogSinkGuard {
  public:
    explicit LogSinkGuard(std::ostream* inSink)
        : mPrevious(tsu::g_logger.redirect_sink_for_testing(inSink)) {}
    ~LogSinkGuard() { restore(); }
    LogSinkGuard(const LogSinkGuard&) = delete;
    LogSinkGuard& operator=(const LogSinkGuard&) = delete;

    void restore() {
        if (mActive)
            tsu::g_logger.redirect_sink_for_testing(mPrevious);
        mActive = false;
    }

  private:
    std::ostream* mPrevious;
    bool mActive = true;
};

} // namespace testsupport
