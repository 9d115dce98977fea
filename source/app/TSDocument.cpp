#include "app/TSDocument.h"

#include "app/TSApplication.h"
#include "utils/log/Logger.h"

#include <exception>
#include <map>
#include <utility>
#include <vector>

namespace {

// The live documents by creation serial, so that walks are in the order the
// documents were made (addresses give no stable order).
std::map<std::uint64_t, TSDocument*>& registry() {
    static std::map<std::uint64_t, TSDocument*> documents;
    return documents;
}

std::uint64_t nextSerial = 0;

DocumentViewFactory& viewFactory() {
    static DocumentViewFactory factory;
    return factory;
}

// The windowless documents opening made, each with the handle that tells
// whether it still lives (a caller may have deleted it meanwhile).
std::vector<std::pair<std::weak_ptr<TSDocument>, TSDocument*>>& windowlessDocuments() {
    static std::vector<std::pair<std::weak_ptr<TSDocument>, TSDocument*>> documents;
    return documents;
}

JobRecorder& jobRecorder() {
    static JobRecorder recorder;
    return recorder;
}

// The matching document of the lowest group number, the first made among
// equals. One pass over the live documents.
template <class Match> TSDocument* findLowestGroup(Match match) {
    TSDocument* best = nullptr;
    for (const auto& entry : registry()) {
        TSDocument* document = entry.second;
        if (match(*document) && (best == nullptr || document->groupNumber < best->groupNumber))
            best = document;
    }
    return best;
}

} // namespace

TSDocumentInterface::~TSDocumentInterface() = default;

DocumentViewFactory setDocumentViewFactory(DocumentViewFactory factory) {
    return std::exchange(viewFactory(), std::move(factory));
}

JobRecorder setJobRecorder(JobRecorder recorder) {
    return std::exchange(jobRecorder(), std::move(recorder));
}

// ---- registry ----------------------------------------------------------------

TSDocument::Registration::Registration(TSDocument& document) : mSerial(++nextSerial) {
    registry().emplace(mSerial, &document);
}

TSDocument::Registration::~Registration() {
    leave();
}

void TSDocument::Registration::leave() {
    registry().erase(mSerial);
}

TSDocument* TSDocument::findByInputFile(const UFileSpecCore& path) {
    return findLowestGroup([&](const TSDocument& d) { return d.inputFile == path; });
}

TSDocument* TSDocument::findByTicketFile(const UFileSpecCore& path) {
    return findLowestGroup([&](const TSDocument& d) { return d.ticketFile == path; });
}

TSDocument* TSDocument::findByPluginSession(std::string_view id) {
    if (id.empty())
        return nullptr;
    return findLowestGroup(
        [&](const TSDocument& d) { return d.mPluginData && d.mPluginSessionID == id; });
}

std::size_t TSDocument::liveDocumentCount() {
    return registry().size();
}

TSDocument* TSDocument::createOwned(const Reader& reader) {
    auto* document = new TSDocument(reader);
    if (document->view == nullptr) {
        auto& held = windowlessDocuments();
        std::erase_if(held, [](const auto& entry) { return entry.first.expired(); });
        held.emplace_back(document->weakHandle(), document);
    }
    return document;
}

void TSDocument::closeWindowlessDocuments() {
    // Taken out first: a document's destructor may open documents again.
    auto held = std::exchange(windowlessDocuments(), {});
    for (const auto& [alive, document] : held)
        if (!alive.expired())
            delete document;
}

// ---- life ----------------------------------------------------------------------

TSDocument::TSDocument(const Reader& reader)
    : TSDocumentCmdLineWithAppPrefs(reader), mAlive(this, [](TSDocument*) {}),
      mRegistration(*this) {
    if (viewFactory()) {
        if (TSDocumentInterface* window = viewFactory()(*this))
            bindControllerAndView<TSDocument, TSDocumentInterface>(*this, *window);
    }
}

TSDocument::~TSDocument() {
    // Completions of jobs still running must not reach this document.
    mAlive.reset();
    if (mState == kStateReady || mState == kStateDone)
        recordFinishedJob();
    mPluginData.reset();
    mRegistration.leave();
    sendFolder.clear();
    sendFileNames.clear();
    // The window goes with the ControllerTemplate part, the work folder with
    // the command-line part.
}

void TSDocument::recordFinishedJob() {
    const JobRecorder& recorder = jobRecorder();
    if (!recorder || theApplication == nullptr)
        return;
    try {
        const std::shared_ptr<TSDBReader> reader = theApplication->openDatabaseReader();
        if (reader)
            recorder(*this, reader, mState == kStateReady);
    } catch (const std::exception& e) {
        TS_LOG_WARN("TSDocument::~TSDocument") << "the job was not recorded: " << e.what();
    } catch (...) {
        TS_LOG_WARN("TSDocument::~TSDocument") << "the job was not recorded";
    }
}

// ---- state ---------------------------------------------------------------------

void TSDocument::setState(int newState) {
    if (!isExpectedDocumentTransition(mState, newState))
        TS_LOG_INFO("TSDocument::setState")
            << "state machine error: " << mState << " --> " << newState;
    // Ready again after a post-processing: the renderer it took is gone.
    if (newState == kStateReady && mState == kStatePostProcessing)
        keepThumbnailRendererReady(false);
    mState = newState;
    if (newState == kStateReady)
        keepThumbnailRendererReady(true);
    else if (newState != kStatePostProcessing)
        keepThumbnailRendererReady(false);
    if (view != nullptr)
        view->stateChanged(newState);
}

// ---- plug-in data and jobs ---------------------------------------------------------

void TSDocument::setPluginData(std::shared_ptr<PluginData> data, std::string sessionId) {
    mPluginData = std::move(data);
    mPluginSessionID = mPluginData ? std::move(sessionId) : std::string();
}

TSAsyncJob::Completion TSDocument::completionFor(Handler handler) const {
    return [document = weakHandle(), handler = std::move(handler)](TSAsyncJob* job) {
        if (const std::shared_ptr<TSDocument> live = document.lock())
            handler(*live, job);
    };
}
