#include "utils/file/RunFolder.h"

#include "utils/file/Cleanup.h"
#include "utils/file/FileTree.h"
#include "utils/file/LockFile.h"
#include "utils/log/Logger.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tsu::file {

namespace {

// The longest process id written in a name: pid_t holds at most 10 digits.
constexpr std::size_t kMaxIdDigits = 10;
// mkdtemp's random part.
constexpr std::size_t kRandomPart = 6;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_random_character(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

UFileSpecCore as_spec(const std::string& path) {
    return UFileSpecCore(ustring(path.c_str()));
}

bool is_own_real_folder(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The folders in which this process already removed what ended runs left
// before its first staging file there.
std::mutex g_staging_mutex;
std::set<std::string> g_cleaned_staging_folders; // guarded by g_staging_mutex

void remove_left_staging_once(const std::string& folder, std::string_view prefix) {
    std::lock_guard<std::mutex> lock(g_staging_mutex);
    const std::string key = std::string(prefix) + '\0' + folder;
    if (g_cleaned_staging_folders.insert(key).second)
        remove_folders_of_ended_runs(folder, prefix);
}

// Removes a run folder. What lies on another file system inside it stays,
// and the run folder with it: logged, naming the first such folder. Throws
// nothing (the destructor calls it): a line that cannot be logged is lost.
bool remove_run_folder(const std::string& path, FolderDevice device_of) noexcept {
    TreeRemovalReport report;
    if (remove_tree(path.c_str(), &report, device_of))
        return true;
    if (report.left[0] != 0) {
        try {
            TS_LOG_WARN("RunFolder")
                << "the folder " << report.left << (report.more_left ? " (and others)" : "")
                << " lies on another file system and stays with all it "
                   "holds; so does the run folder "
                << path;
        } catch (const std::exception&) {
        }
    }
    return false;
}

} // namespace

RunFolder::RunFolder() = default;

RunFolder::RunFolder(const std::string& parent, std::string_view prefix) {
    // A process that a signal is ending removes its run folders in the
    // handler: one made by another thread meanwhile (a renderer started
    // again after the handler killed it) would be left behind.
    if (cleanup_process_ending()) {
        TS_LOG_WARN("RunFolder") << "the process is ending: no folder is made in " << parent;
        return;
    }
    std::string pattern =
        parent + "/" + std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        TS_LOG_ERROR("RunFolder") << "cannot create a folder in " << parent << ": "
                                  << error_text(errno);
        return;
    }
    auto lock = std::make_unique<LockFile>(as_spec(pattern + "/" + kRunLockName));
    if (!lock->create_held()) {
        TS_LOG_ERROR("RunFolder") << "cannot lock the folder " << pattern << ": "
                                  << error_text(errno);
        // Only the empty folder this call made goes.
        ::rmdir(pattern.c_str());
        return;
    }
    m_path = std::move(pattern);
    m_lock = std::move(lock);
    m_maker = ::getpid();
}

RunFolder::~RunFolder() {
    release();
}

RunFolder::RunFolder(RunFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, std::string())), m_lock(std::move(other.m_lock)),
      m_maker(std::exchange(other.m_maker, 0)) {}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept {
    if (this != &other) {
        release();
        m_path = std::exchange(other.m_path, std::string());
        m_lock = std::move(other.m_lock);
        m_maker = std::exchange(other.m_maker, 0);
    }
    return *this;
}

void RunFolder::release() noexcept {
    if (m_maker != ::getpid()) {
        close_inherited();
        return;
    }
    // The lock stays held until the folder, lock file and all, is gone.
    if (!m_path.empty() && intact())
        remove_run_folder(m_path, folder_device);
    m_lock.reset();
    m_path.clear();
}

bool RunFolder::intact() const {
    struct stat st;
    return !m_path.empty() && m_lock && m_lock->held() && is_own_real_folder(m_path, st) &&
           same_file(m_lock->fd(), (m_path + "/" + kRunLockName).c_str());
}

void RunFolder::close_inherited() noexcept {
    if (m_lock)
        m_lock->close_inherited();
    m_lock.reset();
    m_path.clear();
    m_maker = 0;
}

bool is_run_folder_name(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix))
        return false;
    name.remove_prefix(prefix.size());
    std::size_t digits = 0;
    while (digits < name.size() && is_digit(name[digits]))
        ++digits;
    if (digits == 0 || digits > kMaxIdDigits || name[0] == '0')
        return false;
    name.remove_prefix(digits);
    if (name.size() != 1 + kRandomPart || name[0] != '-')
        return false;
    for (char c : name.substr(1))
        if (!is_random_character(c))
            return false;
    return true;
}

int remove_folders_of_ended_runs(const std::string& parent, std::string_view prefix,
                                 FolderDevice device_of) {
    // The names first: the listing is not read while entries go.
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(parent.c_str())) {
        while (const dirent* entry = ::readdir(listing))
            if (is_run_folder_name(entry->d_name, prefix))
                names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    int removed = 0;
    for (const std::string& name : names) {
        const std::string path = parent + "/" + name;
        struct stat before;
        if (!is_own_real_folder(path, before))
            continue;
        // Held by a live run, missing, or no lock file of ours: not touched.
        LockFile lock(as_spec(path + "/" + kRunLockName));
        if (!lock.acquire_existing())
            continue;
        // Still the folder that was checked (not put in its place since).
        struct stat now;
        if (!is_own_real_folder(path, now) || now.st_dev != before.st_dev ||
            now.st_ino != before.st_ino)
            continue;
        if (remove_run_folder(path, device_of))
            ++removed;
    }
    return removed;
}

StagingFile::StagingFile(const UFileSpecCore& target, std::string_view prefix) : m_target(target) {
    UFileSpecCore folder = target;
    if (!target.is_valid() || !folder.go_up() || !folder.is_directory())
        return;
    const std::string native = folder.native_path();
    remove_left_staging_once(native, prefix);
    RunFolder made(native, prefix);
    if (!made.valid())
        return;
    m_folder = std::move(made);
    m_path = as_spec(m_folder.path() + "/staged");
}

bool StagingFile::commit() const {
    return valid() && m_path.move(m_target);
}

bool copy_file_whole(const UFileSpecCore& source, const UFileSpecCore& target,
                     std::string_view prefix) {
    const StagingFile staging(target, prefix);
    return staging.valid() && source.copy(staging.path()) && staging.commit();
}

} // namespace tsu::file
