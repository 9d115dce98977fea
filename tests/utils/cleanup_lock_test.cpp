// Clean-up at exit and on signals, the temporary folder's removal, and lock
// files. Everything that installs handlers, ends a process or holds a lock
// for a dying holder runs in a child process (child_body.h).
#include "child_body.h"
#include "log_sink_guard.h"
#include "utils/file/Cleanup.h"
#include "utils/file/FileTree.h"
#include "utils/file/LockFile.h"
#include "utils/file/RunFolder.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/process/SpawnChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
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

// Where stopWhileFoldersAreWanted's callback makes its folders.
char g_want_folder_root[4096];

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

// Takes a stop request that ends the process while something of the process
// still wants a folder once the request's clean-up has begun (a renderer's
// thread starting it again after the handler killed it): a callback after
// the removal of the temporary folder asks for the temporary folder and a
// run folder of its own.
void want_folders_while_ending(int) {
    UFileSpecCore again;
    if (UFileSpecCore::temporary_folder(again))
        write_file(std::string(g_want_folder_root) + "/handed-out", again.native_path());
    tsu::file::RunFolder plates(g_want_folder_root, "plates-");
    if (plates.valid())
        static_cast<void>(new tsu::file::RunFolder(std::move(plates)));
}

TS_CHILD_BODY(stopWhileFoldersAreWanted) {
    const std::string root = child_root(arguments);
    if (int result = make_temporary_folder(root))
        return result;
    std::snprintf(g_want_folder_root, sizeof g_want_folder_root, "%s", root.c_str());
    cleanup_end_process_on_stop_signals();
    cleanup_register(want_folders_while_ending);
    ::raise(signal_argument(arguments));
    return 0; // never reached
}

// Makes its temporary folder below the root after putting there what an
// earlier process with this id, or another user, might have left under the
// names this process would have used before (a link to root/victim and a
// folder), and checks the folder it got: a fresh one named as ours, mode
// 0700, holding only the lock file, which this process holds.
TS_CHILD_BODY(temporaryFolderIsFresh) {
    const std::string root = child_root(arguments);
    const std::string id = std::to_string(::getpid());
    if (::symlink((root + "/victim").c_str(), (root + "/ts" + id).c_str()) != 0 ||
        ::mkdir((root + "/tessarin-" + id).c_str(), 0700) != 0)
        return 20;
    ::setenv("TMPDIR", root.c_str(), 1);
    UFileSpecCore folder;
    if (!UFileSpecCore::temporary_folder(folder))
        return 21;
    const std::string name = folder.name().str();
    if (folder.native_path() != root + "/" + name ||
        !tsu::file::is_run_folder_name(name, "tessarin-") ||
        name.rfind("tessarin-" + id + "-", 0) != 0)
        return 22;
    struct stat st;
    if (::lstat(folder.native_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_mode & 0777) != 0700)
        return 23;
    const std::vector<UFileSpecCore> inside = folder.children();
    if (inside.size() != 1 || inside[0].name().str() != tsu::file::kRunLockName)
        return 24;
    LockFile other(inside[0]);
    if (other.acquire_existing() || other.acquire())
        return 25; // held by this process
    return 0;
}

