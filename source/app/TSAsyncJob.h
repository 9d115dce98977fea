// The base of every document job: its body runs on a thread of the job
// dispatcher, progress is reported through a signal from that thread, and
// the completion callable runs on the main thread with the job, or with null
// when the job was cancelled. The completion runs at most once.
#pragma once

#include "utils/thread/Job.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <functional>

class TSAsyncJob : public worker::Job {
  public:
    using Completion = std::function<void(TSAsyncJob*)>;

    explicit TSAsyncJob(Completion completion);
    ~TSAsyncJob() override;

    // Takes the job out of its dispatcher (a queued job is removed, a running
    // body interrupted and waited for), then calls the completion with null,
    // unless the completion already ran.
    void cancel() override;
    // Stops the job without waiting for its body (main thread): a job that
    // is not running ends at once, a running body is interrupted (at its
    // Boost interruption points) and ends on its own. When it has ended,
    // finished is emitted and the completion runs with null, or, with
    // withCompletion false, never. True when the job has ended on return.
    bool requestCancel(bool withCompletion = true);
    // requestCancel was called and the job has not ended yet.
    bool cancelPending() const { return mCancelRequested && !mCompleted.load(); }
    // The completion ran or was dropped: the job is over for its caller.
    bool ended() const { return mCompleted.load(); }
    bool wants_completion() override;
    // Runs do_run and swallows every exception that leaves it.
    void runGuarded();
    // On the main thread: emits finished, disconnects the finished and
    // progress slots, then calls the completion with the job itself (with
    // null after requestCancel), unless the completion already ran (a
    // cancel came first).
    void emitFinished();

    boost::signals2::signal<void()> finished;
    boost::signals2::signal<void(int, int)> progress;

  protected:
    virtual void do_run() = 0;

  private:
    void run() final;
    void complete() final;
    // Calls the completion once; an empty completion is skipped.
    void callCompletion(TSAsyncJob* job);

    Completion mCompletion;
    std::atomic<bool> mCompleted{false};
    bool mCancelRequested = false;
    bool mDropCompletion = false;
};
