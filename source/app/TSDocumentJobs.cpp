// The document's fix, post-processing and upload jobs and the completions
// that carry a document from its check to ready, accepted, sent or failed.
// Every job gets a completion bound through completionFor, so a job that
// ends after its document is gone reaches nothing.
#include "app/ColourProfileFiles.h"
#include "app/JobDispatcher.h"
#include "app/OutputNaming.h"
#include "app/PluginData.h"
#include "app/TSApplication.h"
#include "app/TSDocument.h"
#include "app/TSNormaliseUploadJobs.h"
#include "app/TSPreflightEngineJob.h"

#include "APDFLAPI/StartedRenderers.h"
#include "Output/Thumbnail.h"
#include "PDFPreflight.h"
#include "Settings/ProblemDescriptionTable.h"
#include "ticketHandling/EffectiveProfile.h"
#include "ticketHandling/TicketModel.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool hasText(const umessage& report, const char* name) {
    ustring text;
    return report.get_string(ustring(name), 0, text);
}

bool engineFailed(const umessage& report) {
    return hasText(report, "error") || hasText(report, "exception");
}

std::shared_ptr<TSDBReader> applicationReader() {
    return theApplication != nullptr ? theApplication->openDatabaseReader() : nullptr;
}

fs::path pathOf(const UFileSpecCore& file) {
    return fs::path(file.path_text().str());
}

bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A name of the delivered files is a plain file name: nothing the report
// put into it may lead out of the folder it is copied from or into.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// Copies the files into the folder so that no existing file is replaced
// before every new one is whole: each is first copied to a hidden sibling,
// and only when all copies succeeded are they renamed over the old names.
// On failure nothing in the folder has changed and the answer says why.
std::string deliverFiles(const fs::path& from, const fs::path& into,
                         const std::vector<std::string>& names) {
    static std::atomic<unsigned> counter{0};
    std::vector<std::pair<fs::path, fs::path>> staged;
    auto discard = [&staged] {
        std::error_code ignored;
        for (const auto& entry : staged)
            fs::remove(entry.first, ignored);
    };
    std::error_code folderStatus;
    if (into.empty() || !fs::is_directory(into, folderStatus))
        return "no folder to deliver into: \"" + into.string() + "\"";
    for (const std::string& name : names) {
        if (!isPlainName(name)) {
            discard();
            return "not a file name: \"" + name + "\"";
        }
        const fs::path target = into / name;
        std::error_code status;
        if (fs::exists(target, status) && !fs::is_regular_file(target, status)) {
            discard();
            return "cannot replace " + target.string() + ": not a file";
        }
        const fs::path temporary =
            into / ("." + name + ".part" + std::to_string(counter.fetch_add(1)));
        std::error_code error;
        fs::copy_file(from / name, temporary, fs::copy_options::overwrite_existing, error);
        if (error) {
            const std::string reason = error.message();
            fs::remove(temporary, error);
            discard();
            return "could not copy \"" + name + "\" into " + into.string() + ": " + reason;
        }
        staged.emplace_back(temporary, target);
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        std::error_code error;
        fs::rename(staged[i].first, staged[i].second, error);
        if (error) {
            const std::string message =
                "could not replace " + staged[i].second.string() + ": " + error.message();
            std::error_code ignored;
            for (std::size_t j = i; j < staged.size(); ++j)
                fs::remove(staged[j].first, ignored);
            return message;
        }
    }
    return {};
}

// The fault problem of a normalisation that made no PDF: the description of
// the "pdf" engine with its first placeholder replaced by the error code,
// and the converter's reason, when it gave one, as "reason".
umessage noPdfCreatedProblem(int code, const ustring& reason) {
    std::string text;
    if (const ProblemDescriptionTable* table = GetPdfProblemDescriptions())
        text = table->find(ustring("NoPDFCreated")).singleText().str();
    const std::size_t mark = text.find("%0");
    if (mark != std::string::npos)
        text.replace(mark, 2, std::to_string(code));
    umessage problem(ustring("NoPDFCreated"));
    problem.add_string(ustring("sev"), ustring("fault"));
    problem.add_string(ustring("desc"), ustring(text));
    if (!reason.empty())
        problem.add_string(ustring("reason"), reason);
    return problem;
}

// The user's answer as one plain file name: path separators and control
// characters become "_", so the archive stays a plain file inside its
// folder whatever was typed. Dots go too: the archive's extension would
// replace what follows the last one.
ustring plainTestCaseName(const ustring& answer) {
    std::string name = answer.str();
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '.' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    return ustring(name);
}

