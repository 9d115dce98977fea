/*
 * Brings the normal end of a job, the waiting cancel and the non-waiting one together on
 * mCompleted: whichever sets it first decides whether the completion gets the job, null or no
 * call.
 */
#include "app/TSAsyncJob.h"

TSAsyncJob::TSAsyncJob(Completion completion) : mCompletion(std::move(completion)) {}

TSAsyncJob::~TSAsyncJob() = default;

void TSAsyncJob::cancel() {
    worker::Job::cancel();
    callCompletion(nullptr);
}

bool TSAsyncJob::requestCancel(bool withCompletion) {
    if (mCompleted.load())
        return true;
    mCancelRequested = true;
    if (!withCompletion)
        mDropCompletion = true;
    // False leaves the job unfinished; when complete() later reaches emitFinished, the flags set
    // above select null or no completion.
    if (!interrupt())
        return false;
    emitFinished();
    return true;
}

bool TSAsyncJob::wants_completion() {
    return true;
}

void TSAsyncJob::runGuarded() {
    try {
        do_run();
    } catch (...) {
    }
}

void TSAsyncJob::emitFinished() {
    if (mCompleted.load())
        return;
    finished();
    finished.disconnect_all_slots();
    progress.disconnect_all_slots();
    if (mDropCompletion) {
        mCompleted.store(true);
        return;
    }
    callCompletion(mCancelRequested ? nullptr : this);
}

void TSAsyncJob::run() {
    runGuarded();
}

void TSAsyncJob::complete() {
    emitFinished();
}

void TSAsyncJob::callCompletion(TSAsyncJob* job) {
    // Exchange tests and sets in one step, so two competing calls cannot both pass.
    if (mCompleted.exchange(true))
        return;
    if (mCompletion)
        mCompletion(job);
}
