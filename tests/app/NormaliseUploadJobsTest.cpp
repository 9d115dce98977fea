// The normalisation and upload jobs on the job dispatcher: the upload job
// against the loopback page store (the first failure ends it; a retry sends
// only what the store lacks), the normalisation job with a scripted
// normaliser, and Ghostscript's normaliser on EPS files that Ghostscript
// itself wrote.
#include "app/JobDispatcher.h"
#include "app/JobNormalizer.h"
#include "app/TSNormaliseUploadJobs.h"
#include "app_fixture.h"
#include "peers/PageStorePeer.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace {

using apptest::AppWorld;
using peers::PageStorePeer;
using peers::PageStoreReply;

// Posts the job, waits for its body and runs the completions; answers what
// the completion was called with.
TSAsyncJob* runOnDispatcher(const std::shared_ptr<TSAsyncJob>& job, TSAsyncJob** seen) {
    // The completion is run by process_completions on the test's own thread, so *seen needs no
    // lock. After about 30 seconds the wait gives up and returns null, which the callers'
    // comparison with job.get() turns into a failure.
    JobDispatcher dispatcher(1);
    dispatcher.post(job);
    for (int i = 0; i < 30000 && !*seen; ++i) {
        dispatcher.process_completions();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return *seen;
}

// Points the configured upload and notify addresses at the loopback store and lays out three files
// of 300 bytes, each filled with its own first letter. Completions capture this object, so it must
// outlive its jobs.
struct SendWorld {
    explicit SendWorld(PageStorePeer::Script script) : peer(std::move(script)) {
        setConfigValue("VMOLUPLOADURL", peer.uploadURL().c_str());
        setConfigValue("VMOLNOTIFYURL", peer.notifyURL().c_str());
        folder = world.scratch.folder("output");
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
            world.scratch.write(std::string("output/") + name, std::string(300, name[0]));
    }

    std::shared_ptr<TSSendFileJob> job(const TSSendFileJob::FileNames& names) {
        return std::make_shared<TSSendFileJob>([this](TSAsyncJob* j) { seen = j ? j : seen; },
                                               UFileSpecCore(folder.c_str()), names, true);
    }

    // How often the store completed each file name.
    std::map<std::string, int> delivered() const {
        // Counts notified files alone, so one whose segments arrived without the final notify is
        // absent. The same name under two ids counts 2, so a count of 1 also shows that the file
        // was not completed twice.
        std::map<std::string, int> count;
        for (const auto& [id, file] : peer.files())
            if (file.notified)
                ++count[file.name];
        return count;
    }

    AppWorld world;
    PageStorePeer peer;
    std::string folder;
    TSAsyncJob* seen = nullptr;
};

TEST(SendFileJob, UploadsInOrderAndTheFirstFailureEndsTheJob) {
    struct Case {
        const char* name;
        TSSendFileJob::FileNames files;
        const char* failingFile; // its first segment gets code 12
        int failed;
        const char* message;
        bool retry;
        std::map<std::string, int> delivered;
        std::size_t sentCount;
    };
    // In the second case b.pdf is refused with code 12, which the job reports as badCRC and as
    // worth a retry. Only a.pdf has been delivered by then, so sentCount is 1.
    const Case cases[] = {
        {"all three",
         {"a.pdf", "b.pdf", "c.pdf"},
         "",
         0,
         "",
         false,
         {{"a.pdf", 1}, {"b.pdf", 1}, {"c.pdf", 1}},
         3},
        {"the second fails",
         {"a.pdf", "b.pdf", "c.pdf"},
         "b.pdf",
         1,
         "badCRC",
         true,
         {{"a.pdf", 1}},
         1},
        {"nothing to send", {}, "", 0, "", false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failing = c.failingFile;
        SendWorld send([failing](const peers::PageStoreRequest& r, int) {
            return r.field("filename") == failing ? PageStoreReply::code(12)
                                                  : PageStoreReply::code(0);
        });
        auto job = send.job(c.files);
        int reports = 0;
        job->progress.connect([&reports](int, int) { ++reports; });
        ASSERT_EQ(runOnDispatcher(job, &send.seen), job.get());
        EXPECT_EQ(job->failed, c.failed);
        EXPECT_EQ(job->message.str(), c.message);
        EXPECT_EQ(job->retryPossible, c.retry);
        EXPECT_EQ(job->sentCount, c.sentCount);
        EXPECT_EQ(send.delivered(), c.delivered);
        EXPECT_EQ(send.peer.problems(), "");
        // The third file is never attempted after the second failed.
        for (const auto& r : send.peer.requests())
            EXPECT_NE(r.field("filename"), failing.empty() ? "-" : "c.pdf");
        // A job without files completes without a single progress call; the others must report at
        // least once.
        EXPECT_EQ(reports > 0, !c.files.empty());
    }
}

TEST(SendFileJob, RetrySendsOnlyWhatThePageStoreLacks) {
    // The first notify of b.pdf is refused with "try again"; later requests
    // are accepted.
    std::atomic<bool> refused{false};
    // exchange(true) returns the old value: the first notify of b.pdf sees false and is refused,
    // later ones see true and pass. It stands last in the condition so that requests for other
    // files or operations do not use up the refusal.
    SendWorld send([&refused](const peers::PageStoreRequest& r, int) {
        if (r.field("filename") == "b.pdf" && r.field("operation") == "notify" &&
            !refused.exchange(true))
            return PageStoreReply::code(50);
        return PageStoreReply::code(0);
    });
    auto first = send.job({"a.pdf", "b.pdf", "c.pdf"});
    ASSERT_EQ(runOnDispatcher(first, &send.seen), first.get());
    EXPECT_EQ(first->failed, 1);
    EXPECT_EQ(first->message.str(), "tryAgain");
    EXPECT_TRUE(first->retryPossible);

    // The retry needs a pointer of its own: send.seen already holds the first job, so waiting on
    // it would end at once.
    TSAsyncJob* seenRetry = nullptr;
    auto retry = TSSendFileJob::retryOf(*first, [&seenRetry](TSAsyncJob* j) { seenRetry = j; });
    // a.pdf is complete and drops out. b.pdf was refused at its notify, so it has to be sent again
    // together with c.pdf, which comes after the failure.
    EXPECT_EQ(retry->fileNames, (TSSendFileJob::FileNames{"b.pdf", "c.pdf"}));
    EXPECT_EQ(retry->sendNow, first->sendNow);
    ASSERT_EQ(runOnDispatcher(retry, &seenRetry), retry.get());
    EXPECT_EQ(retry->failed, 0) << retry->message.str();
    // Every file is complete at the store exactly once.
    EXPECT_EQ(send.delivered(),
              (std::map<std::string, int>{{"a.pdf", 1}, {"b.pdf", 1}, {"c.pdf", 1}}));
    EXPECT_EQ(send.peer.problems(), "");
}

// ---- normalisation ------------------------------------------------------------------

// A scripted normaliser: reports half-way, then answers, throws or waits
// (interruptibly) until the job is cancelled.
class FakeNormalizer : public AJobNormalizer {
  public:
    enum Act { Answer, ThrowStd, Stall };
    // Only Stall writes to running, so the other acts accept null. The reason is stored whatever
    // the code is, which lets a test pair a reason with a success.
    FakeNormalizer(Act act, int code, std::atomic<bool>* running, std::string reason = {})
        : mAct(act), mCode(code), mRunning(running) {
        mFailureReason = std::move(reason);
    }
    int Normalize() override {
        progress(500, 1000);
        if (mAct == ThrowStd)
            throw std::runtime_error("normaliser broke");
        // The flag is raised before the loop, so a test that sees it knows the body is there to be
        // cancelled. interruption_point throws once the thread is interrupted, and that is the
        // only way out of the loop; the std sleep alone would not notice the interruption.
        if (mAct == Stall) {
            *mRunning = true;
            for (;;) {
                boost::this_thread::interruption_point();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return mCode;
    }

  private:
    Act mAct;
    int mCode;
    std::atomic<bool>* mRunning;
};

// Input for a normalisation job: a temporary folder and, inside it, an exported file without
// extension. The tests expect the output beside it, with .pdf appended to the name.
struct NormaliseWorld {
    NormaliseWorld() {
        data.tempFolder = UFileSpecCore(world.scratch.folder("ex1").c_str());
        data.exportedFileSpec = UFileSpecCore(world.scratch.file("ex1/EPS Export").c_str());
    }
    // The factory is global and the tests' factories capture locals by reference, so it must be
    // cleared before another test runs a job. With none set the job uses GhostscriptNormalizer,
    // which the Ghostscript tests rely on.
    ~NormaliseWorld() { setJobNormalizerFactory({}); }

    std::shared_ptr<TSPreprocessMediaJob> job() {
        return std::make_shared<TSPreprocessMediaJob>(
            [this](TSAsyncJob* j) {
                ++completions;
                seen = j;
            },
            data, WEffectiveProfileT(std::make_shared<umessage>()));
    }

    AppWorld world;
    PluginData data;
    TSAsyncJob* seen = nullptr;
    int completions = 0;
};

TEST(PreprocessMediaJob, ResultComesFromTheNormaliserAndAnExceptionGivesMinusTwo) {
    struct Case {
        const char* name;
        FakeNormalizer::Act act;
        int code;
        int result;
        const char* given; // the normaliser's failure reason
        const char* reason;
    };
    // The normaliser's code is passed on unchanged, even 7, and a standard exception becomes -2. A
    // reason is kept beside a failure but dropped on success: "stale" with code 0 gives an empty
    // one.
    const Case cases[] = {
        {"success", FakeNormalizer::Answer, 0, 0, "", ""},
        {"not started", FakeNormalizer::Answer, -1, -1, "", ""},
        {"the normaliser's own code", FakeNormalizer::Answer, 7, 7, "", ""},
        {"standard exception", FakeNormalizer::ThrowStd, 0, -2, "", ""},
        {"a failure with the converter's reason", FakeNormalizer::Answer, -1, -1,
         "/undefined in foo", "/undefined in foo"},
        {"a success keeps no reason", FakeNormalizer::Answer, 0, 0, "stale", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NormaliseWorld normalise;
        std::string givenOutput;
        setJobNormalizerFactory(
            [&](const PluginData& data, const UFileSpecCore& output, const WEffectiveProfileT&) {
                givenOutput = output.path().str();
                EXPECT_EQ(data.tempFolder.path(), normalise.data.tempFolder.path());
                return std::make_unique<FakeNormalizer>(c.act, c.code, nullptr, c.given);
            });
        auto job = normalise.job();
        std::vector<std::pair<int, int>> reports;
        job->progress.connect([&reports](int d, int t) { reports.emplace_back(d, t); });
        ASSERT_EQ(runOnDispatcher(job, &normalise.seen), job.get());
        EXPECT_EQ(job->result, c.result);
        EXPECT_EQ(job->reason.str(), c.reason);
        const std::string expected = normalise.world.scratch.file("ex1/EPS Export.pdf");
        EXPECT_EQ(job->outputFile.path().str(), expected);
        EXPECT_EQ(givenOutput, expected);
        // The fake reports once before any outcome, so this single pair is expected even where the
        // job fails, and unchanged in scale.
        EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{500, 1000}}));
    }
}

TEST(PreprocessMediaJob, CancelStopsAStalledNormaliser) {
    NormaliseWorld normalise;
    std::atomic<bool> running{false};
    setJobNormalizerFactory(
        [&](const PluginData&, const UFileSpecCore&, const WEffectiveProfileT&) {
            return std::make_unique<FakeNormalizer>(FakeNormalizer::Stall, 0, &running);
        });
    auto job = normalise.job();
    // runOnDispatcher does not fit here: it waits for a job pointer, and a cancelled job completes
    // with null.
    JobDispatcher dispatcher(1);
    dispatcher.post(job);
    for (int i = 0; i < 5000 && !running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(running);
    job->cancel(); // returns once the body has left
    // Running the completions after the cancel must not add a second call: the count stays at 1.
    dispatcher.process_completions();
    EXPECT_EQ(normalise.completions, 1);
    EXPECT_EQ(normalise.seen, nullptr);
}

// ---- Ghostscript ------------------------------------------------------------------------

// An EPS of the given size in points, written by Ghostscript's EPS writer.
std::string makeEps(const apptest::Scratch& scratch, const std::string& name, int width,
                    int height) {
    // The rectangle fills the whole page, so the bounding box that the EPS writer finds from the
    // marks equals the page, and the PDF made from it later measures width x height.
    const std::string ps =
        scratch.write(name + ".ps", "%!PS\n<< /PageSize [" + std::to_string(width) + " " +
                                        std::to_string(height) +
                                        "] >> setpagedevice\n0 0.5 1 0 setcmykcolor 0 0 " +
                                        std::to_string(width) + " " + std::to_string(height) +
                                        " rectfill\n"
                                        "showpage\n");
    const std::string eps = scratch.file(name);
    const auto run = apptest::tool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                    "-sDEVICE=eps2write", "-sOutputFile=" + eps, ps});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return eps;
}

struct GhostscriptWorld : NormaliseWorld {
    // The program and the time limit are static and would carry over into later tests, so both are
    // set back here.
    ~GhostscriptWorld() {
        GhostscriptNormalizer::setProgram("/usr/bin/gs");
        GhostscriptNormalizer::setTimeLimit(std::chrono::minutes(10));
    }
    // A stand-in converter that notes its process id and never finishes.
    std::string sleeper() {
        // $$ is the shell's process id, and exec replaces the shell by sleep under that same id,
        // so the file names the very process that has to be killed. The 30 seconds are far beyond
        // the time limit set for it but still end a forgotten process.
        const std::string path = world.scratch.write(
            "sleeper.sh",
            "#!/bin/sh\necho $$ > \"" + world.scratch.file("sleeper.pid") + "\"\nexec sleep 30\n");
        ::chmod(path.c_str(), 0700);
        return path;
    }
};

TEST(GhostscriptNormaliser, ConvertsEpsAndReportsWhatWentWrong) {
    struct Case {
        const char* name;
        const char* input;   // "eps": a real EPS; "text": not PostScript; "undefined":
                             // PostScript that calls an undefined name
        const char* program; // "" the real one, "sleeper", "missing"
        int result;
        const char* reason; // Ghostscript's
    };
    // Ghostscript runs plain text as PostScript too: its first word, plain, is no known name,
    // hence "/undefined in plain". A converter that cannot be started gives -1 and one stopped by
    // the time limit -2, both without a reason.
    const Case cases[] = {
        {"EPS of 200 x 100 pt", "eps", "", 0, ""},
        {"not PostScript", "text", "", -1, "/undefined in plain"},
        {"an undefined name", "undefined", "", -1, "/undefined in foo"},
        {"converter missing", "eps", "missing", -1, ""},
        {"converter past the time limit", "eps", "sleeper", -2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GhostscriptWorld gs;
        // The export is named as the plug-in names it, without extension.
        const std::string input = gs.world.scratch.file("ex1/EPS Export");
        if (std::string(c.input) == "eps")
            std::rename(makeEps(gs.world.scratch, "made.eps", 200, 100).c_str(), input.c_str());
        else if (std::string(c.input) == "undefined")
            gs.world.scratch.write("ex1/EPS Export", "%!PS\nfoo\nshowpage\n");
        else
            gs.world.scratch.write("ex1/EPS Export", "plain text, no PostScript\n");
        if (std::string(c.program) == "missing")
            GhostscriptNormalizer::setProgram(gs.world.scratch.file("no-such-gs"));
        if (std::string(c.program) == "sleeper") {
            GhostscriptNormalizer::setProgram(gs.sleeper());
            GhostscriptNormalizer::setTimeLimit(std::chrono::milliseconds(300));
        }
        // A stale output of an earlier run must not pass for this one's.
        gs.world.scratch.write("ex1/EPS Export.pdf", "%PDF stale");

        auto job = gs.job();
        ASSERT_EQ(runOnDispatcher(job, &gs.seen), job.get());
        EXPECT_EQ(job->result, c.result);
        EXPECT_EQ(job->reason.str(), c.reason);
        const std::string pdf = gs.world.scratch.file("ex1/EPS Export.pdf");
        // The page size proves that a new PDF replaced the stale one. After a failure the stale
        // file has to be gone as well, because a PDF at that path would look like a result.
        if (c.result == 0) {
            const auto info = apptest::tool({"pdfinfo", pdf});
            EXPECT_NE(info.output.find("Page size:       200 x 100 pts"), std::string::npos)
                << info.output;
        } else {
            EXPECT_FALSE(apptest::exists(pdf));
        }
    }
}

TEST(GhostscriptNormaliser, ArgumentsKeepFileNamesOutOfOptionsAndPageTemplates) {
    PluginData data;
    data.exportedFileSpec = UFileSpecCore("/tmp/ex/ad.eps");
    // Ranges of two pages and one page make three inputs: the export's own name, then #2 and #3,
    // counted on across the ranges. The page number 5 does not enter the names.
    data.exportRanges.ranges = {BPageRange(0, 1, 2), BPageRange(0, 5, 1)};
    // Ghostscript reads %d in an output name as the page number, so the percent sign has to be
    // doubled: 100%d.pdf is passed as 100%%d.pdf.
    GhostscriptNormalizer normalizer(data, UFileSpecCore("/tmp/ex/100%d.pdf"));
    const std::vector<std::string> argv = normalizer.arguments();
    // Seven entries: the output option and three pairs of -f and a file name. After -f Ghostscript
    // takes the next argument as a file, even if it begins with a dash.
    const std::vector<std::string> tail(argv.end() - 7, argv.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"-sOutputFile=/tmp/ex/100%%d.pdf", "-f", "/tmp/ex/ad.eps",
                                        "-f", "/tmp/ex/ad.eps#2", "-f", "/tmp/ex/ad.eps#3"}));
    EXPECT_NE(std::find(argv.begin(), argv.end(), "-dSAFER"), argv.end());
}

