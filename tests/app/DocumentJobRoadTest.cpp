// A document's jobs end to end with the real engine: the sample ad and its
// variants (samples/make-sample-ad.sh) with the sample ticket and database,
// each job the headless view is given run to its end on the test thread.
// The states the document passes through are the road's record; accepting
// delivers exactly the post-processed files.
#include "ScriptedDocumentView.h"
#include "app_fixture.h"

#include "PDFPreflight.h"
#include "app/PluginData.h"
#include "app/TSDocument.h"
#include "app/TSPreflightEngineJob.h"
#include "peers/LoopbackServer.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif

namespace document_job_road_test {

namespace {

namespace fs = std::filesystem;
using apptest::DocumentViewScope;
using apptest::ScriptedDocumentView;

const std::string kSamples = TS_SAMPLES_DIR;
// The ticket is read from the source tree, while the PDFs, the EPS and the database come from the
// samples folder. SetUp checks for both, so a missing one fails there and not halfway through a
// job.
const std::string kTicket = std::string(TS_SOURCE_DIR) + "/samples/sample-ad.tsticket";

// Each test gets a fresh world, a view scope and a freshly read ticket. The tests never touch a
// worker thread: the view only collects jobs, and runJobs executes them where the test can see
// every state in order.
class JobRoad : public ::testing::Test {
  protected:
    // The engine is set up once for the whole suite, before any test runs one of its jobs.
    static void SetUpTestSuite() { InitPDFPreflight(); }

    void SetUp() override {
        ASSERT_FALSE(kSamples.empty()) << "the build defines no sample folder";
        ASSERT_TRUE(fs::exists(kSamples + "/sample.db"));
        TSPreferences& prefs = TSPreferences::instance();
        prefs.setValue("DatabaseSpec", ustring(kSamples + "/sample.db"));
        prefs.setValue("LocalProfileName", ustring("PDFX-1a Ads"));
        prefs.setValue("OptimiseAutomatically", ustring("true"));
        // The preferences are written before the application starts, so whatever the start reads
        // from them already points at the sample database and profile.
        world.start();
        std::ifstream in(kTicket);
        ASSERT_TRUE(readTicketFile(in, ticket, false)) << kTicket;
    }

    // Runs every job the view is given, in order, until none is left.
    static void runJobs(ScriptedDocumentView& view) {
        // Finishing a job can make the document hand the view another one, so the list grows
        // during the loop. That is why it goes by index and reads the size afresh each time;
        // iterators could dangle once the vector reallocates. Each call walks the list from its
        // first job.
        for (std::size_t next = 0; next < view.jobs.size(); ++next) {
            // A copy of the pointer, not a reference into the vector, which a newly added job
            // could move while this one is still running.
            const std::shared_ptr<TSAsyncJob> job = view.jobs[next];
            // The work comes first and the report of its end second: emitFinished is what lets the
            // document read the result, change state and ask for its next job.
            job->runGuarded();
            job->emitFinished();
        }
    }

    // A copy of a sample in the scratch folder, so that nothing is written
    // beside the build's samples.
    std::string sample(const std::string& name) {
        // Several tests copy the same sample more than once into one scratch folder, so an earlier
        // copy is overwritten instead of making the copy fail.
        const std::string path = world.scratch.file(name);
        fs::copy_file(kSamples + "/" + name, path, fs::copy_options::overwrite_existing);
        return path;
    }

