// A file written under a name of its own beside where it goes, and put in
// place by a rename only once it is complete: a reader never sees half of
// it under the final name. Until then the process's clean-up holds it, so
// that a stop request or a fault removes it; the object removes it too when
// it goes without having been put in place.
#pragma once

#include "utils/file/UFileSpecCore.h"

#include <string>

class PendingFile {
  public:
    // Names a fresh hidden file (".NAME.part<n>") in the folder of target;
    // valid() is false when that folder does not exist.
    explicit PendingFile(const UFileSpecCore& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool valid() const { return mPath.is_valid(); }
    const UFileSpecCore& path() const { return mPath; }

    // Renames the file over the target, replacing what is there in one step
    // (a folder is never replaced). On failure the file stays where it is
    // and error says why.
    bool replaceTarget(std::string& error);
    // Renames the file to the target only when no entry of that name
    // exists; on failure the file is removed and error says why.
    bool moveToFreeTarget(std::string& error);
    // Leaves the file where it is (for a caller that points the user to it).
    void keep();

  private:
    void release();

    UFileSpecCore mTarget;
    UFileSpecCore mPath;
    int mSlot = -1;
    bool mDone = false;
};
