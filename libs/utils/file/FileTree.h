// Low-level helpers on POSIX paths shared by the path object, the temporary
// folder clean-up and the lock file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace tsu::file {

// The file system that an opened folder lies on, told from its fstat.
// remove_tree asks it of every folder it opens; the default answers
// st_dev. A test passes one of its own to place a folder on another file
// system without mounting one.
using FolderDevice = dev_t (*)(const struct stat& folder) noexcept;
dev_t folder_device(const struct stat& folder) noexcept;

// What remove_tree left in place because it lies on another file system.
struct TreeRemovalReport {
    static constexpr std::size_t kPathSize = 4096;
    // The first such folder: the path given to remove_tree and the names
    // below it, cut short at the buffer's end. Empty when none was met.
    char left[kPathSize] = {};
    // Some other folder was left as well.
    bool more_left = false;
};

// Removes path and everything below it without ever following a symbolic
// link: a link is removed as a link, never the folder it points to. Folders
// the owner cannot write to are made writable first. Every child is tried
// whatever happens to the others; the result is true when path itself was
// removed. Uses only async-signal-safe system calls and no heap memory, so
// the clean-up of a fatal signal may call it.
//
// The removal stays on the file system of path, as "rm -r
// --one-file-system" does: a folder below that device_of places on another
// file system, or that the kernel reports as the root of a mount (a bind
// mount of the same file system), is neither entered nor removed, and
// neither are the folders above it, whose removal then fails as not empty.
// report, when given, names the first such folder.
bool remove_tree(const char* path, TreeRemovalReport* report = nullptr,
                 FolderDevice device_of = folder_device) noexcept;

// Creates target exclusively (never over an existing name) as a copy of the
// regular file source, with its permission bits and modification time.
// On failure the partial target is removed again and the result is false.
bool copy_regular_file(const char* source, const char* target) noexcept;

// Renames source to target only when target does not exist; the existing
// target is never replaced, also on file systems without RENAME_NOREPLACE.
// errno tells the failure (EEXIST, EXDEV, ...).
bool rename_no_replace(const char* source, const char* target) noexcept;

// Opens path for reading only when it names a regular file (symbolic links
// followed): the open does not wait on a named pipe, and what was opened is
// checked with fstat, so a pipe, a device or a socket put in place of the
// file is refused too. The descriptor is blocking and closed on exec; -1 on
// failure (errno says why, EINVAL for something other than a regular file).
int open_regular_file(const char* path) noexcept;

// The name under which the file that the open descriptor fd holds is
// opened once more ("/proc/self/fd/N"): for a reader that takes only a path
// (a standard file stream, a library), after open_regular_file has judged
// the descriptor. It names that very file, whatever the path that was opened
// names by then, so a pipe put in the path's place later is never met.
std::string descriptor_path(int fd);

// The whole content of the regular file at path, opened once with
// open_regular_file (so a named pipe, a device or a folder is refused at
// once, also behind a symbolic link), when it holds at most max_bytes. The
// size is checked on the opened file before anything is allocated, and the
// reading stops past max_bytes should the file grow meanwhile. 0 on success;
// else an error number: the open's (ENOENT, EACCES, EINVAL for something
// other than a regular file, ...), EFBIG for a file larger than max_bytes,
// ENOMEM when the bytes cannot be held, or the read's. bytes is empty on
// failure.
int read_regular_file(const char* path, std::uint64_t max_bytes, std::string& bytes);

// True when the descriptor and the path (not followed) name the same file.
bool same_file(int fd, const char* path) noexcept;

// The C library's text for an error number (thread-safe).
std::string error_text(int error);

} // namespace tsu::file
