// Tessarin program entry: everything but the argument vector's conversion
// and the desktop program's registration lies in the application library
// (ProgramEntry.h).
#include "joblist/JobListClient.h"
#include "main/ProgramEntry.h"
#include "main/ProgramModes.h"

#include <vector>

int main(int argc, char** argv) {
    setGuiModeRunner(runGuiMode);
    installJobListSessions();
    std::vector<ustring> args;
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i]);
    return runProgram(args);
}
