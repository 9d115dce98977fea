// A parent for the spawn tests: starts the program of its further arguments
// through spawn_child, as the first argument says: "death" with the
// setup's default parent-death signal, "none" with none, "thread" with the
// default from a thread that has ended (and is gone from the process)
// before the child's id is written.
// Writes the child's process id and a line end to its standard output,
// then waits to be killed.
#include "utils/process/SpawnChild.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    tsu::process::ChildSetup setup;
    if (std::strcmp(argv[1], "none") == 0)
        setup.parent_death_signal = 0;
    const std::vector<std::string> words(argv + 2, argv + argc);
    pid_t child = -1;
    if (std::strcmp(argv[1], "thread") == 0) {
        pid_t thread = 0;
        std::thread([&] {
            thread = pid_t(::syscall(SYS_gettid));
            child = tsu::process::spawn_child(words, setup);
        }).join();
        // The thread is wholly gone (done with its children, which the
        // kernel hands on as its last step) before the id is written.
        const std::string task = "/proc/self/task/" + std::to_string(thread);
        while (::access(task.c_str(), F_OK) == 0)
            ::usleep(1000);
    } else
        child = tsu::process::spawn_child(words, setup);
    if (child < 0)
        return 1;
    std::printf("%ld\n", long(child));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
