#include "utils/thread/JobDispatcher.h"

#include <algorithm>
#include <cerrno>
#include <exception>

namespace worker {

std::int32_t JobDispatcher::automatic_thread_count(unsigned processors) {
    // One processor stays free for the main thread, but a pool of one thread
    // would let a single long job hold up every other.
    const std::int64_t count = static_cast<std::int64_t>(processors) - 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 2, INT32_MAX));
}

JobDispatcher::JobDispatcher(std::int32_t thread_count) {
    if (thread_count <= 0) {
        thread_count = automatic_thread_count(boost::thread::hardware_concurrency());
    }
    threads_.reserve(static_cast<std::size_t>(thread_count));
    try {
        for (std::int32_t i = 0; i < thread_count; ++i) {
            threads_.emplace_back([this, i] { worker_loop(i); });
        }
    } catch (...) {
        // Threads already started must not outlive the object.
        {
            boost::unique_lock<boost::mutex> guard(lock_);
            running_ = 0;
        }
        work_.notify_all();
        for (boost::thread& thread : threads_) {
            thread.interrupt();
            thread.join();
        }
        throw;
    }
}

JobDispatcher::~JobDispatcher() noexcept(false) {
    const boost::thread::id self = boost::this_thread::get_id();
    for (const boost::thread& thread : threads_) {
        if (thread.get_id() == self) {
            throw boost::thread_resource_error(EDEADLK, "boost thread: trying joining itself");
        }
    }

    boost::unique_lock<boost::mutex> guard(lock_);
    running_ = 0;
    while (!worker_queue_.empty()) {
        std::shared_ptr<Job> job = worker_queue_.front();
        guard.unlock();
        try {
            job->cancel();
        } catch (...) {
        }
        guard.lock();
        // A job whose cancel override does not reach this dispatcher would
        // otherwise stay at the front for ever.
        if (!worker_queue_.empty() && worker_queue_.front() == job) {
            worker_queue_.pop_front();
        }
    }
    guard.unlock();
    work_.notify_all();
    for (boost::thread& thread : threads_) {
        thread.interrupt();
    }
    for (boost::thread& thread : threads_) {
        thread.join();
    }
    completion_queue_.clear();
}

void JobDispatcher::post(const std::shared_ptr<Job>& job) {
    {
        boost::unique_lock<boost::mutex> guard(lock_);
        job->cancelled_ = false;
        worker_queue_.push_back(job);
        job->dispatcher_ = this;
    }
    work_.notify_one();
}

void JobDispatcher::post_completion(const std::shared_ptr<Job>& job) {
    boost::unique_lock<boost::mutex> guard(lock_);
    job->cancelled_ = false;
    completion_queue_.push_back(job);
    if (completion_queue_.size() == 1) {
        guard.unlock();
        on_completion_pending();
    }
}

void JobDispatcher::cancel(const std::shared_ptr<Job>& job) {
    boost::unique_lock<boost::mutex> guard(lock_);
    job->cancelled_ = true;
    const std::int32_t index = job->thread_index_;
    if (index != -1) {
        threads_[static_cast<std::size_t>(index)].interrupt();
        while (job->thread_index_ != -1) {
            job->done_.wait(guard);
        }
        return;
    }
    if (!remove_queued(worker_queue_, job)) {
        remove_queued(completion_queue_, job);
    }
}

bool JobDispatcher::interrupt(const std::shared_ptr<Job>& job) {
    boost::unique_lock<boost::mutex> guard(lock_);
    const std::int32_t index = job->thread_index_;
    if (index != -1) {
        threads_[static_cast<std::size_t>(index)].interrupt();
        return false;
    }
    if (remove_queued(worker_queue_, job)) {
        job->cancelled_ = true;
        return true;
    }
    const bool completionQueued = std::find(completion_queue_.begin(), completion_queue_.end(),
                                            job) != completion_queue_.end();
    return !completionQueued;
}

void JobDispatcher::move_to_front(const std::shared_ptr<Job>& job) {
    boost::unique_lock<boost::mutex> guard(lock_);
    if (job->thread_index_ != -1) {
        return;
    }
    if (remove_queued(worker_queue_, job)) {
        worker_queue_.push_front(job);
    } else if (remove_queued(completion_queue_, job)) {
        completion_queue_.push_front(job);
    }
}

void JobDispatcher::process_completions() {
    boost::unique_lock<boost::mutex> guard(lock_);
    while (!completion_queue_.empty()) {
        Queue batch;
        batch.swap(completion_queue_);
        while (!batch.empty()) {
            std::shared_ptr<Job> job = std::move(batch.front());
            batch.pop_front();
            const bool cancelled = job->cancelled_;
            guard.unlock();
            if (!cancelled) {
                // One failing completion must not cost the others of its
                // batch: it is reported and the drain goes on.
                try {
                    job->complete();
                } catch (const std::exception& e) {
                    report_completion_failure(e.what());
                } catch (...) {
                    report_completion_failure("Unknown exception");
                }
            }
            job.reset();
            guard.lock();
        }
    }
}

bool JobDispatcher::remove_queued(Queue& queue, const std::shared_ptr<Job>& job) {
    auto found = std::find(queue.begin(), queue.end(), job);
    if (found == queue.end()) {
        return false;
    }
    queue.erase(found);
    return true;
}

void JobDispatcher::on_completion_pending() {}

void JobDispatcher::on_completion_failed(const std::string&) {}

void JobDispatcher::report_completion_failure(const std::string& what) {
    try {
        on_completion_failed(what);
    } catch (...) {
        // A failing report must not stop the drain either.
    }
}

// Swallows an interruption that was requested for the job that just ran, so
// that it never reaches the thread's next job.
static void consume_pending_interruption() {
    try {
        boost::this_thread::interruption_point();
    } catch (const boost::thread_interrupted&) {
    }
}

void JobDispatcher::worker_loop(std::int32_t index) {
    boost::unique_lock<boost::mutex> guard(lock_);
    while (running_ == 1) {
        while (worker_queue_.empty() && running_ == 1) {
            try {
                work_.wait(guard);
            } catch (const boost::thread_interrupted&) {
            }
        }
        if (running_ != 1) {
            break;
        }

        std::shared_ptr<Job> job = std::move(worker_queue_.front());
        worker_queue_.pop_front();
        job->thread_index_ = index;
        guard.unlock();

        try {
            job->run();
            boost::this_thread::interruption_point();
        } catch (...) {
        }

        guard.lock();
        job->thread_index_ = -1;
        // cancel() interrupts only while the index is set, so after this
        // point no interruption aimed at this job can arrive any more.
        consume_pending_interruption();
        job->done_.notify_all();

        if (!job->cancelled_ && running_ == 1) {
            guard.unlock();
            const bool wants = job->wants_completion();
            guard.lock();
            if (wants && !job->cancelled_) {
                completion_queue_.push_back(job);
                if (completion_queue_.size() == 1) {
                    guard.unlock();
                    on_completion_pending();
                    guard.lock();
                }
            }
        }
        // The last reference may go here; a job's destructor must not run
        // under the lock.
        guard.unlock();
        job.reset();
        guard.lock();
    }
}

} // namespace worker
