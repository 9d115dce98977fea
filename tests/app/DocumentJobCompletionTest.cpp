// The document's job completions, driven through a headless view: the
// states a check, fix, normalisation, post-processing and upload lead to,
// the automatic fix, delivering the post-processed files into the accept
// folder (asked once on a clash, replaced only when every new file is
// whole), and completions that reach a destroyed document.
#include "JobListSessionDouble.h"
#include "ScriptedDocumentView.h"
#include "app_fixture.h"

#include "app/JobDispatcher.h"
#include "app/PluginData.h"
#include "app/TSDocument.h"
#include "app/TSNormaliseUploadJobs.h"
#include "app/TSPreflightEngineJob.h"
#include "peers/PageStorePeer.h"
#include "tsdb/shared_database.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace document_job_completion_test {

namespace {

namespace fs = std::filesystem;
using apptest::DocumentViewScope;
using apptest::ScriptedDocumentView;

// Parse errors are reported with EXPECT, not thrown, so the caller goes on with whatever the read
// left in the message. A typo in a report literal therefore shows up here first, with its text,
// and then as wrong states further down.
umessage messageOf(const std::string& json) {
    umessage message;
    std::istringstream in(json);
    ustring error;
    EXPECT_TRUE(message.read(in, error)) << error.str() << " in " << json;
    return message;
}

void setPreference(const char* key, const char* value) {
    TSPreferences::instance().setValue(key, ustring(value));
}

// Matches the whole recorded string, arguments included. "askRetryUpload tryAgain 1" is found only
// if message and flag both agree, so an EXPECT_FALSE on this function proves little unless the
// spelling is exactly the one the view records.
bool called(const ScriptedDocumentView& view, const std::string& call) {
    return std::count(view.calls.begin(), view.calls.end(), call) > 0;
}

int callCount(const ScriptedDocumentView& view, const std::string& call) {
    return static_cast<int>(std::count(view.calls.begin(), view.calls.end(), call));
}

// Holds one document and its headless view for the tests. The jobs run no engine: a test fills in
// a job's result by hand and then calls emitFinished() or cancel(), which run the document's
// completion before they return. The states and calls can be compared on the very next line.
class JobCompletion : public ::testing::Test {
  protected:
    // The document gets no database reader here; tests that depend on the user's rights build
    // their own document. The view is the one the document's constructor just made through the
    // view scope, which is why it is fetched after the document.
    void SetUp() override {
        document = std::make_unique<TSDocument>(nullptr);
        view = views.last;
        ASSERT_NE(view, nullptr);
        input = world.scratch.write("ad.pdf", "%PDF-1.4 input\n");
        document->inputFile = UFileSpecCore(input.c_str());
    }

    // Ends the engine job with the report (as the dispatcher would).
    template <class Job> void finish(Job& job, const std::string& reportJson) {
        umessage report = messageOf(reportJson);
        // The report has to be in the job before emitFinished(), because the completion reads it
        // while that call is running.
        job.takeReport(report);
        job.emitFinished();
    }

    // Builds the check directly instead of opening a file, so a test can choose the test case
    // path. An empty path means a plain check. The completion goes through completionFor(), so it
    // is bound to this document in the same form the other hand-made jobs here use.
    std::shared_ptr<TSCheckMediaJob> checkJob(const std::string& testCasePath = "") {
        return std::make_shared<TSCheckMediaJob>(
            document->completionFor([](TSDocument& d, TSAsyncJob* j) { d.onCheckFinished(j); }),
            umessage(), document->inputFile, document->effectiveProfile,
            UFileSpecCore(testCasePath.c_str()));
    }

    // The job the view was last given, as the type the test expects.
    template <class Job> std::shared_ptr<Job> lastJob() {
        // Guards back(), which is undefined on an empty vector. A job of another type also gives
        // null through the cast, so one null check in the test covers both "no job" and "wrong
        // job".
        if (view->jobs.empty())
            return nullptr;
        return std::dynamic_pointer_cast<Job>(view->jobs.back());
    }

