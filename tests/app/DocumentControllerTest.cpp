// The document controller: its pairing with its window, the registry of
// live documents and its lookups, job completions that outlive their
// document, and the recording of finished jobs when a document goes.
#include "GateJob.h"
#include "ScriptedDocumentView.h"
#include "app_fixture.h"

#include "../support/numbered_pdf.h"
#include "APDFLAPI/StartedRenderers.h"
#include "Output/Thumbnail.h"
#include "app/JobDispatcher.h"
#include "app/TSDocument.h"
#include "tsdb/shared_database.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb/source/TSDBReader.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using apptest::GateJob;
using apptest::waitFor;

using apptest::DocumentViewScope;
using apptest::ScriptedDocumentView;

// ---- pairing ---------------------------------------------------------------------

TEST(DocumentController, WindowAndDocumentGoTogetherInEitherOrder) {
    for (bool windowFirst : {false, true}) {
        SCOPED_TRACE(windowFirst ? "window first" : "document first");
        DocumentViewScope views;
        const std::size_t before = TSDocument::liveDocumentCount();
        auto* document = new TSDocument(nullptr);
        ScriptedDocumentView* window = views.last;
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(document->view, window);
        EXPECT_EQ(window->controller, document);
        EXPECT_TRUE(document->ownedByView());
        const UFileSpecCore workFolder = document->workFolder;
        std::weak_ptr<TSDocument> handle = document->weakHandle();
        EXPECT_TRUE(workFolder.is_directory());
        EXPECT_EQ(TSDocument::liveDocumentCount(), before + 1);

        if (windowFirst)
            delete window; // the window owns the document
        else
            delete document; // the document takes its window

        EXPECT_EQ(views.destroyedViews, 1);
        EXPECT_EQ(TSDocument::liveDocumentCount(), before);
        EXPECT_TRUE(handle.expired());
        EXPECT_FALSE(workFolder.exists());
    }
}

// A window that belongs elsewhere (it does not delete itself when its
// document goes) survives the document, unbound.
TEST(DocumentController, WindowOwnedElsewhereOutlivesItsDocument) {
    class KeptView : public ScriptedDocumentView {
      public:
        void destroyView() override { calls.push_back("destroyView"); }
    };
    KeptView window;
    DocumentViewFactory previous =
        setDocumentViewFactory([&](TSDocument&) -> TSDocumentInterface* { return &window; });
    auto* document = new TSDocument(nullptr);
    setDocumentViewFactory(std::move(previous));
    EXPECT_EQ(window.controller, document);
    document->setState(kStateOpened);
    delete document;
    EXPECT_EQ(window.controller, nullptr);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"stateChanged 4", "destroyView"}));
}

// A window that cannot be made fails the document's construction and leaves
// nothing behind: no registry entry, no work folder.
TEST(DocumentController, FailedWindowLeavesNoDocumentBehind) {
    UFileSpecCore workFolder;
    DocumentViewFactory previous =
        setDocumentViewFactory([&](TSDocument& document) -> TSDocumentInterface* {
            workFolder = document.workFolder;
            throw std::runtime_error("no window form");
        });
    EXPECT_THROW(TSDocument document(nullptr), std::runtime_error);
    setDocumentViewFactory(std::move(previous));
    EXPECT_EQ(TSDocument::liveDocumentCount(), 0u);
    ASSERT_TRUE(workFolder.is_valid());
    EXPECT_FALSE(workFolder.exists());
}

// ---- registry ---------------------------------------------------------------------

