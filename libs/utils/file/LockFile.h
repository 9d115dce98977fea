// LockFile: mutual exclusion between processes (and between LockFile
// objects of one process) through a file that only one holder can have.
//
// The file is created exclusively and locked with flock. A holder that ends
// without releasing (a crash, a kill) leaves its file behind, but the kernel
// drops its lock with it, in whatever process-id namespace the holder ran:
// the next acquire finds the file unlocked and takes it over, so a dead
// holder never blocks for ever. Releasing a lock is destroying its object,
// which removes the file.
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

    // Creates the file, which must not exist, already locked: it appears
    // under its name only once its lock is held (it is locked under a name
    // of its own beside the path first, then renamed without replacing), so
    // nobody who opens it by its name ever finds it unlocked while its
    // holder lives. False when the name is taken or nothing can be created.
    bool create_held();

    // Takes over a file that is there already and whose holder has ended:
    // never creates one, and refuses what is no regular file of this user
    // (a link is never followed). False when the file is missing or held.
    bool acquire_existing();

    // For a forked child that inherited the object: closes the descriptor
    // without touching the file, so the lock goes with the parent alone.
    void close_inherited() noexcept;

    bool held() const noexcept { return m_fd != -1; }
    // The locked descriptor (-1 when not held); closed on exec.
    int fd() const noexcept { return m_fd; }
    const UFileSpecCore& path() const noexcept { return m_path; }

  private:
    UFileSpecCore m_path;
    int m_fd = -1;
};
