/*
 * Drives a job dispatcher from the test thread: job bodies run on pool threads, and their
 * completion bodies run later on whichever thread calls process_completions. Gates make the timing
 * predictable, one opened inside a body to show that the job is running, another holding it on its
 * thread while more jobs queue behind it. Bodies capture test locals by reference, so values
 * written on the pool go through atomics or the locked Journal. Where a test awaits a completion
 * from the pool, drain_until both delivers completions and limits the wait. Subclasses of the
 * dispatcher and the job override virtual calls to count signals, failures and cancels.
 */
#include "utils/thread/JobDispatcher.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using worker::Job;
using worker::JobDispatcher;
using worker::LambdaJob;

namespace {

// A one-shot gate that pool jobs wait on. The wait is not an interruption
// point, so a job blocked here ignores interruption.
class Gate {
  public:
    // Good for one call per gate: a second set_value on the same promise throws std::future_error,
    // so a body that opens a gate must run once.
    void open() { promise_.set_value(); }
    void wait() { future_.wait(); }

  private:
    std::promise<void> promise_;
    // Must stay declared after promise_: members are initialised in declaration order, and this
    // initialiser takes its future from promise_.
    std::shared_future<void> future_ = promise_.get_future().share();
};

// Drains completions until the predicate holds; false after five seconds so
// a fault shows as a failure, not as a hung test.
bool drain_until(JobDispatcher& dispatcher, const std::function<bool()>& done) {
    // The limit is checked between rounds, so a completion body that blocks is not cut off by it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Completion bodies run right here on the calling thread, so the predicate may read plain
        // locals they change. Values changed by run bodies need an atomic or a lock.
        dispatcher.process_completions();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Records the order in which jobs run and complete, from any thread.
struct Journal {
    // Guards entries, which run bodies on the pool and completion bodies on the draining thread
    // both append to.
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> guard(mutex);
        entries.push_back(entry);
    }
    // Returns a copy taken under the lock, so the caller can walk it while jobs are still adding
    // entries.
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> guard(mutex);
        return entries;
    }
};

// A job that blocks its only pool thread until released, so that the jobs
// posted after it stay queued.
std::shared_ptr<LambdaJob> blocker(Gate& started, Gate& release) {
    // Both gates are captured by reference and must outlive the run. Opening started from inside
    // the body tells the test that the job has left the queue and holds the thread.
    return std::make_shared<LambdaJob>(
        [&] {
            started.open();
            release.wait();
        },
        nullptr);
}

} // namespace

// One processor is left free, with a floor of two threads: 8 gives 7, while 1 would give 0 and is
// raised to 2. Zero is in the table because hardware_concurrency returns 0 when it cannot tell.
TEST(WorkerPool, AutomaticThreadCountLeavesOneProcessorButKeepsTwoThreads) {
    const std::pair<unsigned, int> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 3}, {8, 7}};
    for (const auto& [processors, threads] : cases) {
        EXPECT_EQ(JobDispatcher::automatic_thread_count(processors), threads) << processors;
    }
    // A count of 0 asks for the automatic number. The expected value is computed with the same
    // function, so the check holds on a machine of any size.
    JobDispatcher automatic(0);
    EXPECT_EQ(automatic.thread_count(),
              static_cast<std::size_t>(
                  JobDispatcher::automatic_thread_count(std::thread::hardware_concurrency())));
    JobDispatcher three(3);
    EXPECT_EQ(three.thread_count(), 3u);
}

