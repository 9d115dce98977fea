/*
 * Picks a unique part-file name beside a target, so that content can be completed there and then
 * renamed into place. Until a move succeeds or keep is called, the file counts as unfinished: it
 * is held in a cleanup slot and the destructor deletes it.
 */
#include "app/PendingFile.h"

#include "utils/file/Cleanup.h"
#include "utils/file/FileTree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

PendingFile::PendingFile(const UFileSpecCore& target) : mTarget(target) {
    UFileSpecCore folder = target;
    // On failure mPath stays invalid, which both move methods report as an error and the
    // destructor skips.
    if (!target.is_valid() || target.name().empty() || !folder.go_up() ||
        !folder.make_unique_child(ustring(".") + target.name() + ".part", ustring()))
        return;
    mPath = folder;
    mSlot = cleanup_hold_pending_file(mPath.native_path().c_str());
}

PendingFile::~PendingFile() {
    // Deleted before the slot is released, so the file stays registered until it is gone.
    if (!mDone && mPath.is_valid())
        ::unlink(mPath.native_path().c_str());
    release();
}

void PendingFile::release() {
    cleanup_release_pending_file(mSlot);
    mSlot = -1;
}

bool PendingFile::replaceTarget(std::string& error) {
    if (!mPath.is_valid()) {
        error = "no folder " + mTarget.path_text().str();
        return false;
    }
    if (mTarget.is_directory()) {
        error = "a folder has that name";
        return false;
    }
    if (std::rename(mPath.native_path().c_str(), mTarget.native_path().c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Stops the destructor from unlinking the old name, which no longer belongs to this object.
    mDone = true;
    release();
    return true;
}

bool PendingFile::moveToFreeTarget(std::string& error) {
    if (!mPath.is_valid()) {
        error = "no folder " + mTarget.path_text().str();
        return false;
    }
    if (!tsu::file::rename_no_replace(mPath.native_path().c_str(), mTarget.native_path().c_str())) {
        error = errno == EEXIST ? std::string("it exists already") : std::strerror(errno);
        return false;
    }
    mDone = true;
    release();
    return true;
}

void PendingFile::keep() {
    mDone = true;
    release();
}