    // Starts the post-processing into folder with the delivery mode and
    // answers its job, whose output folder holds the named files.
    std::shared_ptr<TSPostProcessMediaJob> postProcessed(const std::string& folder, int mode,
                                                         const std::vector<std::string>& names) {
        // Each run starts from an empty output folder.
        UFileSpecCore output = document->workFolder;
        output.append(ustring("output"));
        std::error_code ignored;
        // The error_code overload does not throw. Clearing matters for tests that post-process
        // several times with one document: a file left from an earlier round could otherwise stand
        // in for one the current round failed to make.
        fs::remove_all(output.path_text().str(), ignored);
        // Set before postProcess(). In the tests below, mode 1 leads on to an upload, while 3 and
        // 4 copy into the given folder and finish there.
        document->deliveryMode = mode;
        document->postProcess(UFileSpecCore(folder.c_str()), ustring("ad.pdf"));
        auto job = lastJob<TSPostProcessMediaJob>();
        EXPECT_NE(job, nullptr);
        if (!job)
            return job;
        // Names and files are added after postProcess() because the output folder is known only
        // from the job. The text differs by name ("made ad_1.pdf"), so a mixed-up copy would be
        // noticed, and the temporary stream closes at the end of its statement, so the file is
        // complete before the job ends.
        for (const std::string& name : names) {
            job->outputNames.push_back(ustring(name));
            std::ofstream(fs::path(job->outputFolder.path_text().str()) / name)
                << "made " << name << "\n";
        }
        return job;
    }

