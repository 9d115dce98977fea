// LockFile: mutual exclusion between processes (and between LockFile
// objects of one process) through a file that only one holder can have.
//
// The file is created exclusively and locked with flock. A holder that ends
// without releasing (a crash, a kill) leaves its file behind, but the kernel
// drops its lock with it: the next acquire finds the file unlocked and takes
// it over, so a dead holder never blocks for ever. Releasing a lock is
// destroying its object, which removes the file.
#pragma once

#include "utils/file/UFileSpecCore.h"

class LockFile {
  public:
    explicit LockFile(const UFileSpecCore& path) : m_path(path) {}
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // True when the lock is held afterwards. Does not wait: false when
    // another holder has it or the file cannot be created or opened.
    bool acquire();

    bool held() const noexcept { return m_fd != -1; }
    const UFileSpecCore& path() const noexcept { return m_path; }

  private:
    UFileSpecCore m_path;
    int m_fd = -1;
};
