// Clean-up at exit and on signals, the temporary folder's removal, and lock
// files. Everything that installs handlers, ends a process or holds a lock
// for a dying holder runs in a forked child.
#include "utils/file/Cleanup.h"
#include "utils/file/FileTree.h"
#include "utils/file/LockFile.h"
#include "utils/file/UFileSpecCore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <climits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The file the clean-up callbacks of a child append to; set before forking.
char g_record_path[PATH_MAX];

void append_record(char letter, int reason) {
    int fd = ::open(g_record_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char entry[2] = {letter, static_cast<char>('0' + reason)};
    [[maybe_unused]] ssize_t n = ::write(fd, entry, 2);
    ::close(fd);
}

void record_a(int reason) {
    append_record('A', reason);
}
void record_b(int reason) {
    append_record('B', reason);
}

// Runs body in a forked child that ends with exit (so atexit hooks run) and
// the body's result; returns the wait status.
int run_in_child(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        std::exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A real invalid memory access (a null store might be turned into a trap).
void fault() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

bool exited_with(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}
bool killed_by(int status, int signal_number) {
    return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

class CleanupFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = "/tmp/ts-cleanup-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        std::string record = m_root + "/record";
        std::memcpy(g_record_path, record.c_str(), record.size() + 1);
    }
    void TearDown() override { tsu::file::remove_tree(m_root.c_str()); }

    std::string read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string record() const { return read(g_record_path); }
    bool present(const std::string& path) const {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }

    // In a child: makes the temporary folder of the process below our root,
    // puts a file into it and writes the folder's path to the record file.
    int make_temporary_folder() const {
        ::setenv("TMPDIR", m_root.c_str(), 1);
        UFileSpecCore folder;
        if (!UFileSpecCore::temporary_folder(folder))
            return 10;
        std::ofstream(folder.native_path() + "/inside") << "x";
        std::ofstream(m_root + "/folder") << folder.native_path();
        return 0;
    }
    std::string child_folder() const { return read(m_root + "/folder"); }

    std::string m_root;
};

// ---- clean-up list -----------------------------------------------------------------------

TEST_F(CleanupFiles, CallbacksRunInRegistrationOrderAtExitAndDuplicatesRunTwice) {
    int status = run_in_child([] {
        cleanup_register(record_a);
        cleanup_register(record_b);
        cleanup_register(record_a);
        return 0;
    });
    EXPECT_TRUE(exited_with(status, 0));
    EXPECT_EQ(record(), "A1B1A1");
}

TEST_F(CleanupFiles, InterruptTerminateAndBreakRunCallbacksOnceThenActAsDefault) {
    for (int signal_number : {SIGINT, SIGTERM, SIGQUIT}) {
        ::unlink(g_record_path);
        // The first signal runs the callbacks and the program goes on to its
        // normal exit, which runs them again.
        int status = run_in_child([signal_number] {
            cleanup_register(record_a);
            ::raise(signal_number);
            append_record('C', 9);
            return 0;
        });
        EXPECT_TRUE(exited_with(status, 0)) << signal_number;
        EXPECT_EQ(record(), "A0C9A1") << signal_number;

        // The same signal again has its default effect.
        ::unlink(g_record_path);
        status = run_in_child([signal_number] {
            cleanup_register(record_a);
            ::raise(signal_number);
            ::raise(signal_number);
            return 0;
        });
        EXPECT_TRUE(killed_by(status, signal_number)) << signal_number;
        EXPECT_EQ(record(), "A0") << signal_number;
    }
}

// A program that runs one job to its end makes a stop request end it: the
// held child process groups are killed, the callbacks run once, the held
// pending files are removed (a released one stays), and the exit status is
// 128 + the signal number.
TEST_F(CleanupFiles, AStopThatEndsTheProcessTakesChildrenAndPendingFiles) {
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        ::unlink(g_record_path);
        const std::string pending = m_root + "/pending";
        const std::string finished = m_root + "/finished";
        const std::string child_pid = m_root + "/child";
        int status = run_in_child([&] {
            cleanup_register(record_a);
            cleanup_end_process_on_stop_signals();
            const pid_t child = ::fork();
            if (child == 0) {
                ::setpgid(0, 0);
                ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::setpgid(child, child);
            if (cleanup_hold_child_group(child) < 0)
                return 20;
            std::ofstream(child_pid) << child;
            std::ofstream(pending) << "half";
            std::ofstream(finished) << "whole";
            if (cleanup_hold_pending_file(pending.c_str()) < 0)
                return 21;
            cleanup_release_pending_file(cleanup_hold_pending_file(finished.c_str()));
            ::raise(signal_number);
            append_record('C', 9); // never reached
            return 0;
        });
        EXPECT_TRUE(exited_with(status, 128 + signal_number)) << status;
        EXPECT_EQ(record(), "A0");
        EXPECT_FALSE(present(pending));
        EXPECT_TRUE(present(finished));
        const pid_t child = std::atoi(read(child_pid).c_str());
        ASSERT_GT(child, 0);
        // Killed; whoever inherited it reaps it.
        bool gone = false;
        for (int i = 0; i < 500 && !gone; ++i) {
            gone =
                ::kill(child, 0) != 0 ||
                read("/proc/" + std::to_string(child) + "/stat").find(") Z ") != std::string::npos;
            if (!gone)
                ::usleep(10000);
        }
        EXPECT_TRUE(gone) << "the held child still runs";
    }
}

// A program that closes on its own (the desktop program) has the first stop
// request handed to its pipe and nothing else done: no callback runs, the
// process goes on. A second request ends it as above.
TEST_F(CleanupFiles, AForwardedStopGoesToThePipeAndASecondOneEndsTheProcess) {
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        ::unlink(g_record_path);
        const std::string received = m_root + "/received";
        int status = run_in_child([&] {
            cleanup_register(record_a);
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
                return 20;
            cleanup_forward_stop_signals(fds[1]);
            ::raise(signal_number);
            unsigned char number = 0;
            if (::read(fds[0], &number, 1) != 1)
                return 21;
            std::ofstream(received) << int(number);
            append_record('C', 9);
            ::raise(signal_number);
            append_record('D', 9); // never reached
            return 0;
        });
        EXPECT_TRUE(exited_with(status, 128 + signal_number)) << status;
        EXPECT_EQ(read(received), std::to_string(signal_number));
        EXPECT_EQ(record(), "C9A0");
    }
}