// Makes its temporary folder below the root and forks once for each of its
// own arguments in turn ("own": the forked copy takes a temporary folder of
// its own; "none": it does not), which is what is checked here: the copy's
// folder is another, and neither the copy's exit nor its first use of the
// temporary folder removes or releases this one's: the folder and its lock
// file stay, the lock held, and the next use answers the same folder. A
// fork without exec is sound only in a process with one thread, which this
// new process is until it starts one.
TS_CHILD_BODY(forkBesideTemporaryFolder) {
    const std::string root = child_root(arguments);
    ::setenv("TMPDIR", root.c_str(), 1);
    UFileSpecCore parent_folder;
    if (!UFileSpecCore::temporary_folder(parent_folder))
        return 31;
    UFileSpecCore lock_path = parent_folder;
    lock_path.append(tsu::file::kRunLockName);
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const bool uses_its_own = arguments[i] == "own";
        const auto failed = [&](int code, const char* what) {
            std::fprintf(stderr, "forked copy (%s): %s\n", arguments[i].c_str(), what);
            return code;
        };
        if (!childbody::HasOneThread())
            return failed(32, "more than one thread before the fork");
        const pid_t pid = ::fork();
        if (pid == 0) {
            UFileSpecCore own;
            std::exit(uses_its_own &&
                              (!UFileSpecCore::temporary_folder(own) || own.equals(parent_folder))
                          ? 30
                          : 0);
        }
        const int status = childbody::Wait(pid);
        if (!exited_with(status, 0))
            return failed(childbody::ExitCode(status) > 0 ? childbody::ExitCode(status) : 33,
                          "the copy had no folder of its own or did not end well");
        if (!parent_folder.is_directory())
            return failed(34, "the folder went");
        LockFile other(lock_path);
        if (!lock_path.exists())
            return failed(35, "the lock file went");
        if (other.acquire_existing())
            return failed(36, "the lock was released");
        UFileSpecCore again;
        if (!UFileSpecCore::temporary_folder(again))
            return failed(37, "no temporary folder after the copy");
        if (!again.equals(parent_folder))
            return failed(38, "the folder was made anew");
    }
    return 0;
}

// A run, as far as its folders go: it makes its temporary folder in tmp and
// a plate folder of prefix plates in shm, each with a file inside, and
// reports their paths, one a line, to the descriptor report. A killed run
// then ends with SIGKILL. A live run also holds the lock of folders named
// after dead, an id no process has, reports them too, and lives until the
// descriptor hold reads its end. Arguments after the root: tmp, shm,
// plates, dead, "killed" or "live", report, hold.
TS_CHILD_BODY(runThatLeavesFolders) {
    child_root(arguments);
    const std::string& tmp = arguments.at(2);
    const std::string& shm = arguments.at(3);
    const std::string& plates = arguments.at(4);
    const std::string& dead = arguments.at(5);
    const bool killed = arguments.at(6) == "killed";
    const int report = std::atoi(arguments.at(7).c_str());
    const int hold = std::atoi(arguments.at(8).c_str());
    ::setenv("TMPDIR", tmp.c_str(), 1);
    UFileSpecCore temporary;
    if (!UFileSpecCore::temporary_folder(temporary))
        ::_exit(50);
    // Held for the whole run: never destroyed.
    auto* plate_folder = new tsu::file::RunFolder(shm, plates);
    std::string paths = temporary.native_path() + "\n" + plate_folder->path() + "\n";
    if (!killed) {
        for (const std::string& held :
             {tmp + "/tessarin-" + dead + "-Held01", shm + "/" + plates + dead + "-Held02"}) {
            if (::mkdir(held.c_str(), 0700) != 0 ||
                !(new LockFile(
                      UFileSpecCore(ustring((held + "/" + tsu::file::kRunLockName).c_str()))))
                     ->create_held())
                ::_exit(51);
            paths += held + "\n";
        }
    }
    for (std::size_t at = 0, end; (end = paths.find('\n', at)) != std::string::npos; at = end + 1)
        write_file(paths.substr(at, end - at) + "/plate", "p");
    (void)!::write(report, paths.data(), paths.size());
    ::close(report);
    if (killed)
        ::raise(SIGKILL);
    char c;
    (void)!::read(hold, &c, 1);
    // As the run ended that was killed, but for the lock: nothing of it is
    // removed (no exit hook, no destructor).
    ::_exit(0);
}

