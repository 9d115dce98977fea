// Clean-up at exit and on signals, the temporary folder's removal, and lock
// files. Everything that installs handlers, ends a process or holds a lock
// for a dying holder runs in a child process (child_body.h).
#include "child_body.h"
#include "utils/file/Cleanup.h"
#include "utils/file/FileTree.h"
#include "utils/file/LockFile.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/process/SpawnChild.h"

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

// The file the clean-up callbacks of a child append to: set by the test
// before it starts the child, and in the child from its first argument.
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

// A real invalid memory access (a null store might be turned into a trap).
void fault() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

bool exited_with(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}
bool killed_by(int status, int signal_number) {
    return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

// ---- the children's side
// ------------------------------------------------------------------------- Each child body gets
// the record file and the test's root folder first (CleanupFiles::run_in_child), then its own
// arguments; it ends with exit and its result, so the exit hooks run.

// The test's root folder; takes the record file for the callbacks.
std::string child_root(const childbody::Arguments& arguments) {
    std::snprintf(g_record_path, sizeof g_record_path, "%s", arguments.at(0).c_str());
    return arguments.at(1);
}

int signal_argument(const childbody::Arguments& arguments) {
    return std::atoi(arguments.at(2).c_str());
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Makes the temporary folder of the process below the root, puts a file
// into it and writes the folder's path to root/folder.
int make_temporary_folder(const std::string& root) {
    ::setenv("TMPDIR", root.c_str(), 1);
    UFileSpecCore folder;
    if (!UFileSpecCore::temporary_folder(folder))
        return 10;
    write_file(folder.native_path() + "/inside", "x");
    write_file(root + "/folder", folder.native_path());
    return 0;
}

TS_CHILD_BODY(callbacksTwiceOne) {
    child_root(arguments);
    cleanup_register(record_a);
    cleanup_register(record_b);
    cleanup_register(record_a);
    return 0;
}

// The signal runs the callbacks and the program goes on to its normal exit.
TS_CHILD_BODY(signalOnce) {
    child_root(arguments);
    cleanup_register(record_a);
    ::raise(signal_argument(arguments));
    append_record('C', 9);
    return 0;
}

TS_CHILD_BODY(signalTwice) {
    child_root(arguments);
    cleanup_register(record_a);
    ::raise(signal_argument(arguments));
    ::raise(signal_argument(arguments));
    return 0;
}

// Holds a child process group (a sleep that would outlive it: no
// parent-death signal) and a pending and a released file, and takes a stop
// request.
TS_CHILD_BODY(stopWithHeldChild) {
    const std::string root = child_root(arguments);
    cleanup_register(record_a);
    cleanup_end_process_on_stop_signals();
    tsu::process::ChildSetup setup;
    setup.own_group = true;
    setup.parent_death_signal = 0;
    const pid_t child = tsu::process::spawn_child({"/bin/sleep", "60"}, setup);
    if (child < 0)
        return 19;
    if (cleanup_hold_child_group(child) < 0)
        return 20;
    write_file(root + "/child", std::to_string(child));
    write_file(root + "/pending", "half");
    write_file(root + "/finished", "whole");
    if (cleanup_hold_pending_file((root + "/pending").c_str()) < 0)
        return 21;
    cleanup_release_pending_file(cleanup_hold_pending_file((root + "/finished").c_str()));
    ::raise(signal_argument(arguments));
    append_record('C', 9); // never reached
    return 0;
}

TS_CHILD_BODY(stopToThePipe) {
    const std::string root = child_root(arguments);
    const int signal_number = signal_argument(arguments);
    cleanup_register(record_a);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return 20;
    cleanup_forward_stop_signals(fds[1]);
    ::raise(signal_number);
    unsigned char number = 0;
    if (::read(fds[0], &number, 1) != 1)
        return 21;
    write_file(root + "/received", std::to_string(int(number)));
    append_record('C', 9);
    ::raise(signal_number);
    append_record('D', 9); // never reached
    return 0;
}

// Ends the process as the argument says: "exit", "fault" or "abort".
int end_as(const std::string& ending) {
    if (ending == "fault")
        fault();
    else if (ending == "abort")
        std::abort();
    return 0;
}

TS_CHILD_BODY(endAfterRegistering) {
    child_root(arguments);
    cleanup_register(record_a);
    return end_as(arguments.at(2));
}

TS_CHILD_BODY(endWithTemporaryFolder) {
    const int result = make_temporary_folder(child_root(arguments));
    return result != 0 ? result : end_as(arguments.at(2));
}

TS_CHILD_BODY(temporaryFolderAfterInterrupt) {
    if (int result = make_temporary_folder(child_root(arguments)))
        return result;
    UFileSpecCore folder;
    UFileSpecCore::temporary_folder(folder);
    ::raise(SIGINT);
    if (folder.exists())
        return 11; // the interrupt did not remove it
    if (!UFileSpecCore::temporary_folder(folder) || !folder.is_directory())
        return 12;
    return 0;
}

TS_CHILD_BODY(temporaryFolderOverALink) {
    const std::string root = child_root(arguments);
    // A link where the folder goes, as an earlier process or another user
    // might have left it.
    std::string own = root + "/ts" + std::to_string(::getpid());
    if (::symlink((root + "/victim").c_str(), own.c_str()) != 0)
        return 20;
    ::setenv("TMPDIR", root.c_str(), 1);
    UFileSpecCore folder;
    if (!UFileSpecCore::temporary_folder(folder) || folder.native_path() != own)
        return 21;
    struct stat st;
    if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 0777) != 0700)
        return 22;
    return folder.isEmptyFolder() ? 0 : 23;
}

