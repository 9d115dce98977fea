// The -process mode: the console view and the application controller, whose
// database reader the command-line job runs on.
#include "Base/UPdfDebugging.h"
#include "app/CmdLineJob.h"
#include "app/ProgramModes.h"
#include "app/TSApplication.h"
#include "app/TSApplicationCmdLine.h"
#include "utils/log/Logger.h"

#include <iostream>

namespace {

// The command line opens no document windows: nothing to find or create.
class NoDocuments : public DocumentFactory {
  public:
    ApplicationDocument* findByInputFile(const UFileSpecCore&) override { return nullptr; }
    ApplicationDocument* findByTicketFile(const UFileSpecCore&) override { return nullptr; }
    ApplicationDocument* createDocument(const std::shared_ptr<TSDBReader>&) override {
        return nullptr;
    }
    void discardDocument(ApplicationDocument*) override {}
    bool openProfileEditor(const UFileSpecCore&) override { return false; }
};

} // namespace

// Runs one job from the parsed options and turns a std::exception into exit code -1; anything else
// thrown passes through to the caller.
int runProcessMode(const CommandLine& commandLine) {
    CmdLineJobPaths paths;
    paths.input = commandLine.input;
    paths.checkSettings = commandLine.checkSettings;
    paths.report = commandLine.report;
    paths.ticket = commandLine.ticket;
    paths.output = commandLine.output;
    // Only the last typed character decides: "out/" means a folder, "out" does not. The empty test
    // comes first because an empty text has no last character to read.
    paths.outputIsFolder = !commandLine.outputText.empty() && *commandLine.outputText.back() == '/';
    paths.detailed = commandLine.detailedReport;
    try {
        TSApplicationCmdLine view;
        TSApplication* controller =
            createApplicationController(view, std::make_unique<NoDocuments>());
        // The reader is opened when the job calls the function, so a failure to open it also ends
        // in the catch below. The view is a local the controller was built on, so it has to
        // outlive this call.
        return processCommandLineJob([controller] { return controller->openDatabaseReader(); },
                                     paths);
    } catch (const std::exception& e) {
        TS_LOG_ERROR("runProcessMode") << e.what();
        std::cerr << UPdfDebugging::UserFailureText(e) << '\n';
        return -1;
    }
}