// A not yet existing "<name><counter>.tgz" in the folder "TS_TRACE" on the
// desktop (made when missing); empty when no name was given or no such
// file can be made.
UFileSpecCore testCaseArchivePath(const ustring& answer) {
    const ustring name = plainTestCaseName(answer);
    if (name.empty())
        return {};
    UFileSpecCore folder;
    if (!folder.set_special_folder(UFileSpecCore::kDesktopFolder) || folder.path_text().empty())
        return {};
    folder.append(ustring("TS_TRACE"));
    if (!folder.is_directory() && !folder.mkdir()) {
        TS_LOG_ERROR("TSDocument::check") << "cannot make " << folder.path_text().str();
        return {};
    }
    if (!folder.make_unique_child(name, ustring("tgz")))
        return {};
    return folder;
}

// Carries nothing but its completion: posted straight to the completion
// queue, it runs once the completion being handled has returned.
class LaterOnMainThread : public TSAsyncJob {
  public:
    using TSAsyncJob::TSAsyncJob;

  protected:
    void do_run() override {}
};

} // namespace

// ---- check -------------------------------------------------------------------------

WEffectiveProfileT TSDocument::effectiveProfileFor(const WTicketT& ticketToUse) const {
    return buildEffectiveProfile(dataFolder(), applicationReader(), ticketToUse, UFileSpecCore(),
                                 localProfileName(),
                                 mPluginData ? &mPluginData->pluginReport : nullptr);
}

void TSDocument::buildTicketGroups(std::vector<WTicketT>& out, int groupIndex) {
    TicketModel model;
    model.setTicket(&ticket);
    model.loadDestinations(dataFolder(), userUnits(), applicationReader(), true);
    model.ticketsPerGroup(out, groupIndex);
}

void TSDocument::showCheckedProfiles() {
    if (view == nullptr)
        return;
    std::array<UFileSpecCore, 3> working;
    std::array<UFileSpecCore, 2> output;
    listWorkingSpaceProfiles(dataFolder(), effectiveProfile, working);
    listOutputProfiles(dataFolder(), effectiveProfile, output);
    view->setColourProfiles(working, output);
    view->showInputFile(inputFile, allDestinationsMono(), false);
}

void TSDocument::check() {
    std::vector<WTicketT> groups;
    buildTicketGroups(groups, -1);
    if (groups.size() >= 2) {
        if (view == nullptr || !view->reportDestinationGroups(static_cast<int>(groups.size())))
            return;
        // This document checks the first group; each further group gets a
        // document of its own on the same input.
        ticket = groups.front();
        check();
        openDocumentsForGroups(std::vector<WTicketT>(groups.begin() + 1, groups.end()), inputFile,
                               2);
        return;
    }
    effectiveProfile = effectiveProfileFor(ticket);
    setState(kStateChecking);
    showCheckedProfiles();
    ustring answer;
    if (view != nullptr)
        view->askTestCaseName(answer);
    const UFileSpecCore testCasePath = testCaseArchivePath(answer);
    const umessage options = buildJobOptions(applicationReader(), firstOutputFileName());
    auto job = std::make_shared<TSCheckMediaJob>(
        completionFor([](TSDocument& d, TSAsyncJob* j) { d.onCheckFinished(j); }), options,
        inputFile, effectiveProfile, testCasePath, dataFolder());
    if (view != nullptr)
        view->runJob(job);
}

void TSDocument::recheck(const WEffectiveProfileT& profile, const umessage& context,
                         const UFileSpecCore& input) {
    inputFile = input;
    effectiveProfile = profile.deepCopy();
    if (!effectiveProfile.message())
        effectiveProfile.setMessage(std::make_shared<umessage>());
    effectiveProfile.message()->erase(ustring("plugin_report"));
    jobContext = context;
    updateTitle();
    setState(kStateChecking);
    showCheckedProfiles();
    auto job = std::make_shared<TSCheckMediaJob>(
        completionFor([](TSDocument& d, TSAsyncJob* j) { d.onCheckFinished(j); }), jobContext,
        inputFile, effectiveProfile, UFileSpecCore(), dataFolder());
    if (view != nullptr)
        view->runJob(job);
}

// ---- normalisation ----------------------------------------------------------------------

