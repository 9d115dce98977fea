// document-run: the desktop program's document controller on files, headless.
// For each file a TSDocument with a view that says yes to everything opens
// the file (with the ticket when one is given), checks and fixes it on the
// real job dispatcher, accepts the result into a folder or sends it to the
// page store, and is closed; its job is written into the job transaction log
// and the log is uploaded to the transaction service.
//
//   document-run FILE... [--ticket T] [--db DB] [--settings MVS]
//                [--accept DIR | --send URL|peer] [--notify URL] [--tx URL]
//                [--dialog] [--check-sent] [--keep DIR] [--limit SECONDS]
//                [--window [--proof DIR]]
//
//   --ticket    open every file with this ticket (openWithTicket); without
//               it each file is opened as the user would (openFile)
//   --db        the database the run copies (default the build's sample
//               database); the copy's user tracks uploads and discards and
//               is a sending user with --send
//   --settings  check settings installed in the data folder and used as the
//               preferences' check settings (default "PDFX-1a Ads")
//   --accept    accept into DIR (default: a scratch folder)
//   --send      send to the page store at URL ("peer": a loopback page store
//               of this process); --notify names its notify URL (default
//               the peer's, or URL)
//   --tx        the transaction service (default a loopback one)
//   --dialog    deliver through the accept-as/send-as dialog (without it the
//               dialog is used only where the window offers nothing else:
//               an illegal file name, or sending without a destination)
//   --check-sent  compare every file the loopback page store rebuilt with
//               the post-processed file it was sent from
//   --keep      keep DIR/N.TransactionLog (the log before its upload) and
//               DIR/N.packet (what the transaction service received) for the
//               N-th file
//   --limit     time limit of one file's jobs (default 600 s)
//   --window    the real document window instead of the scripted view,
//               driven through its buttons (document_run_window.cpp; needs
//               a display); --proof DIR prints a hard proof of each ready
//               document into DIR
//
// One line per file, TAB-separated fields:
//   FILE  states=9 10 11 15 16 17 19  final=19  outputs=a.pdf,b.pdf
//   sent-bytes=N  via=button|dialog|-  faults=KIND,...|-  engine-error=TEXT|-
//   log-records=N  uploaded=yes|no|-  unexpected=-|a->b,...
//   sent-equal=yes|no|-  end=done|timeout|error:TEXT
// via: Accept/Send or the dialog; faults: the kinds of the fault problems
// of the document's last report; engine-error: its "exception" or "error"
// text; unexpected: state changes outside the table of TSDocumentStates.h.
// Documents opened for further destination groups of a file add
// "group2=STATES" and so on. Exit status 0 when every file ran (whatever
// state its document ended in), 3 when one hit the time limit, 1 when the
// run could not be set up or an exception left a document's road.
#include "document_run.h"

#include "app/ScriptedDocumentView.h"
#include "command_line.h"

#include "PDFPreflight.h"
#include "app/JobDispatcher.h"
#include "app/JobTransactionLog.h"
#include "app/TSApplication.h"
#include "app/TSDocument.h"
#include "app/TSDocumentStates.h"
#include "app/TSNormaliseUploadJobs.h"
#include "app/TSPreflightEngineJob.h"
#include "app/TransactionLogUpload.h"
#include "engineBridge/EngineCheckCatalogue.h"
#include "engineBridge/EngineGrouping.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/DBKeySettings.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif

