// Shared helpers of the database tests: a scratch folder per test, raw
// SQLite access for checking files, and forked children for the tests that
// need a second process (one that ends, or one killed midway).
#pragma once

#include "utils/file/FileTree.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tsdbtest {

class ScratchFolder {
  public:
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tsdb-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~ScratchFolder() {
        if (!m_path.empty())
            tsu::file::remove_tree(m_path.c_str());
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs SQL on a plain connection (default VFS, or the named one); answers
// the engine's result code and collects the first column of each row.
inline int rawQuery(const std::string& path, const std::string& sql, std::string* rows = nullptr,
                    const char* vfs = nullptr) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, vfs);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int, char** values, char**) {
                if (out != nullptr) {
                    auto* text = static_cast<std::string*>(out);
                    *text += values[0] ? values[0] : "NULL";
                    *text += "\n";
                }
                return 0;
            },
            rows, nullptr);
    sqlite3_close(db);
    return rc;
}

// Runs body in a forked child and answers its exit status (-1 when it did
// not exit normally). The child leaves with _exit, running no clean-up of
// the parent's objects.
inline int runInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 99;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs body in a forked child and kills the child with SIGKILL as soon as
// body calls the function it is given (which never returns). True when the
// child got that far and died of the signal.
inline bool killChildWhenReady(const std::function<void(const std::function<void()>&)>& body) {
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        try {
            body([&] {
                const char byte = 1;
                [[maybe_unused]] ssize_t n = ::write(ready[1], &byte, 1);
                for (;;)
                    ::pause();
            });
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool gotReady = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return gotReady && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace tsdbtest
