/*
 * Holds the bodies of two jobs that report through their own fields instead of throwing or
 * returning a value. One runs the normaliser on a plug-in export and passes its progress on; the
 * other uploads a list of files in order. A failed upload job can be followed by a new one, built
 * from its counter of delivered names.
 */
#include "app/TSNormaliseUploadJobs.h"

#include "app/JobNormalizer.h"
#include "app/PageStoreUploader.h"
#include "utils/log/Logger.h"

#include <boost/signals2/connection.hpp>

#include <exception>

// ---- TSPreprocessMediaJob ---------------------------------------------------------

TSPreprocessMediaJob::TSPreprocessMediaJob(Completion completion, const PluginData& inPluginData,
                                           const WEffectiveProfileT& inProfile)
    : TSAsyncJob(std::move(completion)), pluginData(inPluginData), profile(inProfile) {}

void TSPreprocessMediaJob::do_run() {
    try {
        outputFile = pluginData.tempFolder;
        outputFile.append("EPS Export.pdf");
        std::unique_ptr<AJobNormalizer> normalizer =
            createJobNormalizer(pluginData, outputFile, profile);
        // Declared after the normaliser, so it is disconnected first when the block ends, on an
        // exception too.
        const boost::signals2::scoped_connection relay =
            normalizer->progress.connect([this](int done, int total) { progress(done, total); });
        result = normalizer->Normalize();
        if (result != 0)
            reason = ustring(normalizer->failureReason());
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSPreprocessMediaJob::do_run") << e.what();
        result = -2;
    }
}

// ---- TSSendFileJob ----------------------------------------------------------------

TSSendFileJob::TSSendFileJob(Completion completion, const UFileSpecCore& inSendFolder,
                             const FileNames& inFileNames, bool inSendNow)
    : TSAsyncJob(std::move(completion)), sendFolder(inSendFolder), fileNames(inFileNames),
      sendNow(inSendNow) {}

std::shared_ptr<TSSendFileJob> TSSendFileJob::retryOf(const TSSendFileJob& failedJob,
                                                      Completion completion) {
    // The limit keeps the start iterator within the list. With five names and two sent, the new
    // job gets the last three, beginning with the one that failed.
    const std::size_t sent = std::min(failedJob.sentCount, failedJob.fileNames.size());
    const FileNames rest(failedJob.fileNames.begin() + static_cast<std::ptrdiff_t>(sent),
                         failedJob.fileNames.end());
    return std::make_shared<TSSendFileJob>(std::move(completion), failedJob.sendFolder, rest,
                                           failedJob.sendNow);
}

void TSSendFileJob::do_run() {
    for (const ustring& name : fileNames) {
        if (failed != 0)
            break;
        UFileSpecCore path = sendFolder;
        path.append(name);
        VaultmereOnline::Uploader uploader;
        uploader.upload(path, name, sendNow ? 1 : 0, &progress);
        failed = uploader.failed ? 1 : 0;
        message = uploader.message;
        // Once set, this stays set, whereas the message is replaced by that of the latest upload.
        retryPossible = retryPossible || uploader.retryPossible;
        if (failed == 0)
            ++sentCount;
    }
}