    // Declaration order matters: members are destroyed in reverse, so the document goes first,
    // then the view scope, and the application world last.
    apptest::AppWorld world;
    DocumentViewScope views;
    std::unique_ptr<TSDocument> document;
    // Not owned here. The view goes with the document, so this pointer must not be used once the
    // document has been reset.
    ScriptedDocumentView* view = nullptr;
    std::string input;
};

std::string readAll(const fs::path& path) {
    return apptest::readFile(path.string());
}

// ---- check and fix ----------------------------------------------------------------

TEST_F(JobCompletion, CheckEndsInTheStateItsReportCalls) {
    struct Case {
        const char* name;
        std::string report;
        const char* optimise;
        std::string testCase;
        std::vector<int> states;
        bool shown; // the checked input is shown with the output profile
    };
    // The rows also fix which finding wins. Faults beat needFixes even with the automatic fix
    // switched on, and an exception or error beats an empty check report. A test case path starts
    // the fix although the preference is "false".
    const std::vector<Case> cases = {
        {"fixable, automatic",
         R"({"checkReport":{"needFixes":true}})",
         "true",
         "",
         {10, 11},
         false},
        {"fixable, by hand", R"({"checkReport":{"needFixes":true}})", "false", "", {10}, false},
        {"fixable, test case",
         R"({"checkReport":{"needFixes":true}})",
         "false",
         "/t/x.tgz",
         {10, 11},
         false},
        {"faults",
         R"({"checkReport":{"hasFaults":true,"needFixes":true}})",
         "true",
         "",
         {12},
         false},
        {"exception", R"({"exception":["unreadable"],"checkReport":{}})", "true", "", {13}, false},
        {"error", R"({"error":["no engine"]})", "true", "", {13}, false},
        {"soft proof", R"({"checkReport":{"needSoftProof":true}})", "true", "", {14}, true},
        {"clean", R"({"checkReport":{}})", "true", "", {15}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one document and view, so what the previous row recorded is dropped
        // first. Without this the state lists would grow from row to row and the job count below
        // would include earlier fixes.
        view->states.clear();
        view->calls.clear();
        view->jobs.clear();
        document->fixReport.clear();
        // Has to be in place before the job ends, since the completion decides there whether a fix
        // follows. For the first row "true" gives the states 10 and 11 and one fix job; with
        // "false" the second row stops at 10 with none.
        setPreference("OptimiseAutomatically", c.optimise);
        auto job = checkJob(c.testCase);
        finish(*job, c.report);
        EXPECT_EQ(view->states, c.states);
        // Compares in both directions: the rows that are not shown also fail if the view was asked
        // to show the input.
        EXPECT_EQ(called(*view, "showInputFile " + input + " 0 1"), c.shown);
        const bool fixing = c.states.back() == kStateFixing;
        ASSERT_EQ(view->jobs.size(), fixing ? 1u : 0u);
        if (fixing) {
            auto fix = lastJob<TSFixMediaJob>();
            ASSERT_NE(fix, nullptr);
            // The path travels from the check job through the completion into the fix job:
            // "/t/x.tgz" for the test case row, empty for the automatic fix.
            EXPECT_EQ(fix->testCasePath.path_text().str(), c.testCase);
            EXPECT_EQ(fix->mediaFile.path_text().str(), input);
        }
        if (c.shown)
            EXPECT_EQ(document->mediaFile.path_text().str(), input);
    }
}

// The job is cancelled without a report. The single state also shows that no fix or error state is
// passed on the way back.
TEST_F(JobCompletion, CancelledCheckGoesBackToTheOpenedState) {
    auto job = checkJob();
    job->cancel();
    EXPECT_EQ(view->states, std::vector<int>{kStateOpened});
}

TEST_F(JobCompletion, FixEndsReadyOnlyWithTheFixedFile) {
    const std::string fixed = world.scratch.write("fixed.pdf", "%PDF-1.4 fixed\n");
    struct Case {
        const char* name;
        std::string report;
        int state;
    };
    // The first three rows name a file that exists, and the rest of the report then picks the
    // state. The last row appends ".gone" to that path, so the report looks successful but points
    // at nothing on disk.
    const std::vector<Case> cases = {
        {"fixed", R"({"fixedMedia":[")" + fixed + R"("],"checkReport":{}})", 15},
        {"soft proof",
         R"({"fixedMedia":[")" + fixed + R"("],"checkReport":{"needSoftProof":true}})", 14},
        {"faults left", R"({"fixedMedia":[")" + fixed + R"("],"checkReport":{"hasFaults":true}})",
         12},
        {"error", R"({"error":["fixer failed"],"checkReport":{}})", 13},
        // A fix that names no file, or one that is not there, delivers
        // nothing and never becomes ready.
        {"no fixed file", R"({"checkReport":{}})", 13},
        {"fixed file missing", R"({"fixedMedia":[")" + fixed + R"(.gone"],"checkReport":{}})", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->states.clear();
        view->jobs.clear();
        document->fix(UFileSpecCore());
        auto job = lastJob<TSFixMediaJob>();
        ASSERT_NE(job, nullptr);
        finish(*job, c.report);
        EXPECT_EQ(view->states, (std::vector<int>{kStateFixing, c.state}));
        // States 15, 14 and 12 all take the fixed file as the document's media, even when faults
        // are left in it. For 13 nothing is expected of the media file.
        if (c.state != 13)
            EXPECT_EQ(document->mediaFile.path_text().str(), fixed);
    }
    // A cancelled fix returns to the state that offers the fix, not to the opened state a
    // cancelled check goes to, so the result of the check before it still counts.
    view->states.clear();
    document->fix(UFileSpecCore());
    lastJob<TSFixMediaJob>()->cancel();
    EXPECT_EQ(view->states, (std::vector<int>{kStateFixing, kStateNeedsFix}));
}

TEST_F(JobCompletion, StoredTestCaseIsRecheckedWithItsOwnContext) {
    const WEffectiveProfileT stored(std::make_shared<umessage>(
        messageOf(R"({"mvs":{"name":"stored"},"plugin_report":{"pages":3}})")));
    const umessage context = messageOf(R"({"stored":"options"})");
    const std::string file = world.scratch.write("case.pdf", "%PDF-1.4 case\n");
    // Takes the stored profile and options instead of the document's own. The job must receive
    // these options unchanged, but a profile without the old "plugin_report", which belongs to the
    // earlier run.
    document->recheck(stored, context, UFileSpecCore(file.c_str()));
    EXPECT_EQ(view->states, std::vector<int>{kStateChecking});
    // The title is the file name without its extension: "case.pdf" becomes "case".
    EXPECT_TRUE(called(*view, "setTitle case"));
    EXPECT_FALSE(called(*view, "askTestCaseName"));
    auto job = lastJob<TSCheckMediaJob>();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->options, context);
    EXPECT_EQ(job->mediaFile.path_text().str(), file);
    // The path stays empty although the file comes from a test case. A path here would make a
    // fixable result start a fix by itself, as the check test above shows.
    EXPECT_TRUE(job->testCasePath.path_text().empty());
    EXPECT_FALSE(job->profile->has_field("plugin_report"));
    EXPECT_TRUE(job->profile->has_field("mvs"));
    // The caller's profile keeps what it had.
    EXPECT_TRUE(stored->has_field("plugin_report"));
    // From here on a recheck ends like an ordinary check: an empty check report makes the document
    // ready.
    finish(*job, R"({"checkReport":{}})");
    EXPECT_EQ(view->states, (std::vector<int>{kStateChecking, kStateReady}));
}

// ---- normalisation ----------------------------------------------------------------

TEST_F(JobCompletion, FailedNormalisationIsAFaultProblem) {
    PluginData data;
    auto failed = std::make_shared<TSPreprocessMediaJob>(
        document->completionFor([](TSDocument& d, TSAsyncJob* j) { d.onDistilFinished(j); }), data,
        document->effectiveProfile);
    // A non-zero result marks the conversion as failed; the reason is the text that must turn up
    // again in the problem and in distilFailureReason().
    failed->result = 7;
    failed->reason = ustring("/undefined in foo");
    // Gives the document a report with page data beforehand, so the test can see the failure clear
    // it. The "pages" entry itself must survive as an empty message: get_message_at() below still
    // has to succeed.
    document->checkReport = messageOf(R"({"pages":{"count":2}})");
    failed->emitFinished();
    EXPECT_EQ(view->states, std::vector<int>{kStateDistilFailed});
    umessage problem;
    ASSERT_TRUE(document->checkReport.get_message_at("problems", 0, problem));
    EXPECT_EQ(problem.what().str(), "NoPDFCreated");
    // The converter's reason goes with the problem.
    EXPECT_EQ(problem.string_value("reason").str(), "/undefined in foo");
    EXPECT_EQ(document->distilFailureReason().str(), "/undefined in foo");
    ustring severity;
    EXPECT_TRUE(problem.get_string("sev", 0, severity));
    EXPECT_EQ(severity.str(), "fault");
    umessage pages;
    ASSERT_TRUE(document->checkReport.get_message_at("pages", 0, pages));
    EXPECT_TRUE(pages.empty());

    // Success without the PDF it names is no success.
    view->states.clear();
    // The result keeps its default and the output path names a file that was not written, so the
    // missing file alone has to cause the failure.
    auto empty = std::make_shared<TSPreprocessMediaJob>(
        document->completionFor([](TSDocument& d, TSAsyncJob* j) { d.onDistilFinished(j); }), data,
        document->effectiveProfile);
    empty->outputFile = UFileSpecCore(world.scratch.file("EPS Export.pdf").c_str());
    // Starts from an empty report so that problem 0 below comes from this run and not from the
    // failure above, whose problem carried a reason.
    document->checkReport = umessage();
    empty->emitFinished();
    EXPECT_EQ(view->states, std::vector<int>{kStateDistilFailed});
    // Without a reason the problem has none.
    ASSERT_TRUE(document->checkReport.get_message_at("problems", 0, problem));
    EXPECT_FALSE(problem.has_field("reason"));
    EXPECT_TRUE(document->distilFailureReason().empty());

    // The states are not cleared before this step. The list still holding exactly one entry, the
    // one from the run above, shows that a cancelled normalisation announces no state at all.
    auto cancelled = std::make_shared<TSPreprocessMediaJob>(
        document->completionFor([](TSDocument& d, TSAsyncJob* j) { d.onDistilFinished(j); }), data,
        document->effectiveProfile);
    cancelled->cancel();
    EXPECT_EQ(view->states, std::vector<int>{kStateDistilFailed});
}

// ---- post-processing and accept --------------------------------------------------------

TEST_F(JobCompletion, AcceptCopiesThePostProcessedFilesAndCloses) {
    const std::string folder = world.scratch.folder("accept");
    auto job = postProcessed(folder, 3, {"ad_1.pdf", "ad_2.pdf"});
    ASSERT_NE(job, nullptr);
    ustring name;
    EXPECT_TRUE(document->currentReport().get_string("documentName", 0, name));
    EXPECT_EQ(name.str(), "ad"); // the engine adds ".pdf"
    // The accept folder is empty at this point, so there is no clash and the completion runs
    // through copying to done within this one call.
    job->emitFinished();
    EXPECT_EQ(view->states, (std::vector<int>{kStatePostProcessing, kStateCopying, kStateDone}));
    EXPECT_TRUE(called(*view, "closeWindow"));
    EXPECT_FALSE(called(*view, "askReplaceAccepted"));
    const fs::path output = job->outputFolder.path_text().str();
    for (const char* file : {"ad_1.pdf", "ad_2.pdf"})
        EXPECT_EQ(readAll(fs::path(folder) / file), readAll(output / file)) << file;
    // Counts the folder's entries, with the default iterator as the end. Exactly two means that no
    // temporary copies stay beside the delivered files.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// Both names clash, yet there must be one question for the whole delivery, not one per file.
// Declining leads straight back to ready without entering the copying state, and the old contents
// stay.
TEST_F(JobCompletion, AcceptIntoAFolderWithTheNamesAsksOnce) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "decline");
        const std::string folder = world.scratch.folder(replace ? "replace" : "decline");
        for (const char* file : {"ad_1.pdf", "ad_2.pdf"})
            world.scratch.write((replace ? "replace/" : "decline/") + std::string(file), "old\n");
        view->states.clear();
        view->calls.clear();
        // The scripted answer has to be set before emitFinished(), because the question is asked
        // and answered inside that call.
        view->replaceAccepted = replace;
        auto job = postProcessed(folder, 4, {"ad_1.pdf", "ad_2.pdf"});
        ASSERT_NE(job, nullptr);
        job->emitFinished();
        EXPECT_EQ(callCount(*view, "askReplaceAccepted"), 1);
        const std::vector<int> expected =
            replace ? std::vector<int>{kStatePostProcessing, kStateCopying, kStateDone}
                    : std::vector<int>{kStatePostProcessing, kStateReady};
        EXPECT_EQ(view->states, expected);
        for (const char* file : {"ad_1.pdf", "ad_2.pdf"})
            EXPECT_EQ(readAll(fs::path(folder) / file),
                      replace ? "made " + std::string(file) + "\n" : "old\n");
        // Only the delivered names are left: no partial copies.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    }
}

// A finished job counts as a delivery only if it names at least one file, each named file exists
// inside the output folder, and no error is recorded. Otherwise the document ends in the engine
// error state before any copying starts.
TEST_F(JobCompletion, PostProcessingThatDeliveredNothingIsAnEngineError) {
    struct Case {
        const char* name;
        std::vector<std::string> written;   // files in the output folder
        std::vector<std::string> announced; // names the job gives
        const char* error;                  // recorded "error", or null
    };
    // "written" and "announced" are kept apart so that the two can disagree. In the second row the
    // file is complete and correctly named, so the recorded error alone must stop it; in the last,
    // "../ad.pdf" would resolve outside the output folder.
    const std::vector<Case> cases = {
        {"no file", {}, {}, nullptr},
        {"error recorded", {"ad.pdf"}, {"ad.pdf"}, "disk full"},
        {"named file missing", {}, {"ad.pdf"}, nullptr},
        {"name leaves the folder", {}, {"../ad.pdf"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = world.scratch.folder(std::string("nothing-") + c.name);
        view->states.clear();
        view->calls.clear();
        auto job = postProcessed(folder, 3, c.written);
        ASSERT_NE(job, nullptr);
        // postProcessed() has already announced the files it wrote; these names are replaced by
        // the ones the row wants announced.
        job->outputNames.clear();
        for (const std::string& name : c.announced)
            job->outputNames.push_back(ustring(name));
        if (c.error != nullptr)
            job->report.add_string("error", ustring(c.error));
        job->emitFinished();
        EXPECT_EQ(view->states, (std::vector<int>{kStatePostProcessing, kStateEngineError}));
        EXPECT_FALSE(called(*view, "closeWindow"));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
    }
}

TEST_F(JobCompletion, FailedCopyLeavesTheAcceptFolderAsItWas) {
    // The second name cannot be replaced (the accept folder holds a folder
    // of that name): the first keeps its old content, no copy is left.
    const std::string folder = world.scratch.folder("partial");
    // The first name could be replaced without trouble. It must still read "old" afterwards, which
    // holds only if no file is replaced before the whole delivery is known to be possible.
    world.scratch.write("partial/ad_1.pdf", "old\n");
    world.scratch.folder("partial/ad_2.pdf");
    world.scratch.write("partial/ad_2.pdf/inside", "kept\n");
    // Answers the clash with yes, so the run gets past the question and fails in the copying
    // itself.
    view->replaceAccepted = true;
    auto job = postProcessed(folder, 3, {"ad_1.pdf", "ad_2.pdf"});
    ASSERT_NE(job, nullptr);
    job->emitFinished();
    EXPECT_EQ(view->states, (std::vector<int>{kStatePostProcessing, kStateCopying, kStateReady}));
    EXPECT_EQ(readAll(fs::path(folder) / "ad_1.pdf"), "old\n");
    EXPECT_EQ(readAll(fs::path(folder) / "ad_2.pdf" / "inside"), "kept\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    EXPECT_FALSE(called(*view, "closeWindow"));

    // A missing accept folder: nothing is copied anywhere, ready again.
    view->states.clear();
    // file() only forms the path, whereas folder() creates it. The copy must fail without making
    // the missing folder, which the exists() check below confirms.
    auto lost = postProcessed(world.scratch.file("gone"), 3, {"ad_3.pdf"});
    ASSERT_NE(lost, nullptr);
    lost->emitFinished();
    EXPECT_EQ(view->states, (std::vector<int>{kStatePostProcessing, kStateCopying, kStateReady}));
    EXPECT_FALSE(fs::exists(world.scratch.file("gone")));
}

TEST_F(JobCompletion, CancelledPostProcessingIsReadyAgain) {
    auto job = postProcessed(world.scratch.folder("c"), 3, {});
    ASSERT_NE(job, nullptr);
    job->cancel();
    EXPECT_EQ(view->states, (std::vector<int>{kStatePostProcessing, kStateReady}));
}

// The delivered name comes with ".pdf"; the engine adds the extension to
// the document name and the job options to the accept name, so the name
// reaches both without it (once, whatever its case).
TEST_F(JobCompletion, PostProcessingNamesTheOutputWithOneExtension) {
    struct Case {
        const char* given;
        const char* documentName;
    };
    // One extension is removed, not all: "ad.pdf.pdf" gives the document name "ad.pdf" and the
    // accept name "ad.pdf.pdf" again. "ad.PDF" gives "ad" and the accept name "ad.pdf", so the
    // added extension is lower case whatever was given.
    const Case cases[] = {
        {"ad.pdf", "ad"},         {"ad.PDF", "ad"}, {"ad_<PAGE>.pdf", "ad_<PAGE>"},
        {"ad.pdf.pdf", "ad.pdf"}, {"ad", "ad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        document->postProcess(UFileSpecCore(world.scratch.folder("named").c_str()),
                              ustring(c.given));
        auto job = lastJob<TSPostProcessMediaJob>();
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->report.string_value("documentName").str(), c.documentName);
        EXPECT_EQ(job->options.string_value("acceptName").str(),
                  std::string(c.documentName) + ".pdf");
        EXPECT_EQ(document->currentReport().string_value("documentName").str(), c.documentName);
    }
}

// ---- sending ------------------------------------------------------------------------

TEST_F(JobCompletion, SendingUploadsThePostProcessedFiles) {
    // No database: nothing is kept, the files go to the upload.
    document->notOnHold = false;
    auto post = postProcessed(world.scratch.folder("unused"), 1, {"ad_1.pdf", "ad_2.pdf"});
    ASSERT_NE(post, nullptr);
    post->emitFinished();
    EXPECT_EQ(view->states, (std::vector<int>{kStatePostProcessing, kStateUploading}));
    auto upload = lastJob<TSSendFileJob>();
    ASSERT_NE(upload, nullptr);
    // The upload reads from the post-processing output folder itself, with the names in the order
    // the job announced them; the folder passed to postProcess() stays empty.
    EXPECT_EQ(upload->sendFolder, post->outputFolder);
    EXPECT_EQ(upload->fileNames, (std::vector<ustring>{ustring("ad_1.pdf"), ustring("ad_2.pdf")}));
    // Follows notOnHold, which was set to false above before the upload job was made.
    EXPECT_FALSE(upload->sendNow);
    EXPECT_TRUE(fs::is_empty(world.scratch.file("unused")));

    struct Case {
        const char* name;
        int failed;
        bool sendNow;
        bool cancelled;
        std::vector<std::string> calls;
        int state;
    };
    // The calls are compared as a whole, so their order counts. After a failure the user is asked
    // before the state changes back; the "1" is retryPossible. A cancelled upload asks nothing. On
    // success the state changes first, then the notice, then the window closes.
    const std::vector<Case> cases = {
        {"failed", 3, true, false, {"askRetryUpload refused 1", "stateChanged 15"}, 15},
        {"cancelled", 0, true, true, {"stateChanged 15"}, 15},
        {"sent", 0, true, false, {"stateChanged 19", "notifyFileSent", "closeWindow"}, 19},
        {"on hold", 0, false, false, {"stateChanged 19", "notifyLeftOnHold", "closeWindow"}, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document->notOnHold = c.sendNow;
        document->send();
        auto job = lastJob<TSSendFileJob>();
        ASSERT_NE(job, nullptr);
        // Cleared after send(), so that only what the completion does is compared and not the
        // calls made by starting the upload.
        view->calls.clear();
        job->failed = c.failed;
        job->message = ustring("refused");
        job->retryPossible = true;
        if (c.cancelled)
            job->cancel();
        else
            job->emitFinished();
        EXPECT_EQ(view->calls, c.calls);
    }
}

// ---- the job list and the document's life -----------------------------------------------

// A database of the reference data whose user has the user type given.
std::string makeDatabase(const apptest::Scratch& scratch, int userType = 0) {
    // The type is bound to the placeholder and, with no WHERE clause, applies to every row of the
    // user table. The returned text is what the tests store as the DatabaseSpec preference.
    return tsdbtest::encodedReferenceDatabase(scratch.file("jobs.db"), "UPDATE user SET userType=?",
                                              {int64_t(userType)});
}

TEST(JobDone, FailedJobListReportIsLoggedAndTheWindowStillCloses) {
    struct Case {
        const char* name;
        bool failOnOpen;
        std::vector<std::string> events;
    };
    // When K1 fails, K4 is not tried any more, but the session that was opened is still closed.
    // When opening itself fails there is nothing to close, so the open attempt stays the only
    // event.
    const Case cases[] = {
        {"the report fails", false, {"open first||", "SetInProgress K1 false", "close"}},
        {"no session", true, {"open first||"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::AppWorld world;
        TSPreferences::instance().setValue("DatabaseSpec", makeDatabase(world.scratch).c_str());
        world.start();
        // Declared before the sessions, which write into it, so that it outlives them.
        std::vector<std::string> events;
        apptest::JobListSessions sessions(events);
        sessions.failOnKey = "K1";
        sessions.failOnOpen = c.failOnOpen;
        apptest::LogCapture log;
        DocumentViewScope views;
        TSDocument document(nullptr);
        ScriptedDocumentView* view = views.last;
        document.ticket = WTicketT(std::make_shared<umessage>(
            messageOf(R"({"destinations":[{"dtkey":["K1"]},{"dtkey":["K4"]}]})")));
        document.send();
        auto job = std::dynamic_pointer_cast<TSSendFileJob>(view->jobs.back());
        ASSERT_NE(job, nullptr);
        // The failure of the job list must stay out of the completion: the files have been sent,
        // so the document still ends as done.
        EXPECT_NO_THROW(job->emitFinished());
        // The report does not run inside the completion, so the events and the log may be read
        // only after the reports are through.
        ASSERT_TRUE(apptest::jobReportsSent(*theApplication));
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(document.state(), kStateDone);
        EXPECT_EQ(view->calls.back(), "closeWindow");
        const std::string lines = log.text();
        EXPECT_NE(lines.find("the job list was not told: "), std::string::npos) << lines;
    }
}

TEST(JobDone, SendingKeepsACopyOnlyWhereTheUserMay) {
    struct Case {
        const char* name;
        int userType;
        const char* keepCopy;
        bool copied;
    };
    // With user type 1 the preference decides. Type 1 | 4, which is 5, makes no copy even though
    // the preference asks for one. Type 0 makes the copy although the preference says "false", so
    // the preference does not count there.
    const Case cases[] = {
        {"may keep, wants to", 1, "true", true},
        {"may keep, does not want to", 1, "false", false},
        {"may not keep", 1 | 4, "true", false},
        {"not a sending user", 0, "false", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::AppWorld world;
        TSPreferences::instance().setValue("DatabaseSpec",
                                           makeDatabase(world.scratch, c.userType).c_str());
        TSPreferences::instance().setValue("KeepCopyOnSend", ustring(c.keepCopy));
        world.start();
        DocumentViewScope views;
        // Unlike the fixture's document this one gets a database reader, which is where the user
        // type can come from.
        TSDocument document(theApplication->openDatabaseReader());
        ScriptedDocumentView* view = views.last;
        const std::string folder = world.scratch.folder("kept");
        document.deliveryMode = 1;
        document.postProcess(UFileSpecCore(folder.c_str()), ustring("ad.pdf"));
        auto job = std::dynamic_pointer_cast<TSPostProcessMediaJob>(view->jobs.back());
        ASSERT_NE(job, nullptr);
        job->outputNames.push_back(ustring("ad.pdf"));
        std::ofstream(fs::path(job->outputFolder.path_text().str()) / "ad.pdf") << "made\n";
        job->emitFinished();
        // The copy is an extra step between post-processing and the upload. The upload has to
        // follow in all rows, whether or not a copy was kept.
        const std::vector<int> expected =
            c.copied ? std::vector<int>{kStatePostProcessing, kStateCopying, kStateUploading}
                     : std::vector<int>{kStatePostProcessing, kStateUploading};
        EXPECT_EQ(view->states, expected);
        EXPECT_EQ(fs::exists(fs::path(folder) / "ad.pdf"), c.copied);
        EXPECT_NE(std::dynamic_pointer_cast<TSSendFileJob>(view->jobs.back()), nullptr);
    }
}

// Through the loopback page store: the second file's notify is refused
// once with "try again"; the retry sends only what the store lacks, and the
// document ends sent with the window closed.
TEST(JobDone, FailedUploadIsRetriedWithWhatTheStoreLacks) {
    apptest::AppWorld world;
    // Declared before the peer, whose handler holds a reference to it.
    std::atomic<bool> refused{false};
    peers::PageStorePeer peer([&refused](const peers::PageStoreRequest& r, int) {
        // exchange() returns the old value, so the first notify for b.pdf sees false and gets code
        // 50, and later ones see true and get 0. It stands last in the condition so that requests
        // for other files or operations do not use up the one refusal.
        if (r.field("filename") == "b.pdf" && r.field("operation") == "notify" &&
            !refused.exchange(true))
            return peers::PageStoreReply::code(50);
        return peers::PageStoreReply::code(0);
    });
    setConfigValue("VMOLUPLOADURL", peer.uploadURL().c_str());
    setConfigValue("VMOLNOTIFYURL", peer.notifyURL().c_str());
    const std::string folder = world.scratch.folder("output");
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
        world.scratch.write(std::string("output/") + name, std::string(300, name[0]));

    JobDispatcher dispatcher(1);
    DocumentViewScope views;
    auto* document = new TSDocument(nullptr);
    ScriptedDocumentView* view = views.last;
    document->sendFolder = UFileSpecCore(folder.c_str());
    document->sendFileNames = {ustring("a.pdf"), ustring("b.pdf"), ustring("c.pdf")};
    document->notOnHold = true;
    // Runs the job the view was given last until its completion is handled.
    auto runLast = [&] {
        // The wait ends when the completion has added a state. Completions run only inside
        // process_completions(), so it is called again and again here. After 30000 rounds of at
        // least 1 ms, about 30 seconds, the loop gives up and the expectations report the failure.
        const std::size_t before = view->states.size();
        dispatcher.post(view->jobs.back());
        for (int i = 0; i < 30000 && view->states.size() == before; ++i) {
            dispatcher.process_completions();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    document->send();
    runLast();
    EXPECT_EQ(view->states, (std::vector<int>{kStateUploading, kStateReady}));
    EXPECT_EQ(view->calls.back(), "stateChanged 15");
    EXPECT_TRUE(called(*view, "askRetryUpload tryAgain 1"));
    // a.pdf went through, b.pdf was refused and c.pdf was still to come, so the document's list
    // has shrunk to the last two. The second send() works from this list.
    EXPECT_EQ(document->sendFileNames, (std::vector<ustring>{ustring("b.pdf"), ustring("c.pdf")}));

    document->send();
    runLast();
    EXPECT_EQ(view->states.back(), kStateDone);
    EXPECT_TRUE(called(*view, "notifyFileSent"));
    // The window is closed from the completion queue, once the upload's
    // completion has returned.
    dispatcher.process_completions();
    EXPECT_EQ(view->calls.back(), "closeWindow");
    // Counts the files whose notify was accepted, by name. A count of 1 for each shows that a.pdf
    // was not sent again and that the refused attempt for b.pdf did not count as a delivery.
    std::map<std::string, int> delivered;
    for (const auto& [id, file] : peer.files())
        if (file.notified)
            ++delivered[file.name];
    EXPECT_EQ(delivered, (std::map<std::string, int>{{"a.pdf", 1}, {"b.pdf", 1}, {"c.pdf", 1}}));
    EXPECT_EQ(peer.problems(), "");
    // The scripted view merely records closeWindow and does not destroy itself, so the document is
    // still alive here.
    delete document;
}

// A window that goes the moment it is closed, as a real one may; the jobs
// it was given go with it.
class ClosingView : public ScriptedDocumentView {
  public:
    using ScriptedDocumentView::ScriptedDocumentView;
    // Needs a view made with new, and nothing may touch the view after this call. It records no
    // "closeWindow", so the last call seen in the test below is the one before it.
    void closeWindow() override { delete this; }
};

TEST(JobDone, WindowClosedByACompletionClosesAfterIt) {
    apptest::AppWorld world;
    JobDispatcher dispatcher(1);
    int destroyed = 0;
    // The factory captures the local counter by reference, so the previous factory has to be put
    // back before this test returns.
    DocumentViewFactory previous = setDocumentViewFactory(
        [&](TSDocument&) -> TSDocumentInterface* { return new ClosingView(&destroyed); });
    // No smart pointer: closing the window takes the document with it, and a second owner would
    // delete it again.
    auto* document = new TSDocument(nullptr);
    auto* view = dynamic_cast<ClosingView*>(document->view);
    ASSERT_NE(view, nullptr);
    document->send();
    // Only the window holds the job whose completion closes it.
    TSAsyncJob* job = view->jobs.back().get();
    job->emitFinished();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(document->state(), kStateDone);
    EXPECT_EQ(view->calls.back(), "notifyFileSent");
    // Runs the queued close. From here on document, view and job all point to destroyed objects,
    // so only the counters are checked.
    dispatcher.process_completions();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(TSDocument::liveDocumentCount(), 0u);
    setDocumentViewFactory(std::move(previous));
}

TEST(JobDone, CompletionAfterTheDocumentWentReachesNothing) {
    apptest::AppWorld world;
    DocumentViewScope views;
    auto* document = new TSDocument(nullptr);
    document->deliveryMode = 3;
    document->postProcess(UFileSpecCore(world.scratch.folder("a").c_str()), ustring("ad.pdf"));
    // Copies the shared_ptr, so the job outlives the view whose list it came from; the upload
    // below is kept the same way.
    std::shared_ptr<TSAsyncJob> job = views.last->jobs.back();
    document->send();
    std::shared_ptr<TSAsyncJob> upload = views.last->jobs.back();
    delete document; // takes its window with it
    EXPECT_EQ(views.destroyedViews, 1);
    // Both ways a job can end are tried after the document has gone, one by finishing and one by
    // cancelling. Each must return without reaching the destroyed document or its view.
    EXPECT_NO_THROW(job->emitFinished());
    EXPECT_NO_THROW(upload->cancel());
    EXPECT_EQ(TSDocument::liveDocumentCount(), 0u);
}

} // namespace

} // namespace document_job_completion_test
