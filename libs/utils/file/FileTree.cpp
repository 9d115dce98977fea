#include "utils/file/FileTree.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <signal.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tsu::file {

namespace {

// Bounds the recursion of remove_tree; deeper folders are left in place.
constexpr int kMaxDepth = 64;
// Listing buffer per folder level (lives on the stack, also in a signal handler).
constexpr std::size_t kListBuffer = 1024;
// Passes over one folder: entries may be skipped by a listing that runs while
// they are deleted, so the listing starts over while a pass removed something.
constexpr int kMaxPasses = 8;

// Record of the getdents64 system call.
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

bool is_dot_entry(const char* name) noexcept {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The owner needs all three rights on a folder to list and empty it.
void make_owner_writable(int fd, const struct stat& st) noexcept {
    if ((st.st_mode & S_IRWXU) != S_IRWXU && st.st_uid == geteuid())
        fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
}

// The kernel says the open folder is the root of a mount: also a bind mount
// of the removal's own file system, which has the same device.
bool is_mount_root(int fd) noexcept {
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx stx;
    return statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, 0, &stx) == 0 &&
           (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
    (void)fd;
    return false;
#endif
}

// One removal: what every level of the walk shares.
struct Walk {
    const char* top; // the path remove_tree was given
    dev_t device;    // its file system
    FolderDevice device_of;
    TreeRemovalReport* report; // may be null
    // The names of the folders entered below top, one a level; each points
    // into the listing buffer of the level above, which lives while the
    // folder is walked.
    const char* names[kMaxDepth];
    // The first folder left, to tell it from others met on a later pass.
    dev_t first_device;
    ino_t first_inode;
};

// Reports the folder name in the folder at depth as left.
void note_left(Walk& walk, int depth, const char* name, const struct stat& st) noexcept {
    TreeRemovalReport* report = walk.report;
    if (report == nullptr)
        return;
    if (report->left[0] != 0) {
        if (st.st_dev != walk.first_device || st.st_ino != walk.first_inode)
            report->more_left = true;
        return;
    }
    std::size_t used = 0;
    const auto put = [&](const char* text) {
        while (*text != 0 && used + 1 < TreeRemovalReport::kPathSize)
            report->left[used++] = *text++;
    };
    put(walk.top);
    for (int level = 0; level < depth; ++level) {
        put("/");
        put(walk.names[level]);
    }
    put("/");
    put(name);
    report->left[used] = 0;
    walk.first_device = st.st_dev;
    walk.first_inode = st.st_ino;
}

bool remove_entry(Walk& walk, int dirfd, const char* name, unsigned char type, int depth) noexcept;

// Empties the open folder at depth (the top folder is at 0).
void clear_folder(Walk& walk, int dirfd, int depth) noexcept {
    alignas(8) char buffer[kListBuffer];
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        bool removed = false;
        for (;;) {
            long n = syscall(SYS_getdents64, dirfd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (long offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
                if (entry->d_reclen == 0)
                    break;
                offset += entry->d_reclen;
                if (is_dot_entry(entry->d_name))
                    continue;
                if (remove_entry(walk, dirfd, entry->d_name, entry->d_type, depth))
                    removed = true;
            }
        }
        if (!removed || lseek(dirfd, 0, SEEK_SET) != 0)
            return;
    }
}

bool remove_entry(Walk& walk, int dirfd, const char* name, unsigned char type, int depth) noexcept {
    if (type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type != DT_DIR)
        return unlinkat(dirfd, name, 0) == 0;
    if (depth < kMaxDepth) {
        int sub = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            struct stat st;
            if (fstat(sub, &st) != 0) {
                close(sub);
                return false; // its file system cannot be told
            }
            if (walk.device_of(st) != walk.device || is_mount_root(sub)) {
                // Another file system: it stays whole, and so does this
                // folder, whose removal below fails as not empty.
                note_left(walk, depth, name, st);
                close(sub);
                return false;
            }
            make_owner_writable(sub, st);
            walk.names[depth] = name;
            clear_folder(walk, sub, depth + 1);
            close(sub);
        }
    }
    return unlinkat(dirfd, name, AT_REMOVEDIR) == 0;
}

[[maybe_unused]] const char* pick_error_text(int result, const char* buffer) {
    return result == 0 ? buffer : "";
}
[[maybe_unused]] const char* pick_error_text(const char* result, const char*) {
    return result;
}

} // namespace

