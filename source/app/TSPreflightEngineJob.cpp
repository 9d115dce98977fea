/*
 * Runs the preflight engine on one PDF to check it, fix it or post-process it, and leaves the
 * outcome in the job's report. The base constructor copies the inputs, so a body works from its
 * own members. Each do_run creates an engine, hands it the file, profile and report, and turns a
 * missing engine or a std::exception into an "error" entry instead of letting it leave the job.
 * The check and fix jobs can then archive the run as a test case, which has to come after the
 * engine has filled the report.
 */
#include "app/TSPreflightEngineJob.h"

#include "Base/UPdfDebugging.h"
#include "app/TestCaseArchive.h"

#include "PreflightEngine.h"
#include "utils/log/Logger.h"

#include <exception>
#include <memory>

namespace {

const char* const kNoEngine = "error with pdf lib";

// The engine of type "pdf" with the job options as its context, owned here;
// null when none is registered.
std::unique_ptr<PEPreflightEngine> makeEngine(const umessage& options) {
    // The engine receives the address of the options, so they must outlive it. The bodies pass the
    // job's own member and hold the engine in a local, which is destroyed first.
    return std::unique_ptr<PEPreflightEngine>(CreatePreflightEngine(ustring("pdf"), &options));
}

} // namespace

TSPreflightEngineJob::TSPreflightEngineJob(Completion completion, const umessage& options,
                                           const UFileSpecCore& mediaFile,
                                           const WEffectiveProfileT& profile,
                                           const UFileSpecCore& dataFolder,
                                           const UFileSpecCore& testCasePath)
    : TSAsyncJob(std::move(completion)), options(options), mediaFile(mediaFile),
      profile(profile.deepCopy()), dataFolder(dataFolder), testCasePath(testCasePath) {
    // Guarantees a message to write into: the fix job's constructor dereferences profile.message()
    // without a test. The "this->" is needed because the parameter of the same name hides the
    // member.
    if (!this->profile.message())
        this->profile.setMessage(std::make_shared<umessage>());
}

bool TSPreflightEngineJob::wantsTestCase() const {
    return testCasePath.path_text().size() > 2;
}

void TSPreflightEngineJob::writeTestCase(const umessage& inReport) const {
    ::writeTestCase(testCasePath, TestCaseJob{mediaFile, options, profile, dataFolder}, inReport);
}

TSCheckMediaJob::TSCheckMediaJob(Completion completion, const umessage& options,
                                 const UFileSpecCore& mediaFile, const WEffectiveProfileT& profile,
                                 const UFileSpecCore& testCasePath, const UFileSpecCore& dataFolder)
    : TSPreflightEngineJob(std::move(completion), options, mediaFile, profile, dataFolder,
                           testCasePath) {}

void TSCheckMediaJob::do_run() {
    try {
        std::unique_ptr<PEPreflightEngine> engine = makeEngine(options);
        if (!engine) {
            report.add_string("error", ustring(kNoEngine));
            return;
        }
        report.clear();
        progress(0, 1000);
        engine->checkFile(mediaFile, profile, report, true);
        // Only a check that ends the matter is archived here. With hasFaults false and needFixes
        // true nothing is written, since a fix job can archive the case later. A report lacking
        // hasFaults counts as faulty and so is archived.
        const bool final = report.bool_at_path_or("checkReport/hasFaults", true) ||
                           !report.bool_at_path_or("checkReport/needFixes", false);
        if (final && wantsTestCase())
            writeTestCase(report);
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSCheckMediaJob::do_run") << e.what();
        // Erasing first keeps a single "error" value, because a field can hold several and
        // add_string adds one.
        report.erase("error");
        report.add_string("error", UPdfDebugging::UserFailureText(e));
    }
}

TSFixMediaJob::TSFixMediaJob(Completion completion, const umessage& options,
                             const UFileSpecCore& mediaFile, const UFileSpecCore& outputFolder,
                             const umessage& checkReport, const WEffectiveProfileT& profile,
                             const UFileSpecCore& testCasePath, const UFileSpecCore& dataFolder)
    : TSPreflightEngineJob(std::move(completion), options, mediaFile, profile, dataFolder,
                           testCasePath),
      outputFolder(outputFolder) {
    umessage& own = *this->profile.message();
    // Any report inherited from the copied profile goes first, so that index 0, which do_run
    // reads, is the check report given here.
    own.erase("previous_report");
    own.add_message_copy("previous_report", checkReport);
}

void TSFixMediaJob::do_run() {
    try {
        std::unique_ptr<PEPreflightEngine> engine = makeEngine(options);
        if (!engine) {
            report.add_string("error", ustring(kNoEngine));
            return;
        }
        report.clear();
        engine->fixFile(mediaFile, profile, outputFolder, report);
        if (wantsTestCase()) {
            umessage previous;
            // The check report travelled inside the profile; copying it into the report puts both
            // results into the archive and into what takeReport hands over.
            if (profile.record()->get_message_at("previous_report", 0, previous)) {
                report.erase("previous_report");
                report.add_message_copy("previous_report", previous);
            }
            writeTestCase(report);
        }
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSFixMediaJob::do_run") << e.what();
        report.erase("error");
        report.add_string("error", UPdfDebugging::UserFailureText(e));
    }
}

TSPostProcessMediaJob::TSPostProcessMediaJob(
    Completion completion, const UFileSpecCore& destinationFolder, int deliveryMode,
    const umessage& options, const UFileSpecCore& mediaFile, const WEffectiveProfileT& profile,
    const UFileSpecCore& dataFolder, const umessage& checkReport, const UFileSpecCore& outputFolder)
    : TSPreflightEngineJob(std::move(completion), options, mediaFile, profile, dataFolder,
                           UFileSpecCore()),
      deliveryMode(deliveryMode), outputFolder(outputFolder), destinationFolder(destinationFolder) {
    // The run starts from the check's report, so do_run does not clear it as the other jobs do.
    report = checkReport;
}

void TSPostProcessMediaJob::recordError(const char* text) {
    report.erase("error");
    report.add_string("error", ustring(text));
}

void TSPostProcessMediaJob::do_run() {
    try {
        std::unique_ptr<PEPreflightEngine> engine = makeEngine(options);
        if (!engine) {
            TS_LOG_ERROR("TSPostProcessMediaJob::do_run") << kNoEngine;
            recordError(kNoEngine);
            return;
        }
        engine->postProcess(mediaFile, outputFolder, profile, report, outputNames);
        // A post-processing that delivered nothing must not pass for one
        // that did.
        if (outputNames.empty())
            recordError("the post-processing wrote no file");
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSPostProcessMediaJob::do_run") << e.what();
        // The temporary string lives until the end of this statement, and recordError makes its
        // own ustring from the pointer, so nothing dangles.
        recordError(UPdfDebugging::UserFailureText(e).c_str());
    }
}