// The documents of the destination groups of one input share the input
// file: the lookup answers the first group, whatever the order they were
// made in, then the next lowest once that one is gone.
TEST(DocumentController, LookupByInputFileAnswersTheLowestGroup) {
    const std::vector<std::vector<int>> madeInOrder = {{1, 2, 3}, {3, 2, 1}, {2, 3, 1}, {3, 1, 2}};
    const UFileSpecCore input("/jobs/advert.pdf");
    for (const std::vector<int>& groups : madeInOrder) {
        std::vector<std::unique_ptr<TSDocument>> documents;
        TSDocument* first = nullptr;
        TSDocument* second = nullptr;
        for (int group : groups) {
            documents.push_back(std::make_unique<TSDocument>(nullptr));
            documents.back()->groupNumber = group;
            documents.back()->inputFile = input;
            if (group == 1)
                first = documents.back().get();
            if (group == 2)
                second = documents.back().get();
        }
        auto other = std::make_unique<TSDocument>(nullptr);
        other->inputFile = UFileSpecCore("/jobs/other.pdf");

        EXPECT_EQ(TSDocument::findByInputFile(input), first);
        EXPECT_EQ(TSDocument::findByInputFile(UFileSpecCore("/jobs/other.pdf")), other.get());
        std::erase_if(documents, [&](const auto& d) { return d.get() == first; });
        EXPECT_EQ(TSDocument::findByInputFile(input), second);
        documents.clear();
        EXPECT_EQ(TSDocument::findByInputFile(input), nullptr);
    }
}

TEST(DocumentController, LookupsCompareExactlyAndFindOnlyLiveDocuments) {
    auto a = std::make_unique<TSDocument>(nullptr);
    auto b = std::make_unique<TSDocument>(nullptr);
    a->ticketFile = UFileSpecCore("/tickets/job.xml");
    b->ticketFile = UFileSpecCore("/tickets/Job.xml");
    b->inputFile = UFileSpecCore("/jobs/b.pdf");
    EXPECT_EQ(TSDocument::findByTicketFile(UFileSpecCore("/tickets/job.xml")), a.get());
    EXPECT_EQ(TSDocument::findByTicketFile(UFileSpecCore("/tickets/Job.xml")), b.get());
    EXPECT_EQ(TSDocument::findByTicketFile(UFileSpecCore("/tickets/JOB.xml")), nullptr);
    EXPECT_EQ(TSDocument::findByInputFile(UFileSpecCore("/jobs/b.pdf ")), nullptr);
    b.reset();
    EXPECT_EQ(TSDocument::findByTicketFile(UFileSpecCore("/tickets/Job.xml")), nullptr);
    EXPECT_EQ(TSDocument::findByInputFile(UFileSpecCore("/jobs/b.pdf")), nullptr);
}

TEST(DocumentController, LookupByPluginSession) {
    auto plain = std::make_unique<TSDocument>(nullptr); // no plug-in data, empty id
    auto fromPlugin = std::make_unique<TSDocument>(nullptr);
    auto dropped = std::make_unique<TSDocument>(nullptr);
    // The document only holds the record; a marker that is never read
    // stands in for it.
    auto owner = std::make_shared<int>(1);
    fromPlugin->setPluginData(
        std::shared_ptr<PluginData>(owner, reinterpret_cast<PluginData*>(owner.get())),
        std::string("S-1\0x", 5));
    dropped->setPluginData(nullptr, "S-2"); // no data: no session either

    EXPECT_EQ(TSDocument::findByPluginSession(""), nullptr);
    EXPECT_EQ(TSDocument::findByPluginSession(std::string("S-1\0x", 5)), fromPlugin.get());
    EXPECT_EQ(TSDocument::findByPluginSession("S-1"), nullptr); // byte for byte
    EXPECT_EQ(TSDocument::findByPluginSession("S-2"), nullptr);
    EXPECT_EQ(dropped->pluginSessionID(), "");
}

// ---- job completions -------------------------------------------------------------

struct Reached {
    std::vector<std::pair<TSDocument*, TSAsyncJob*>> calls;
    TSDocument::Handler handler() {
        return
            [this](TSDocument& document, TSAsyncJob* job) { calls.emplace_back(&document, job); };
    }
};