// The clean-up, as a start of the program does it: the temporary folders in
// tmp and the plate folders of prefix plates in shm that ended runs left.
// Ends with 10 * the temporary folders removed + the plate folders removed.
// Arguments after the root: tmp, shm, plates, and, when it runs as the
// first process of a process-id namespace of its own, the id of a live run
// that must not be seen from there (98 when it is no such first process, 99
// when the run can be seen).
TS_CHILD_BODY(removeWhatEndedRunsLeft) {
    child_root(arguments);
    if (arguments.size() > 5) {
        const pid_t live = pid_t(std::atol(arguments.at(5).c_str()));
        if (::getpid() != 1)
            return 98;
        if (::kill(live, 0) == 0 || errno != ESRCH)
            return 99;
    }
    ::setenv("TMPDIR", arguments.at(2).c_str(), 1);
    const int temporary = UFileSpecCore::remove_left_temporary_folders();
    const int memory = tsu::file::remove_folders_of_ended_runs(arguments.at(3), arguments.at(4));
    return 10 * temporary + memory;
}

// A run whose folder in the folder of its argument holds, nested deep, what
// its owner cannot write to; it is killed (SIGKILL) while it holds the lock.
TS_CHILD_BODY(deepRunFolderThenKilled) {
    child_root(arguments);
    // Held until the kill: never destroyed.
    auto* folder = new tsu::file::RunFolder(arguments.at(2), "tessarin-");
    std::string deep = folder->path();
    for (int i = 0; i < 20; ++i) {
        deep += "/d";
        ::mkdir(deep.c_str(), 0700);
    }
    write_file(deep + "/f", "x");
    ::chmod((folder->path() + "/d").c_str(), 0500);
    ::raise(SIGKILL);
    return 0;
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

// In a mount namespace of its own (started by unshare -m), mounts a tmpfs
// on the folder of its argument and binds the folder of the next one on
// the folder after, puts files on the tmpfs, runs the start-up clean-up of
// the folder after that with prefix "tessarin-", and writes to root/report
// the number it answered and, for each file it put, its content or
// MISSING; the tmpfs is seen from this namespace only. root/entered says
// the namespace was made; root/no-mount, why a mount was refused.
TS_CHILD_BODY(cleanUpBesideMounts) {
    const std::string root = child_root(arguments);
    const std::string& tmpfs = arguments.at(2);
    const std::string& outside = arguments.at(3);
    const std::string& bound = arguments.at(4);
    const std::string& parent = arguments.at(5);
    write_file(root + "/entered", "");
    if (::mount("tessarin-test", tmpfs.c_str(), "tmpfs", 0, "size=1m,mode=0500") != 0) {
        write_file(root + "/no-mount", "tmpfs: " + tsu::file::error_text(errno));
        return 77;
    }
    if (::mount(outside.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        write_file(root + "/no-mount", "bind: " + tsu::file::error_text(errno));
        return 77;
    }
    const std::vector<std::string> kept = {tmpfs + "/file", tmpfs + "/keep/file"};
    if (::mkdir((tmpfs + "/keep").c_str(), 0700) != 0)
        return 20;
    for (const std::string& path : kept)
        write_file(path, "on tmpfs");
    std::string report =
        std::to_string(tsu::file::remove_folders_of_ended_runs(parent, "tessarin-")) + "\n";
    for (const std::string& path : kept) {
        std::string content;
        report +=
            path + "=" +
            (tsu::file::read_regular_file(path.c_str(), 100, content) == 0 ? content : "MISSING") +
            "\n";
    }
    write_file(root + "/report", report);
    return 0;
}

// The inodes of the folders that on_other_device places on another file
// system, for the clean-up in the test process.
ino_t g_other_device_inodes[4];
int g_other_device_count = 0;

dev_t on_other_device(const struct stat& folder) noexcept {
    for (int i = 0; i < g_other_device_count; ++i)
        if (folder.st_ino == g_other_device_inodes[i])
            return folder.st_dev + 1;
    return folder.st_dev;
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
        tsu::process::ChildSetup setup = childbody::DefaultSetup();
        setup.no_core_file = true;
        return childbody::Run(body, with_root(own), setup);
    }
    // The record file and the root, then the body's own arguments.
    childbody::Arguments with_root(const childbody::Arguments& own) const {
        childbody::Arguments arguments{g_record_path, m_root};
        arguments.insert(arguments.end(), own.begin(), own.end());
        return arguments;
    }
    bool present(const std::string& path) const {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }

    std::string child_folder() const { return read(m_root + "/folder"); }

    // Makes the folder of an ended run in parent: its lock file, free, and
    // a few files and folders. Answers its path.
    std::string make_ended_run_folder(const std::string& parent) const {
        const std::string run = parent + "/tessarin-4321-Mount1";
        EXPECT_EQ(::mkdir(parent.c_str(), 0700), 0);
        for (const char* folder : {"", "/other", "/sub", "/sub/deeper"})
            EXPECT_EQ(::mkdir((run + folder).c_str(), 0700), 0) << folder;
        std::ofstream(run + "/" + tsu::file::kRunLockName) << "";
        for (const char* file : {"/a", "/other/x", "/sub/b", "/sub/deeper/c"})
            std::ofstream(run + file) << "gone";
        return run;
    }
    // Every path below folder, relative to it, sorted; none when the folder
    // is gone.
    std::vector<std::string> everything_below(const std::string& folder) const {
        std::vector<std::string> paths;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            paths.push_back(std::filesystem::relative(it->path(), folder).string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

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
        EXPECT_EQ(folder.rfind(m_root + "/tessarin-", 0), 0u) << folder;
        EXPECT_FALSE(present(folder)) << ending.name;
    }
}

TEST_F(CleanupFiles, TemporaryFolderIsMadeAgainAfterAnInterrupt) {
    int status = run_in_child("temporaryFolderAfterInterrupt");
    EXPECT_TRUE(exited_with(status, 0)) << status;
    EXPECT_FALSE(present(child_folder()));
}

// Once a stop request has begun to end the process, no run folder is made
// any more: whatever asks for one after the clean-up removed the process's
// folders would leave it behind.
TEST_F(CleanupFiles, NoFolderIsMadeOnceAStopEndsTheProcess) {
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        int status = run_in_child("stopWhileFoldersAreWanted", {std::to_string(signal_number)});
        EXPECT_TRUE(exited_with(status, 128 + signal_number)) << status;
        std::string left;
        for (const auto& entry : std::filesystem::directory_iterator(m_root)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("tessarin-") || name.starts_with("plates-"))
                left += " " + name;
        }
        EXPECT_TRUE(left.empty()) << "left:" << left;
        EXPECT_FALSE(present(m_root + "/handed-out")) << read(m_root + "/handed-out");
    }
}

