// Tessarin program entry. Until the command-line job mode exists, the
// program prints what it can do so far.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-version") == 0 || std::strcmp(argv[i], "--version") == 0) {
            std::printf("Tessarin %s\n", TS_VERSION);
            return 0;
        }
    }
    std::printf("Tessarin %s - preflight of print advertisements\n"
                "usage: tessarin [-help] [-version]\n"
                "The preflight job mode (-process) is not built yet.\n",
                TS_VERSION);
    return 0;
}