TEST(GhostscriptNormaliser, CancelKillsTheConverter) {
    GhostscriptWorld gs;
    GhostscriptNormalizer::setProgram(gs.sleeper());
    auto job = gs.job();
    JobDispatcher dispatcher(1);
    std::atomic<bool> started{false};
    job->progress.connect([&started](int, int) { started = true; });
    dispatcher.post(job);
    for (int i = 0; i < 5000 && !started; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(started);
    std::string pid;
    // The shell creates the file before echo fills it, so its existence is not enough: wait until
    // it has content.
    for (int i = 0; i < 5000 && pid.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pid = apptest::readFile(gs.world.scratch.file("sleeper.pid"));
    }
    ASSERT_FALSE(pid.empty());
    // Signal 0, used below, delivers nothing and just asks whether the process exists. A killed
    // child that nobody has waited for would still answer 0, so a nonzero result shows that it was
    // reaped too.
    job->cancel(); // returns once the body has left
    // The converter is gone (killed and reaped), not left sleeping.
    EXPECT_NE(::kill(std::stoi(pid), 0), 0);
    // No process_completions call comes before this: the one completion, with null, has been made
    // by the time cancel() returns.
    EXPECT_EQ(gs.completions, 1);
    EXPECT_EQ(gs.seen, nullptr);
}

} // namespace
