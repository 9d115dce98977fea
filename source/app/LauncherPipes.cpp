#include "app/LauncherPipes.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens a FIFO of this user without waiting for the other end, then makes
// the descriptor blocking again for ordinary stream use.
int openFifo(const std::string& path, int mode) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != ::getuid())
        return -1;
    // Without a reader, a non-blocking open for writing fails (ENXIO).
    const int fd = ::open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string launcherPipeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/tessarin";
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
    return base + "/tessarin-" + std::to_string(::getuid());
}

bool openLauncherPipes(const std::string& folder, long pid, LauncherPipes& pipes) {
    const std::string prefix = folder + "/" + std::to_string(pid);
    LauncherPipes opened;
    // The output pipes first: they tell whether a launcher is reading.
    opened.out = openFifo(prefix + "cout", O_WRONLY);
    opened.err = opened.out < 0 ? -1 : openFifo(prefix + "cerr", O_WRONLY);
    opened.in = opened.err < 0 ? -1 : openFifo(prefix + "cin", O_RDONLY);
    if (opened.in < 0) {
        closeLauncherPipes(opened);
        return false;
    }
    pipes = opened;
    return true;
}

void closeLauncherPipes(LauncherPipes& pipes) {
    for (int* fd : {&pipes.in, &pipes.out, &pipes.err}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool reopenStdioOnLauncherPipes() {
    // A standard descriptor closed at the start stays closed, as without
    // the launcher (which starts the program with the ones closed that were
    // closed for it).
    bool open[3];
    for (int fd = 0; fd < 3; ++fd)
        open[fd] = ::fcntl(fd, F_GETFD) >= 0;
    LauncherPipes pipes;
    if (!openLauncherPipes(launcherPipeFolder(), static_cast<long>(::getpid()), pipes))
        return false;
    // A pipe opened onto a free standard number would be overwritten by
    // the moves below: each goes above 2 first.
    for (int* fd : {&pipes.in, &pipes.out, &pipes.err}) {
        if (*fd > 2)
            continue;
        const int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
        ::close(*fd);
        *fd = moved;
    }
    bool moved = pipes.in >= 0 && pipes.out >= 0 && pipes.err >= 0;
    std::fflush(stdout);
    std::fflush(stderr);
    const int from[3] = {pipes.in, pipes.out, pipes.err};
    for (int fd = 0; moved && fd < 3; ++fd)
        if (open[fd])
            moved = ::dup2(from[fd], fd) >= 0;
    closeLauncherPipes(pipes);
    if (moved)
        std::ios::sync_with_stdio(true);
    return moved;
}
