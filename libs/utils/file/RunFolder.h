// Folders that a run of this program makes among files of others (the
// temporary folder of the process in $TMPDIR, the plate folders on the
// memory file system, the staging folders beside colour profiles), and the
// removal of those that runs which have ended left behind.
//
// Such a folder is made by mkdtemp as <prefix><process id>-<six random
// characters> (a fresh name, mode 0700) and holds the lock file
// kRunLockName, which the run that made it holds (flock) for as long as it
// uses the folder; the lock file takes its name only once it is locked. The
// kernel drops the lock when the run ends, however it ends and in whatever
// process-id namespace it runs, so a lock that can be taken is the one sign
// that the run has ended. The process id in the name only tells a person
// whose folder it is; it is never asked whether that process lives.
#pragma once

#include "utils/file/FileTree.h"
#include "utils/file/UFileSpecCore.h"

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

class LockFile;

namespace tsu::file {

// The lock file inside every run folder.
inline constexpr char kRunLockName[] = ".tessarin-run.lock";

class RunFolder {
  public:
    RunFolder();
    // Makes the folder inside parent and takes its lock; valid() tells
    // whether it worked (an error is logged when not).
    RunFolder(const std::string& parent, std::string_view prefix);
    // Removes the folder with everything in it while the lock is still
    // held, in the process that made it only (a forked child that inherited
    // the object removes nothing and drops its copy of the lock).
    ~RunFolder();
    RunFolder(RunFolder&& other) noexcept;
    RunFolder& operator=(RunFolder&& other) noexcept;
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    bool valid() const noexcept { return !m_path.empty(); }
    const std::string& path() const noexcept { return m_path; }

    // The folder is still a real folder of this user at its path, and the
    // lock file in it is the one this object holds: false once something
    // (a clean-up on a signal) removed it.
    bool intact() const;

    // For a forked child that inherited the object: drops its copy of the
    // lock and forgets the folder, which stays the parent's.
    void close_inherited() noexcept;

  private:
    void release() noexcept;

    std::string m_path;
    std::unique_ptr<LockFile> m_lock;
    pid_t m_maker = 0;
};

// True when name is prefix, a process id (1 to 10 digits, no leading zero),
// "-" and six characters of mkdtemp's alphabet (A-Z, a-z, 0-9), nothing more.
bool is_run_folder_name(std::string_view name, std::string_view prefix);

// Removes the folders directly in parent whose names are those of run
// folders of prefix, that are real folders (not links) of this user, that
// hold the lock file (a regular file of this user, not a link), and whose
// lock can be taken now: their run has ended. The lock is held while the
// folder goes. Everything else stays: a folder of that name without the
// lock file, one whose lock is held (a live run, in this process or any
// other, in any process-id namespace), a link, a file, another user's
// folder. The removal stays on the run folder's file system (remove_tree,
// whose device_of it passes on): a file system mounted inside stays with
// everything on it, and so does the run folder, with a warning naming the
// mount. Answers how many went.
int remove_folders_of_ended_runs(const std::string& parent, std::string_view prefix,
                                 FolderDevice device_of = folder_device);

// A file written beside its target under a name of its own, which takes the
// target's name only once whole. It is written in a run folder of its own
// next to the target (<prefix><pid>-XXXXXX), so two processes never share
// one, and a failed or abandoned staging removes only its own folder. What
// copies that were killed halfway left is removed by the rule above: the
// first staging file a process makes in a folder removes first what ended
// runs left there with the same prefix (one listing per folder and process).
class StagingFile {
  public:
    StagingFile(const UFileSpecCore& target, std::string_view prefix);
    StagingFile(StagingFile&&) noexcept = default;
    StagingFile& operator=(StagingFile&&) noexcept = default;

    // False when the folder of the target is missing or no folder could be
    // made there.
    bool valid() const noexcept { return m_path.is_valid(); }
    // The file to write; it does not exist yet.
    const UFileSpecCore& path() const noexcept { return m_path; }
    // Gives the written file the target's name, never replacing a file that
    // has it (UFileSpecCore::move).
    bool commit() const;

  private:
    UFileSpecCore m_target;
    RunFolder m_folder;
    UFileSpecCore m_path;
};

// Copies the regular file source to target, which must not exist, through a
// StagingFile of prefix: the target's name stands only for the whole copy,
// and nothing is left behind when the copy fails.
bool copy_file_whole(const UFileSpecCore& source, const UFileSpecCore& target,
                     std::string_view prefix);

} // namespace tsu::file