void TSDocument::distil(const UFileSpecCore& file) {
    effectiveProfile = effectiveProfileFor(ticket);
    setState(kStateDistilling);
    if (view != nullptr)
        view->showDistillingFile(file, allDestinationsMono());
    PluginData data;
    if (mPluginData)
        data = *mPluginData;
    data.exportedFileSpec = file;
    // The PDF is written into the export's folder; without one named, the
    // folder of the file itself (never a path made from an empty folder).
    if (data.tempFolder.path_text().empty()) {
        data.tempFolder = file;
        data.tempFolder.go_up();
    }
    auto job = std::make_shared<TSPreprocessMediaJob>(
        completionFor([](TSDocument& d, TSAsyncJob* j) { d.onDistilFinished(j); }), data,
        effectiveProfile);
    if (view != nullptr)
        view->runJob(job);
}

// ---- fix -------------------------------------------------------------------------

void TSDocument::fix(const UFileSpecCore& testCasePath) {
    setState(kStateFixing);
    const umessage options = buildJobOptions(applicationReader(), firstOutputFileName());
    auto job = std::make_shared<TSFixMediaJob>(
        completionFor([](TSDocument& d, TSAsyncJob* j) { d.onFixFinished(j); }), options, inputFile,
        workFolder, checkReport, effectiveProfile, testCasePath, dataFolder());
    if (view != nullptr)
        view->runJob(job);
}

void TSDocument::onCheckFinished(TSAsyncJob* job) {
    auto* check = dynamic_cast<TSCheckMediaJob*>(job);
    if (check == nullptr) {
        setState(kStateOpened);
        return;
    }
    check->takeReport(checkReport);
    pageLabels(checkReport);
    if (engineFailed(checkReport)) {
        setState(kStateEngineError);
        return;
    }
    if (checkReport.bool_at_path_or(ustring("checkReport/hasFaults"), false)) {
        setState(kStateFaults);
        return;
    }
    if (checkReport.bool_at_path_or(ustring("checkReport/needFixes"), false)) {
        setState(kStateNeedsFix);
        if (TSPreferences::isSet("OptimiseAutomatically") ||
            check->testCasePath.path_text().size() > 2)
            fix(check->testCasePath);
        return;
    }
    mediaFile = inputFile;
    setState(checkReport.bool_at_path_or(ustring("checkReport/needSoftProof"), false)
                 ? kStateNeedsSoftProof
                 : kStateReady);
    if (view != nullptr)
        view->showInputFile(inputFile, allDestinationsMono(), true);
}

void TSDocument::onFixFinished(TSAsyncJob* job) {
    auto* fixJob = dynamic_cast<TSFixMediaJob*>(job);
    if (fixJob == nullptr) {
        setState(kStateNeedsFix);
        return;
    }
    fixJob->takeReport(fixReport);
    pageLabels(fixReport);
    ustring fixed;
    fixReport.get_string(ustring("fixedMedia"), 0, fixed);
    mediaFile = UFileSpecCore(fixed);
    if (view != nullptr)
        view->showFixedFile(mediaFile, allDestinationsMono());
    // A fix that names no file, or one that is not there, has nothing to
    // deliver: it counts as a failed run, never as a ready document.
    const bool noFixedFile = fixed.empty() || !isRegularFile(pathOf(mediaFile));
    if (engineFailed(fixReport) || noFixedFile) {
        if (noFixedFile && !engineFailed(fixReport))
            TS_LOG_ERROR("TSDocument::onFixFinished")
                << "the fix produced no file" << (fixed.empty() ? "" : ": ") << fixed.str();
        setState(kStateEngineError);
    } else if (fixReport.bool_at_path_or(ustring("checkReport/hasFaults"), false)) {
        setState(kStateFaults);
    } else if (fixReport.bool_at_path_or(ustring("checkReport/needSoftProof"), false)) {
        setState(kStateNeedsSoftProof);
    } else {
        setState(kStateReady);
    }
}

void TSDocument::onDistilFinished(TSAsyncJob* job) {
    auto* distilJob = dynamic_cast<TSPreprocessMediaJob*>(job);
    if (distilJob == nullptr)
        return;
    // A normaliser that answered success without a PDF made none either.
    int result = distilJob->result;
    if (result == 0 && !distilJob->outputFile.is_file())
        result = -1;
    if (result != 0) {
        TS_LOG_ERROR("TSDocument::onDistilFinished")
            << "no PDF was created: " << result << (distilJob->reason.empty() ? "" : ": ")
            << distilJob->reason.str();
        checkReport.add_message_copy(ustring("problems"),
                                     noPdfCreatedProblem(result, distilJob->reason));
        checkReport.erase(ustring("pages"));
        checkReport.add_message_copy(ustring("pages"), umessage());
        setState(kStateDistilFailed);
        return;
    }
    inputFile = distilJob->outputFile;
    updateTitle();
    check();
}

