/*
 * Opens a path read-only, runs fsync on the descriptor and closes it, unless a replacement stored
 * in the atomic pointer answers instead.
 */
#include "PostProcess/OutputSync.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool (*)(const UFileSpecCore&, bool)> gSyncOverride{nullptr};

bool SyncDescriptor(int inDescriptor) {
    int result;
    // A signal can interrupt fsync, so EINTR repeats the call; other errors end the loop as false.
    do {
        result = ::fsync(inDescriptor);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

bool SyncToDisk(const UFileSpecCore& inPath, bool inFolder) {
    if (auto* sync = gSyncOverride.load())
        return sync(inPath, inFolder);
    // Opening fails on a symbolic link as last component, and on a non-folder when inFolder is
    // set.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (inFolder ? O_DIRECTORY : 0);
    const int descriptor = ::open(inPath.native_path().c_str(), flags);
    if (descriptor < 0)
        return false;
    const bool stored = SyncDescriptor(descriptor);
    ::close(descriptor);
    return stored;
}

void SetOutputSyncForTesting(bool (*inSync)(const UFileSpecCore& inPath, bool inFolder)) {
    gSyncOverride.store(inSync);
}
