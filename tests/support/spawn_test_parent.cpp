// A parent for the spawn tests: starts the program of its further arguments
// through spawn_child, with the parent-death signal SIGKILL when the first
// argument is "death" (none when it is "none"), writes the child's process
// id and a line end to its standard output, then waits to be killed.
#include "utils/process/SpawnChild.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    tsu::process::ChildSetup setup;
    setup.parent_death_signal = std::strcmp(argv[1], "death") == 0 ? SIGKILL : 0;
    const std::vector<std::string> words(argv + 2, argv + argc);
    const pid_t child = tsu::process::spawn_child(words, setup);
    if (child < 0)
        return 1;
    std::printf("%ld\n", long(child));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
