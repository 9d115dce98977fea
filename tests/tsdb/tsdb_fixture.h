// Shared helpers of the database tests: a scratch folder per test, raw
// SQLite access for checking files, and child processes for the tests that
// need a second process (one that ends, or one killed midway).
#pragma once

#include "../support/child_body.h"
#include "utils/file/FileTree.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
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
    // Adopts a folder that another process made and leaves it in place at
    // the end: a child process's view of its test's folder.
    explicit ScratchFolder(std::string existing) : m_path(std::move(existing)), m_owned(false) {}
    ~ScratchFolder() {
        if (m_owned && !m_path.empty())
            tsu::file::remove_tree(m_path.c_str());
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
    bool m_owned = true;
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

// Runs the child body NAME (TS_CHILD_BODY) in a new process with the
// arguments and answers its exit code (-1 when it did not exit normally).
inline int runInChild(const std::string& name, const childbody::Arguments& arguments) {
    return childbody::ExitCode(childbody::Run(name, arguments));
}

// Runs the child body NAME in a new process and kills it with SIGKILL as
// soon as the body calls readyToBeKilled (which never returns); the body's
// last argument is for that call. True when the child got that far and died
// of the signal.
inline bool killChildWhenReady(const std::string& name, childbody::Arguments arguments) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return false;
    tsu::process::ChildSetup setup = childbody::DefaultSetup();
    arguments.push_back(childbody::KeepOpen(setup, ready[1]));
    const pid_t pid = childbody::Start(name, arguments, setup);
    ::close(ready[1]);
    char byte = 0;
    const bool gotReady = pid > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (pid <= 0)
        return false;
    ::kill(pid, SIGKILL);
    const int status = childbody::Wait(pid);
    return gotReady && status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// In a body that killChildWhenReady started: tells the test that the child
// stands where it is to be killed, and waits for the kill.
[[noreturn]] inline void readyToBeKilled(const childbody::Arguments& arguments) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(std::atoi(arguments.back().c_str()), &byte, 1);
    for (;;)
        ::pause();
}

} // namespace tsdbtest
