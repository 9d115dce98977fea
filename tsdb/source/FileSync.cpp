/*
 * Flushes files and folders with fsync and builds a durable rename on top. renameDurably flushes
 * the new file and its folder before the rename and the target's folder after it. Paths that reach
 * fsync are reported to one global observer, guarded by a mutex.
 */
#include "tsdb/source/FileSync.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace tsdb {

namespace {

std::mutex g_observerMutex;
std::function<void(const std::string&)> g_observer;

// The observer runs with the mutex held, so it must not call setSyncObserver or start another
// flush: std::mutex cannot be locked twice by one thread.
void observe(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_observerMutex);
    if (g_observer)
        g_observer(path);
}

bool syncPath(const std::string& path, bool folder) {
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    int result;
    // A signal can interrupt fsync before it is done, so EINTR means another try and not a
    // failure.
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    // Some file systems cannot flush a folder; their entries are as durable
    // as they can make them.
    const bool ok = result == 0 || (folder && (errno == EINVAL || errno == ENOTSUP));
    ::close(fd);
    observe(path);
    return ok;
}

} // namespace

bool syncFile(const UFileSpecCore& file) {
    return syncPath(file.native_path(), false);
}

bool syncFolderOf(const UFileSpecCore& file) {
    // go_up changes the object it is called on, hence the copy.
    UFileSpecCore folder = file;
    if (!folder.go_up())
        return false;
    return syncPath(folder.native_path(), true);
}

bool renameDurably(const UFileSpecCore& from, const UFileSpecCore& to) {
    if (!syncFile(from) || !syncFolderOf(from))
        return false;
    if (std::rename(from.native_path().c_str(), to.native_path().c_str()) != 0)
        return false;
    syncFolderOf(to); // the rename is done; a failed flush cannot undo it
    return true;
}

void setSyncObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard<std::mutex> lock(g_observerMutex);
    g_observer = std::move(observer);
}

} // namespace tsdb
