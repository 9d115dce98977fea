// The -plugins mode: the installer lives in the plug-in library, which the
// program registers; without it no host application qualifies.
#include "app/ProgramModes.h"

#include <iostream>

namespace {
PluginsModeRunner pluginsModeRunner = nullptr;
}

void setPluginsModeRunner(PluginsModeRunner runner) {
    pluginsModeRunner = runner;
}

int runPluginsMode(const CommandLine& commandLine) {
    if (pluginsModeRunner != nullptr)
        return pluginsModeRunner(commandLine);
    std::cout << "No plugin host applications found." << std::endl;
    return 0;
}