dev_t folder_device(const struct stat& folder) noexcept {
    return folder.st_dev;
}

bool remove_tree(const char* path, TreeRemovalReport* report, FolderDevice device_of) noexcept {
    if (report != nullptr) {
        report->left[0] = 0;
        report->more_left = false;
    }
    if (path == nullptr || path[0] == 0)
        return false;
    struct stat st;
    if (lstat(path, &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return unlink(path) == 0;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat top;
        if (fstat(fd, &top) == 0) {
            Walk walk{};
            walk.top = path;
            walk.device_of = device_of != nullptr ? device_of : folder_device;
            walk.device = walk.device_of(top);
            walk.report = report;
            make_owner_writable(fd, top);
            clear_folder(walk, fd, 0);
        }
        close(fd);
    }
    return rmdir(path) == 0;
}

bool copy_regular_file(const char* source, const char* target) noexcept {
    int in = open_regular_file(source);
    if (in < 0)
        return false;
    struct stat st;
    if (fstat(in, &st) != 0) {
        int saved = errno;
        close(in);
        errno = saved;
        return false;
    }
    int out = open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (st.st_mode & 0777) | S_IWUSR);
    if (out < 0) {
        int saved = errno;
        close(in);
        errno = saved;
        return false;
    }
    bool ok = true;
    char buffer[32768];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                ok = false;
            else
                done += w;
        }
        if (!ok)
            break;
    }
    if (ok) {
        fchmod(out, st.st_mode & 0777);
        struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        futimens(out, times);
    }
    int saved = errno;
    if (close(out) != 0)
        ok = false;
    else
        errno = saved;
    close(in);
    if (!ok) {
        saved = errno;
        unlink(target);
        errno = saved;
    }
    return ok;
}

int open_regular_file(const char* path) noexcept {
    if (path == nullptr || path[0] == 0) {
        errno = ENOENT;
        return -1;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
    } else {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error == 0)
        return fd;
    close(fd);
    errno = error;
    return -1;
}

std::string descriptor_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

int read_regular_file(const char* path, std::uint64_t max_bytes, std::string& bytes) {
    bytes.clear();
    const int fd = open_regular_file(path);
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        error = EFBIG;
    } else {
        try {
            bytes.reserve(static_cast<std::size_t>(st.st_size));
            char block[16384];
            for (;;) {
                const ssize_t n = read(fd, block, sizeof block);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    error = errno;
                    break;
                }
                if (n == 0)
                    break;
                if (static_cast<std::uint64_t>(n) > max_bytes - bytes.size()) {
                    error = EFBIG; // grew past the bound while read
                    break;
                }
                bytes.append(block, static_cast<std::size_t>(n));
            }
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
        } catch (const std::length_error&) {
            error = ENOMEM;
        }
    }
    close(fd);
    if (error != 0)
        std::string().swap(bytes);
    return error;
}

bool rename_no_replace(const char* source, const char* target) noexcept {
    if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // The file system does not know the flag.
    struct stat st;
    if (lstat(source, &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        // A hard link fails on an existing name, so nothing can be replaced.
        if (link(source, target) == 0) {
            if (unlink(source) == 0)
                return true;
            int saved = errno;
            unlink(target);
            errno = saved;
            return false;
        }
        if (errno != EPERM && errno != EOPNOTSUPP)
            return false;
    }
    // Folders, and file systems without hard links: test, then rename.
    if (lstat(target, &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source, target) == 0;
}

bool same_file(int fd, const char* path) noexcept {
    struct stat a;
    struct stat b;
    return fstat(fd, &a) == 0 && lstat(path, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::string error_text(int error) {
    char buffer[256] = {0};
    return pick_error_text(strerror_r(error, buffer, sizeof buffer), buffer);
}

} // namespace tsu::file
