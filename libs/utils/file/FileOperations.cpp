// File system queries and file operations of UFileSpecCore.
#include "utils/file/FileTree.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers questions about a path and carries out copying, moving, renaming, removing, folder
// creation and opening on it. The path object holds just the path: the methods here turn it into a
// native string and ask the file system afresh, so an answer may be out of date by the next call.
// Failures come back as false, 0, null, -1, an empty list or a stream's failbit. The work on file
// contents and folder trees goes to the helpers in tsu::file. Where a name must not be replaced,
// the existence test serves for a clear log message, while the exclusive create or no-replace
// rename beneath it closes the gap between test and action.
bool lstat_path(const UFileSpecCore& spec, struct stat& st) {
    std::string native = spec.native_path();
    return !native.empty() && ::lstat(native.c_str(), &st) == 0;
}

// Follows symbolic links, unlike lstat_path, so a dangling link fails here although exists()
// reports it as present.
bool stat_path(const UFileSpecCore& spec, struct stat& st) {
    std::string native = spec.native_path();
    return !native.empty() && ::stat(native.c_str(), &st) == 0;
}

// Canonical form of an existing path, empty when it cannot be resolved.
std::string real_path(const std::string& native) {
    char* resolved = ::realpath(native.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// True when the folder target (not existing yet) would lie inside source.
bool lies_inside(const UFileSpecCore& target, const UFileSpecCore& source) {
    // The target does not exist yet, so realpath would fail on it; its parent folder is resolved
    // instead.
    UFileSpecCore parent = target;
    if (!parent.go_up())
        return false;
    std::string source_real = real_path(source.native_path());
    std::string parent_real = real_path(parent.native_path());
    if (source_real.empty() || parent_real.empty())
        return false;
    // Without this case the prefix below would be "//", which no canonical path starts with.
    if (source_real == "/")
        return true;
    // The added slash keeps the match on whole names: with source /a/b, a parent of /a/b/c is
    // inside, while /a/bc is not.
    return parent_real == source_real || parent_real.starts_with(source_real + "/");
}

// Recursive copy. The top level follows a symbolic link to what it names;
// links met inside a copied folder are copied as links, so a link to a
// parent folder cannot make the copy endless.
bool copy_entry(const UFileSpecCore& source, const UFileSpecCore& destination, bool top) {
    if (source.equals(destination))
        return true;
    if (!destination.is_valid()) {
        TS_LOG_WARN("UFileSpecCore::copy") << "attempt to copy a file to an invalid destination";
        return false;
    }
    UFileSpecCore target = destination;
    // Copying /x/f to an existing folder /y gives /y/f. Deeper levels skip this, because their
    // caller has already appended the child's name.
    if (top && destination.is_directory() && !target.append(source.name(true))) {
        TS_LOG_WARN("UFileSpecCore::copy") << "attempt to copy a file to an invalid destination";
        return false;
    }
    // The test does not follow links, so a dangling link at the target also counts as existing.
    if (target.exists()) {
        TS_LOG_WARN("UFileSpecCore::copy")
            << "attempt to copy a file to an already existing destination";
        return false;
    }
    struct stat st;
    if (!source.exists() || !(top ? stat_path(source, st) : lstat_path(source, st))) {
        TS_LOG_WARN("UFileSpecCore::copy") << "attempt to copy a non-existing file";
        return false;
    }
    const std::string from = source.native_path();
    const std::string to = target.native_path();
    if (S_ISLNK(st.st_mode)) {
        char link[PATH_MAX];
        // readlink writes no terminating zero, so one byte of the buffer is kept back for it.
        ssize_t n = ::readlink(from.c_str(), link, sizeof link - 1);
        if (n < 0)
            return false;
        link[n] = 0;
        return ::symlink(link, to.c_str()) == 0;
    }
    if (S_ISDIR(st.st_mode)) {
        // Must come before mkdir: once the target existed inside the source, the listing below
        // would find it and copy it into itself. Testing the top level is enough, as links further
        // down are not followed.
        if (top && lies_inside(target, source)) {
            TS_LOG_WARN("UFileSpecCore::copy") << "attempt to copy a folder into itself";
            return false;
        }
        target.mkdir();
        for (const UFileSpecCore& child : source.children()) {
            UFileSpecCore child_target = target;
            // The first child that fails ends the copy; what was copied before it stays in the
            // target.
            if (!child_target.append(child.name(true)) || !copy_entry(child, child_target, false))
                return false;
        }
        return true;
    }
    // Creates the target exclusively and refuses pipes, devices and sockets, so a special file
    // inside a folder makes the whole copy return false.
    return tsu::file::copy_regular_file(from.c_str(), to.c_str());
}

// Shared by all threads; together with the process id it keeps concurrent renames from picking the
// same name.
std::atomic<std::int32_t> g_aside_counter{0};

// A name beside path that is free at the time of the test.
UFileSpecCore aside_name(const UFileSpecCore& path) {
    for (;;) {
        UFileSpecCore aside = path;
        // In process 4242 the first suffix is ".ts-replaced-4242-1". A name already taken costs
        // one more round with the next number.
        std::string suffix = ".ts-replaced-" + std::to_string(getpid()) + "-" +
                             std::to_string(g_aside_counter.fetch_add(1) + 1);
        aside.set_absolute(ustring::concat_cstr(path.path_ref(), suffix.c_str()));
        if (!aside.exists())
            return aside;
    }
}

} // namespace

// Judges the name itself: a symbolic link exists even when what it points to does not.
bool UFileSpecCore::exists() const {
    struct stat st;
    return lstat_path(*this, st);
}

bool UFileSpecCore::is_file() const {
    struct stat st;
    return stat_path(*this, st) && S_ISREG(st.st_mode);
}

bool UFileSpecCore::is_directory() const {
    struct stat st;
    return stat_path(*this, st) && S_ISDIR(st.st_mode);
}

bool UFileSpecCore::isEmptyFolder() const {
    return children().empty();
}

// Gives full paths in the order of the directory stream, unsorted. A folder that cannot be opened
// yields the same empty list as an empty one.
std::vector<UFileSpecCore> UFileSpecCore::children() const {
    std::vector<UFileSpecCore> result;
    std::string native = native_path();
    if (native.empty())
        return result;
    DIR* dir = ::opendir(native.c_str());
    if (dir == nullptr)
        return result;
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // Skips "." and "..", which would send the recursive copy back into the folder itself or
        // its parent. Other names starting with a dot are kept.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        ustring text = m_path;
        // The root already ends in a slash, so its child becomes "/etc" and not "//etc".
        if (text.empty() || *text.back() != '/')
            text.push_back('/');
        text.append_cstr(name);
        UFileSpecCore child;
        child.set_absolute(text);
        result.push_back(std::move(child));
    }
    ::closedir(dir);
    return result;
}

