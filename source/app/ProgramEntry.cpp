#include "app/ProgramEntry.h"

#include "APDFLAPI/RenderProcess.h"
#include "Base/UPdfDebugging.h"
#include "PDFPreflight.h"
#include "app/ConfigFile.h"
#include "app/LauncherPipes.h"
#include "app/ProgramLog.h"
#include "app/ProgramModes.h"
#include "app/ServerSettings.h"
#include "engineBridge/EngineCheckCatalogue.h"
#include "engineBridge/EngineGrouping.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/sync/HGDLLQueries.h"
#include "utils/file/Cleanup.h"
#include "utils/file/ResourceFolders.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/net/UserAgent.h"
#include "utils/secret/SecretStore.h"

#include <exception>
#include <iostream>
#include <mutex>

namespace {

GuiModeRunner guiModeRunner = nullptr;

void startEngineOnce() {
    static std::once_flag started;
    std::call_once(started, [] {
        InitPDFPreflight();
        // The server's mech specs name checks by the engine's codes.
        registerEngineCheckCatalogue();
        registerHGDLLQueryService();
        // The ticket model groups destinations through the engine: without
        // this it falls back to one group per destination and logs an error.
        registerEngineGrouping();
    });
}

int runMode(const CommandLine& line, std::ostream& out, std::ostream& err) {
    switch (line.mode) {
    case ProgramMode::help:
        printUsage(err, line.programPath);
        return 0;
    case ProgramMode::version:
        out << "Tessarin version " << formatVersion() << " release build" << std::endl;
        return 0;
    case ProgramMode::plugins:
        return runPluginsMode(line);
    case ProgramMode::process:
        if (!hasJobPaths(line)) {
            // An input that is no file is said in one line, as a ticket or
            // check-settings file that cannot be read is; a missing option
            // gets the usage text.
            const std::string refused = refusedJobInput(line);
            if (refused.empty())
                printUsage(err, line.programPath);
            else
                err << refused << std::endl;
            return -1;
        }
        break;
    case ProgramMode::sync:
        break;
    case ProgramMode::none:
        if (guiModeRunner == nullptr) {
            // A build without the desktop program.
            printUsage(err, line.programPath);
            return 0;
        }
        break;
    }
    tsu::LogWriterScope logWriter;
    startEngineOnce();
    switch (line.mode) {
    case ProgramMode::sync:
        return runSyncMode(line);
    case ProgramMode::none:
        return guiModeRunner(line);
    default:
        return runProcessMode(line);
    }
}

} // namespace

void setGuiModeRunner(GuiModeRunner runner) {
    guiModeRunner = runner;
}

void removeWhatKilledRunsLeft() {
    UFileSpecCore::remove_left_temporary_folders();
    APDFLAPI::RemoveLeftMemoryFolders();
}

void prepareProcess() {
    removeWhatKilledRunsLeft();
    setHttpUserAgent(applicationUserAgent());
    UserSettings::set_identity("corvalen", "tessarinpro");
    UFileSpecCore data;
    if (data.set_special_folder(UFileSpecCore::kCommonAppDataFolder) && data.append("Corvalen")) {
        if (!data.is_directory())
            data.mkdirs();
        TSPreferences::instance().setApplicationDataFolder(data.path());
    }
    // Passwords go to the session's keyring when one answers at once.
    TSPreferences::setSecretStore(openSecretService(2000));
    reloadConfiguration();
    set_ui_language_code(getConfigValue("UI_LANGUAGE"));
}

int runCommandLine(const CommandLine& line, std::ostream& out, std::ostream& err) {
    try {
        return runMode(line, out, err);
    } catch (const std::exception& e) {
        TS_LOG_ERROR("runCommandLine") << e.what();
        err << "Exception " << UPdfDebugging::UserFailureText(e) << std::endl;
    } catch (...) {
        err << "An unknown exception has occurred" << std::endl;
    }
    return -1;
}

int runProgram(const std::vector<ustring>& args) {
    reopenStdioOnLauncherPipes();
    try {
        const CommandLine line =
            parseCommandLine(args, UFileSpecCore::from_folder_id(UFileSpecCore::kCurrentFolder));
        // The desktop program logs as the command-line modes do: the file
        // gets the log, a terminal it was started from only the warnings
        // and errors.
        const bool logs = line.mode == ProgramMode::process || line.mode == ProgramMode::sync ||
                          line.mode == ProgramMode::none;
        if (logs)
            routeProgramLog(line.trace);
        prepareProcess();
        if (logs && !line.trace && serverConnectionSettings().trace)
            routeProgramLog(true); // TRACE in the configuration
        // A stop request (SIGINT, SIGTERM) cancels a job: the renderer is
        // ended, the temporary folders and half-written files are removed,
        // and the process exits with 128 + the signal number.
        if (line.mode == ProgramMode::process)
            cleanup_end_process_on_stop_signals();
        return runCommandLine(line, std::cout, std::cerr);
    } catch (const std::exception& e) {
        TS_LOG_ERROR("runProgram") << e.what();
        std::cerr << "Exception " << UPdfDebugging::UserFailureText(e) << std::endl;
    } catch (...) {
        std::cerr << "An unknown exception has occurred" << std::endl;
    }
    return -1;
}

bool choosesDesktopProgram(const std::vector<ustring>& args) {
    try {
        return parseCommandLine(args, UFileSpecCore::from_folder_id(UFileSpecCore::kCurrentFolder))
                   .mode == ProgramMode::none;
    } catch (...) {
        return false;
    }
}