// Makes its temporary folder and forks, which is what is checked here: the
// forked copy gets a folder of its own and its exit leaves this one's. A
// fork without exec is sound only in a process with one thread, which this
// new process is until it starts one.
TS_CHILD_BODY(forkBesideTemporaryFolder) {
    const std::string root = child_root(arguments);
    ::setenv("TMPDIR", root.c_str(), 1);
    UFileSpecCore parent_folder;
    if (!UFileSpecCore::temporary_folder(parent_folder))
        return 31;
    if (!childbody::HasOneThread())
        return 32;
    const pid_t pid = ::fork();
    if (pid == 0) {
        UFileSpecCore own;
        std::exit(!UFileSpecCore::temporary_folder(own) || own.equals(parent_folder) ? 30 : 0);
    }
    const int status = childbody::Wait(pid);
    if (!exited_with(status, 0))
        return childbody::ExitCode(status) > 0 ? childbody::ExitCode(status) : 33;
    return parent_folder.is_directory() ? 0 : 34;
}

// Holds the lock file of its argument; writes '1' (or '0' when it could not
// take it) to the descriptor of its next argument, and holds on until the
// descriptor of the last one reads its end.
TS_CHILD_BODY(holdLockUntilToldToEnd) {
    LockFile lock(UFileSpecCore(ustring(arguments.at(2).c_str())));
    const char ok = lock.acquire() ? '1' : '0';
    [[maybe_unused]] ssize_t w = ::write(std::atoi(arguments.at(3).c_str()), &ok, 1);
    char c;
    [[maybe_unused]] ssize_t r = ::read(std::atoi(arguments.at(4).c_str()), &c, 1);
    return 0;
}

TS_CHILD_BODY(holdLockAndDie) {
    static LockFile lock(UFileSpecCore(ustring(arguments.at(2).c_str())));
    if (!lock.acquire())
        return 40;
    ::raise(SIGKILL);
    return 41;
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
    // Runs the child body with the record file and the root before the
    // body's own arguments; the wait status. The child leaves no core file.
    int run_in_child(const char* body, const childbody::Arguments& own = {}) const {
        childbody::Arguments arguments{g_record_path, m_root};
        arguments.insert(arguments.end(), own.begin(), own.end());
        tsu::process::ChildSetup setup = childbody::DefaultSetup();
        setup.no_core_file = true;
        return childbody::Run(body, arguments, setup);
    }
    bool present(const std::string& path) const {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }

    std::string child_folder() const { return read(m_root + "/folder"); }

    std::string m_root;
};

// ---- clean-up list -----------------------------------------------------------------------

TEST_F(CleanupFiles, CallbacksRunInRegistrationOrderAtExitAndDuplicatesRunTwice) {
    int status = run_in_child("callbacksTwiceOne");
    EXPECT_TRUE(exited_with(status, 0));
    EXPECT_EQ(record(), "A1B1A1");
}