    // Declared before the view scope and therefore destroyed after it, so the earlier view factory
    // is back in place before the world goes.
    apptest::AppWorld world;
    DocumentViewScope views;
    WTicketT ticket;
};

// Compares the whole list of states, so an extra or skipped step fails as well as a wrong end.
// With OptimiseAutomatically set by the fixture, the first sample goes from kStateNeedsFix
// straight on to kStateFixing; the other two end after their check and no fix job follows.
TEST_F(JobRoad, CheckAndFixEndAsTheSampleCalls) {
    struct Case {
        const char* file;
        std::vector<int> states;
    };
    const std::vector<Case> cases = {
        {"sample-ad.pdf", {kStateChecking, kStateNeedsFix, kStateFixing, kStateReady}},
        {"sample-ad-faulty.pdf", {kStateChecking, kStateFaults}},
        {"sample-ad-damaged.pdf", {kStateChecking, kStateEngineError}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TSDocument document(theApplication->openDatabaseReader());
        // Making a document also makes its view, so the latest view is this document's own until
        // another document is made. It has to be fetched before the opening, whose calls and jobs
        // it records.
        ScriptedDocumentView* view = views.last;
        document.openWithTicket(UFileSpecCore(sample(c.file).c_str()), ticket);
        runJobs(*view);
        EXPECT_EQ(view->states, c.states);
        // Only a document that went through the fix has a result of its own; it must be a new
        // file, with the input left as a separate one.
        if (c.states.back() == kStateReady) {
            EXPECT_NE(document.mediaFile, document.inputFile);
            EXPECT_TRUE(document.mediaFile.is_file());
        }
    }
}

// Goes on from a ready document: the first half repeats the check and fix, the second asks for the
// target and runs the jobs that post-process and copy into it.
TEST_F(JobRoad, AcceptDeliversThePostProcessedFiles) {
    TSDocument document(theApplication->openDatabaseReader());
    ScriptedDocumentView* view = views.last;
    document.openWithTicket(UFileSpecCore(sample("sample-ad.pdf").c_str()), ticket);
    runJobs(*view);
    ASSERT_EQ(document.state(), kStateReady);

    const std::string accept = world.scratch.folder("accept");
    // The view's answer has to be in place before prepareAcceptOrSend, whose result supplies the
    // folder and name that postProcess is given.
    view->acceptFolder = UFileSpecCore(accept.c_str());
    // Drops the states of the check and fix, so the comparison below covers the delivery alone.
    view->states.clear();
    const auto target = document.prepareAcceptOrSend(false);
    ASSERT_TRUE(target.has_value());
    document.postProcess(target->folder, target->name);
    runJobs(*view);
    EXPECT_EQ(view->states, (std::vector<int>{kStatePostProcessing, kStateCopying, kStateDone}));
    EXPECT_EQ(view->calls.back(), "closeWindow");
    ASSERT_FALSE(document.outputNames.empty() && target->folder.path_text().empty());

    // Every file of the output folder, and nothing else, is in the accept
    // folder, byte for byte.
    UFileSpecCore output = document.workFolder;
    output.append(ustring("output"));
    int delivered = 0;
    for (const auto& entry : fs::directory_iterator(output.path_text().str())) {
        const fs::path copy = target->folder.path_text().str() / entry.path().filename();
        ASSERT_TRUE(fs::exists(copy)) << copy;
        // cmp exits with 0 only for identical files, and its output names the first difference for
        // the failure message.
        const auto cmp = apptest::tool({"cmp", entry.path().string(), copy.string()});
        EXPECT_EQ(cmp.exitCode, 0) << cmp.output;
        ++delivered;
    }
    // An empty output folder would pass the loop above without a single comparison.
    EXPECT_GT(delivered, 0);
    // One file, named from the input through "<NAME>.pdf".
    EXPECT_TRUE(fs::exists(fs::path(target->folder.path_text().str()) / "sample-ad.pdf"));
    // The loop showed that each output file has its copy; with equal counts there is no room for a
    // further file in the accept folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(target->folder.path_text().str()),
                            fs::directory_iterator()),
              delivered);
}

// Sends an exported EPS through the plug-in opening, so the document has to make a PDF before it
// can check anything. The second case feeds plain text under the same file name, and the road must
// stop at the failed normalisation.
TEST_F(JobRoad, EpsIsNormalisedThenChecked) {
    struct Case {
        const char* name;
        bool readable;
        std::vector<int> firstStates;
        const char* reason; // Ghostscript's, for a file it made no PDF of
    };
    const std::vector<Case> cases = {
        {"sample", true, {kStateNeedsDistil, kStateDistilling, kStateChecking}, ""},
        {"not PostScript",
         false,
         {kStateNeedsDistil, kStateDistilling, kStateDistilFailed},
         "/undefined in this"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, so a PDF made for one cannot be picked up by the
        // other. The second folder's name contains a space, which the paths given to the
        // normalisation must survive.
        const std::string folder = world.scratch.folder(std::string("export-") + c.name);
        if (c.readable)
            fs::copy_file(kSamples + "/sample-ad.eps", folder + "/page.eps");
        else
            std::ofstream(folder + "/page.eps") << "this is no PostScript\n";
        PluginData data;
        data.pluginSessionID = ustring(std::string("S-") + c.name);
        data.documentName = "Layout.indd";
        data.exportedFileSpec = UFileSpecCore((folder + "/page.eps").c_str());
        data.tempFolder = UFileSpecCore(folder.c_str());
        TSDocument document(theApplication->openDatabaseReader());
        ScriptedDocumentView* view = views.last;
        document.openFromPlugin(ticket, data);
        runJobs(*view);
        // The range built next reads three entries, which would be undefined behaviour on a
        // shorter list, so this has to be fatal.
        ASSERT_GE(view->states.size(), 3u);
        // A readable file goes on into its check and gathers more states, so only the first three
        // are compared here. The unreadable one must have exactly these three, as asserted further
        // down.
        EXPECT_EQ(std::vector<int>(view->states.begin(), view->states.begin() + 3), c.firstStates);
        if (c.readable) {
            // The new PDF becomes the input, placed in the plug-in's temporary folder under a
            // fixed name and not one taken from page.eps.
            EXPECT_EQ(document.inputFile.path_text().str(), folder + "/EPS Export.pdf");
        } else {
            EXPECT_EQ(view->states.size(), 3u);
            umessage problem;
            // A failed normalisation is reported like a failed check: as an entry under "problems"
            // in the check report.
            ASSERT_TRUE(document.checkReport.get_message_at("problems", 0, problem));
            EXPECT_EQ(problem.what().str(), "NoPDFCreated");
        }
        EXPECT_EQ(document.distilFailureReason().str(), c.reason);
    }
}

// The two destinations differ in size, 595.2756 by 419.5276 against 300 by 200, so they form two
// groups. If the view says stop, the ticket keeps both destinations and no job starts; if it says
// go on, this document keeps one and a second document takes the other.
TEST_F(JobRoad, DestinationGroupsBecomeDocumentsOfTheirOwn) {
    // A second destination of another size cannot share the check.
    const std::string destination =
        R"({"country":["GB"],"publisher":["HRB","Harbour Media"],)"
        R"("publication":["HLV","Harbour Living"],"section":["ED","Editorial"],"style":"process",)";
    const std::string json = R"({"operator":"Sample operator","destinations":[)" + destination +
                             R"("identifier":"A","width":595.2756,"depth":419.5276},)" +
                             destination + R"("identifier":"B","width":300,"depth":200}]})";
    // Copied once and opened in both passes.
    const std::string pdf = sample("sample-ad.pdf");
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "go on" : "stop");
        TSDocument document(theApplication->openDatabaseReader());
        ScriptedDocumentView* view = views.last;
        view->goOn = goOn;
        auto message = std::make_shared<umessage>();
        std::istringstream in(json);
        ustring error;
        ASSERT_TRUE(message->read(in, error)) << error.str();
        document.openWithTicket(UFileSpecCore(pdf.c_str()), WTicketT(message));
        ASSERT_FALSE(view->calls.empty());
        EXPECT_TRUE(
            std::count(view->calls.begin(), view->calls.end(), "reportDestinationGroups 2") == 1);
        EXPECT_EQ(document.ticket.destinationCount(), goOn ? 1u : 2u);
        EXPECT_EQ(view->jobs.size(), goOn ? 1u : 0u);
        // The count covers every live document of the process, so it holds only if no earlier test
        // or pass has left one behind.
        EXPECT_EQ(TSDocument::liveDocumentCount(), goOn ? 2u : 1u);
        if (goOn) {
            // The second group's document, made last, checks the other size.
            ScriptedDocumentView* second = views.last;
            ASSERT_NE(second, view);
            EXPECT_EQ(second->jobs.size(), 1u);
            // The second document is not a local variable and would otherwise stay in the live
            // count of later tests.
            delete second; // closes it with its document
        }
    }
}

