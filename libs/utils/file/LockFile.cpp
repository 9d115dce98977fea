#include "utils/file/LockFile.h"

#include "utils/file/FileTree.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class LockResult { held, busy, replaced, failed };

// Locks fd when nobody else holds it and checks that the file still is the
// one at the path (a competitor may have taken over and replaced it).
LockResult lock_if_current(int fd, const std::string& path) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return errno == EWOULDBLOCK ? LockResult::busy : LockResult::failed;
    return tsu::file::same_file(fd, path.c_str()) ? LockResult::held : LockResult::replaced;
}

} // namespace

// The file is only ever removed by a process that holds its lock, so a file
// that is locked and still at the path belongs to the lock holder.
bool LockFile::acquire() {
    if (m_fd != -1)
        return true;
    const std::string path = m_path.native_path();
    if (path.empty())
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno != EEXIST)
                return false;
            // A file is there: its holder is alive exactly when it is locked.
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                if (errno == ENOENT)
                    continue; // released meanwhile
                return false;
            }
        }
        LockResult result = lock_if_current(fd, path);
        if (result == LockResult::held) {
            m_fd = fd;
            return true;
        }
        ::close(fd);
        if (result != LockResult::replaced)
            return false;
    }
    return false;
}

bool LockFile::create_held() {
    if (m_fd != -1)
        return false;
    const std::string path = m_path.native_path();
    if (path.empty())
        return false;
    // The name of its own: the path and six random characters, a name that
    // no reader of the lock file's name (nor the clean-up of what ended
    // runs left) takes for the lock file.
    std::string own = path + ".XXXXXX";
    const int fd = ::mkostemp(own.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const LockResult result = lock_if_current(fd, own);
    if (result == LockResult::held && tsu::file::rename_no_replace(own.c_str(), path.c_str())) {
        m_fd = fd;
        return true;
    }
    const int saved = errno;
    if (tsu::file::same_file(fd, own.c_str()))
        ::unlink(own.c_str());
    ::close(fd);
    errno = saved;
    return false;
}

bool LockFile::acquire_existing() {
    if (m_fd != -1)
        return true;
    const std::string path = m_path.native_path();
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        lock_if_current(fd, path) != LockResult::held) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void LockFile::close_inherited() noexcept {
    if (m_fd != -1)
        ::close(m_fd);
    m_fd = -1;
}

LockFile::~LockFile() {
    if (m_fd == -1)
        return;
    const std::string path = m_path.native_path();
    if (tsu::file::same_file(m_fd, path.c_str()))
        ::unlink(path.c_str());
    ::close(m_fd);
    m_fd = -1;
}