TEST_F(CleanupFiles, InterruptTerminateAndBreakRunCallbacksOnceThenActAsDefault) {
    for (int signal_number : {SIGINT, SIGTERM, SIGQUIT}) {
        ::unlink(g_record_path);
        // The first signal runs the callbacks and the program goes on to its
        // normal exit, which runs them again.
        int status = run_in_child("signalOnce", {std::to_string(signal_number)});
        EXPECT_TRUE(exited_with(status, 0)) << signal_number;
        EXPECT_EQ(record(), "A0C9A1") << signal_number;

        // The same signal again has its default effect.
        ::unlink(g_record_path);
        status = run_in_child("signalTwice", {std::to_string(signal_number)});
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
        int status = run_in_child("stopWithHeldChild", {std::to_string(signal_number)});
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
        int status = run_in_child("stopToThePipe", {std::to_string(signal_number)});
        EXPECT_TRUE(exited_with(status, 128 + signal_number)) << status;
        EXPECT_EQ(read(received), std::to_string(signal_number));
        EXPECT_EQ(record(), "C9A0");
    }
}

TEST_F(CleanupFiles, FaultAndAbortRunCallbacksAndStillEndTheProcess) {
    int status = run_in_child("endAfterRegistering", {"fault"});
    EXPECT_TRUE(killed_by(status, SIGSEGV));
    EXPECT_EQ(record(), "A0");

    ::unlink(g_record_path);
    status = run_in_child("endAfterRegistering", {"abort"});
    EXPECT_TRUE(killed_by(status, SIGABRT));
    EXPECT_EQ(record(), "A0");
}

// ---- temporary folder of the process ------------------------------------------------------

TEST_F(CleanupFiles, TemporaryFolderGoesAtExitAndOnFatalSignals) {
    struct Ending {
        const char* name;
        std::function<bool(int)> status_ok;
    };
    const Ending endings[] = {
        {"exit", [](int s) { return exited_with(s, 0); }},
        {"fault", [](int s) { return killed_by(s, SIGSEGV); }},
        {"abort", [](int s) { return killed_by(s, SIGABRT); }},
    };
    for (const Ending& ending : endings) {
        int status = run_in_child("endWithTemporaryFolder", {ending.name});
        EXPECT_TRUE(ending.status_ok(status)) << ending.name << " status " << status;
        const std::string folder = child_folder();
        ASSERT_FALSE(folder.empty()) << ending.name;
        EXPECT_EQ(folder.rfind(m_root + "/ts", 0), 0u) << folder;
        EXPECT_FALSE(present(folder)) << ending.name;
    }
}

TEST_F(CleanupFiles, TemporaryFolderIsMadeAgainAfterAnInterrupt) {
    int status = run_in_child("temporaryFolderAfterInterrupt");
    EXPECT_TRUE(exited_with(status, 0)) << status;
    EXPECT_FALSE(present(child_folder()));
}

TEST_F(CleanupFiles, LeftoversAreRemovedWithoutFollowingLinks) {
    ASSERT_EQ(::mkdir((m_root + "/victim").c_str(), 0755), 0);
    std::ofstream(m_root + "/victim/keep") << "K";
    int status = run_in_child("temporaryFolderOverALink");
    EXPECT_TRUE(exited_with(status, 0)) << status;
    EXPECT_EQ(read(m_root + "/victim/keep"), "K");
}

TEST_F(CleanupFiles, AForkedChildNeverRemovesItsParentsFolder) {
    int status = run_in_child("forkBesideTemporaryFolder");
    EXPECT_TRUE(exited_with(status, 0)) << status;
}

// What killed runs left: the folders named after a process that has ended
// go, with what is in them; those of live processes (this one, a running
// child), links, files, other names and (as root) another user's folders
// stay. The temporary folders are "ts<pid>" exactly; the memory folders'
// names go on after "-".
TEST_F(CleanupFiles, WhatEndedProcessesLeftGoesAndNothingElse) {
    // An ended process's id: a child that has been reaped.
    const pid_t ended = tsu::process::spawn_child({"/bin/true"}, {});
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const pid_t live = tsu::process::spawn_child({"/bin/sleep", "300"}, {});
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
    tsu::process::ChildSetup setup = childbody::DefaultSetup();
    const pid_t pid = childbody::Start("holdLockUntilToldToEnd",
                                       {g_record_path, m_root, m_root + "/db.L",
                                        childbody::KeepOpen(setup, ready[1]),
                                        childbody::KeepOpen(setup, finish[0])},
                                       setup);
    ASSERT_GT(pid, 0);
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
    childbody::Wait(pid);
    ::close(ready[0]);
    LockFile mine(path);
    EXPECT_TRUE(mine.acquire());
}

TEST_F(CleanupFiles, LockFileOfAKilledHolderIsTakenOver) {
    const UFileSpecCore path(ustring((m_root + "/db.L").c_str()));
    int status = run_in_child("holdLockAndDie", {m_root + "/db.L"});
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