TEST_F(CleanupFiles, FaultAndAbortRunCallbacksAndStillEndTheProcess) {
    int status = run_in_child([] {
        cleanup_register(record_a);
        fault();
        return 0;
    });
    EXPECT_TRUE(killed_by(status, SIGSEGV));
    EXPECT_EQ(record(), "A0");

    ::unlink(g_record_path);
    status = run_in_child([] {
        cleanup_register(record_a);
        std::abort();
        return 0;
    });
    EXPECT_TRUE(killed_by(status, SIGABRT));
    EXPECT_EQ(record(), "A0");
}

// ---- temporary folder of the process ------------------------------------------------------

TEST_F(CleanupFiles, TemporaryFolderGoesAtExitAndOnFatalSignals) {
    struct Ending {
        const char* name;
        std::function<void()> end;
        std::function<bool(int)> status_ok;
    };
    const Ending endings[] = {
        {"exit", [] {}, [](int s) { return exited_with(s, 0); }},
        {"fault", [] { fault(); }, [](int s) { return killed_by(s, SIGSEGV); }},
        {"abort", [] { std::abort(); }, [](int s) { return killed_by(s, SIGABRT); }},
    };
    for (const Ending& ending : endings) {
        int status = run_in_child([&] {
            int result = make_temporary_folder();
            if (result == 0)
                ending.end();
            return result;
        });
        EXPECT_TRUE(ending.status_ok(status)) << ending.name << " status " << status;
        const std::string folder = child_folder();
        ASSERT_FALSE(folder.empty()) << ending.name;
        EXPECT_EQ(folder.rfind(m_root + "/ts", 0), 0u) << folder;
        EXPECT_FALSE(present(folder)) << ending.name;
    }
}