// The check is never run: the cancel alone must reach the document, at once and without a
// dispatcher, and take it from kStateChecking back to kStateOpened.
TEST_F(JobRoad, CancelledCheckIsOpenedAgain) {
    TSDocument document(theApplication->openDatabaseReader());
    ScriptedDocumentView* view = views.last;
    document.openWithTicket(UFileSpecCore(sample("sample-ad.pdf").c_str()), ticket);
    ASSERT_EQ(view->jobs.size(), 1u);
    view->jobs.front()->cancel();
    EXPECT_EQ(view->states, (std::vector<int>{kStateChecking, kStateOpened}));
}

TEST_F(JobRoad, TestCaseNameIsAPlainNameInTheTraceFolder) {
    const std::string desktop = world.scratch.folder("desktop");
    // Points the desktop into the scratch folder, so the expected trace folder is known and the
    // real desktop plays no part.
    world.env.set("TS_DESKTOP_DIR", desktop);
    // One plain name, then answers that joined unchanged would climb out of the folder, replace it
    // with an absolute path, or give a hidden file. Whatever name results, it must lie directly in
    // TS_TRACE.
    for (const char* answer : {"road", "../../escape", "/abs/name", "..", ".hidden"}) {
        SCOPED_TRACE(answer);
        TSDocument document(theApplication->openDatabaseReader());
        ScriptedDocumentView* view = views.last;
        view->testCaseName = ustring(answer);
        document.openWithTicket(UFileSpecCore(sample("sample-ad.pdf").c_str()), ticket);
        ASSERT_EQ(view->jobs.size(), 1u);
        auto* check = dynamic_cast<TSCheckMediaJob*>(view->jobs.front().get());
        ASSERT_NE(check, nullptr);
        // The path is read from the waiting job. The job is not run, which is why no archive may
        // exist at the end of the pass.
        const fs::path path = check->testCasePath.path_text().str();
        EXPECT_EQ(path.parent_path(), fs::path(desktop) / "TS_TRACE");
        EXPECT_EQ(path.extension(), ".tgz");
        EXPECT_NE(path.filename().string().front(), '.');
        EXPECT_FALSE(fs::exists(path));
    }
}