TEST(WorkerPool, RunsOnPoolThreadAndCompletesOnDrainingThreadInOrder) {
    // A single pool thread makes the jobs finish in posting order, which the expected list of done
    // entries relies on.
    JobDispatcher dispatcher(1);
    const auto main_id = std::this_thread::get_id();
    Journal journal;
    std::atomic<int> completed{0};
    std::atomic<bool> ran_on_main{false};
    std::atomic<bool> completed_off_main{false};
    for (int i = 0; i < 5; ++i) {
        // The index is captured by value because it changes and goes away with the loop; the
        // shared flags and the journal are captured by reference.
        dispatcher.post(std::make_shared<LambdaJob>(
            [&, i] {
                ran_on_main = ran_on_main || std::this_thread::get_id() == main_id;
                journal.add("run" + std::to_string(i));
            },
            [&, i] {
                completed_off_main = completed_off_main || std::this_thread::get_id() != main_id;
                journal.add("done" + std::to_string(i));
                ++completed;
            }));
    }
    // A job without a completion body runs but does not complete.
    std::atomic<bool> silent_ran{false};
    dispatcher.post(std::make_shared<LambdaJob>([&] { silent_ran = true; }, nullptr));

    // Both conditions are needed: the silent job has no completion to count, so its run flag shows
    // that it took its turn.
    ASSERT_TRUE(drain_until(dispatcher, [&] { return completed == 5 && silent_ran; }));
    EXPECT_FALSE(ran_on_main);
    EXPECT_FALSE(completed_off_main);
    std::vector<std::string> done;
    for (const auto& entry : journal.snapshot()) {
        // A match at position 0 makes this a prefix test. Run entries are dropped because they may
        // interleave with completions: done0 can land before or after run1.
        if (entry.rfind("done", 0) == 0) {
            done.push_back(entry);
        }
    }
    EXPECT_EQ(done, (std::vector<std::string>{"done0", "done1", "done2", "done3", "done4"}));
}

// The thrown int is not a std::exception, so it covers a catch-all path beside the runtime_error.
// Two threads may finish the jobs in any order, hence a count of 3 and no order check.
TEST(WorkerPool, FailedRunStillCompletesAndEmptyWorkBodyIsHarmless) {
    JobDispatcher dispatcher(2);
    std::atomic<int> completed{0};
    dispatcher.post(std::make_shared<LambdaJob>([] { throw std::runtime_error("boom"); },
                                                [&] { ++completed; }));
    dispatcher.post(std::make_shared<LambdaJob>(nullptr, [&] { ++completed; }));
    dispatcher.post(std::make_shared<LambdaJob>([] { throw 42; }, [&] { ++completed; }));
    EXPECT_TRUE(drain_until(dispatcher, [&] { return completed == 3; }));
}

