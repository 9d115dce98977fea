// A unit of work for the worker pool: run() executes on a pool thread,
// complete() later on the main thread when the job was not cancelled.
#pragma once

#include <boost/thread/condition_variable.hpp>

#include <cstdint>
#include <functional>
#include <memory>

namespace worker {

class JobDispatcher;

class Job : public std::enable_shared_from_this<Job> {
  public:
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    virtual ~Job();

    // Cancels the job through the dispatcher it was posted to. Throws
    // std::bad_weak_ptr when the job is not owned by a shared pointer; does
    // nothing when the job was never handed to JobDispatcher::post.
    virtual void cancel();
    // Asks the dispatcher to stop the job without waiting for it
    // (JobDispatcher::interrupt); true when it will neither run nor complete
    // through the dispatcher. A job never posted answers true.
    bool interrupt();

    // Whether complete() is to run after run(); true here.
    virtual bool wants_completion();

    // The work, on a pool thread. Cancellable jobs pass Boost interruption
    // points (condition waits, boost::this_thread::sleep_for, explicit points).
    virtual void run();

    // The completion, on the thread that drains the completion queue.
    virtual void complete();

    // Moves the job to the front of its queue while it waits there.
    void move_to_front();

  private:
    friend class JobDispatcher;

    // All three are guarded by the dispatcher's lock.
    JobDispatcher* dispatcher_ = nullptr;
    std::int32_t thread_index_ = -1;
    bool cancelled_ = false;
    boost::condition_variable done_;
};

// A job made of two callables; either may be empty. Calling an empty body
// throws std::bad_function_call.
class LambdaJob : public Job {
  public:
    LambdaJob(std::function<void()> work, std::function<void()> completion);
    ~LambdaJob() override;

    bool wants_completion() override;
    void run() override;
    void complete() override;

  private:
    std::function<void()> work_;
    std::function<void()> completion_;
};

} // namespace worker
