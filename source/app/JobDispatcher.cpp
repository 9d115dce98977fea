/*
 * Registers the running dispatcher in a process-wide atomic pointer and passes completion failures
 * to the log and to an optional display.
 */
#include "app/JobDispatcher.h"

#include "utils/log/Logger.h"

#include <atomic>
#include <utility>

namespace {
std::atomic<JobDispatcher*> gDispatcher{nullptr};
}

JobDispatcher::JobDispatcher(std::int32_t threadCount) : worker::JobDispatcher(threadCount) {
    gDispatcher.store(this);
}

JobDispatcher::~JobDispatcher() noexcept(false) {
    // The pointer is cleared only if it still names this object, so destroying an older instance
    // does not unregister a newer one.
    JobDispatcher* self = this;
    gDispatcher.compare_exchange_strong(self, nullptr);
}

void JobDispatcher::on_completion_pending() {}

JobDispatcher::FailureDisplay JobDispatcher::setFailureDisplay(FailureDisplay display) {
    return std::exchange(mFailureDisplay, std::move(display));
}

void JobDispatcher::on_completion_failed(const std::string& what) {
    TS_LOG_ERROR("JobDispatcher::on_completion_failed") << "job completion failed: " << what;
    if (mFailureDisplay)
        mFailureDisplay(what);
}

JobDispatcher* currentJobDispatcher() {
    return gDispatcher.load();
}
