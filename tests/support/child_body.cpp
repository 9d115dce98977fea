/*
 * Runs named functions in a second process by starting the running executable again with a marker
 * word, the function's name and its arguments. Static Registration objects fill a name-to-function
 * map before main, in parent and child alike, so a name is enough to find the function on the
 * other side. In the parent, Start checks the name and spawns the command line, Wait collects the
 * raw status and ExitCode decodes it. In the child, EnterIfAsked finds the marker and does not
 * return.
 */
#include "child_body.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace childbody {

namespace {

// The word after the program's path that makes it a child.
constexpr const char* kChildWord = "--ts-child-body";

// Made on first use, so that registrations from any file's static objects
// find it whatever order those are made in.
std::map<std::string, Body>& Bodies() {
    static std::map<std::string, Body> bodies;
    return bodies;
}

// Set by EnterIfAsked: a test binary whose main never calls it would run
// its tests again instead of the body.
bool g_mainEnters = false;

std::string OwnProgram() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length; a
    // failure gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

} // namespace

Registration::Registration(const char* name, Body body) {
    // emplace keeps the first entry and reports false for a second one of the same name.
    if (!Bodies().emplace(name, body).second) {
        std::fprintf(stderr, "child body %s is registered twice\n", name);
        std::abort();
    }
}

void EnterIfAsked(int argc, char** argv) {
    g_mainEnters = true;
    // The layout must match CommandLine: marker at 1, name at 2, the body's arguments from 3. With
    // one argument argc is 4 and the body gets one string.
    if (argc < 3 || std::strcmp(argv[1], kChildWord) != 0)
        return;
    const auto found = Bodies().find(argv[2]);
    if (found == Bodies().end()) {
        std::fprintf(stderr, "no child body named %s\n", argv[2]);
        std::exit(98);
    }
    const Arguments arguments(argv + 3, argv + argc);
    // Stays 99 if the body throws; an unknown name ends with 98, so bodies should return other
    // codes.
    int code = 99;
    try {
        code = found->second(arguments);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "child body %s: %s\n", argv[2], e.what());
    } catch (...) {
        std::fprintf(stderr, "child body %s: an exception\n", argv[2]);
    }
    std::exit(code);
}

tsu::process::ChildSetup DefaultSetup() {
    tsu::process::ChildSetup setup;
    setup.output = STDOUT_FILENO;
    setup.error = STDERR_FILENO;
    setup.parent_death_signal = SIGKILL;
    return setup;
}

std::string KeepOpen(tsu::process::ChildSetup& setup, int fd) {
    setup.kept_descriptors.push_back(fd);
    return std::to_string(fd);
}

pid_t Start(const std::string& name, const Arguments& arguments,
            const tsu::process::ChildSetup& setup) {
    if (!g_mainEnters) {
        std::fprintf(stderr,
                     "child body %s: this test binary's main does not call "
                     "childbody::EnterIfAsked\n",
                     name.c_str());
        // Set after the message, since fprintf may change errno.
        errno = ENOEXEC;
        return -1;
    }
    if (Bodies().count(name) == 0) {
        std::fprintf(stderr, "no child body named %s\n", name.c_str());
        errno = ENOENT;
        return -1;
    }
    return tsu::process::spawn_child(CommandLine(name, arguments), setup);
}

std::vector<std::string> CommandLine(const std::string& name, const Arguments& arguments) {
    std::vector<std::string> argv{OwnProgram(), kChildWord, name};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

int Wait(pid_t pid) {
    int status = 0;
    pid_t ended;
    // A signal handled during the wait interrupts waitpid without the child having ended, so it is
    // called again.
    while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return ended == pid ? status : -1;
}

int Run(const std::string& name, const Arguments& arguments,
        const tsu::process::ChildSetup& setup) {
    const pid_t pid = Start(name, arguments, setup);
    return pid > 0 ? Wait(pid) : -1;
}

int ExitCode(int status) {
    // An exit with 3 gives 3; a child killed by a signal gives -1.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadToEnd(int fd) {
    std::string text;
    char buffer[1024];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        // Any other read error ends the loop, and the text gathered so far is returned.
        if (n < 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return text;
}

bool HasOneThread() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return false;
    // Each thread has one numbered entry here; the names skipped are "." and "..".
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(tasks);
    return count == 1;
}

} // namespace childbody