TEST_F(CleanupFiles, TemporaryFolderIsMadeAgainAfterAnInterrupt) {
    int status = run_in_child([this] {
        if (int result = make_temporary_folder())
            return result;
        UFileSpecCore folder;
        UFileSpecCore::temporary_folder(folder);
        ::raise(SIGINT);
        if (folder.exists())
            return 11; // the interrupt did not remove it
        if (!UFileSpecCore::temporary_folder(folder) || !folder.is_directory())
            return 12;
        return 0;
    });
    EXPECT_TRUE(exited_with(status, 0)) << status;
    EXPECT_FALSE(present(child_folder()));
}

TEST_F(CleanupFiles, LeftoversAreRemovedWithoutFollowingLinks) {
    ASSERT_EQ(::mkdir((m_root + "/victim").c_str(), 0755), 0);
    std::ofstream(m_root + "/victim/keep") << "K";
    int status = run_in_child([this] {
        // A link where the folder goes, as an earlier process or another
        // user might have left it.
        std::string own = m_root + "/ts" + std::to_string(::getpid());
        if (::symlink((m_root + "/victim").c_str(), own.c_str()) != 0)
            return 20;
        ::setenv("TMPDIR", m_root.c_str(), 1);
        UFileSpecCore folder;
        if (!UFileSpecCore::temporary_folder(folder) || folder.native_path() != own)
            return 21;
        struct stat st;
        if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 0777) != 0700)
            return 22;
        return folder.isEmptyFolder() ? 0 : 23;
    });
    EXPECT_TRUE(exited_with(status, 0)) << status;
    EXPECT_EQ(read(m_root + "/victim/keep"), "K");
}

TEST_F(CleanupFiles, AForkedChildNeverRemovesItsParentsFolder) {
    UFileSpecCore parent_folder;
    ASSERT_TRUE(UFileSpecCore::temporary_folder(parent_folder));
    int status = run_in_child([&] {
        UFileSpecCore own;
        if (!UFileSpecCore::temporary_folder(own) || own.equals(parent_folder))
            return 30;
        return 0;
    });
    EXPECT_TRUE(exited_with(status, 0)) << status;
    EXPECT_TRUE(parent_folder.is_directory());
}

