// A pool of interruptible worker threads with a worker queue, which the
// threads serve, and a completion queue, which the main thread drains with
// process_completions().
#pragma once

#include "utils/thread/Job.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace worker {

class JobDispatcher {
  public:
    using Queue = std::deque<std::shared_ptr<Job>>;

    // A count of 0 or less means automatic (see automatic_thread_count).
    // The threads start at once; a refused thread throws
    // boost::thread_resource_error.
    explicit JobDispatcher(std::int32_t thread_count);
    JobDispatcher(const JobDispatcher&) = delete;
    JobDispatcher& operator=(const JobDispatcher&) = delete;

    // Cancels every queued job through its virtual cancel, interrupts and
    // joins the threads; queued completions are dropped. Throws
    // boost::thread_resource_error when called on one of its own threads.
    virtual ~JobDispatcher() noexcept(false);

    // Appends the job to the worker queue. Any thread.
    void post(const std::shared_ptr<Job>& job);

    // Appends the job straight to the completion queue: its complete() runs
    // on the main thread, its run() never. Any thread.
    void post_completion(const std::shared_ptr<Job>& job);

    // Removes a queued job; interrupts a running one and blocks until its
    // run() has ended. The job's complete() is not called afterwards.
    void cancel(const std::shared_ptr<Job>& job);
    // The same without waiting: a queued job is removed (true: it will
    // neither run nor complete); a running one is interrupted and left to
    // end on its own, its complete() still queued as usual (false), as is a
    // job whose completion is already queued.
    bool interrupt(const std::shared_ptr<Job>& job);

    // Moves a waiting job to the front of the queue it waits in; running
    // jobs and unknown jobs are left alone.
    void move_to_front(const std::shared_ptr<Job>& job);

    // Runs the pending completions in queue order, on the calling thread,
    // including those that arrive while it runs. A completion that throws is
    // handed to on_completion_failed and the others still run; nothing
    // escapes.
    void process_completions();

    // Erases the job (by pointer identity) from the queue; whether it was there.
    static bool remove_queued(Queue& queue, const std::shared_ptr<Job>& job);

    // Processors less one, at least two.
    static std::int32_t automatic_thread_count(unsigned processors);

    std::size_t thread_count() const { return threads_.size(); }

  protected:
    // Called without the lock when the completion queue becomes non-empty.
    virtual void on_completion_pending();
    // Called on the draining thread with the text of an exception that
    // escaped a completion ("Unknown exception" for one that is not a
    // std::exception); nothing here. What it throws is dropped.
    virtual void on_completion_failed(const std::string& what);

  private:
    void worker_loop(std::int32_t index);
    void report_completion_failure(const std::string& what);

    std::int32_t running_ = 1;
    std::vector<boost::thread> threads_;
    boost::mutex lock_;
    boost::condition_variable work_;
    Queue worker_queue_;
    Queue completion_queue_;
};

} // namespace worker