TEST(DocumentController, CompletionReachesOnlyALiveDocument) {
    Reached reached;
    auto document = std::make_unique<TSDocument>(nullptr);
    auto finishedJob = std::make_shared<GateJob>(document->completionFor(reached.handler()));
    auto cancelledJob = std::make_shared<GateJob>(document->completionFor(reached.handler()));
    auto lateJob = std::make_shared<GateJob>(document->completionFor(reached.handler()));
    auto lateCancel = std::make_shared<GateJob>(document->completionFor(reached.handler()));

    finishedJob->emitFinished();
    cancelledJob->cancel();
    ASSERT_EQ(reached.calls.size(), 2u);
    EXPECT_EQ(reached.calls[0],
              std::make_pair(document.get(), static_cast<TSAsyncJob*>(finishedJob.get())));
    EXPECT_EQ(reached.calls[1], std::make_pair(document.get(), static_cast<TSAsyncJob*>(nullptr)));

    // The document goes; new documents are made, perhaps at its address.
    document.reset();
    std::vector<std::unique_ptr<TSDocument>> others;
    for (int i = 0; i < 4; ++i)
        others.push_back(std::make_unique<TSDocument>(nullptr));
    lateJob->emitFinished();
    lateCancel->cancel();
    EXPECT_EQ(reached.calls.size(), 2u);
}

// Through the dispatcher: the window is closed while the job runs; the
// job's completion is drained later on the main thread and reaches nothing.
TEST(DocumentController, JobEndingAfterItsWindowClosedReachesNothing) {
    Reached reached;
    DocumentViewScope views;
    JobDispatcher dispatcher(1);
    auto* document = new TSDocument(nullptr);
    auto job = std::make_shared<GateJob>(document->completionFor(reached.handler()));
    int finishedSignals = 0;
    job->finished.connect([&] { ++finishedSignals; });
    dispatcher.post(job);
    waitFor([&] { return job->started.load(); });

    delete views.last; // closing the window deletes the document
    EXPECT_EQ(TSDocument::liveDocumentCount(), 0u);
    auto successor = std::make_unique<TSDocument>(nullptr);

    job->released = true;
    waitFor([&] { return job->ran.load(); });
    for (int i = 0; i < 200 && finishedSignals == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        dispatcher.process_completions();
    }
    EXPECT_EQ(finishedSignals, 1); // the job did finish
    EXPECT_TRUE(reached.calls.empty());
}

// ---- recording finished jobs ---------------------------------------------------

// A database file of the reference data in the form the preferences name.
std::string makeDatabase(const apptest::Scratch& scratch) {
    return tsdbtest::encodedReferenceDatabase(scratch.file("jobs.db"));
}

struct Recorded {
    int calls = 0;
    bool discarded = false;
    bool hadReader = false;
    std::string ticketWhat;
};

class RecorderScope {
  public:
    explicit RecorderScope(JobRecorder recorder) : mPrevious(setJobRecorder(std::move(recorder))) {}
    ~RecorderScope() { setJobRecorder(std::move(mPrevious)); }

  private:
    JobRecorder mPrevious;
};

TEST(DocumentController, FinishedJobIsRecordedWhenItsWindowCloses) {
    struct Case {
        int state;
        bool withDatabase;
        int calls;
        bool discarded;
    };
    const Case cases[] = {
        {kStateReady, true, 1, true}, // checked, neither accepted nor sent
        {kStateDone, true, 1, false}, // accepted or sent
        {kStateChecking, true, 0, false},
        {kStateFaults, true, 0, false},
        {kStateNew, true, 0, false},
        {kStateReady, false, 0, false}, // no database: nothing to record into
        {kStateDone, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.withDatabase ? " with" : " without") +
                     " a database");
        apptest::AppWorld world;
        if (c.withDatabase)
            TSPreferences::instance().setValue("DatabaseSpec", makeDatabase(world.scratch).c_str());
        world.start();
        Recorded recorded;
        RecorderScope recorder(
            [&](TSDocument& document, const std::shared_ptr<TSDBReader>& reader, bool discarded) {
                ++recorded.calls;
                recorded.discarded = discarded;
                recorded.hadReader = reader != nullptr;
                recorded.ticketWhat = document.ticket.message()->what().str();
            });
        DocumentViewScope views;
        auto* document = new TSDocument(nullptr);
        document->ticket.message()->append<ustring>("what", umessage_details::type_string,
                                                    "ticket");
        document->setState(c.state);
        delete views.last; // the window closes
        EXPECT_EQ(recorded.calls, c.calls);
        if (c.calls == 1) {
            EXPECT_EQ(recorded.discarded, c.discarded);
            EXPECT_TRUE(recorded.hadReader);
            EXPECT_EQ(recorded.ticketWhat, "ticket");
        }
    }
}

