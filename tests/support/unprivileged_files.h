// File access as an ordinary user, for tests of folders and files that
// cannot be written or read. Root passes every permission check, so when
// the tests run as root the checked accesses go through a thread of their
// own whose file-system identity is the user "nobody": that identity is the
// thread's alone (setfsuid), the rest of the process stays root.
#pragma once

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

namespace testsupport {

inline constexpr uid_t kNobody = 65534;

// The user whose accesses runUnprivileged makes.
inline uid_t unprivilegedUser() {
    return ::geteuid() == 0 ? kNobody : ::geteuid();
}

// Hands the tree to that user (when the tests run as root) so that its
// modes alone decide what the user may do. False when a part could not be
// handed over.
inline bool giveToUnprivilegedUser(const std::filesystem::path& tree) {
    if (::geteuid() != 0)
        return true;
    bool ok = ::lchown(tree.c_str(), kNobody, kNobody) == 0;
    std::error_code error;
    if (!std::filesystem::is_directory(tree, error))
        return ok;
    for (auto it = std::filesystem::recursive_directory_iterator(tree, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        ok = ::lchown(it->path().c_str(), kNobody, kNobody) == 0 && ok;
    return ok && !error;
}

// Calls work on a thread whose file accesses are checked as
// unprivilegedUser()'s, and answers true; false, without calling it, when
// the identity cannot be taken.
inline bool runUnprivileged(const std::function<void()>& work) {
    bool ran = false;
    std::thread([&] {
        const bool root = ::geteuid() == 0;
        if (root) {
            ::setfsgid(kNobody);
            ::setfsuid(kNobody);
            // Either call answers the identity before it; -1 changes nothing.
            if (::setfsuid(static_cast<uid_t>(-1)) != static_cast<int>(kNobody)) {
                ::setfsuid(0);
                ::setfsgid(0);
                return;
            }
        }
        work();
        ran = true;
        if (root) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }).join();
    return ran;
}

} // namespace testsupport
