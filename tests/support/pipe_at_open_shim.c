/* A shared library for the tests only, never built into the program: it
 * puts a named pipe in place of one file at the very moment a process opens
 * that file, so that a reader which looked at the path before (a stat, a
 * file dialog's listing) meets a pipe at the opening every time, not only
 * when a race happens to fall that way.
 *
 * It stands in front of the C library's opening calls (open, openat, fopen
 * and their 64-bit and checked forms): loaded with LD_PRELOAD into a program
 * that is run as a user runs it, or linked into a test binary ahead of the C
 * library. The first opening of exactly the armed path first renames a new
 * pipe over the file (or, when the path is a symbolic link, points the link
 * at the pipe), then goes on to the real call, which so opens the pipe.
 * Every later opening is passed on unchanged.
 *
 * The path is armed by the environment variable TS_PIPE_AT_OPEN (a child
 * process, read at its first opening) or by ts_pipe_at_open_arm (a test in
 * its own process, see pipe_at_open.h). The pipe is made beside the path as
 * PATH.pipe. A path that already names a pipe is left alone, so a child of
 * the process that inherited the variable changes nothing more. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define TS_SHIM_EXPORT __attribute__((visibility("default")))

static char gPath[PATH_MAX];
/* 0: not armed yet, 1: armed, 2: the path was opened (the swap was tried). */
static atomic_int gState = 0;
static atomic_int gWorked = 0;
static atomic_int gEnvironmentRead = 0;

static void readEnvironment(void) {
    int expected = 0;
    if (!atomic_compare_exchange_strong(&gEnvironmentRead, &expected, 1))
        return;
    const char* path = getenv("TS_PIPE_AT_OPEN");
    if (path == NULL || path[0] == 0 || strlen(path) >= sizeof gPath)
        return;
    if (atomic_load(&gState) != 0)
        return;
    strcpy(gPath, path);
    atomic_store(&gState, 1);
}

/* Swaps the file for a pipe when path is the armed one and this is its first
 * opening. The real call follows in the caller either way. */
static void swapAtFirstOpen(const char* path) {
    readEnvironment();
    if (path == NULL || atomic_load(&gState) != 1 || strcmp(path, gPath) != 0)
        return;
    int expected = 1;
    if (!atomic_compare_exchange_strong(&gState, &expected, 2))
        return;
    const int saved = errno;
    struct stat info;
    if (stat(path, &info) == 0 && S_ISFIFO(info.st_mode)) {
        errno = saved;
        return;
    }
    const int link = lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
    char pipe[PATH_MAX + 8];
    char next[PATH_MAX + 8];
    snprintf(pipe, sizeof pipe, "%s.pipe", path);
    snprintf(next, sizeof next, "%s.next", path);
    int worked = mkfifo(pipe, 0600) == 0;
    if (worked && link)
        worked = symlink(pipe, next) == 0 && rename(next, path) == 0;
    else if (worked)
        worked = rename(pipe, path) == 0;
    atomic_store(&gWorked, worked);
    errno = saved;
}

static int takesMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

static void* realCall(const char* name) {
    return dlsym(RTLD_NEXT, name);
}