TEST(WorkerPool, CancelledQueuedJobNeverRunsNorCompletes) {
    JobDispatcher dispatcher(1);
    Gate started, release;
    dispatcher.post(blocker(started, release));
    // Waiting here guarantees that the blocker occupies the one thread, so the jobs posted next
    // are still queued when the cancel comes.
    started.wait();

    std::atomic<bool> ran{false};
    std::atomic<bool> completed{false};
    auto victim = std::make_shared<LambdaJob>([&] { ran = true; }, [&] { completed = true; });
    std::atomic<bool> after_done{false};
    // Acts as a marker: it is queued behind the victim on the same thread, so once it completes,
    // the victim's turn has passed and the two negative checks are not premature.
    auto after = std::make_shared<LambdaJob>([] {}, [&] { after_done = true; });
    dispatcher.post(victim);
    dispatcher.post(after);

    victim->cancel();
    // The repeats check that cancelling an already cancelled job does no harm, through the job as
    // well as through the dispatcher.
    victim->cancel();
    dispatcher.cancel(victim);
    // Must come after the cancels; with the gate open earlier, the pool thread could pick up the
    // victim first.
    release.open();
    ASSERT_TRUE(drain_until(dispatcher, [&] { return after_done.load(); }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(completed);
}

TEST(WorkerPool, CancelInterruptsRunningJobAtInterruptionPoint) {
    JobDispatcher dispatcher(1);
    Gate started;
    std::atomic<bool> interrupted{false};
    std::atomic<bool> completed{false};
    auto job = std::make_shared<LambdaJob>(
        [&] {
            started.open();
            try {
                // Boost's sleep is an interruption point, unlike std::this_thread::sleep_for, so a
                // request from another thread makes it throw thread_interrupted.
                boost::this_thread::sleep(boost::posix_time::seconds(30));
            } catch (const boost::thread_interrupted&) {
                interrupted = true;
                // Passed on so that the interruption leaves the body and reaches the pool's own
                // handling.
                throw;
            }
        },
        [&] { completed = true; });
    dispatcher.post(job);
    // Without this wait the job could be cancelled while still queued, and its body would not run
    // at all.
    started.wait();
    const auto before = std::chrono::steady_clock::now();
    job->cancel();
    // Read straight after cancel, with no draining: cancel has to return only once the interrupted
    // body has ended.
    EXPECT_TRUE(interrupted);
    // The body sleeps 30 seconds, so a cancel that merely waited for it to finish would miss this
    // 10-second limit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    // Gives a completion queued by mistake the chance to run before the flag is checked.
    dispatcher.process_completions();
    EXPECT_FALSE(completed);
}

TEST(WorkerPool, CancelWaitsForJobIgnoringInterruptionAndSparesTheNextJob) {
    JobDispatcher dispatcher(1);
    Gate started;
    std::atomic<bool> finished{false};
    std::atomic<bool> completed{false};
    auto stubborn = std::make_shared<LambdaJob>(
        [&] {
            started.open();
            // No interruption point: the job runs to its end.
            std::this_thread::sleep_for(100ms);
            finished = true;
        },
        [&] { completed = true; });
    // Queued behind it on the same thread; it sleeps at an interruption point
    // and must not receive the interruption aimed at the first job.
    std::atomic<bool> next_interrupted{false};
    std::atomic<bool> next_completed{false};
    auto next = std::make_shared<LambdaJob>(
        [&] {
            try {
                // A boost interruption request stays pending until the thread reaches an
                // interruption point. The first job has none, so a request left over from its
                // cancel would be thrown here.
                boost::this_thread::sleep(boost::posix_time::milliseconds(50));
            } catch (const boost::thread_interrupted&) {
                next_interrupted = true;
            }
        },
        [&] { next_completed = true; });
    dispatcher.post(stubborn);
    dispatcher.post(next);
    started.wait();

    dispatcher.cancel(stubborn);
    // The first job sleeps 100 ms and then sets this flag. Finding it set right after cancel shows
    // that cancel waited for the body to end.
    EXPECT_TRUE(finished);
    ASSERT_TRUE(drain_until(dispatcher, [&] { return next_completed.load(); }));
    EXPECT_FALSE(next_interrupted);
    EXPECT_FALSE(completed);
}

TEST(WorkerPool, MoveToFrontReordersWaitingJobsOnly) {
    JobDispatcher dispatcher(1);
    Gate started, release;
    auto running = blocker(started, release);
    dispatcher.post(running);
    started.wait();

    Journal journal;
    std::vector<std::shared_ptr<LambdaJob>> jobs;
    // The names are string literals, so the pointers copied into the lambdas stay valid after the
    // loop.
    for (const char* name : {"a", "b", "c"}) {
        jobs.push_back(std::make_shared<LambdaJob>(
            [&journal, name] { journal.add(name); },
            [&journal, name] { journal.add(std::string("done-") + name); }));
        dispatcher.post(jobs.back());
    }
    // The queue holds a, b, c at this point, and moving the last one gives c, a, b.
    jobs[2]->move_to_front();
    running->move_to_front();                          // running: no effect
    dispatcher.move_to_front(std::make_shared<Job>()); // unknown: no effect
    release.open();
    // Six entries are three runs plus three completions.
    ASSERT_TRUE(drain_until(dispatcher, [&] { return journal.snapshot().size() == 6; }));
    const auto entries = journal.snapshot();
    EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 3),
              (std::vector<std::string>{"c", "a", "b"}));
}

// Both jobs go directly to the completion queue and nothing drains it before the move, so the
// reordering cannot race with the pool.
TEST(WorkerPool, MoveToFrontInCompletionQueue) {
    JobDispatcher dispatcher(1);
    Journal journal;
    auto first = std::make_shared<LambdaJob>(nullptr, [&] { journal.add("first"); });
    auto second = std::make_shared<LambdaJob>(nullptr, [&] { journal.add("second"); });
    dispatcher.post_completion(first);
    dispatcher.post_completion(second);
    dispatcher.move_to_front(second);
    dispatcher.process_completions();
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"second", "first"}));
}

namespace {
class CountingDispatcher : public JobDispatcher {
  public:
    using JobDispatcher::JobDispatcher;
    // Atomic because a test polls it while the pool may be signalling the end of a run.
    std::atomic<int> pending_calls{0};

  protected:
    // Counts the signal without draining, so the tests decide when completions run.
    void on_completion_pending() override { ++pending_calls; }
};
} // namespace

