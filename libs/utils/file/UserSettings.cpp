#include "utils/file/UserSettings.h"

#include "utils/file/SettingsStore.h"
#include "utils/log/Logger.h"
#include "utils/string/NumberText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_identity_mutex;
ustring g_key_path;   // guarded by g_identity_mutex
UFileSpecCore g_root; // guarded by g_identity_mutex; empty = default

// "<path>: <the system's reason>", what the messages name.
std::string path_and_reason(const std::string& path, int error) {
    return path + ": " + std::generic_category().message(error != 0 ? error : EIO);
}

[[noreturn]] void cannot_open(const std::string& why) {
    throw std::runtime_error("cannot open registry: " + why);
}

// Makes the folder (mode 0700) unless it is one already. A folder that is
// there counts whatever mkdir said: in a folder that cannot be written (or
// on a read-only file system) some systems refuse before they look. On
// failure errno says why: mkdir's reason, or ENOTDIR for a path that names
// something else.
bool ensure_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    const int refused = errno;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    errno = refused;
    return false;
}

// Makes every missing level of an absolute folder path; false, with the
// level that could not be made in failed and errno saying why.
bool ensure_folders(const std::string& path, std::string& failed) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        if (!ensure_folder(path.substr(0, slash))) {
            failed = path.substr(0, slash);
            return false;
        }
    if (ensure_folder(path))
        return true;
    failed = path;
    return false;
}

// A key part names one folder level: no separators, no "." or "..".
bool is_plain_part(const ustring& part) {
    return !part.empty() && part != "." && part != ".." && part.find_char('/') == ustring::npos &&
           std::memchr(part.c_str(), 0, part.size()) == nullptr;
}

// The text up to its first NUL byte, as the C library reads it.
const char* c_text(const std::string& text) {
    return text.c_str();
}

} // namespace

void UserSettings::set_identity(const ustring& company, const ustring& product) {
    std::lock_guard<std::mutex> lock(g_identity_mutex);
    g_key_path = ustring("Software\\") + company + "\\" + product;
}

void UserSettings::clear_identity() {
    std::lock_guard<std::mutex> lock(g_identity_mutex);
    g_key_path.clear();
}

ustring UserSettings::key_path() {
    std::lock_guard<std::mutex> lock(g_identity_mutex);
    return g_key_path;
}

void UserSettings::set_store_root(const UFileSpecCore& root) {
    std::lock_guard<std::mutex> lock(g_identity_mutex);
    g_root = root;
}

UFileSpecCore UserSettings::store_root() {
    {
        std::lock_guard<std::mutex> lock(g_identity_mutex);
        if (g_root.is_valid())
            return g_root;
    }
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return UFileSpecCore::from_absolute(ustring(xdg));
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return UFileSpecCore::from_absolute(ustring(home) + "/.config");
    return UFileSpecCore();
}

UserSettings::UserSettings() {
    const ustring key = key_path();
    TS_LOG_INFO("UserSettings::UserSettings") << "platform key:" << key.empty();
    std::vector<ustring> parts = ustring::split(key, '\\');
    if (parts.empty())
        return; // no key: readers give their defaults, writers do nothing
    UFileSpecCore root = store_root();
    if (!root.is_valid())
        cannot_open("no settings folder: neither XDG_CONFIG_HOME nor HOME names an absolute "
                    "folder");
    if (!UFileSpecCore::is_absolute_path(root.path_ref()))
        cannot_open("the settings folder \"" + root.path_ref().str() +
                    "\" is not an absolute path");
    std::string folder = root.native_path();
    if (folder.empty())
        cannot_open("the settings folder \"" + root.path_ref().str() +
                    "\" holds a NUL byte, which no file name can");
    std::string failed;
    if (!ensure_folders(folder, failed))
        cannot_open(path_and_reason(failed, errno));
    std::size_t first = parts[0].compare_nocase(ustring("Software")) == 0 ? 1 : 0;
    for (std::size_t i = first; i < parts.size(); ++i) {
        if (!is_plain_part(parts[i]))
            cannot_open("the settings key part \"" + parts[i].str() + "\" is no folder name");
        if (folder.back() != '/')
            folder.push_back('/');
        folder.append(parts[i].c_str(), parts[i].size());
        if (!ensure_folder(folder))
            cannot_open(path_and_reason(folder, errno));
    }
    // The lock file is made when it is missing; a folder that cannot be
    // written (read-only media, another user's settings) is still read: the
    // lock file is then opened for reading, or there is none to take.
    const std::string lock_path = folder + "/" + tsu::settings::kLockFileName;
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_lock_error = errno;
        fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno != ENOENT)
            cannot_open(path_and_reason(lock_path, errno));
    }
    m_folder = std::move(folder);
    m_lock_fd = fd;
    std::string content;
    if (!read_file(content)) {
        const int error = errno;
        if (fd != -1)
            ::close(fd); // no destructor runs for an object not made
        cannot_open(path_and_reason(m_folder + "/" + tsu::settings::kValuesFileName, error));
    }
}

