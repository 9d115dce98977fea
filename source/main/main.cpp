// Tessarin program entry: everything but the argument vector's conversion
// and the registrations of the desktop program, the normaliser driver,
// the plug-in installer and the job-list sessions lies in the application
// library (ProgramEntry.h).
#include "joblist/JobListClient.h"
#include "main/ProgramEntry.h"
#include "main/ProgramModes.h"
#include "plugins/InstallPlugins.h"
#include "plugins/NormaliserDriver.h"

#include <vector>

int main(int argc, char** argv) {
    setGuiModeRunner(runGuiMode);
    registerNormaliserDriver();
    setPluginsModeRunner(runPluginsCommand);
    installJobListSessions();
    std::vector<ustring> args;
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i]);
    return runProgram(args);
}
