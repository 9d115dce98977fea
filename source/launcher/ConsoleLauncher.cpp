// tessarin-console: starts the program whose path is its own without the
// "-console" ending, with the same arguments, and relays its own standard
// input, output and error to and from the program over three FIFOs in the
// private runtime folder (app/LauncherPipes.h). It ends with the program's
// exit code (128 + N when signal N ended it). A launcher that was killed
// leaves its FIFOs behind; a later one whose program gets the same process
// id replaces them when they are FIFOs of this user, and refuses anything
// else found under their names.
//
// The program is started by spawn_child held before it runs
// (spawn_held_child) until the FIFOs, named after its process id, exist and
// are open on this side: cout and cerr for reading, cin for writing, so
// that the program's first read of its input waits for data instead of
// seeing the end. The launcher's own standard input is read only once the
// program has opened cin: input meant for whatever runs after a program
// that never reads it stays where it is. A program that cannot be run is
// told by release_child. The program keeps the descriptors the launcher was
// given open (not close-on-exec) under their numbers, as it would without
// the launcher.
//
// A standard descriptor that is closed when the launcher starts gets
// /dev/null here, so that no FIFO takes its number; the program is started
// with it closed, as it would be without the launcher, and keeps it closed
// (app/LauncherPipes.h). The program keeps the caller's SIGPIPE
// disposition. A launcher killed in any way takes its program with it: the
// program gets SIGTERM when the launcher dies.
#include "app/LauncherPipes.h"
#include "utils/process/SpawnChild.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kSuffix = "-console";
constexpr int kDrainMillis = 2000;
constexpr std::size_t kBlock = 64 * 1024;

volatile sig_atomic_t gChild = 0;

void passOn(int signal) {
    if (gChild > 0)
        ::kill(pid_t(gChild), signal);
}

int failWith(const char* message) {
    std::fputs(message, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    return 1;
}

std::string ownPath() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0 || std::size_t(n) >= buffer.size() - 1)
        return {};
    return std::string(buffer.data(), std::size_t(n));
}

// The private folder of the FIFOs: made 0700 when missing; refused unless
// it is a real directory (no symlink) of this user that nobody else may use.
bool privateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Makes the FIFO path in the private folder. One already there under that
// name is a leftover of a launcher that was killed before it could remove
// its FIFOs, whose program had the same process id: a FIFO of this user is
// replaced. Anything else (a file, a link, another user's FIFO) stays, and
// the answer is false.
bool makeFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != ::getuid())
        return false;
    return ::unlink(path.c_str()) == 0 && ::mkfifo(path.c_str(), 0600) == 0;
}

long long nowMillis() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// One output stream of the program: its FIFO and where the bytes go. A
// destination that can no longer be written (a closed pipe) discards the
// rest, but the FIFO is still read so that the program never blocks.
struct Output {
    int fifo;
    int target;
    bool targetOpen = true;
    bool open() const { return fifo >= 0; }
    // False at the FIFO's end (every writer closed it).
    bool pass(std::vector<char>& buffer) {
        const ssize_t n = ::read(fifo, buffer.data(), buffer.size());
        if (n < 0)
            return errno == EINTR || errno == EAGAIN;
        if (n == 0)
            return false;
        if (targetOpen && !writeAll(target, buffer.data(), std::size_t(n)))
            targetOpen = false;
        return true;
    }
    void close() {
        if (fifo >= 0)
            ::close(fifo);
        fifo = -1;
    }
};

// The end of the input: the launcher's writing end of cin closes, so that
// the program reads what is buffered and then the end.
void endInput(int& cin) {
    if (cin >= 0)
        ::close(cin);
    cin = -1;
}

// True once the program has cin open for reading: a FIFO's writing end
// polls as an error while nobody reads.
bool hasReader(int cin) {
    pollfd probe{cin, POLLOUT, 0};
    return ::poll(&probe, 1, 0) >= 0 && (probe.revents & POLLERR) == 0;
}

