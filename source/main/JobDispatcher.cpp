/*
 * Publishes the pool through an atomic pointer, which the constructor sets and the destructor
 * clears, so that other code can reach it without being handed it.
 */
#include "main/JobDispatcher.h"

#include <atomic>

namespace {
std::atomic<JobDispatcher*> gDispatcher{nullptr};
}

JobDispatcher::JobDispatcher(std::int32_t threadCount) : worker::JobDispatcher(threadCount) {
    gDispatcher.store(this);
}

JobDispatcher::~JobDispatcher() noexcept(false) {
    // The exchange needs an lvalue to compare with. It clears the pointer only if it still names
    // this instance: a dispatcher constructed later stays published.
    JobDispatcher* self = this;
    gDispatcher.compare_exchange_strong(self, nullptr);
}

void JobDispatcher::on_completion_pending() {}

JobDispatcher* currentJobDispatcher() {
    return gDispatcher.load();
}