TEST(WorkerPool, PostCompletionSkipsRunAndSignalsOnlyWhenQueueWasEmpty) {
    CountingDispatcher dispatcher(1);
    std::atomic<bool> ran{false};
    // Plain integers are enough here, since these completion bodies run inside process_completions
    // on the test thread.
    int completions = 0;
    int nested = 0;
    auto plain = std::make_shared<LambdaJob>([&] { ran = true; }, [&] { ++completions; });
    dispatcher.post_completion(plain);
    dispatcher.post_completion(std::make_shared<LambdaJob>(nullptr, [&] {
        ++completions;
        // Posted during the drain: completes in the same call.
        dispatcher.post_completion(std::make_shared<LambdaJob>(nullptr, [&] { ++nested; }));
    }));
    // The first post finds the queue empty and signals; the second finds a job waiting and stays
    // quiet.
    EXPECT_EQ(dispatcher.pending_calls, 1);
    dispatcher.process_completions();
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(nested, 1);
    // By the time the nested job was posted, the drain had taken both earlier jobs out, so the
    // queue was empty again and the count went from 1 to 2.
    EXPECT_EQ(dispatcher.pending_calls, 2);
    EXPECT_FALSE(ran);

    // A job that finishes its run on the pool also signals.
    std::atomic<bool> done{false};
    dispatcher.post(std::make_shared<LambdaJob>([] {}, [&] { done = true; }));
    ASSERT_TRUE(drain_until(dispatcher, [&] { return done.load(); }));
    EXPECT_EQ(dispatcher.pending_calls, 3);
}

