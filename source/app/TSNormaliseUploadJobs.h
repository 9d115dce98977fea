// The two document jobs that do not drive the preflight engine:
// TSPreprocessMediaJob turns a layout plug-in's PostScript or EPS export into
// "EPS Export.pdf" in the export's folder through the normaliser, and
// TSSendFileJob uploads the post-processed files to the page store, one after
// the other, stopping at the first failure. Neither throws: the outcome is in
// their fields. A cancel of the job stops the normaliser, or the upload
// between two requests.
#pragma once

#include "app/PluginData.h"
#include "app/TSAsyncJob.h"

#include "datastruct/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <memory>
#include <vector>

class TSPreprocessMediaJob : public TSAsyncJob {
  public:
    // Copies the plug-in data; shares the profile.
    TSPreprocessMediaJob(Completion completion, const PluginData& pluginData,
                         const WEffectiveProfileT& profile);

    // The body: result 0 for success, the normaliser's failure otherwise,
    // -2 (and one error line in the log) when an exception leaves it.
    void do_run() override;

    PluginData pluginData;
    WEffectiveProfileT profile;
    int result = 0;
    // The converter's reason for a failure (AJobNormalizer::failureReason);
    // empty when it gave none.
    ustring reason;
    UFileSpecCore outputFile; // set at the start of the body
};

class TSSendFileJob : public TSAsyncJob {
  public:
    using FileNames = std::vector<ustring>;

    // Copies folder and names; sendNow false leaves the job on hold in the
    // page store.
    TSSendFileJob(Completion completion, const UFileSpecCore& sendFolder,
                  const FileNames& fileNames, bool sendNow);

    // The job that retries a failed one: the same folder and sendNow, the
    // names the failed job had not yet delivered. The files the page store
    // already has are not sent again.
    static std::shared_ptr<TSSendFileJob> retryOf(const TSSendFileJob& failedJob,
                                                  Completion completion);

    // Uploads the names in order while none failed.
    void do_run() override;

    UFileSpecCore sendFolder;
    FileNames fileNames;
    bool sendNow;
    int failed = 0;
    ustring message;
    bool retryPossible = false;
    // How many names, from the front of fileNames, the page store has
    // taken.
    std::size_t sentCount = 0;
};