TEST(DocumentController, FailedRecordingDoesNotStopTheDocumentGoing) {
    apptest::AppWorld world;
    TSPreferences::instance().setValue("DatabaseSpec", makeDatabase(world.scratch).c_str());
    world.start();
    RecorderScope recorder([](TSDocument&, const std::shared_ptr<TSDBReader>&, bool) {
        throw std::runtime_error("log file locked");
    });
    DocumentViewScope views;
    auto* document = new TSDocument(nullptr);
    const UFileSpecCore workFolder = document->workFolder;
    document->setState(kStateDone);
    EXPECT_NO_THROW(delete document);
    EXPECT_EQ(views.destroyedViews, 1);
    EXPECT_EQ(TSDocument::liveDocumentCount(), 0u);
    EXPECT_FALSE(workFolder.exists());
}

} // namespace

// ---- the thumbnail's renderer ----------------------------------------------------

// A document with a window that becomes ready has the renderer of its
// thumbnail started on a worker, so that an Accept's post-processing finds
// it running (the thumbnail drawn takes it); it stays through the
// post-processing and ready again, and is ended when the document leaves
// ready otherwise or goes; ready again after a post-processing, it gets a
// new one.
TEST(DocumentController, AReadyDocumentKeepsTheThumbnailRendererRunning) {
    apptest::AppWorld world;
    world.start();
    APDFLAPI::EndStartedRenderers();
    JobDispatcher dispatcher(1);
    DocumentViewScope views;
    auto* document = new TSDocument(nullptr);
    const auto waiting = [&](int expected) {
        // The worker has started everything posted so far once a job posted
        // now has run.
        auto sentinel = std::make_shared<GateJob>(TSAsyncJob::Completion());
        sentinel->released = true;
        dispatcher.post(sentinel);
        waitFor([&] { return sentinel->ran.load(); });
        return APDFLAPI::StartedRendererCount() == expected;
    };
    struct Step {
        int state;
        int waiting;
    };
    const Step steps[] = {{kStateChecking, 0}, {kStateReady, 1},    {kStatePostProcessing, 1},
                          {kStateReady, 1},    {kStateChecking, 0}, {kStateNeedsSoftProof, 0},
                          {kStateReady, 1}};
    for (const Step& step : steps) {
        document->setState(step.state);
        EXPECT_TRUE(waiting(step.waiting)) << "in state " << step.state;
    }
    // The thumbnail of a page is drawn by the renderer waiting.
    const std::string pdf = world.scratch.file("page.pdf");
    std::ofstream(pdf, std::ios::binary) << testpdf::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
         testpdf::StreamObject("", "0 0 1 0 k 0 0 100 100 re f")});
    umessage thumbnail;
    RenderThumbnail(UFileSpecCore(pdf.c_str()), thumbnail);
    EXPECT_TRUE(thumbnail.has_field("data"));
    EXPECT_EQ(APDFLAPI::StartedRendererCount(), 0) << "the thumbnail did not take the renderer";

    // Ready again after that post-processing (a delivery refused): a new one.
    document->setState(kStatePostProcessing);
    document->setState(kStateReady);
    ASSERT_TRUE(waiting(1));
    delete views.last; // the window closes: the document goes
    EXPECT_EQ(APDFLAPI::StartedRendererCount(), 0);
}
