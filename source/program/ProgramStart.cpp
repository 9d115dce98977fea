/*
 * Turns the C argument vector into texts and registers the shared services before runProgram()
 * takes over.
 */
#include "program/ProgramStart.h"

#include "app/ProgramEntry.h"
#include "app/ProgramModes.h"
#include "jobListClient/JobListClient.h"
#include "plugins/InstallPlugins.h"
#include "plugins/NormaliserDriver.h"

std::vector<ustring> programArguments(int argc, char** argv) {
    std::vector<ustring> args;
    // A negative argc counts as 0, since the cast would turn it into a huge size.
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i]);
    return args;
}

int startProgram(int argc, char** argv) {
    registerNormaliserDriver();
    setPluginsModeRunner(runPluginsCommand);
    installJobListSessions();
    return runProgram(programArguments(argc, argv));
}