// Every standard descriptor that is closed gets /dev/null; which ones were
// closed is answered.
std::array<bool, 3> fillClosedStandardDescriptors() {
    std::array<bool, 3> closed{};
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        closed[std::size_t(fd)] = true;
        // The lowest free number: fd itself, the ones below are open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return closed;
}

// The descriptors above standard error that the launcher was given open
// across an exec: the program gets them too.
std::vector<int> inheritedDescriptors() {
    std::vector<int> kept;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return kept;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd <= STDERR_FILENO || fd == own)
            continue;
        const int flags = ::fcntl(int(fd), F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            kept.push_back(int(fd));
    }
    ::closedir(folder);
    return kept;
}

// Relays until the program has ended and both outputs reached their end,
// or kDrainMillis after the program ended when a descendant keeps them.
// The standard input goes into cin as it comes; at its end cin is closed.
void relay(Output& out, Output& err, const std::string (&paths)[3], int& cin, pid_t child,
           int& status) {
    std::vector<char> buffer(kBlock);
    std::string pending; // standard input not yet taken by cin
    bool inputOpen = true;
    bool clientSeen = false; // the program has opened cin
    bool ended = false;
    long long endedAt = 0;
    for (;;) {
        if (!ended) {
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child) {
                ended = true;
                endedAt = nowMillis();
                gChild = 0;
                // A writer that comes and goes here lets an output that the
                // program never opened reach its end at once; one that a
                // descendant still holds stays open.
                for (const std::string* path : {&paths[0], &paths[2]}) {
                    const int writer =
                        ::open(path->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
                    if (writer >= 0)
                        ::close(writer);
                }
                // Input that the program can no longer read is dropped.
                inputOpen = false;
                if (cin >= 0)
                    ::close(cin);
                cin = -1;
                pending.clear();
            }
        }
        if (ended && !out.open() && !err.open())
            return;
        if (ended && nowMillis() - endedAt >= kDrainMillis)
            return;
        pollfd fds[4];
        int count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1, cinIndex = -1;
        if (out.open()) {
            outIndex = count;
            fds[count++] = {out.fifo, POLLIN, 0};
        }
        if (err.open()) {
            errIndex = count;
            fds[count++] = {err.fifo, POLLIN, 0};
        }
        // The input is not touched before the program reads it: the check
        // is made at each turn, at most 50 ms apart.
        if (!clientSeen && cin >= 0)
            clientSeen = hasReader(cin);
        if (inputOpen && clientSeen && pending.empty()) {
            inIndex = count;
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }
        if (!pending.empty() && cin >= 0) {
            cinIndex = count;
            fds[count++] = {cin, POLLOUT, 0};
        }
        // The program's end is noticed by polling waitpid between waits.
        const int ready = ::poll(fds, nfds_t(count), ended ? 20 : 50);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        if (outIndex >= 0 && (fds[outIndex].revents & (POLLIN | POLLHUP | POLLERR)) &&
            !out.pass(buffer))
            out.close();
        if (errIndex >= 0 && (fds[errIndex].revents & (POLLIN | POLLHUP | POLLERR)) &&
            !err.pass(buffer))
            err.close();
        if (inIndex >= 0 && (fds[inIndex].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
            const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (n > 0) {
                pending.assign(buffer.data(), std::size_t(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // The end of the input: the program sees it as the end of cin.
                inputOpen = false;
                endInput(cin);
            }
        }
        if (cinIndex >= 0 && (fds[cinIndex].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(cin, pending.data(), pending.size());
            if (n > 0) {
                pending.erase(0, std::size_t(n));
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                pending.clear();
                inputOpen = false;
                ::close(cin);
                cin = -1;
            }
        }
        if (cin < 0)
            pending.clear();
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::array<bool, 3> closedAtStart = fillClosedStandardDescriptors();
    // A closed standard output must not end the launcher: the rest is
    // discarded while the program's output is still read. The program gets
    // the caller's disposition.
    struct sigaction callerPipe {};
    ::sigaction(SIGPIPE, nullptr, &callerPipe);
    const bool callerIgnoresPipe = callerPipe.sa_handler == SIG_IGN;
    std::signal(SIGPIPE, SIG_IGN);

    const std::string self = ownPath();
    const std::size_t suffix = std::strlen(kSuffix);
    if (self.size() <= suffix || self.compare(self.size() - suffix, suffix, kSuffix) != 0 ||
        self[self.size() - suffix - 1] == '/')
        return failWith("ERROR: Could not create process.");
    const std::string program = self.substr(0, self.size() - suffix);

    // The program keeps the caller's descriptors, and its standard ones
    // closed where the launcher's were.
    std::vector<std::string> words{program};
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    tsu::process::ChildSetup setup;
    const int closed = tsu::process::ChildSetup::kClosed;
    setup.input = closedAtStart[0] ? closed : STDIN_FILENO;
    setup.output = closedAtStart[1] ? closed : STDOUT_FILENO;
    setup.error = closedAtStart[2] ? closed : STDERR_FILENO;
    setup.kept_descriptors = inheritedDescriptors();
    setup.pipe_signal_ignored = callerIgnoresPipe;
    // A launcher that is killed (SIGKILL leaves it no chance to pass
    // anything on) ends its program with a termination request, as a
    // SIGTERM it passes on does.
    setup.parent_death_signal = SIGTERM;
    tsu::process::HeldChild held = tsu::process::spawn_held_child(words, setup);
    if (held.pid < 0)
        return failWith("ERROR: Could not create process.");
    const pid_t child = held.pid;

    // SIGINT reaches the program from the terminal itself; the launcher
    // waits for the program to end. SIGTERM and SIGHUP are passed on.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction forward {};
    forward.sa_handler = passOn;
    ::sigemptyset(&forward.sa_mask);
    gChild = child;
    ::sigaction(SIGINT, &ignore, nullptr);
    ::sigaction(SIGTERM, &forward, nullptr);
    ::sigaction(SIGHUP, &forward, nullptr);

    auto abandon = [&](const std::vector<std::string>& made) {
        tsu::process::abandon_child(held);
        gChild = 0;
        for (const auto& path : made)
            ::unlink(path.c_str());
    };

    const std::string folder = launcherPipeFolder();
    const std::string prefix = folder + "/" + std::to_string(long(child));
    const std::string names[3] = {prefix + "cout", prefix + "cin", prefix + "cerr"};
    std::vector<std::string> made;
    if (!privateFolder(folder)) {
        abandon(made);
        return failWith("ERROR: Could not create named pipes.");
    }
    for (const auto& name : names) {
        if (!makeFifo(name)) {
            abandon(made);
            return failWith("ERROR: Could not create named pipes.");
        }
        made.push_back(name);
    }
    Output out{::open(names[0].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW),
               STDOUT_FILENO};
    // cin for writing only, so that the program's reading end is seen; a
    // reader held while it opens lets the open succeed at once.
    const int cinReader = ::open(names[1].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    int cin = cinReader < 0
                  ? -1
                  : ::open(names[1].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (cinReader >= 0)
        ::close(cinReader);
    Output err{::open(names[2].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW),
               STDERR_FILENO};
    if (!out.open() || !err.open() || cin < 0) {
        out.close();
        err.close();
        if (cin >= 0)
            ::close(cin);
        abandon(made);
        return failWith("ERROR: Could not create named pipes.");
    }

    if (tsu::process::release_child(held) < 0) {
        gChild = 0;
        out.close();
        err.close();
        ::close(cin);
        for (const auto& path : made)
            ::unlink(path.c_str());
        return failWith("ERROR: Could not create process.");
    }

    int status = 0;
    relay(out, err, names, cin, child, status);
    // The relay stopped before the descriptors close.
    out.close();
    err.close();
    if (cin >= 0)
        ::close(cin);
    for (const auto& path : made)
        ::unlink(path.c_str());
    if (gChild != 0) {
        // The relay gave up early: the program is still waited for.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        gChild = 0;
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