// 0 stands for an empty file as well as for a folder, a special file or a missing path.
std::uint64_t UFileSpecCore::size() const {
    struct stat st;
    if (!stat_path(*this, st) || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::int64_t UFileSpecCore::modification_time() const {
    struct stat st;
    return stat_path(*this, st) ? static_cast<std::int64_t>(st.st_mtim.tv_sec) : 0;
}

void UFileSpecCore::set_modification_time(std::int64_t seconds) const {
    std::string native = native_path();
    if (native.empty())
        return;
    // The first entry is the access time, left as it is; the second sets the modification time in
    // whole seconds.
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    ::utimensat(AT_FDCWD, native.c_str(), times, 0);
}

bool UFileSpecCore::copy(const UFileSpecCore& destination) const {
    return copy_entry(*this, destination, true);
}

// The destination is the complete new name: unlike copy, an existing folder there is refused and
// not moved into.
bool UFileSpecCore::move(const UFileSpecCore& destination) const {
    if (equals(destination))
        return true;
    if (!destination.is_valid()) {
        TS_LOG_WARN("UFileSpecCore::move") << "attempt to move a file to an invalid destination";
        return false;
    }
    if (destination.exists()) {
        TS_LOG_WARN("UFileSpecCore::move")
            << "attempt to move a file to an already existing destination";
        return false;
    }
    if (!exists()) {
        TS_LOG_WARN("UFileSpecCore::move") << "attempt to move a non-existing file";
        return false;
    }
    const std::string from = native_path();
    const std::string to = destination.native_path();
    if (tsu::file::rename_no_replace(from.c_str(), to.c_str()))
        return true;
    // errno still comes from the rename, so no other call may be put between the two.
    if (errno != EXDEV)
        return false;
    // Another file system: a regular file is copied, then the source removed;
    // when the source cannot be removed the copy goes again.
    struct stat st;
    // Uses lstat, so a symbolic link, like a folder, is not carried over to another file system.
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (!tsu::file::copy_regular_file(from.c_str(), to.c_str()))
        return false;
    if (::unlink(from.c_str()) == 0)
        return true;
    ::unlink(to.c_str());
    return false;
}

// Unlike move, this replaces an existing entry of the new name.
bool UFileSpecCore::rename(const ustring& new_name) const {
    // The new name is one entry of the same folder.
    if (new_name.empty() || new_name == "." || new_name == ".." ||
        new_name.find_char('/') != ustring::npos)
        return false;
    UFileSpecCore target = *this;
    if (!target.go_up() || !target.append(new_name) || !target.is_valid())
        return false;
    // Renaming to the present name changes nothing, so the result just tells whether the entry is
    // there.
    if (target.equals(*this))
        return exists();
    if (!exists())
        return false;
    const std::string from = native_path();
    const std::string to = target.native_path();
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // These codes mean a non-empty folder at the target or a file and a folder facing each other.
    // Other errors would not be cured by clearing the name.
    if (errno != EEXIST && errno != ENOTEMPTY && errno != EISDIR && errno != ENOTDIR)
        return false;
    // The existing target cannot simply be replaced (a folder, or a file
    // against a folder): it is set aside, and only removed once the rename
    // has succeeded, so a failed rename loses nothing.
    UFileSpecCore aside = aside_name(target);
    const std::string aside_native = aside.native_path();
    // aside_name only tested that the name was free; the no-replace rename protects an entry that
    // has appeared there since.
    if (!tsu::file::rename_no_replace(to.c_str(), aside_native.c_str()))
        return false;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // Puts the old target back, again without replacing whatever may have taken its name
        // meanwhile.
        tsu::file::rename_no_replace(aside_native.c_str(), to.c_str());
        return false;
    }
    // The rename has already succeeded, so the result does not depend on this removal; what cannot
    // be removed stays under the aside name.
    tsu::file::remove_tree(aside_native.c_str());
    return true;
}

// Removes a file, a link or a whole folder tree. A missing path gives false, and a link goes
// without touching what it points to.
bool UFileSpecCore::remove() const {
    std::string native = native_path();
    return !native.empty() && tsu::file::remove_tree(native.c_str());
}

bool UFileSpecCore::mkdir() const {
    std::string native = native_path();
    if (!native.empty() && ::mkdir(native.c_str(), 0777) == 0)
        return true;
    // errno is saved first, because the stat inside is_directory may overwrite it before it is
    // logged.
    int error = native.empty() ? EINVAL : errno;
    // A folder that is already there counts as success, so mkdirs still works when another process
    // creates the same folder first.
    if (error == EEXIST && is_directory())
        return true;
    TS_LOG_WARN("UFileSpecCore::mkdir") << error;
    return false;
}

// Works upwards until a folder exists, then creates on the way back: for /a/b/c with only /a
// present, b is made first, then c.
bool UFileSpecCore::mkdirs() const {
    if (is_directory())
        return true;
    UFileSpecCore parent = *this;
    if (!parent.go_up())
        return false;
    return parent.mkdirs() && mkdir();
}

std::fstream& UFileSpecCore::open_fstream(std::fstream& stream,
                                          std::ios_base::openmode mode) const {
    std::string native = native_path();
    if (native.empty()) {
        stream.setstate(std::ios_base::failbit);
        return stream;
    }
    stream.open(native, mode);
    if (stream.is_open())
        stream.clear();
    else
        stream.setstate(std::ios_base::failbit);
    return stream;
}

std::ifstream& UFileSpecCore::open_ifstream(std::ifstream& stream,
                                            std::ios_base::openmode mode) const {
    // Judged on the opened descriptor, then read through it: a pipe or a
    // device in the file's place is refused at the opening, never waited on.
    const int fd = tsu::file::open_regular_file(native_path().c_str());
    // An empty path ends here too, since open_regular_file refuses it.
    if (fd < 0) {
        stream.setstate(std::ios_base::failbit);
        return stream;
    }
    // Opening through /proc gives the stream a descriptor of its own, which is why fd can be
    // closed right after.
    stream.open(tsu::file::descriptor_path(fd), mode | std::ios_base::in);
    ::close(fd);
    if (stream.is_open())
        stream.clear();
    else
        stream.setstate(std::ios_base::failbit);
    return stream;
}

std::ofstream& UFileSpecCore::open_ofstream(std::ofstream& stream,
                                            std::ios_base::openmode mode) const {
    std::string native = native_path();
    if (native.empty()) {
        stream.setstate(std::ios_base::failbit);
        return stream;
    }
    // With out alone an existing file is truncated; a caller that wants to keep the content passes
    // app as well.
    stream.open(native, mode | std::ios_base::out);
    if (stream.is_open())
        stream.clear();
    else
        stream.setstate(std::ios_base::failbit);
    return stream;
}

// The caller owns the returned FILE and must close it.
std::FILE* UFileSpecCore::open_file(const char* mode) const {
    std::string native = native_path();
    if (native.empty() || mode == nullptr)
        return nullptr;
    return std::fopen(native.c_str(), mode);
}

// Creates the file exclusively, readable and writable by the owner alone, and fails when the name
// is taken. The caller owns the descriptor; closing it frees the data.
int UFileSpecCore::open_temporary() const {
    std::string native = native_path();
    int fd =
        native.empty() ? -1 : ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        int error = native.empty() ? EINVAL : errno;
        TS_LOG_ERROR("UFileSpecCore::open_temporary") << tsu::file::error_text(error);
        return -1;
    }
    // The name goes at once: the data live until the last descriptor closes.
    ::unlink(native.c_str());
    return fd;
}