// What killed runs left: the folders named after a process that has ended
// go, with what is in them; those of live processes (this one, a running
// child), links, files, other names and (as root) another user's folders
// stay. The temporary folders are "ts<pid>" exactly; the memory folders'
// names go on after "-".
TEST_F(CleanupFiles, WhatEndedProcessesLeftGoesAndNothingElse) {
    // An ended process's id: a child that has been reaped.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const pid_t live = ::fork();
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(live, 0);
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string previous = tmpdir ? tmpdir : "";
    const std::string dead = std::to_string(ended);
    const std::string self = std::to_string(::getpid());
    const std::string alive = std::to_string(live);
    ASSERT_NE(::mkdir((m_root + "/target").c_str(), 0700), -1);
    struct Case {
        std::string name;
        char kind; // d: a folder with a file inside, l: a link to a folder, f: a file
        bool plates;
        bool goes;
    } cases[] = {
        {"ts" + dead, 'd', false, true},
        {"ts" + self, 'd', false, false},
        {"ts" + alive, 'd', false, false},
        {"ts" + dead + "-x", 'd', false, false},
        {"ts0" + dead, 'd', false, false},
        {"tsx" + dead, 'd', false, false},
        {"ts", 'd', false, false},
        {"ts" + dead, 'l', false, false},
        {"ts" + dead, 'f', false, false},
        {"plates-" + dead + "-abcdef", 'd', true, true},
        {"plates-" + dead, 'd', true, false},
        {"plates-" + alive + "-abcdef", 'd', true, false},
        {"plates-" + self + "-abcdef", 'd', true, false},
        {"plates-" + dead + "-link", 'l', true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.kind);
        const std::string folder = m_root + (c.plates ? "/shm" : "/tmp");
        ::mkdir(folder.c_str(), 0700);
        const std::string path = folder + "/" + c.name;
        if (c.kind == 'd') {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            ASSERT_EQ(::mkdir((path + "/inner").c_str(), 0500), 0);
        } else if (c.kind == 'l') {
            ASSERT_EQ(::symlink((m_root + "/target").c_str(), path.c_str()), 0);
        } else {
            std::ofstream(path) << "x";
        }
        ::setenv("TMPDIR", folder.c_str(), 1);
        const int gone =
            c.plates ? tsu::file::remove_folders_of_ended_processes(folder.c_str(), "plates-", true)
                     : UFileSpecCore::remove_left_temporary_folders();
        EXPECT_EQ(gone, c.goes ? 1 : 0);
        EXPECT_EQ(present(path), !c.goes);
        tsu::file::remove_tree(path.c_str());
    }
    if (::geteuid() == 0) {
        // Another user's folder under an ended process's name.
        const std::string other = m_root + "/tmp/ts" + dead;
        ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
        ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
        EXPECT_EQ(UFileSpecCore::remove_left_temporary_folders(), 0);
        EXPECT_TRUE(present(other));
    }
    EXPECT_TRUE(present(m_root + "/target"));
    if (tmpdir)
        ::setenv("TMPDIR", previous.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
}

// ---- lock file ----------------------------------------------------------------------------------

TEST_F(CleanupFiles, LockFileExcludesASecondHolderUntilReleased) {
    const UFileSpecCore path(ustring((m_root + "/db.L").c_str()));
    LockFile second(path);
    {
        LockFile first(path);
        ASSERT_TRUE(first.acquire());
        EXPECT_TRUE(first.acquire()); // held already
        EXPECT_TRUE(path.exists());
        EXPECT_FALSE(second.acquire());
        EXPECT_FALSE(second.held());
    }
    EXPECT_FALSE(path.exists()); // releasing removes the file
    EXPECT_TRUE(second.acquire());
}

TEST_F(CleanupFiles, LockFileHeldByALiveProcessIsNotTaken) {
    const UFileSpecCore path(ustring((m_root + "/db.L").c_str()));
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(finish[1]);
        LockFile lock(path);
        char ok = lock.acquire() ? '1' : '0';
        [[maybe_unused]] ssize_t w = ::write(ready[1], &ok, 1);
        char c;
        [[maybe_unused]] ssize_t r = ::read(finish[0], &c, 1); // until the parent closes
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(finish[0]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    {
        LockFile mine(path);
        EXPECT_FALSE(mine.acquire());
    }
    EXPECT_TRUE(path.exists()); // a failed acquire leaves the holder's file alone
    ::close(finish[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(ready[0]);
    LockFile mine(path);
    EXPECT_TRUE(mine.acquire());
}

TEST_F(CleanupFiles, LockFileOfAKilledHolderIsTakenOver) {
    const UFileSpecCore path(ustring((m_root + "/db.L").c_str()));
    int status = run_in_child([&] {
        static LockFile lock(path);
        if (!lock.acquire())
            return 40;
        ::raise(SIGKILL);
        return 41;
    });
    ASSERT_TRUE(killed_by(status, SIGKILL)) << status;
    ASSERT_TRUE(path.exists()); // left behind, but nobody holds it
    {
        LockFile lock(path);
        EXPECT_TRUE(lock.acquire());
        LockFile other(path);
        EXPECT_FALSE(other.acquire());
    }
    EXPECT_FALSE(path.exists());
}

TEST_F(CleanupFiles, LockFileRefusesLinksAndMissingFolders) {
    const std::string link = m_root + "/link.L";
    ASSERT_EQ(::symlink((m_root + "/target").c_str(), link.c_str()), 0);
    LockFile through_link{UFileSpecCore(ustring(link.c_str()))};
    EXPECT_FALSE(through_link.acquire());
    EXPECT_FALSE(present(m_root + "/target"));

    LockFile in_missing_folder{UFileSpecCore(ustring((m_root + "/no/such.L").c_str()))};
    EXPECT_FALSE(in_missing_folder.acquire());
    LockFile empty{UFileSpecCore()};
    EXPECT_FALSE(empty.acquire());
}

} // namespace
