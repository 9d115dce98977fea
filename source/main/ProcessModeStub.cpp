// Stand-in for the command-line job until it is built.
#include "main/ProgramModes.h"

#include <iostream>

int runProcessMode(const CommandLine&) {
    std::cerr << "-process: not built yet" << std::endl;
    return -1;
}