UserSettings::~UserSettings() {
    if (m_lock_fd != -1)
        ::close(m_lock_fd);
}

// Holds a shared lock on the lock file, when there is one, while it lives:
// readers never see a writer's file half-way.
class UserSettings::SharedLock {
  public:
    explicit SharedLock(int fd) : m_fd(fd) {
        while (m_fd != -1 && ::flock(m_fd, LOCK_SH) != 0)
            if (errno != EINTR)
                m_fd = -1; // readers still get the file, which is replaced whole
    }
    ~SharedLock() {
        if (m_fd != -1)
            ::flock(m_fd, LOCK_UN);
    }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

  private:
    int m_fd;
};

bool UserSettings::read_file(std::string& content) const {
    int error = 0;
    {
        SharedLock lock(m_lock_fd);
        if (tsu::settings::read_file(m_folder + "/" + tsu::settings::kValuesFileName, content))
            return true;
        error = errno;
    }
    errno = error; // as the reading left it, not the unlocking
    return false;
}

bool UserSettings::read_value(const ustring& name, std::string& text) const {
    if (m_folder.empty())
        return false;
    std::string content;
    if (!read_file(content))
        return false;
    std::vector<tsu::settings::Entry> entries = tsu::settings::parse(content);
    const tsu::settings::Entry* entry = tsu::settings::find(entries, name.str());
    if (entry == nullptr || entry->kind != tsu::settings::kBinaryKind)
        return false;
    text = entry->value;
    return true;
}

void UserSettings::fail_write(int error, const std::string& path) {
    if (!m_write_failed) {
        m_write_error = error != 0 ? error : EIO;
        m_write_failure = path_and_reason(path, m_write_error);
    }
    m_write_failed = true;
}

void UserSettings::write_value(const ustring& name, const std::string* text) {
    if (m_folder.empty())
        return;
    if (m_lock_fd == -1) {
        // No lock file could be made: the folder cannot be written either.
        fail_write(m_lock_error, m_folder);
        return;
    }
    while (::flock(m_lock_fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            fail_write(errno, m_folder + "/" + tsu::settings::kLockFileName);
            return;
        }
    const std::string path = m_folder + "/" + tsu::settings::kValuesFileName;
    std::string content;
    // A file that cannot be read is left alone rather than replaced. The new
    // values are written into a new file in the folder, renamed over the
    // old one: a refusal there is the folder's.
    if (tsu::settings::read_file(path, content)) {
        std::vector<tsu::settings::Entry> entries = tsu::settings::parse(content);
        if (tsu::settings::update(entries, name.str(), text) &&
            !tsu::settings::write_file_atomically(m_folder, path,
                                                  tsu::settings::serialize(entries)))
            fail_write(errno, m_folder);
    } else {
        fail_write(errno, path);
    }
    ::flock(m_lock_fd, LOCK_UN);
}

bool UserSettings::get_bool(const ustring& name, bool default_value) const {
    std::string text;
    if (!read_value(name, text))
        return default_value;
    return text == "true";
}

int UserSettings::get_int(const ustring& name, int default_value) const {
    std::string text;
    if (!read_value(name, text))
        return default_value;
    // atoi, without its undefined overflow: out-of-range values saturate.
    long value = std::strtol(c_text(text), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double UserSettings::get_double(const ustring& name, double default_value) const {
    std::string text;
    if (!read_value(name, text))
        return default_value;
    return tsu::read_double(c_text(text));
}

ustring UserSettings::get_string(const ustring& name, const ustring& default_value) const {
    std::string text;
    if (!read_value(name, text))
        return default_value;
    return ustring::from_cstr(c_text(text));
}

UFileSpecCore UserSettings::get_file_spec(const ustring& name,
                                          const UFileSpecCore& default_value) const {
    std::string text;
    if (!read_value(name, text))
        return default_value;
    return UFileSpecCore::from_absolute(ustring::from_cstr(c_text(text)));
}

void UserSettings::set_bool(const ustring& name, bool value) {
    const std::string text = value ? "true" : "false";
    write_value(name, &text);
}

void UserSettings::set_int(const ustring& name, int value) {
    const std::string text = std::to_string(value);
    write_value(name, &text);
}

void UserSettings::set_double(const ustring& name, double value) {
    const std::string text = ustring::from_double(value, 2).str();
    write_value(name, &text);
}

void UserSettings::set_string(const ustring& name, const ustring& value) {
    const std::string text = value.str();
    write_value(name, &text);
}

void UserSettings::set_file_spec(const ustring& name, const UFileSpecCore& value) {
    const std::string text = value.path_ref().str();
    write_value(name, &text);
}

void UserSettings::remove(const ustring& name) {
    write_value(name, nullptr);
}