TEST(WorkerPool, CancelRemovesJobWaitingForCompletion) {
    CountingDispatcher dispatcher(1);
    std::atomic<bool> completed{false};
    auto job = std::make_shared<LambdaJob>([] {}, [&] { completed = true; });
    dispatcher.post(job);
    // The completion signal means the job now sits in the completion queue.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Polls the signal and does not call drain_until, which would complete the job before it could
    // be cancelled.
    while (dispatcher.pending_calls == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    // Stops the test if the wait timed out; going on would cancel a job that may not have run yet.
    ASSERT_EQ(dispatcher.pending_calls, 1);
    job->cancel();
    dispatcher.process_completions();
    EXPECT_FALSE(completed);

    // Posting again clears the cancelled flag.
    dispatcher.post(job);
    // The same object is posted a second time. If its cancelled state persisted, this would give
    // up after five seconds.
    EXPECT_TRUE(drain_until(dispatcher, [&] { return completed.load(); }));
}

namespace {
class FailureRecordingDispatcher : public JobDispatcher {
  public:
    using JobDispatcher::JobDispatcher;
    // Needs no lock, because the hook is called from process_completions on the test thread.
    std::vector<std::string> failures;

  protected:
    // Throws after recording, so process_completions has to contain a failure in the report as
    // well as one in the completion itself.
    void on_completion_failed(const std::string& what) override {
        failures.push_back(what);
        throw std::runtime_error("the report fails too");
    }
};
} // namespace

TEST(WorkerPool, FailingCompletionIsReportedAndTheRestOfItsBatchStillRuns) {
    FailureRecordingDispatcher dispatcher(1);
    std::vector<int> ran;
    dispatcher.post_completion(std::make_shared<LambdaJob>(nullptr, [&] { ran.push_back(1); }));
    dispatcher.post_completion(
        std::make_shared<LambdaJob>(nullptr, [] { throw std::runtime_error("bad completion"); }));
    dispatcher.post_completion(std::make_shared<LambdaJob>(nullptr, [&] { ran.push_back(3); }));
    dispatcher.post_completion(std::make_shared<LambdaJob>(nullptr, [] { throw 42; }));
    dispatcher.post_completion(std::make_shared<LambdaJob>(nullptr, [&] { ran.push_back(5); }));
    // Jobs 2 and 4 throw while 1, 3 and 5 record their numbers. An int carries no message, so its
    // report is the fixed text "Unknown exception".
    EXPECT_NO_THROW(dispatcher.process_completions());
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(dispatcher.failures,
              (std::vector<std::string>{"bad completion", "Unknown exception"}));

    // The dispatcher's lock was released: it keeps working.
    dispatcher.post_completion(std::make_shared<LambdaJob>(nullptr, [&] { ran.push_back(6); }));
    dispatcher.process_completions();
    EXPECT_EQ(ran.back(), 6);
}

namespace {
class CancelCountingJob : public Job {
  public:
    explicit CancelCountingJob(std::atomic<int>& cancels, std::atomic<int>& activity)
        : cancels_(cancels), activity_(activity) {}
    // The count shows that this override was reached; the base call does the actual cancelling.
    void cancel() override {
        ++cancels_;
        Job::cancel();
    }
    // Run and complete share one counter, since the test expects neither to happen.
    void run() override { ++activity_; }
    void complete() override { ++activity_; }

  private:
    std::atomic<int>& cancels_;
    std::atomic<int>& activity_;
};
} // namespace

TEST(WorkerPool, DestructionCancelsQueuedJobsThroughVirtualCancel) {
    std::atomic<int> cancels{0};
    std::atomic<int> activity{0};
    std::atomic<bool> blocker_completed{false};
    Gate started, release;
    // Declared outside the block because it is joined after the dispatcher is gone.
    std::thread releaser;
    {
        JobDispatcher dispatcher(1);
        dispatcher.post(std::make_shared<LambdaJob>(
            [&] {
                started.open();
                release.wait();
            },
            [&] { blocker_completed = true; }));
        started.wait();
        for (int i = 0; i < 3; ++i) {
            dispatcher.post(std::make_shared<CancelCountingJob>(cancels, activity));
        }
        // Let the running job end only once the destructor has started.
        releaser = std::thread([&] {
            // The gate has to be opened from another thread: this one is inside the destructor by
            // then, and the blocked job ignores interruption.
            std::this_thread::sleep_for(50ms);
            release.open();
        });
    }
    releaser.join();
    // One call for each of the three queued jobs. The blocker had already left the queue and has a
    // different type, so it is not counted.
    EXPECT_EQ(cancels, 3);
    EXPECT_EQ(activity, 0);
    EXPECT_FALSE(blocker_completed);
}

TEST(WorkerPool, DestructionInterruptsRunningJob) {
    std::atomic<bool> interrupted{false};
    Gate started;
    const auto before = std::chrono::steady_clock::now();
    {
        // With two threads, one sleeps in the job and the other is idle, so destruction has to end
        // both.
        JobDispatcher dispatcher(2);
        dispatcher.post(std::make_shared<LambdaJob>(
            [&] {
                started.open();
                try {
                    boost::this_thread::sleep(boost::posix_time::seconds(30));
                } catch (const boost::thread_interrupted&) {
                    interrupted = true;
                }
            },
            nullptr));
        started.wait();
    }
    // Read right after the block, so the destructor must have waited for the interrupted body.
    EXPECT_TRUE(interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
}

TEST(WorkerPool, CancelAndMoveToFrontNeedSharedOwnership) {
    // A job on the stack has no shared_ptr owner, so obtaining a shared pointer to itself throws
    // bad_weak_ptr.
    Job unowned;
    EXPECT_THROW(unowned.cancel(), std::bad_weak_ptr);
    EXPECT_THROW(unowned.move_to_front(), std::bad_weak_ptr);
    // Never posted: nothing to do.
    auto unposted = std::make_shared<Job>();
    EXPECT_NO_THROW(unposted->cancel());
    EXPECT_NO_THROW(unposted->move_to_front());
}

// interrupt never waits: a running job that ignores interruption is left
// running and completes as usual; a queued one leaves the queue at once and
// neither runs nor completes; a job already done answers true.
TEST(WorkerPool, InterruptDoesNotWaitForTheRunningJob) {
    JobDispatcher dispatcher(1);
    Gate started;
    Gate release;
    std::atomic<int> completed{0};
    auto running = std::make_shared<LambdaJob>(
        [&] {
            started.open();
            release.wait();
        },
        [&] { ++completed; });
    std::atomic<bool> queuedRan{false};
    auto queued = std::make_shared<LambdaJob>([&] { queuedRan = true; }, [&] { ++completed; });
    dispatcher.post(running);
    dispatcher.post(queued);
    started.wait();

    // False means still running: the body is held by the release gate, which is opened only after
    // both interrupt calls.
    EXPECT_FALSE(dispatcher.interrupt(running));
    EXPECT_TRUE(dispatcher.interrupt(queued));
    release.open();
    ASSERT_TRUE(drain_until(dispatcher, [&] { return completed.load() == 1; }));
    // One more drain, so that a wrong completion of the queued job would raise the count to 2 and
    // be noticed.
    dispatcher.process_completions();
    EXPECT_EQ(completed.load(), 1);
    EXPECT_FALSE(queuedRan.load());
    EXPECT_TRUE(dispatcher.interrupt(running));
}
