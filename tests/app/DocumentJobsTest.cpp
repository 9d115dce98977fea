// Document jobs on the dispatcher: the completion runs exactly once, with the
// job when it finished and with null when it was cancelled, whatever moment
// the cancel comes at; and the engine jobs' bodies against the real engine.
#include "GateJob.h"
#include "app/JobDispatcher.h"
#include "app/TSPreflightEngineJob.h"

#include "PDFPreflight.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using apptest::GateJob;
using apptest::waitFor;

// Waits until the dispatcher's one worker has started a job posted now, so
// it has finished with everything posted before it, its completion queued.
void waitForWorkerPast(JobDispatcher& dispatcher) {
    auto sentinel = std::make_shared<GateJob>(TSAsyncJob::Completion());
    sentinel->released = true;
    dispatcher.post(sentinel);
    waitFor([&] { return sentinel->started.load(); });
}

struct Calls {
    std::vector<TSAsyncJob*> seen;
    TSAsyncJob::Completion record() {
        return [this](TSAsyncJob* job) { seen.push_back(job); };
    }
};

} // namespace

TEST(DocumentJobs, CancelAtEveryMomentCompletesExactlyOnce) {
    enum Moment { Queued, Running, FinishedNotDrained, Drained };
    for (Moment moment : {Queued, Running, FinishedNotDrained, Drained}) {
        SCOPED_TRACE(moment);
        Calls calls;
        JobDispatcher dispatcher(1);
        // One worker: a blocker keeps it busy while the job under test waits.
        auto blocker = std::make_shared<GateJob>(TSAsyncJob::Completion());
        auto job = std::make_shared<GateJob>(calls.record());
        int finishedSignals = 0;
        job->finished.connect([&] { ++finishedSignals; });
        dispatcher.post(blocker);
        dispatcher.post(job);
        waitFor([&] { return blocker->started.load(); });
        if (moment != Queued) {
            blocker->released = true;
            waitFor([&] { return job->started.load(); });
        }
        if (moment == FinishedNotDrained || moment == Drained) {
            job->released = true;
            // The worker queues the job's completion before it takes the
            // next job: once that one starts, the completion is queued.
            waitForWorkerPast(dispatcher);
        }
        if (moment == Drained)
            dispatcher.process_completions();
        job->cancel();
        blocker->released = true;
        // Whatever the worker still had to do with the blocker and the job
        // is done once a job posted after them starts.
        waitForWorkerPast(dispatcher);
        dispatcher.process_completions();
        job->cancel(); // a second cancel changes nothing

        ASSERT_EQ(calls.seen.size(), 1u);
        if (moment == Drained) {
            EXPECT_EQ(calls.seen[0], job.get());
            EXPECT_EQ(finishedSignals, 1);
        } else {
            EXPECT_EQ(calls.seen[0], nullptr);
            EXPECT_EQ(finishedSignals, 0);
        }
        EXPECT_EQ(job->ran.load(), moment == FinishedNotDrained || moment == Drained);
    }
}

TEST(DocumentJobs, FinishedRunsSlotsOnceThenDisconnectsAndEmptyCompletionIsSkipped) {
    JobDispatcher dispatcher(2);
    auto job = std::make_shared<GateJob>(TSAsyncJob::Completion());
    job->released = true;
    int finished = 0;
    job->finished.connect([&] { ++finished; });
    job->progress.connect([](int, int) {});
    dispatcher.post(job);
    // Drained until the worker has queued the completion.
    waitFor([&] {
        dispatcher.process_completions();
        return finished == 1;
    });
    EXPECT_NO_THROW(dispatcher.process_completions());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(job->finished.empty());
    EXPECT_TRUE(job->progress.empty());
    job->emitFinished();
    EXPECT_EQ(finished, 1);
}

TEST(DocumentJobs, TheDispatcherIsNamedWhileItExists) {
    EXPECT_EQ(currentJobDispatcher(), nullptr);
    {
        JobDispatcher dispatcher(-1);
        EXPECT_EQ(currentJobDispatcher(), &dispatcher);
        EXPECT_GE(dispatcher.thread_count(), 2u);
    }
    EXPECT_EQ(currentJobDispatcher(), nullptr);
}

