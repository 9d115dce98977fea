// Special folders and the temporary folder of the process.
//
// The known folders of the user map to XDG folders; each can be set by an
// environment variable of its own, so tests never touch the real home:
//
//   id 0, 9  documents          TS_DOCUMENTS_DIR, XDG_DOCUMENTS_DIR, ~/Documents
//   id 1     working folder     getcwd
//   id 2     program file       TS_PROGRAM_FILE, /proc/self/exe
//   id 3     program folder     the folder of id 2
//   id 4, 8  common app data    TS_COMMON_DATA_DIR, XDG_DATA_HOME, ~/.local/share
//   id 5     roaming app data   TS_APPDATA_DIR, XDG_CONFIG_HOME, ~/.config
//   id 6     colour profiles    TS_COLOR_DIR, $XDG_DATA_HOME/icc, ~/.local/share/icc
//   id 7     desktop            TS_DESKTOP_DIR, XDG_DESKTOP_DIR, ~/Desktop
//   id 10    temporary folder   $TMPDIR (else /tmp) + "/tessarin-<pid>-XXXXXX"
//
// Relative values of the variables are ignored, as XDG asks.
#include "utils/file/Cleanup.h"
#include "utils/file/FileTree.h"
#include "utils/file/RunFolder.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An absolute value of the environment variable, or the empty text.
std::string absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return std::string();
    return value;
}

std::string home_folder() {
    std::string home = absolute_env("HOME");
    if (!home.empty())
        return home;
    struct passwd entry;
    struct passwd* result = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] == '/')
        return result->pw_dir;
    return std::string();
}

// The first set variable, else the home folder with the fallback appended.
std::string xdg_folder(const char* own_variable, const char* xdg_variable, const char* fallback) {
    std::string folder = own_variable != nullptr ? absolute_env(own_variable) : std::string();
    if (folder.empty() && xdg_variable != nullptr)
        folder = absolute_env(xdg_variable);
    if (folder.empty()) {
        std::string home = home_folder();
        if (!home.empty())
            folder = home + "/" + fallback;
    }
    return folder;
}

std::string program_file() {
    std::string file = absolute_env("TS_PROGRAM_FILE");
    if (!file.empty())
        return file;
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string current_folder() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return std::string();
    return buffer;
}

// ---- temporary folder of the process -------------------------------------------
// A run folder (utils/file/RunFolder.h): its name says whose it is, and the
// lock file inside, held for the whole life of the process, tells the
// clean-up of a later start that it is in use. The path lives in a fixed
// buffer so that the clean-up can read it inside a signal handler;
// g_temp_pid tells for which process it was built (a forked child builds
// its own and never removes its parent's folder) and is 0 while the path is
// being written.
constexpr const char* kTemporaryPrefix = "tessarin-";
char g_temp_path[PATH_MAX];
std::atomic<pid_t> g_temp_pid{0};
std::mutex g_temp_mutex;
bool g_cleanup_registered = false; // guarded by g_temp_mutex
// Never destroyed: the folder goes through the clean-up callback, and a
// forked child that ends must not run a destructor on its parent's folder.
tsu::file::RunFolder* g_temp_folder = nullptr; // guarded by g_temp_mutex

std::string temporary_root() {
    std::string root = absolute_env("TMPDIR");
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root.empty())
        root = "/tmp";
    return root;
}

} // namespace

bool UFileSpecCore::set_special_folder(int id) {
    m_path.clear();
    std::string folder;
    switch (id) {
    case kDocumentsFolder:
    case kDocumentsFolder2:
        folder = xdg_folder("TS_DOCUMENTS_DIR", "XDG_DOCUMENTS_DIR", "Documents");
        break;
    case kCurrentFolder:
        folder = current_folder();
        break;
    case kProgramFile:
    case kProgramFolder:
        folder = program_file();
        break;
    case kCommonAppDataFolder:
    case kCommonAppDataFolder2:
        folder = xdg_folder("TS_COMMON_DATA_DIR", "XDG_DATA_HOME", ".local/share");
        break;
    case kAppDataFolder:
        folder = xdg_folder("TS_APPDATA_DIR", "XDG_CONFIG_HOME", ".config");
        break;
    case kColorProfileFolder:
        folder = absolute_env("TS_COLOR_DIR");
        if (folder.empty()) {
            folder = xdg_folder(nullptr, "XDG_DATA_HOME", ".local/share");
            if (!folder.empty())
                folder += "/icc";
        }
        break;
    case kDesktopFolder:
        folder = xdg_folder("TS_DESKTOP_DIR", "XDG_DESKTOP_DIR", "Desktop");
        break;
    case kTemporaryFolder:
        return temporary_folder(*this);
    default:
        return true; // unknown ids leave the path empty
    }
    if (folder.empty() || !set_absolute(ustring(folder.c_str())))
        return false;
    if (id == kProgramFolder)
        return go_up();
    return true;
}

bool UFileSpecCore::temporary_folder(UFileSpecCore& out) {
    // A process that a signal is ending removes the folder in the handler,
    // perhaps at this moment: nothing more is put into it or made anew.
    if (cleanup_process_ending()) {
        out.clear();
        return false;
    }
    std::lock_guard<std::mutex> lock(g_temp_mutex);
    const pid_t pid = getpid();
    const bool own = g_temp_pid.load(std::memory_order_acquire) == pid;
    if (own && g_temp_folder != nullptr && g_temp_folder->intact()) {
        out.set_absolute(ustring(g_temp_path));
        return true;
    }
    // First use in this process, or the folder went (an interrupt's
    // clean-up): a new one. A forked child leaves its parent's lock to the
    // parent.
    if (g_temp_folder != nullptr) {
        if (!own)
            g_temp_folder->close_inherited();
        delete g_temp_folder;
        g_temp_folder = nullptr;
    }
    g_temp_pid.store(0, std::memory_order_release);
    out.clear();
    auto* folder = new tsu::file::RunFolder(temporary_root(), kTemporaryPrefix);
    if (!folder->valid() || folder->path().size() >= sizeof g_temp_path) {
        TS_LOG_ERROR("UFileSpecCore::temporary_folder") << "no temporary folder";
        delete folder;
        return false;
    }
    g_temp_folder = folder;
    std::memcpy(g_temp_path, folder->path().c_str(), folder->path().size() + 1);
    g_temp_pid.store(pid, std::memory_order_release);
    if (!g_cleanup_registered) {
        g_cleanup_registered = true;
        cleanup_register(&UFileSpecCore::remove_temporary_folder);
    }
    out.set_absolute(ustring(g_temp_path));
    return true;
}

int UFileSpecCore::remove_left_temporary_folders() {
    return tsu::file::remove_folders_of_ended_runs(temporary_root(), kTemporaryPrefix);
}

void UFileSpecCore::remove_temporary_folder(int) {
    if (g_temp_pid.load(std::memory_order_acquire) != getpid())
        return;
    tsu::file::remove_tree(g_temp_path);
}
