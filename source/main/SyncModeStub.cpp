// Stand-in for the database update command until it is built.
#include "main/ProgramModes.h"

#include <iostream>

int runSyncMode(const CommandLine&) {
    std::cerr << "-sync: not built yet" << std::endl;
    return -1;
}
