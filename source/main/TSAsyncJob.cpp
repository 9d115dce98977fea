/*
 * Wraps a pool job so that its owner's completion callback runs at most once, whether the job
 * finishes or is cancelled. Cancelling passes null to the callback; finishing passes the job,
 * after the finished signal.
 */
#include "main/TSAsyncJob.h"

TSAsyncJob::TSAsyncJob(Completion completion) : mCompletion(std::move(completion)) {}

TSAsyncJob::~TSAsyncJob() = default;

void TSAsyncJob::cancel() {
    worker::Job::cancel();
    callCompletion(nullptr);
}

bool TSAsyncJob::wants_completion() {
    return true;
}

void TSAsyncJob::runGuarded() {
    try {
        // Exceptions of the job end here, so a failed run can still go on to complete().
        do_run();
    } catch (...) {
    }
}

void TSAsyncJob::emitFinished() {
    // After a cancel the callback has already run, so the finished signal is withheld too.
    if (mCompleted.load())
        return;
    finished();
    // Slots are dropped before the callback, so nothing connected can be called through these
    // signals afterwards.
    finished.disconnect_all_slots();
    progress.disconnect_all_slots();
    callCompletion(this);
}

void TSAsyncJob::run() {
    runGuarded();
}

void TSAsyncJob::complete() {
    emitFinished();
}

void TSAsyncJob::callCompletion(TSAsyncJob* job) {
    // The exchange sets the flag and tells the previous value in one step, so of two threads
    // arriving together only one makes the call.
    if (mCompleted.exchange(true))
        return;
    if (mCompletion)
        mCompletion(job);
}