#define TS_OPEN_FORWARD(NAME)                                                                      \
    TS_SHIM_EXPORT int NAME(const char* path, int flags, ...) {                                    \
        mode_t mode = 0;                                                                           \
        if (takesMode(flags)) {                                                                    \
            va_list arguments;                                                                     \
            va_start(arguments, flags);                                                            \
            mode = va_arg(arguments, mode_t);                                                      \
            va_end(arguments);                                                                     \
        }                                                                                          \
        swapAtFirstOpen(path);                                                                     \
        int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))realCall(#NAME);      \
        if (real == NULL) {                                                                        \
            errno = ENOSYS;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        return real(path, flags, mode);                                                            \
    }

#define TS_OPENAT_FORWARD(NAME)                                                                    \
    TS_SHIM_EXPORT int NAME(int folder, const char* path, int flags, ...) {                        \
        mode_t mode = 0;                                                                           \
        if (takesMode(flags)) {                                                                    \
            va_list arguments;                                                                     \
            va_start(arguments, flags);                                                            \
            mode = va_arg(arguments, mode_t);                                                      \
            va_end(arguments);                                                                     \
        }                                                                                          \
        if (folder == AT_FDCWD || path[0] == '/')                                                  \
            swapAtFirstOpen(path);                                                                 \
        int (*real)(int, const char*, int, ...) =                                                  \
            (int (*)(int, const char*, int, ...))realCall(#NAME);                                  \
        if (real == NULL) {                                                                        \
            errno = ENOSYS;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        return real(folder, path, flags, mode);                                                    \
    }

TS_OPEN_FORWARD(open)
TS_OPEN_FORWARD(open64)
TS_OPENAT_FORWARD(openat)
TS_OPENAT_FORWARD(openat64)

/* The checked forms that _FORTIFY_SOURCE calls when the flags are not known
 * at compile time; they take no mode. */
#define TS_OPEN_CHECKED_FORWARD(NAME)                                                              \
    TS_SHIM_EXPORT int NAME(const char* path, int flags) {                                         \
        swapAtFirstOpen(path);                                                                     \
        int (*real)(const char*, int) = (int (*)(const char*, int))realCall(#NAME);                \
        if (real == NULL) {                                                                        \
            errno = ENOSYS;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        return real(path, flags);                                                                  \
    }
#define TS_OPENAT_CHECKED_FORWARD(NAME)                                                            \
    TS_SHIM_EXPORT int NAME(int folder, const char* path, int flags) {                             \
        if (folder == AT_FDCWD || path[0] == '/')                                                  \
            swapAtFirstOpen(path);                                                                 \
        int (*real)(int, const char*, int) = (int (*)(int, const char*, int))realCall(#NAME);      \
        if (real == NULL) {                                                                        \
            errno = ENOSYS;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        return real(folder, path, flags);                                                          \
    }

TS_OPEN_CHECKED_FORWARD(__open_2)
TS_OPEN_CHECKED_FORWARD(__open64_2)
TS_OPENAT_CHECKED_FORWARD(__openat_2)
TS_OPENAT_CHECKED_FORWARD(__openat64_2)

#define TS_FOPEN_FORWARD(NAME)                                                                     \
    TS_SHIM_EXPORT FILE* NAME(const char* path, const char* mode) {                                \
        swapAtFirstOpen(path);                                                                     \
        FILE* (*real)(const char*, const char*) =                                                  \
            (FILE * (*)(const char*, const char*)) realCall(#NAME);                                \
        if (real == NULL) {                                                                        \
            errno = ENOSYS;                                                                        \
            return NULL;                                                                           \
        }                                                                                          \
        return real(path, mode);                                                                   \
    }

TS_FOPEN_FORWARD(fopen)
TS_FOPEN_FORWARD(fopen64)

/* ---- the test's own side (pipe_at_open.h) ---- */

/* Arms path (1 when it fits); the next first opening of it is changed. */
TS_SHIM_EXPORT int ts_pipe_at_open_arm(const char* path) {
    readEnvironment();
    atomic_store(&gState, 0);
    atomic_store(&gWorked, 0);
    if (path == NULL || strlen(path) >= sizeof gPath)
        return 0;
    strcpy(gPath, path);
    atomic_store(&gState, 1);
    return 1;
}

TS_SHIM_EXPORT void ts_pipe_at_open_disarm(void) {
    atomic_store(&gState, 0);
}

/* Whether the armed path was opened (and so the swap tried). */
TS_SHIM_EXPORT int ts_pipe_at_open_swapped(void) {
    return atomic_load(&gState) == 2;
}

/* Whether the swap worked (a pipe made and put in place). */
TS_SHIM_EXPORT int ts_pipe_at_open_worked(void) {
    return atomic_load(&gWorked);
}
