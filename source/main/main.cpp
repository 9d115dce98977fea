// Tessarin program entry. Until the command-line job mode exists, the
// program sets up what every run needs and prints what it can do so far.
#include "utils/log/Logger.h"
#include "utils/net/UserAgent.h"
#include "utils/system/BuildInfo.h"

#include <cstdio>
#include <cstring>

namespace {

bool isOption(const char* arg, const char* name) {
    while (*arg == '-')
        ++arg;
    return std::strcmp(arg, name) == 0;
}

} // namespace

int main(int argc, char** argv) {
    setHttpUserAgent(applicationUserAgent());
    for (int i = 1; i < argc; ++i) {
        if (isOption(argv[i], "version")) {
            std::printf("Tessarin %s\n", tsu::buildVersion());
            return 0;
        }
    }
    // The logger's writer thread runs from the end of option parsing on.
    tsu::LogWriterScope logWriter;
    std::printf("Tessarin %s - preflight of print advertisements\n"
                "usage: tessarin [-help] [-version]\n"
                "The preflight job mode (-process) is not built yet.\n",
                tsu::buildVersion());
    return 0;
}