// The folder is a fresh one that says whose it is: made by mkdtemp, so
// nothing put in its place beforehand (a link, a folder of an earlier
// process with the same id) is ever used or touched; mode 0700; holding the
// lock file, locked by this process.
TEST_F(CleanupFiles, TemporaryFolderIsAFreshFolderHoldingItsLock) {
    ASSERT_EQ(::mkdir((m_root + "/victim").c_str(), 0755), 0);
    std::ofstream(m_root + "/victim/keep") << "K";
    int status = run_in_child("temporaryFolderIsFresh");
    EXPECT_TRUE(exited_with(status, 0)) << status;
    EXPECT_EQ(read(m_root + "/victim/keep"), "K");
}

// A forked child makes a folder of its own, and neither its exit nor its
// first use of the temporary folder removes or releases its parent's: the
// parent's lock file stays in place and locked.
TEST_F(CleanupFiles, AForkedChildNeverRemovesItsParentsFolder) {
    int status = run_in_child("forkBesideTemporaryFolder", {"own", "none"});
    EXPECT_TRUE(exited_with(status, 0)) << status;
}

// What ended runs left, and nothing else. A table of what lies in $TMPDIR
// and on the memory file system; the clean-up runs in a process of its own,
// in a process-id namespace of its own where the system allows one (as
// root), so that the live processes below are not even visible to it.
//
// Only the folders named as ours, holding the lock file and whose lock is
// free go: those of a run killed with SIGKILL. Everything else stays: user
// folders that merely look like old names, ours without the lock file, a
// live run's (its process unseen from the clean-up's namespace), ours whose
// lock is held by a live process under an id no process has, links, a lock
// file that is a link, and another user's.
TEST_F(CleanupFiles, OnlyFoldersOfEndedRunsGo) {
    const std::string tmp = m_root + "/tmp";
    const std::string shm = m_root + "/shm";
    const std::string plates = "tessarin-plates-";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(shm.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((m_root + "/target").c_str(), 0700), 0);
    std::ofstream(m_root + "/target/" + tsu::file::kRunLockName) << "";
    // An id no process has: a child that has been reaped.
    const pid_t ended = tsu::process::spawn_child({"/bin/true"}, {});
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended);

    // Runs that make their temporary folder and a plate folder, each with a
    // file inside, and report both paths; one is killed, one lives on and
    // also holds the lock of folders named after the ended id.
    int report[2];
    int hold[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const auto start_run = [&](bool killed) {
        tsu::process::ChildSetup setup = childbody::DefaultSetup();
        return childbody::Start(
            "runThatLeavesFolders",
            with_root({tmp, shm, plates, dead, killed ? "killed" : "live",
                       childbody::KeepOpen(setup, report[1]), childbody::KeepOpen(setup, hold[0])}),
            setup);
    };
    const pid_t killed = start_run(true);
    const pid_t live = start_run(false);
    ASSERT_GT(killed, 0);
    ASSERT_GT(live, 0);
    ::close(report[1]);
    ::close(hold[0]);
    const std::string reported = childbody::ReadToEnd(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(killed_by(status, SIGKILL)) << status;

    struct Case {
        std::string path;
        bool goes;
    };
    std::vector<Case> cases;
    {
        std::vector<std::string> paths;
        for (std::size_t at = 0, end; (end = reported.find('\n', at)) != std::string::npos;
             at = end + 1)
            paths.push_back(reported.substr(at, end - at));
        ASSERT_EQ(paths.size(), 6u) << reported;
        // Killed: its temporary folder and its plates; live: the rest.
        for (std::size_t i = 0; i < paths.size(); ++i)
            cases.push_back(
                {paths[i], paths[i].find("-" + std::to_string(killed) + "-") != std::string::npos});
        ASSERT_EQ(std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.goes; }),
                  2);
    }
    // A folder of this process, live and visible.
    tsu::file::RunFolder own(tmp, "tessarin-");
    ASSERT_TRUE(own.valid());
    cases.push_back({own.path(), false});
    // What a user or another program may have made.
    const auto make_folder = [&](const std::string& path, bool with_lock) {
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(::mkdir((path + "/project").c_str(), 0700), 0) << path;
        std::ofstream(path + "/project/data.txt") << "x";
        if (with_lock)
            std::ofstream(path + "/" + tsu::file::kRunLockName) << "";
    };
    for (const std::string& name : {std::string("ts2024"), std::string("ts3999991"), "ts" + dead,
                                    "tessarin-" + dead, "tessarin-" + dead + "-abcdef-x",
                                    "tessarin-0" + dead + "-abcdef", "tessarin-" + dead + "-abc"}) {
        make_folder(tmp + "/" + name, true);
        cases.push_back({tmp + "/" + name, false});
    }
    for (const std::string& path :
         {tmp + "/tessarin-" + dead + "-NoLock", shm + "/" + plates + dead + "-NoLock"}) {
        make_folder(path, false);
        cases.push_back({path, false});
    }
    // Links: to a folder with a free lock file, and a lock file that is one.
    const std::string link = tmp + "/tessarin-" + dead + "-Link01";
    ASSERT_EQ(::symlink((m_root + "/target").c_str(), link.c_str()), 0);
    cases.push_back({link, false});
    const std::string lock_link = shm + "/" + plates + dead + "-Link02";
    make_folder(lock_link, false);
    ASSERT_EQ(::symlink((m_root + "/target/" + tsu::file::kRunLockName).c_str(),
                        (lock_link + "/" + tsu::file::kRunLockName).c_str()),
              0);
    cases.push_back({lock_link, false});
    // A file named as ours.
    std::ofstream(tmp + "/tessarin-" + dead + "-File01") << "x";
    cases.push_back({tmp + "/tessarin-" + dead + "-File01", false});
    if (::geteuid() == 0) {
        // Another user's folder, with a free lock file of that user.
        const std::string other = tmp + "/tessarin-" + dead + "-Other1";
        make_folder(other, true);
        ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown((other + "/" + tsu::file::kRunLockName).c_str(), 65534, 65534), 0);
        cases.push_back({other, false});
    }

    // The clean-up, as a start of the program does it: in a new process-id
    // namespace where one can be made (as root, started by unshare). Its
    // exit code: 10 * the temporary folders removed + the plate folders
    // removed, or 99 when the live run could be seen from a namespace of
    // its own.
    int cleaner = -1;
    if (::geteuid() == 0) {
        std::vector<std::string> argv = childbody::CommandLine(
            "removeWhatEndedRunsLeft", with_root({tmp, shm, plates, std::to_string(live)}));
        argv.insert(argv.begin(), {"/usr/bin/unshare", "--pid", "--fork"});
        const pid_t pid = tsu::process::spawn_child(argv, childbody::DefaultSetup());
        ASSERT_GT(pid, 0) << "cannot start unshare";
        cleaner = childbody::Wait(pid);
    } else {
        cleaner = run_in_child("removeWhatEndedRunsLeft", {tmp, shm, plates});
    }
    EXPECT_TRUE(exited_with(cleaner, 11)) << "status " << cleaner;
    for (const Case& c : cases)
        EXPECT_EQ(present(c.path), !c.goes) << c.path;
    EXPECT_EQ(read(m_root + "/target/" + tsu::file::kRunLockName), "");
    EXPECT_TRUE(own.intact());

    ::close(hold[1]);
    ASSERT_EQ(::waitpid(live, &status, 0), live);
    EXPECT_TRUE(exited_with(status, 0)) << status;
}