ustring TSDocument::distilFailureReason() const {
    std::shared_ptr<umessage> problem;
    for (uint64_t i = 0; checkReport.get_message_ptr(ustring("problems"), i, problem); ++i) {
        ustring reason;
        if (problem && problem->what() == ustring("NoPDFCreated") &&
            problem->get_string(ustring("reason"), 0, reason))
            return reason;
    }
    return ustring();
}

// ---- post-processing -----------------------------------------------------------------

// The thumbnail's renderer started ahead; ended when the last holder goes,
// unless the post-processing took it.
struct ThumbnailRendererAhead {
    std::atomic<uint64_t> handle{0};
    ~ThumbnailRendererAhead() { APDFLAPI::EndStartedRenderer(handle.load()); }
};

void TSDocument::keepThumbnailRendererReady(bool wanted) {
    if (!wanted) {
        mThumbnailAhead.reset();
        return;
    }
    JobDispatcher* dispatcher = currentJobDispatcher();
    if (mThumbnailAhead || view == nullptr || dispatcher == nullptr)
        return;
    mThumbnailAhead = std::make_shared<ThumbnailRendererAhead>();
    // Started on a worker: starting a program from the main thread would
    // hold up the window. Not started when the document no longer wants it.
    std::weak_ptr<ThumbnailRendererAhead> still = mThumbnailAhead;
    dispatcher->post(std::make_shared<worker::LambdaJob>(
        [still] {
            if (const std::shared_ptr<ThumbnailRendererAhead> ahead = still.lock())
                ahead->handle = StartThumbnailRendererAhead();
        },
        nullptr));
}

void TSDocument::postProcess(const UFileSpecCore& destinationFolder, const ustring& name) {
    setState(kStatePostProcessing);
    // The delivered name comes with ".pdf" (Accept, the accept-as dialog),
    // but the engine adds the extension to the document name itself and the
    // job options add it to the accept name: both take the name without it,
    // or the files would be delivered as "name.pdf.pdf".
    ustring baseName = name;
    removeExtensionIf(baseName, ustring("pdf"));
    umessage& report = fixReport.empty() ? checkReport : fixReport;
    report.erase(ustring("documentName"));
    report.add_string(ustring("documentName"), baseName);
    UFileSpecCore outputFolder = workFolder;
    outputFolder.append(ustring("output"));
    if (!outputFolder.is_directory())
        outputFolder.mkdir();
    const umessage options = buildJobOptions(applicationReader(), baseName);
    auto job = std::make_shared<TSPostProcessMediaJob>(
        completionFor([](TSDocument& d, TSAsyncJob* j) { d.onPostProcessFinished(j); }),
        destinationFolder, deliveryMode, options, mediaFile, effectiveProfile, dataFolder(),
        currentReport(), outputFolder);
    if (view != nullptr)
        view->runJob(job);
}