namespace docrun {

namespace fs = std::filesystem;

std::string joined(const std::vector<std::string>& items, const char* separator, const char* none) {
    if (items.empty())
        return none;
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : separator) + item;
    return out;
}
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The whole records of a transaction log (4-byte header, then records of a
// 4-byte big-endian length and the text).
std::uint64_t logRecordCount(const fs::path& log) {
    std::ifstream in(log, std::ios::binary);
    if (!in)
        return 0;
    std::error_code error;
    const std::uint64_t size = fs::file_size(log, error);
    if (error || size < 4)
        return 0;
    std::uint64_t position = 4;
    std::uint64_t records = 0;
    while (size - position >= 4) {
        unsigned char length[4];
        in.seekg(static_cast<std::streamoff>(position));
        if (!in.read(reinterpret_cast<char*>(length), 4))
            break;
        const std::uint64_t n = (std::uint64_t(length[0]) << 24) |
                                (std::uint64_t(length[1]) << 16) | (std::uint64_t(length[2]) << 8) |
                                std::uint64_t(length[3]);
        if (n > JobTransactionLog::kMaxRecordLength || n > size - position - 4)
            break;
        position += 4 + n;
        ++records;
    }
    return records;
}

// The kinds of the report's fault problems, each once, in report order.
std::string faultKinds(const umessage& report) {
    std::vector<std::string> kinds;
    umessage problem;
    for (uint64_t i = 0; report.get_message_at("problems", i, problem); ++i) {
        ustring severity;
        problem.get_string("sev", 0, severity);
        const std::string kind = problem.what().str();
        if (severity == ustring("fault") &&
            std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(kind);
    }
    return joined(kinds, ",");
}

// The report's first "exception" or "error" text on one line, "-" when it
// has none.
std::string engineError(const umessage& report) {
    ustring text;
    if (!report.get_string("exception", 0, text))
        report.get_string("error", 0, text);
    std::string line = text.str().substr(0, 200);
    for (char& c : line)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return line.empty() ? "-" : line;
}

namespace {

// A copy of the database whose user tracks uploads and discards, and sends
// when sending is set.
void copyDatabase(const std::string& from, const std::string& to, bool sending) {
    const DBKeySettings keys = DBKeySettings::load();
    const std::string working = to + ".build";
    tsdb::mirrorFromSource(UFileSpecCore(from.c_str()), UFileSpecCore(working.c_str()), keys,
                           tsdb::copyLimitSetting() * 1024 * 1024);
    {
        SQLiteDB::Options options;
        options.pad = keys.pagePad();
        SQLiteDB db(UFileSpecCore(working.c_str()), options);
        db.exec("UPDATE user SET userType=?, trackUploads=1, trackDiscards=1",
                {int64_t(sending ? 1 : 0)});
    }
    tsdb::writeEncodedCopy(UFileSpecCore(working.c_str()), UFileSpecCore(to.c_str()), keys);
    fs::remove(working);
}

void setPreference(const char* key, const std::string& value) {
    TSPreferences::instance().setValue(key, ustring(value.c_str()));
}

} // namespace

TSDocument* RunWorld::openDocument(const std::string& path) {
    auto* document = new TSDocument(theApplication->openDatabaseReader());
    if (document->view == nullptr) {
        delete document;
        throw std::runtime_error("the document has no window");
    }
    const UFileSpecCore input(path.c_str());
    if (mTicket)
        document->openWithTicket(input, *mTicket);
    else
        document->openFile(input);
    return document;
}

bool RunWorld::setUp() {
    // The engine as the program starts it: destinations are grouped and
    // mech specs read through it.
    InitPDFPreflight();
    registerEngineCheckCatalogue();
    registerEngineGrouping();
    const std::string db = mWorld.scratch.file("run.db");
    copyDatabase(mOptions.db, db, sending());
    setPreference("DatabaseSpec", db);
    setPreference("OptimiseAutomatically", "true");
    setPreference("KeepCopyOnSend", "false");
    setPreference("LocalProfileName", "PDFX-1a Ads");
    if (!mOptions.settings.empty()) {
        // The data folder is the database's folder.
        const fs::path folder = fs::path(TSPreferences::instance().dataFolder().str()) / "Settings";
        fs::create_directories(folder);
        const fs::path settings(mOptions.settings);
        fs::copy_file(settings, folder / settings.filename(), fs::copy_options::overwrite_existing);
        setPreference("LocalProfileName", settings.stem().string());
    }
    // The application reads the configuration file when it starts:
    // the peers' addresses go in after it.
    mWorld.start();
    if (sending() && mOptions.send != "peer") {
        // With "peer" each file gets a page store of its own (startFilePeers).
        setConfigValue("VMOLUPLOADURL", ustring(mOptions.send.c_str()));
        const std::string notify = mOptions.notify.empty() ? mOptions.send : mOptions.notify;
        setConfigValue("VMOLNOTIFYURL", ustring(notify.c_str()));
    }
    if (!mOptions.tx.empty())
        setConfigValue("TXURL", ustring(mOptions.tx.c_str()));
    setConfigValue("TIMEOUT", "30");
    if (theApplication == nullptr || !theApplication->openDatabaseReader()) {
        std::fprintf(stderr, "document-run: the database %s does not open\n", mOptions.db.c_str());
        return false;
    }
    if (!mOptions.ticket.empty()) {
        std::ifstream in(mOptions.ticket);
        mTicket.emplace();
        if (!in || !readTicketFile(in, *mTicket, false)) {
            std::fprintf(stderr, "document-run: no ticket in %s\n", mOptions.ticket.c_str());
            return false;
        }
    }
    mAcceptFolder = mOptions.accept.empty() ? mWorld.scratch.folder("accept") : mOptions.accept;
    return true;
}

void RunWorld::startFilePeers() {
    if (mOptions.send == "peer") {
        // A loopback server takes a bounded number of connections in its
        // life (tests/peers/LoopbackServer.h), so fresh peers per file
        // keep a long run from being refused.
        mStore.reset();
        mStore = std::make_unique<peers::PageStorePeer>();
        setConfigValue("VMOLUPLOADURL", ustring(mStore->uploadURL().c_str()));
        setConfigValue("VMOLNOTIFYURL", ustring(mStore->notifyURL().c_str()));
    }
    if (mOptions.tx.empty()) {
        mTransactions.reset();
        mTransactions = std::make_unique<peers::TransactionPeer>();
        setConfigValue("TXURL", ustring(mTransactions->url().c_str()));
    }
}

std::pair<std::uint64_t, std::string> RunWorld::uploadLog(std::size_t index) {
    const fs::path log = fs::path(TSPreferences::instance().dataFolder().str()) / ".TransactionLog";
    const std::uint64_t records = logRecordCount(log);
    std::string uploaded = "-";
    const std::size_t packetsBefore = mTransactions ? mTransactions->packets().size() : 0;
    if (!mOptions.keep.empty() && fs::exists(log))
        fs::copy_file(log, fs::path(mOptions.keep) / (std::to_string(index) + ".TransactionLog"),
                      fs::copy_options::overwrite_existing);
    const bool hadLog = fs::exists(log);
    uploadTransactionLog(theApplication->openDatabaseReader()->getUser());
    if (hadLog) {
        uploaded = fs::exists(log) ? "no" : "yes";
        if (mTransactions) {
            const auto packets = mTransactions->packets();
            if (packets.size() != packetsBefore + 1)
                uploaded = "no";
            else if (!mOptions.keep.empty())
                std::ofstream(fs::path(mOptions.keep) / (std::to_string(index) + ".packet"),
                              std::ios::binary)
                    << packets.back();
        }
    }
    return {records, uploaded};
}

} // namespace docrun

namespace {

namespace fs = std::filesystem;
using namespace docrun;

// The headless window: yes to every question, the jobs straight onto the
// dispatcher, every state change checked against the table of expected
// changes. Closing only marks the window; the run deletes it.
class RunView : public apptest::ScriptedDocumentView {
  public:
    RunView(JobDispatcher& dispatcher, const UFileSpecCore& folder) : mDispatcher(dispatcher) {
        acceptFolder = folder;
        goOn = true;
        replaceAccepted = true;
    }

    void runJob(const std::shared_ptr<TSAsyncJob>& job) override {
        ScriptedDocumentView::runJob(job);
        ++*pending;
        // The count outlives the window: a job may end after it went.
        job->finished.connect([count = pending] { --*count; });
        mDispatcher.post(job);
    }
    void stateChanged(int state) override {
        ScriptedDocumentView::stateChanged(state);
        if (!isExpectedDocumentTransition(mLast, state))
            unexpected.push_back(std::to_string(mLast) + "->" + std::to_string(state));
        mLast = state;
    }
    void closeWindow() override {
        ScriptedDocumentView::closeWindow();
        closed = true;
    }
    // The name unchanged; the accept folder when the dialog asks for one.
    bool askAcceptAs(ustring& name, UFileSpecCore& folder, bool sending, bool askFolder,
                     bool forcedOnHold, bool* notOnHold, int limit, bool anyCharacter) override {
        const bool go = ScriptedDocumentView::askAcceptAs(
            name, folder, sending, askFolder, forcedOnHold, notOnHold, limit, anyCharacter);
        if (askFolder || !sending)
            folder = acceptFolder;
        return go;
    }

    std::shared_ptr<int> pending = std::make_shared<int>(0);
    std::vector<std::string> unexpected;
    bool closed = false;
    // What the run pressed already.
    bool checked = false;
    bool fixed = false;
    bool proofed = false;
    bool delivered = false;
    bool viaDialog = false;

  private:
    JobDispatcher& mDispatcher;
    int mLast = kStateNew;
};

// The windows made while it lives, in order.
class RunViews {
  public:
    RunViews(JobDispatcher& dispatcher, const UFileSpecCore& folder) {
        mPrevious = setDocumentViewFactory([this, &dispatcher, folder](TSDocument&) {
            views.push_back(new RunView(dispatcher, folder));
            return views.back();
        });
    }
    ~RunViews() { setDocumentViewFactory(std::move(mPrevious)); }
    RunViews(const RunViews&) = delete;
    RunViews& operator=(const RunViews&) = delete;

    std::vector<RunView*> views;

  private:
    DocumentViewFactory mPrevious;
};

std::string statesOf(const RunView& view) {
    std::vector<std::string> states;
    for (int state : view.states)
        states.push_back(std::to_string(state));
    return joined(states, " ");
}

template <class Job> std::shared_ptr<Job> lastJobOf(const RunView& view) {
    for (auto it = view.jobs.rbegin(); it != view.jobs.rend(); ++it)
        if (auto job = std::dynamic_pointer_cast<Job>(*it))
            return job;
    return nullptr;
}

class Run : public RunWorld {
  public:
    explicit Run(const Options& options) : RunWorld(options) {}

    // Answers the exit status.
    int all() {
        if (!setUp())
            return 1;
        mDispatcher = std::make_unique<JobDispatcher>(2);
        int status = 0;
        for (std::size_t i = 0; i < mOptions.files.size(); ++i) {
            const int one = file(mOptions.files[i], i + 1);
            if (one > status)
                status = one;
        }
        mDispatcher.reset();
        return status;
    }

  private:
    // Drains the completions until no window has a job left or the time is
    // up; false then.
    bool settle(const RunViews& views, std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            mDispatcher->process_completions();
            bool busy = false;
            for (const RunView* view : views.views)
                busy = busy || *view->pending > 0;
            if (!busy)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Presses what a user presses next, once per document: Check on an
    // opened document that waits for its ticket, Optimise on one whose fix
    // did not start by itself, an accepted soft proof on one that needs it,
    // Accept (or Send) on a ready one. False when
    // no document had anything to press.
    bool advance(const RunViews& views) {
        bool started = false;
        for (RunView* view : views.views) {
            auto* document = static_cast<TSDocument*>(view->controller);
            if (document == nullptr)
                continue;
            const int state = document->state();
            if (state == kStateOpened && !view->checked) {
                view->checked = true;
                document->check();
                started = true;
            } else if (state == kStateNeedsSoftProof && !view->proofed) {
                // The user looks at the soft proof and accepts it.
                view->proofed = true;
                if (document->startSoftProof()) {
                    umessage result;
                    result.append<bool>("accepted", umessage_details::type_bool, true);
                    document->onSoftProofFinished(result);
                }
                started = true;
            } else if (state == kStateNeedsFix && !view->fixed) {
                view->fixed = true;
                document->fix(UFileSpecCore());
                started = true;
            } else if (state == kStateReady && !view->delivered) {
                view->delivered = true;
                // As the window offers them: Accept (Send) only for a legal
                // file name (and, to send, a destination), else Accept As...
                // (Send As...), whose dialog repairs the name.
                std::vector<ustring> destinations;
                document->destinationList(destinations);
                view->viaDialog = mOptions.dialog || !document->filenameIsLegal() ||
                                  (!mOptions.send.empty() && destinations.empty());
                const auto target = document->prepareAcceptOrSend(view->viaDialog);
                if (!target)
                    continue;
                document->postProcess(target->folder, target->name);
                started = true;
            }
        }
        return started;
    }

    // The post-processed names, the bytes the page store took and whether
    // the loopback store rebuilt each sent file equal to its source.
    struct Delivery {
        std::vector<std::string> outputs;
        std::uint64_t sentBytes = 0;
        std::string sentEqual = "-";
    };
    Delivery delivery(const RunView& view) {
        Delivery out;
        if (auto post = lastJobOf<TSPostProcessMediaJob>(view))
            for (const ustring& name : post->outputNames)
                out.outputs.push_back(name.str());
        auto upload = lastJobOf<TSSendFileJob>(view);
        if (!upload)
            return out;
        const fs::path folder(upload->sendFolder.path_text().str());
        const std::size_t taken = std::min(upload->sentCount, upload->fileNames.size());
        std::error_code error;
        for (std::size_t i = 0; i < taken; ++i)
            out.sentBytes += fs::file_size(folder / upload->fileNames[i].str(), error);
        if (!mOptions.checkSent || !mStore)
            return out;
        // Each sent name once among the files the store rebuilt.
        bool equal = taken > 0;
        const auto files = mStore->files();
        for (std::size_t i = 0; i < taken; ++i) {
            const std::string name = upload->fileNames[i].str();
            int found = 0;
            for (const auto& [id, stored] : files) {
                if (stored.name != name || !stored.notified)
                    continue;
                ++found;
                equal = equal && stored.bytes == readBytes(folder / name);
            }
            equal = equal && found == 1;
        }
        if (!mStore->problems().empty())
            equal = false;
        out.sentEqual = equal ? "yes" : "no";
        return out;
    }

    int file(const std::string& path, std::size_t index) {
        RunViews views(*mDispatcher, UFileSpecCore(mAcceptFolder.c_str()));
        startFilePeers();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(std::stol(mOptions.limit));
        std::string end = "done";
        int status = 0;
        try {
            openDocument(path);
            bool settled = settle(views, deadline);
            while (settled && advance(views))
                settled = settle(views, deadline);
            if (!settled) {
                end = "timeout";
                status = 3;
            }
        } catch (const std::exception& e) {
            end = std::string("error:") + e.what();
            status = 1;
        }

        // What the windows saw, before they go with their documents.
        std::vector<std::string> fields = {path};
        std::vector<std::string> groups;
        std::string sentEqual = "-";
        for (std::size_t i = 0; i < views.views.size(); ++i) {
            RunView& view = *views.views[i];
            if (i == 0) {
                const Delivery d = delivery(view);
                fields.push_back("states=" + statesOf(view));
                fields.push_back("final=" + (view.states.empty()
                                                 ? std::string("0")
                                                 : std::to_string(view.states.back())));
                fields.push_back("outputs=" + joined(d.outputs, ","));
                fields.push_back("sent-bytes=" + std::to_string(d.sentBytes));
                fields.push_back(std::string("via=") + (!view.delivered  ? "-"
                                                        : view.viaDialog ? "dialog"
                                                                         : "button"));
                if (const auto* document = static_cast<const TSDocument*>(view.controller))
                    fields.push_back("faults=" + faultKinds(document->currentReport()));
                if (const auto* document = static_cast<const TSDocument*>(view.controller))
                    fields.push_back("engine-error=" + engineError(document->currentReport()));
                sentEqual = d.sentEqual;
            } else {
                groups.push_back("group" + std::to_string(i + 1) + "=" + statesOf(view));
            }
        }
        std::vector<std::string> unexpected;
        for (const RunView* view : views.views)
            unexpected.insert(unexpected.end(), view->unexpected.begin(), view->unexpected.end());
        // Closing the windows closes their documents: the jobs of ready and
        // done documents go into the transaction log.
        for (RunView* view : views.views)
            delete view;
        views.views.clear();

        const auto [records, uploaded] = uploadLog(index);
        fields.push_back("log-records=" + std::to_string(records));
        fields.push_back("uploaded=" + uploaded);
        fields.push_back("unexpected=" + joined(unexpected, ","));
        fields.push_back("sent-equal=" + sentEqual);
        fields.push_back("end=" + end);
        fields.insert(fields.end(), groups.begin(), groups.end());
        std::cout << joined(fields, "\t") << std::endl;
        return status;
    }

    std::unique_ptr<JobDispatcher> mDispatcher;
};

} // namespace

int main(int argc, char** argv) {
    docrun::Options options;
    options.db = std::string(TS_SAMPLES_DIR) + "/sample.db";
    benchcli::CommandLine line;
    line.Value("--ticket", options.ticket);
    line.Value("--db", options.db);
    line.Value("--settings", options.settings);
    line.Value("--accept", options.accept);
    line.Value("--send", options.send);
    line.Value("--notify", options.notify);
    line.Value("--tx", options.tx);
    line.Value("--keep", options.keep);
    line.Value("--limit", options.limit);
    line.Switch("--dialog", options.dialog);
    line.Switch("--check-sent", options.checkSent);
    line.Switch("--window", options.window);
    line.Value("--proof", options.proof);
    std::string why;
    if (!line.Read(argc, argv, options.files, why) || options.files.empty() ||
        (!options.accept.empty() && !options.send.empty()) ||
        (options.window && (!options.send.empty() || options.checkSent)) ||
        (!options.proof.empty() && !options.window)) {
        std::fprintf(stderr,
                     "usage: document-run FILE... [--ticket T] [--db DB] [--settings MVS] "
                     "[--accept DIR | --send URL|peer] [--notify URL] [--tx URL] [--dialog] "
                     "[--check-sent] [--keep DIR] [--limit SECONDS] [--window [--proof DIR]] "
                     "(--window accepts: no --send or --check-sent)%s%s\n",
                     why.empty() ? "" : ": ", why.c_str());
        return 2;
    }
    try {
        if (std::stol(options.limit) <= 0)
            throw std::invalid_argument("limit");
    } catch (const std::exception&) {
        std::fprintf(stderr, "document-run: --limit takes a number of seconds above 0\n");
        return 2;
    }
    try {
        if (options.window) {
#if TS_DOCUMENT_RUN_WINDOW
            return docrun::runWindows(options, argc, argv);
#else
            std::fprintf(stderr, "document-run: this build has no document window\n");
            return 1;
#endif
        }
        Run run(options);
        return run.all();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "document-run: %s\n", e.what());
        return 1;
    }
}