// A killed run's folder that holds what its owner cannot write to, nested
// deep, goes whole; the lock stays held until the folder is gone, so a
// second clean-up running at the same time never removes anything twice.
TEST_F(CleanupFiles, AnEndedRunsFolderGoesWholeOnce) {
    const std::string parent = m_root + "/tmp";
    ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
    int status = run_in_child("deepRunFolderThenKilled", {parent});
    ASSERT_TRUE(killed_by(status, SIGKILL)) << status;
    EXPECT_EQ(tsu::file::remove_folders_of_ended_runs(parent, "tessarin-"), 1);
    EXPECT_EQ(tsu::file::remove_folders_of_ended_runs(parent, "tessarin-"), 0);
    UFileSpecCore listing(ustring(parent.c_str()));
    EXPECT_TRUE(listing.isEmptyFolder());
}

// The clean-up stays on the run folder's file system: a folder on another
// one (here by what the clean-up is told of the folders' devices) stays with
// everything in it, neither entered nor made writable, and so do the
// folders above it; everything else of the run folder goes, and one warning
// names a folder that stayed.
TEST_F(CleanupFiles, AnEndedRunsFolderLeavesWhatIsOnAnotherDevice) {
    const struct {
        const char* name;
        std::vector<std::string> other_device;
        std::vector<std::string> left;
    } cases[] = {
        {"nested", {"sub/mnt"}, {"sub", "sub/mnt"}},
        {"in the run folder", {"mnt"}, {"mnt"}},
        {"two", {"sub/mnt", "other/mnt"}, {"other", "other/mnt", "sub", "sub/mnt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = m_root + "/tmp";
        const std::string run = make_ended_run_folder(parent);
        std::vector<std::string> expected;
        g_other_device_count = 0;
        for (const std::string& folder : c.other_device) {
            const std::string path = run + "/" + folder;
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            ASSERT_EQ(::mkdir((path + "/keep").c_str(), 0700), 0);
            std::ofstream(path + "/file") << "stays";
            std::ofstream(path + "/keep/file") << "stays";
            ASSERT_EQ(::chmod(path.c_str(), 0500), 0);
            struct stat st;
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            g_other_device_inodes[g_other_device_count++] = st.st_ino;
            for (const char* inside : {"/file", "/keep", "/keep/file"})
                expected.push_back(folder + inside);
        }
        expected.insert(expected.end(), c.left.begin(), c.left.end());
        std::sort(expected.begin(), expected.end());

        std::ostringstream log;
        testsupport::LogSinkGuard sink(&log);
        EXPECT_EQ(tsu::file::remove_folders_of_ended_runs(parent, "tessarin-", on_other_device), 0);
        sink.restore();
        g_other_device_count = 0;

        EXPECT_EQ(everything_below(run), expected);
        for (const std::string& folder : c.other_device) {
            EXPECT_EQ(read(run + "/" + folder + "/keep/file"), "stays");
            struct stat st;
            ASSERT_EQ(::stat((run + "/" + folder).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0500u) << folder;
        }
        const std::string text = log.str();
        const std::string warning = "lies on another file system";
        const std::size_t at = text.find(warning);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(warning, at + 1), std::string::npos) << "more than one: " << text;
        EXPECT_TRUE(std::any_of(c.other_device.begin(), c.other_device.end(),
                                [&](const std::string& folder) {
                                    return text.find(run + "/" + folder + " ") != std::string::npos;
                                }))
            << text;
        EXPECT_EQ(text.find("(and others)") != std::string::npos, c.other_device.size() > 1)
            << text;

        for (const std::string& folder : c.other_device)
            ASSERT_EQ(::chmod((run + "/" + folder).c_str(), 0700), 0);
        ASSERT_TRUE(tsu::file::remove_tree(parent.c_str()));
    }
}

// The same with real mounts, where the system lets the test make them (as
// root, in a mount namespace of its own that unshare makes): a tmpfs, and a
// bind mount of a folder of the test's own file system, inside an ended
// run's folder. What is on them stays; the rest of the run folder goes.
TEST_F(CleanupFiles, AnEndedRunsFolderLeavesWhatIsMountedInIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    if (::access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/unshare to make a mount namespace";
    const std::string parent = m_root + "/tmp";
    const std::string run = make_ended_run_folder(parent);
    const std::string outside = m_root + "/outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((outside + "/keep").c_str(), 0700), 0);
    std::ofstream(outside + "/keep/file") << "outside";
    ASSERT_EQ(::mkdir((run + "/sub/mnt").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((run + "/bound").c_str(), 0700), 0);

    std::vector<std::string> argv = childbody::CommandLine(
        "cleanUpBesideMounts", with_root({run + "/sub/mnt", outside, run + "/bound", parent}));
    argv.insert(argv.begin(), {"/usr/bin/unshare", "--mount", "--propagation", "private"});
    const pid_t pid = tsu::process::spawn_child(argv, childbody::DefaultSetup());
    ASSERT_GT(pid, 0) << "cannot start unshare";
    const int status = childbody::Wait(pid);
    if (!present(m_root + "/entered"))
        GTEST_SKIP() << "unshare could not make a mount namespace (status " << status << ")";
    if (present(m_root + "/no-mount"))
        GTEST_SKIP() << "mounting is not permitted: " << read(m_root + "/no-mount");
    ASSERT_TRUE(exited_with(status, 0)) << status;

    EXPECT_EQ(read(m_root + "/report"),
              "0\n" + run + "/sub/mnt/file=on tmpfs\n" + run + "/sub/mnt/keep/file=on tmpfs\n");
    EXPECT_EQ(read(outside + "/keep/file"), "outside");
    // The mounts went with their namespace: their folders stay, empty.
    EXPECT_EQ(everything_below(run), (std::vector<std::string>{"bound", "sub", "sub/mnt"}));
}

TEST(RunFolderNames, OnlyThePrefixAnIdAndSixRandomCharacters) {
    const struct {
        const char* name;
        bool matches;
    } cases[] = {
        {"tessarin-1-abcdef", true},
        {"tessarin-4194304-A1b2C3", true},
        {"tessarin-1234567890-zzzzzz", true},
        {"tessarin--abcdef", false},
        {"tessarin-0-abcdef", false},
        {"tessarin-01-abcdef", false},
        {"tessarin-12345678901-abcdef", false},
        {"tessarin-1-abcde", false},
        {"tessarin-1-abcdefg", false},
        {"tessarin-1-abc.ef", false},
        {"tessarin-1_abcdef", false},
        {"tessarin-x1-abcdef", false},
        {"ts2024", false},
        {"tessarin-plates-1-abcdef", false},
        {"Tessarin-1-abcdef", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tsu::file::is_run_folder_name(c.name, "tessarin-"), c.matches) << c.name;
    EXPECT_TRUE(tsu::file::is_run_folder_name("tessarin-plates-1-abcdef", "tessarin-plates-"));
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

// create_held never takes a name that is there, and its file appears
// already locked with nothing else left beside it; acquire_existing never
// creates a file and takes only a free regular file of this user.
TEST_F(CleanupFiles, LockFileCreateHeldAndAcquireExistingTakeOnlyWhatTheySay) {
    const std::string path = m_root + "/run.L";
    const UFileSpecCore spec(ustring(path.c_str()));
    {
        LockFile missing(spec);
        EXPECT_FALSE(missing.acquire_existing());
        EXPECT_FALSE(present(path)); // never created
    }
    {
        LockFile first(spec);
        ASSERT_TRUE(first.create_held());
        EXPECT_GE(first.fd(), 0);
        UFileSpecCore root(ustring(m_root.c_str()));
        EXPECT_EQ(root.children().size(), 1u); // no file of its own left beside
        LockFile second(spec);
        EXPECT_FALSE(second.create_held());
        EXPECT_FALSE(second.acquire_existing());
        EXPECT_FALSE(second.acquire());
    }
    EXPECT_FALSE(present(path));
    // A free file is taken over; create_held leaves it alone.
    std::ofstream(path) << "left";
    {
        LockFile creator(spec);
        EXPECT_FALSE(creator.create_held());
        EXPECT_EQ(read(path), "left");
        LockFile taker(spec);
        EXPECT_TRUE(taker.acquire_existing());
    }
    // What is no regular file of this user is never taken.
    ASSERT_EQ(::mkdir((m_root + "/target").c_str(), 0700), 0);
    std::ofstream(m_root + "/target/free") << "";
    const struct {
        const char* name;
        std::function<int(const std::string&)> make;
    } refused[] = {
        {"link",
         [&](const std::string& p) {
             return ::symlink((m_root + "/target/free").c_str(), p.c_str());
         }},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700); }},
        {"pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600); }},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string at = m_root + "/" + r.name + ".L";
        ASSERT_EQ(r.make(at), 0);
        LockFile lock{UFileSpecCore(ustring(at.c_str()))};
        EXPECT_FALSE(lock.acquire_existing());
        EXPECT_TRUE(present(at));
    }
    EXPECT_TRUE(present(m_root + "/target/free"));
    if (::geteuid() == 0) {
        const std::string others = m_root + "/others.L";
        std::ofstream(others) << "";
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
        LockFile lock{UFileSpecCore(ustring(others.c_str()))};
        EXPECT_FALSE(lock.acquire_existing());
        EXPECT_TRUE(present(others));
    }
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
