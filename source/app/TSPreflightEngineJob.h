// The document jobs that run the preflight engine: check, fix and
// post-processing. Each works on a private copy of the effective profile, so
// later changes of the document never reach a running job, and creates its
// engine inside its body only.
#pragma once

#include "app/TSAsyncJob.h"

#include "datastruct/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <list>

class TSPreflightEngineJob : public TSAsyncJob {
  public:
    TSPreflightEngineJob(Completion completion, const umessage& options,
                         const UFileSpecCore& mediaFile, const WEffectiveProfileT& profile,
                         const UFileSpecCore& dataFolder, const UFileSpecCore& testCasePath);

    // Exchanges the job's report with the given message (no copy).
    void takeReport(umessage& ioReport) { report.swap(ioReport); }
    // Writes the test-case archive of this job at testCasePath.
    void writeTestCase(const umessage& inReport) const;

    umessage options;
    UFileSpecCore mediaFile;
    WEffectiveProfileT profile;
    UFileSpecCore dataFolder;
    UFileSpecCore testCasePath;
    umessage report;

  protected:
    // Whether a test case is asked for (a path longer than two characters).
    bool wantsTestCase() const;
};

class TSCheckMediaJob : public TSPreflightEngineJob {
  public:
    // The data folder reaches the test case's colour-profile lookup, so the
    // user's own profiles are archived.
    TSCheckMediaJob(Completion completion, const umessage& options, const UFileSpecCore& mediaFile,
                    const WEffectiveProfileT& profile, const UFileSpecCore& testCasePath,
                    const UFileSpecCore& dataFolder = UFileSpecCore());

    // The body, also called directly by the command-line job.
    void do_run() override;
};

class TSFixMediaJob : public TSPreflightEngineJob {
  public:
    TSFixMediaJob(Completion completion, const umessage& options, const UFileSpecCore& mediaFile,
                  const UFileSpecCore& outputFolder, const umessage& checkReport,
                  const WEffectiveProfileT& profile, const UFileSpecCore& testCasePath,
                  const UFileSpecCore& dataFolder = UFileSpecCore());

    void do_run() override;

    UFileSpecCore outputFolder;
};

class TSPostProcessMediaJob : public TSPreflightEngineJob {
  public:
    TSPostProcessMediaJob(Completion completion, const UFileSpecCore& destinationFolder,
                          int deliveryMode, const umessage& options, const UFileSpecCore& mediaFile,
                          const WEffectiveProfileT& profile, const UFileSpecCore& dataFolder,
                          const umessage& checkReport, const UFileSpecCore& outputFolder);

    void do_run() override;

    int deliveryMode;
    UFileSpecCore outputFolder;
    UFileSpecCore destinationFolder;
    std::list<ustring> outputNames;

  private:
    // Records a failure as the report's "error", so the caller never takes
    // a run that delivered nothing for a finished one.
    void recordError(const char* text);
};
