/*
 * Makes new .icc files by exclusive creation in the temporary folder, moving to another number
 * when a name is taken.
 */
#include "plugins/ProfileCopy.h"

#include "utils/file/UFileSpecCore.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace placeditem {

std::FILE* createTemporaryFile(const char* prefix, std::string& path) {
    static std::atomic<unsigned> counter{0};
    UFileSpecCore folder;
    if (!UFileSpecCore::temporary_folder(folder))
        return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate =
            folder.path().str() + "/" + prefix + std::to_string(counter.fetch_add(1)) + ".icc";
        // O_EXCL turns a name that exists into EEXIST instead of opening that file, so nothing is
        // overwritten; only this error leads to another attempt.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = candidate;
            std::FILE* file = ::fdopen(fd, "wb");
            if (!file)
                ::close(fd);
            return file;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

} // namespace placeditem
