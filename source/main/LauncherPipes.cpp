/*
 * Connects the process's standard streams to three FIFOs that a launcher has made for this process
 * id. The folder comes from the environment and the names from the pid; all three pipes must open,
 * or those already open are closed again. Once open, they are duplicated onto descriptors 0, 1 and
 * 2 and the extra descriptors are closed.
 */
#include "main/LauncherPipes.h"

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
    // lstat looks at the name itself, so a symbolic link fails the FIFO test, and O_NOFOLLOW below
    // refuses one at opening as well.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != ::getuid())
        return -1;
    // Without a reader, a non-blocking open for writing fails (ENXIO).
    const int fd = ::open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    // Non-blocking mode was needed only for the opening. If it stayed on, a read from an empty
    // pipe with a writer attached would fail with EAGAIN instead of waiting.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Only absolute paths from the environment count. With XDG_RUNTIME_DIR=/run/user/1000 the folder
// is /run/user/1000/tessarin. With neither variable usable, user 1000 gets /tmp/tessarin-1000,
// where the user id keeps the users of a shared folder apart.
std::string launcherPipeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/tessarin";
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
    return base + "/tessarin-" + std::to_string(::getuid());
}

// Process 4321 looks for 4321cout, 4321cerr and 4321cin in the folder. The caller's pipes are
// assigned only on full success and then belong to the caller, who ends them with
// closeLauncherPipes.
bool openLauncherPipes(const std::string& folder, long pid, LauncherPipes& pipes) {
    const std::string prefix = folder + "/" + std::to_string(pid);
    LauncherPipes opened;
    // The output pipes first: they tell whether a launcher is reading.
    opened.out = openFifo(prefix + "cout", O_WRONLY);
    opened.err = opened.out < 0 ? -1 : openFifo(prefix + "cerr", O_WRONLY);
    // A non-blocking open for reading succeeds even with no writer, so this pipe alone would not
    // show that a launcher is there. Each failure passes -1 down the chain, which lets the single
    // test of opened.in cover all three.
    opened.in = opened.err < 0 ? -1 : openFifo(prefix + "cin", O_RDONLY);
    if (opened.in < 0) {
        closeLauncherPipes(opened);
        return false;
    }
    pipes = opened;
    return true;
}

// Sets each descriptor to -1 after closing, so a second call does nothing.
void closeLauncherPipes(LauncherPipes& pipes) {
    for (int* fd : {&pipes.in, &pipes.out, &pipes.err}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool reopenStdioOnLauncherPipes() {
    LauncherPipes pipes;
    if (!openLauncherPipes(launcherPipeFolder(), static_cast<long>(::getpid()), pipes))
        return false;
    // Text still buffered belongs to the old outputs, so it has to leave before the descriptors
    // change.
    std::fflush(stdout);
    std::fflush(stderr);
    const bool moved = ::dup2(pipes.in, STDIN_FILENO) >= 0 &&
                       ::dup2(pipes.out, STDOUT_FILENO) >= 0 &&
                       ::dup2(pipes.err, STDERR_FILENO) >= 0;
    // The duplicates on 0, 1 and 2 stay open without the originals. They also lack the
    // close-on-exec flag, so child programs inherit them.
    closeLauncherPipes(pipes);
    if (moved)
        std::ios::sync_with_stdio(true);
    return moved;
}