namespace {

WEffectiveProfileT checkProfile() {
    auto profile = std::make_shared<umessage>();
    const bool read =
        profile->read_file(UFileSpecCore(ustring(TS_TEST_DATA_DIR "/preflight/checks-1.mvs")));
    EXPECT_TRUE(read) << "tests/data/preflight/checks-1.mvs is missing";
    auto ticket = std::make_shared<umessage>();
    ticket->append<umessage>("mvs", umessage_details::type_message, profile, true);
    return WEffectiveProfileT(ticket);
}

const UFileSpecCore kSample(ustring(TS_TEST_DATA_DIR "/pdf/xref_classic.pdf"));

} // namespace

TEST(DocumentJobs, EngineJobsRunTheEngineOnPrivateCopies) {
    InitPDFPreflight();
    const WEffectiveProfileT profile = checkProfile();
    ASSERT_TRUE(std::filesystem::exists(kSample.native_path()));

    TSCheckMediaJob check(TSAsyncJob::Completion(), umessage(), kSample, profile, UFileSpecCore());
    // The job's profile is its own: a later change of the document's does
    // not reach it.
    profile.message()->add_string("late", ustring("change"));
    EXPECT_FALSE(check.profile.record()->has_field("late"));
    int progressCalls = 0;
    check.progress.connect([&](int done, int total) {
        ++progressCalls;
        EXPECT_EQ(done, 0);
        EXPECT_EQ(total, 1000);
    });
    check.do_run();
    EXPECT_EQ(progressCalls, 1);
    umessage report;
    check.takeReport(report);
    EXPECT_TRUE(check.report.empty());
    EXPECT_FALSE(report.has_field("error"));
    EXPECT_TRUE(report.has_field("checkReport")) << report;

    // The fix job carries the check report in its profile copy, replacing an
    // earlier one.
    profile.message()->add_string("previous_report", ustring("stale"));
    TSFixMediaJob fix(TSAsyncJob::Completion(), umessage(), kSample, UFileSpecCore(), report,
                      profile, UFileSpecCore());
    uint64_t count = 0;
    ASSERT_TRUE(fix.profile.record()->value_count("previous_report", count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(fix.profile.record()->get_message("previous_report"), report);
}

TEST(DocumentJobs, FailuresAreRecordedOrLoggedNeverThrown) {
    InitPDFPreflight();
    const WEffectiveProfileT profile = checkProfile();
    const UFileSpecCore missing(ustring("/nonexistent/folder/none.pdf"));

    TSCheckMediaJob check(TSAsyncJob::Completion(), umessage(), missing, profile, UFileSpecCore());
    EXPECT_NO_THROW(check.runGuarded());
    EXPECT_TRUE(check.report.has_field("error") || check.report.has_field("exception"))
        << check.report;

    umessage given;
    given.add_string("kept", ustring("as given"));
    TSPostProcessMediaJob post(TSAsyncJob::Completion(), UFileSpecCore(), 0, umessage(), missing,
                               profile, UFileSpecCore(), given, UFileSpecCore());
    EXPECT_NO_THROW(post.runGuarded());
    EXPECT_TRUE(post.outputNames.empty());
    EXPECT_EQ(post.report.string_value("kept"), ustring("as given"));
}

TEST(DocumentJobs, AFinalCheckWritesItsTestCaseAndTheFixAfterOneDoes) {
    InitPDFPreflight();
    const WEffectiveProfileT profile = checkProfile();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("jobs-testcase-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const UFileSpecCore archive(ustring((folder / "case.tar").string()));

    // The sample checks clean of fixes: the check is final and archives.
    TSCheckMediaJob check(TSAsyncJob::Completion(), umessage(), kSample, profile, archive);
    check.do_run();
    ASSERT_FALSE(check.report.bool_at_path_or("checkReport/needFixes", true));
    EXPECT_TRUE(std::filesystem::exists(folder / "case.tar"));
    std::filesystem::remove(folder / "case.tar");

    // A fix job archives with the check report it was given.
    TSFixMediaJob fix(TSAsyncJob::Completion(), umessage(), kSample,
                      UFileSpecCore(ustring(folder.string())), check.report, profile, archive);
    fix.do_run();
    EXPECT_TRUE(std::filesystem::exists(folder / "case.tar"));
    EXPECT_TRUE(fix.report.has_field("previous_report")) << fix.report;
    std::filesystem::remove_all(folder);
}