void TSDocument::onPostProcessFinished(TSAsyncJob* job) {
    auto* post = dynamic_cast<TSPostProcessMediaJob*>(job);
    if (post == nullptr) {
        setState(kStateReady);
        return;
    }
    // A run that recorded a failure, wrote nothing or names a file that is
    // not there delivers nothing: that is an engine failure, never a
    // delivery.
    const fs::path outputFolder = pathOf(post->outputFolder);
    std::vector<std::string> names;
    std::string failure;
    if (engineFailed(post->report))
        failure = "the post-processing failed";
    else if (post->outputNames.empty())
        failure = "the post-processing wrote no file";
    for (const ustring& name : post->outputNames) {
        names.push_back(name.str());
        if (failure.empty() &&
            (!isPlainName(name.str()) || !isRegularFile(outputFolder / name.str())))
            failure = "the post-processing did not write \"" + name.str() + "\"";
    }
    if (!failure.empty()) {
        ustring error;
        post->report.get_string(ustring("error"), 0, error);
        TS_LOG_ERROR("TSDocument::onPostProcessFinished")
            << failure << (error.empty() ? "" : ": ") << error.str();
        setState(kStateEngineError);
        return;
    }

    const bool accepting = post->deliveryMode == 3 || post->deliveryMode == 4;
    bool copying = accepting;
    if (!copying) {
        if (const std::shared_ptr<TSDBReader> reader = applicationReader()) {
            const DBUser user = reader->getUser();
            copying = deliveryRolesFor(&user, TSPreferences::isSet("KeepCopyOnSend")).askForFolder;
        }
    }
    if (copying) {
        const fs::path destination = pathOf(post->destinationFolder);
        bool clash = false;
        std::error_code status;
        for (const std::string& name : names)
            clash = clash || (!destination.empty() && fs::exists(destination / name, status));
        if (clash && (view == nullptr || !view->askReplaceAccepted())) {
            setState(kStateReady);
            return;
        }
        setState(kStateCopying);
        const std::string error = deliverFiles(outputFolder, destination, names);
        if (!error.empty()) {
            TS_LOG_ERROR("TSDocument::onPostProcessFinished") << error;
            setState(kStateReady);
            return;
        }
        if (accepting) {
            setState(kStateDone);
            reportJobDone(true);
            closeWindowLater();
            return;
        }
    }
    sendFolder = post->outputFolder;
    sendFileNames.assign(post->outputNames.begin(), post->outputNames.end());
    send();
}

// ---- upload --------------------------------------------------------------------------

void TSDocument::send() {
    setState(kStateUploading);
    auto job = std::make_shared<TSSendFileJob>(
        completionFor([](TSDocument& d, TSAsyncJob* j) { d.onSendFinished(j); }), sendFolder,
        sendFileNames, notOnHold);
    if (view != nullptr)
        view->runJob(job);
}

void TSDocument::onSendFinished(TSAsyncJob* job) {
    auto* upload = dynamic_cast<TSSendFileJob*>(job);
    if (upload == nullptr) {
        setState(kStateReady);
        return;
    }
    if (upload->failed != 0) {
        // A retry sends only what the page store does not have yet.
        const std::size_t sent = std::min(upload->sentCount, upload->fileNames.size());
        sendFileNames.assign(upload->fileNames.begin() + static_cast<std::ptrdiff_t>(sent),
                             upload->fileNames.end());
        if (view != nullptr)
            view->askRetryUpload(upload->message, upload->retryPossible);
        setState(kStateReady);
        return;
    }
    setState(kStateDone);
    reportJobDone(true);
    if (view != nullptr) {
        if (upload->sendNow)
            view->notifyFileSent();
        else
            view->notifyLeftOnHold();
    }
    closeWindowLater();
}

// Closing the window deletes this document, and with the window may go the
// last reference to the job whose completion is running: the window is
// closed from the completion queue, after that completion has returned.
// Without a dispatcher (no event loop) it closes at once.
void TSDocument::closeWindowLater() {
    if (view == nullptr)
        return;
    JobDispatcher* dispatcher = currentJobDispatcher();
    if (dispatcher == nullptr) {
        view->closeWindow();
        return;
    }
    dispatcher->post_completion(
        std::make_shared<LaterOnMainThread>(completionFor([](TSDocument& d, TSAsyncJob* job) {
            if (job != nullptr && d.view != nullptr)
                d.view->closeWindow();
        })));
}

// ---- job list ------------------------------------------------------------------------

void TSDocument::reportJobDone(bool done) {
    if (!done || theApplication == nullptr)
        return;
    try {
        const std::shared_ptr<TSDBReader> reader = applicationReader();
        if (!reader)
            return;
        const DBUser user = reader->getUser();
        std::vector<ustring> keys;
        const ustring keyName("dtkey");
        for (uint64_t i = 0; i < ticket.destinationCount(); ++i) {
            const std::shared_ptr<umessage> destination = ticket.destination(i);
            ustring key;
            if (!destination || !destination->get_string(keyName, 0, key) || key.empty())
                continue;
            keys.push_back(key);
        }
        // Sent on the reports' thread: the service may be slow or stalled.
        theApplication->reportJobsDone(user.part1, user.part2, std::move(keys));
    } catch (const std::exception& e) {
        TS_LOG_WARN("TSDocument::reportJobDone") << "the job list was not told: " << e.what();
    } catch (...) {
        TS_LOG_WARN("TSDocument::reportJobDone") << "the job list was not told";
    }
}
