/*
 * Passes a job's cancel, interrupt and reorder requests to the dispatcher that post() recorded in
 * it, and supplies default work and completion methods, which LambdaJob replaces with two
 * callables.
 */
#include "utils/thread/Job.h"

#include "utils/thread/JobDispatcher.h"

namespace worker {

Job::~Job() = default;

void Job::cancel() {
    // This reference keeps the job alive while the dispatcher's cancel blocks, even if other
    // owners let go meanwhile.
    std::shared_ptr<Job> self = shared_from_this();
    // The dispatcher pointer is only written by post(); a job that was never
    // posted has nothing to cancel.
    if (dispatcher_ != nullptr) {
        dispatcher_->cancel(self);
    }
}

bool Job::interrupt() {
    std::shared_ptr<Job> self = shared_from_this();
    if (dispatcher_ == nullptr)
        return true;
    return dispatcher_->interrupt(self);
}

bool Job::wants_completion() {
    return true;
}

void Job::run() {}

void Job::complete() {}

void Job::move_to_front() {
    std::shared_ptr<Job> self = shared_from_this();
    if (dispatcher_ != nullptr) {
        dispatcher_->move_to_front(self);
    }
}

LambdaJob::LambdaJob(std::function<void()> work, std::function<void()> completion)
    : work_(std::move(work)), completion_(std::move(completion)) {}

LambdaJob::~LambdaJob() = default;

// Without a completion callable the worker loop does not queue the job for completion.
bool LambdaJob::wants_completion() {
    return static_cast<bool>(completion_);
}

void LambdaJob::run() {
    work_();
}

void LambdaJob::complete() {
    completion_();
}

} // namespace worker
