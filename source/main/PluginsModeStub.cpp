// Stand-in for the plug-in installer until it is built: no catalogue, so
// no host application qualifies.
#include "main/ProgramModes.h"

#include <iostream>

int runPluginsMode(const CommandLine&) {
    std::cout << "No plugin host applications found." << std::endl;
    return 0;
}