// The started application looks up, through the live-sync service, the
// publisher a ticket names but the database lacks, only while LiveSync is
// on. The service finds nothing here, so the ticket stays as it was.
TEST_F(JobRoad, TheApplicationLooksUpMissingPublishersWhileLiveSyncIsOn) {
    peers::LoopbackServer service(peers::answerWith(peers::httpReply(200, "OK", "[]")));
    setConfigValue("YKJSONSERVICEURL", ustring(service.url("/").c_str()));
    WTicketT missing;
    {
        std::istringstream in(R"({"operator":"o","destinations":[{"publisher":["ZZQ"],)"
                              R"("publication":["ZZP"],"namedSize":"Half page landscape"}]})");
        ASSERT_TRUE(readTicketFile(in, missing, false));
    }
    // Off comes first: the service has then heard from no earlier pass, so an empty request list
    // proves that nothing was asked.
    for (const char* on : {"false", "true"}) {
        SCOPED_TRACE(on);
        TSPreferences::instance().setValue("LiveSync", on);
        TSDocument document(theApplication->openDatabaseReader());
        // Each pass gets its own copy of the message, so a change made to one document's ticket
        // cannot reach the next pass.
        document.setTicketOnly(WTicketT(std::make_shared<umessage>(*missing.message())));
        const std::vector<peers::HttpRequestRecord> requests = service.requests();
        if (std::string(on) == "false") {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        ASSERT_FALSE(requests.empty());
        // The publisher's code must appear in the request, which shows that the lookup is for this
        // ticket and not some general fetch.
        EXPECT_NE(requests[0].target.find("ZZQ"), std::string::npos) << requests[0].target;
    }
    TSPreferences::instance().setValue("LiveSync", "");
}

} // namespace

} // namespace document_job_road_test
