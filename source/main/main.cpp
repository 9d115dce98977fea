// Tessarin program entry: everything but the argument vector's conversion
// and the registrations of the desktop program and of the normaliser driver
// lies in the application library (ProgramEntry.h).
#include "main/ProgramEntry.h"
#include "main/ProgramModes.h"
#include "plugins/NormaliserDriver.h"

#include <vector>

int main(int argc, char** argv) {
    setGuiModeRunner(runGuiMode);
    registerNormaliserDriver();
    std::vector<ustring> args;
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i]);
    return runProgram(args);
}
