// A parent for the spawn tests: starts the program of its further arguments
// through spawn_child, as the first argument says: "death" with the
// setup's default parent-death signal, "none" with none, "thread" with the
// default from a thread that has ended (and is gone from the process)
// before the child's id is written; "forked" as "thread", in a process
// forked (without exec) from this one once it has started a child, which
// is then the child's parent; "nothread" with the default while no thread
// can be made.
// Writes the child's process id, and for "forked" its parent's after a
// space, and a line end to its standard output, then waits to be killed;
// "nothread" writes "refused: " and the reason instead when the start
// fails.
#include "utils/process/SpawnChild.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
std::atomic<bool> gRefuseThreads{false};
} // namespace

// Every thread of this program is made here: while gRefuseThreads is set,
// none can be, as when the process has reached its limit.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    if (gRefuseThreads.load())
        return EAGAIN;
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    return real != nullptr ? real(thread, attributes, start, argument) : EAGAIN;
}

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    tsu::process::ChildSetup setup;
    if (std::strcmp(argv[1], "none") == 0)
        setup.parent_death_signal = 0;
    const std::vector<std::string> words(argv + 2, argv + argc);
    pid_t child = -1;
    if (std::strcmp(argv[1], "nothread") == 0) {
        gRefuseThreads = true;
        child = tsu::process::spawn_child(words, setup);
        if (child < 0) {
            std::printf("refused: %s\n", std::strerror(errno));
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
    }
    std::string parent;
    if (std::strcmp(argv[1], "forked") == 0) {
        // This process's starter thread is made, then left behind.
        const pid_t first = tsu::process::spawn_child({"/bin/true"}, setup);
        int status = 0;
        if (first < 0 || ::waitpid(first, &status, 0) != first)
            return 1;
        if (::fork() != 0)
            for (;;)
                ::pause();
        parent = " " + std::to_string(long(::getpid()));
    }
    if (std::strcmp(argv[1], "thread") == 0 || std::strcmp(argv[1], "forked") == 0) {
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
    } else if (child < 0) {
        child = tsu::process::spawn_child(words, setup);
    }
    if (child < 0)
        return 1;
    std::printf("%ld%s\n", long(child), parent.c_str());
    std::fflush(stdout);
    for (;;)
        ::pause();
}
