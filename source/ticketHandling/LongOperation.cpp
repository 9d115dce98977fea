/*
 * Hands work to the installed runner or, when none is set, runs it on a fresh thread and waits for
 * it. The runner is copied under its lock and called after release, so setRunner need not wait for
 * running work.
 */
#include "ticketHandling/LongOperation.h"

#include <exception>
#include <mutex>
#include <thread>

namespace {

bool runHeadless(const LOOMTDialog::Action& work, const LOOMTDialog::Action&, const ustring&, int) {
    // Capturing by reference is enough because the join ends the thread before this call returns.
    std::thread worker([&work] {
        try {
            work();
        } catch (...) {
            // the dialog drops what the work throws
        }
    });
    worker.join();
    return true;
}

std::mutex& runnerLock() {
    static std::mutex lock;
    return lock;
}

LOOMTDialog::Runner& runner() {
    static LOOMTDialog::Runner instance;
    return instance;
}

} // namespace

bool LOOMTDialog::run(const Action& work, const Action& cancel, const ustring& label,
                      int graceSeconds) {
    Runner current;
    {
        std::lock_guard<std::mutex> hold(runnerLock());
        current = runner();
    }
    if (!current)
        return runHeadless(work, cancel, label, graceSeconds);
    return current(work, cancel, label, graceSeconds);
}

void LOOMTDialog::setRunner(Runner newRunner) {
    std::lock_guard<std::mutex> hold(runnerLock());
    runner() = std::move(newRunner);
}
