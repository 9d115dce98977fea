#include "process_watch.h"
#include "utils/process/SpawnChild.h"
#include "utils/process/UProcess.h"

#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const UFileSpecCore kChild(TS_PROCESS_TEST_CHILD);

// Captures the global logger's lines for the lifetime of the object.
class LogCapture {
  public:
    LogCapture() : m_previous(tsu::g_logger.redirect_sink_for_testing(&m_lines)) {}
    ~LogCapture() { tsu::g_logger.redirect_sink_for_testing(m_previous); }
    std::string text() const { return m_lines.str(); }

  private:
    std::ostringstream m_lines;
    std::ostream* m_previous;
};

umessage record_with(const char* name, const char* text) {
    umessage record;
    record.add_string(name, text);
    return record;
}

bool process_alive(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

} // namespace

TEST(UProcessCommandLine, ProgramThenWordsOfTheArgumentText) {
    struct Case {
        const char* program;
        const char* arguments;
        const char* line;
        std::vector<std::string> argv;
    };
    const Case cases[] = {
        {"C:/Tools/convert.exe",
         "-x 1",
         "C:/Tools/convert.exe -x 1",
         {"C:/Tools/convert.exe", "-x", "1"}},
        {"/opt/my tools/conv", "", "/opt/my tools/conv ", {"/opt/my tools/conv"}},
        {"/bin/p", "  a \t b  ", "/bin/p   a \t b  ", {"/bin/p", "a", "b"}},
        {"/bin/p",
         "\"two words\" x\"y z\" \"\"",
         "/bin/p \"two words\" x\"y z\" \"\"",
         {"/bin/p", "two words", "xy z", ""}},
        // No shell: its special characters are plain text.
        {"/bin/p",
         "$(rm -rf ~); `x` | y",
         "/bin/p $(rm -rf ~); `x` | y",
         {"/bin/p", "$(rm", "-rf", "~);", "`x`", "|", "y"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UProcess::command_line(c.program, c.arguments).str(), c.line);
        EXPECT_EQ(UProcess::argument_vector(c.program, c.arguments), c.argv) << c.arguments;
    }
}

TEST(UProcess, ExchangesRecordsInOrderAndCanLaunchAgainAfterWait) {
    UProcess process;
    ASSERT_TRUE(process.launch(kChild, "echo"));
    EXPECT_TRUE(process.running());

    umessage big;
    big.add_string("text", ustring(std::string(30000, 'x')));
    const umessage records[] = {record_with("what", "start"), big, umessage()};
    for (const umessage& record : records) {
        ASSERT_TRUE(process.send_message(record));
    }
    for (const umessage& expected : records) {
        umessage answer;
        ASSERT_TRUE(process.read_message(answer));
        EXPECT_TRUE(answer == expected);
    }

    process.wait();
    EXPECT_FALSE(process.running());
    umessage answer;
    EXPECT_FALSE(process.read_message(answer));
    EXPECT_FALSE(process.send_message(records[0]));

    ASSERT_TRUE(process.launch(kChild, "echo"));
    ASSERT_TRUE(process.send_message(records[0]));
    ASSERT_TRUE(process.read_message(answer));
    EXPECT_TRUE(answer == records[0]);
}

TEST(UProcess, ChildGetsArgumentWordsAndOnlyItsStandardDescriptors) {
    // A program path with a space is taken as one path.
    const auto folder = std::filesystem::path(::testing::TempDir()) / "uprocess test dir";
    std::filesystem::create_directories(folder);
    const auto copy = folder / "child program";
    std::filesystem::copy_file(TS_PROCESS_TEST_CHILD, copy,
                               std::filesystem::copy_options::overwrite_existing);

    UProcess process;
    ASSERT_TRUE(
        process.launch(UFileSpecCore(copy.string().c_str()), "args \"two words\" -x 1 'q' $HOME"));
    umessage answer;
    ASSERT_TRUE(process.read_message(answer));
    std::vector<std::string> words;
    for (uint64_t i = 0;; ++i) {
        ustring word;
        if (!answer.get_string("args", i, word)) {
            break;
        }
        words.push_back(word.str());
    }
    EXPECT_EQ(words, (std::vector<std::string>{"two words", "-x", "1", "'q'", "$HOME"}));
    process.wait();

    // The parent's other descriptors, the log file's for one, stay with it.
    std::ifstream held_open(TS_PROCESS_TEST_CHILD);
    ASSERT_TRUE(process.launch(kChild, "fds"));
    ASSERT_TRUE(process.read_message(answer));
    EXPECT_EQ(answer.int_value("fds"), 3);
    std::filesystem::remove_all(folder);
}

TEST(UProcess, RefusalsAndFailuresAnswerFalse) {
    UProcess process;
    umessage record;
    EXPECT_FALSE(process.send_message(record_with("a", "b")));
    EXPECT_FALSE(process.read_message(record));

    {
        LogCapture log;
        EXPECT_FALSE(process.launch(UFileSpecCore(TS_SOURCE_DIR), "echo"));
        EXPECT_FALSE(process.launch(UFileSpecCore(TS_SOURCE_DIR "/no such program"), ""));
        EXPECT_NE(log.text().find("[ERROR]"), std::string::npos);
        EXPECT_NE(log.text().find("file does not exist"), std::string::npos);
        EXPECT_FALSE(process.running());
    }

    // A file that is not a program: the start fails.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(process.launch(UFileSpecCore(TS_SOURCE_DIR "/CMakeLists.txt"), ""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot CreateProcess\n");
    EXPECT_FALSE(process.running());

    // A second launch leaves the running child alone.
    ASSERT_TRUE(process.launch(kChild, "echo"));
    const pid_t first = process.process_id();
    {
        LogCapture log;
        EXPECT_FALSE(process.launch(kChild, "echo"));
        EXPECT_NE(log.text().find("[INFO]"), std::string::npos);
        EXPECT_NE(log.text().find("process already running"), std::string::npos);
    }
    EXPECT_EQ(process.process_id(), first);
    ASSERT_TRUE(process.send_message(record_with("a", "b")));
    ASSERT_TRUE(process.read_message(record));
    EXPECT_TRUE(record == record_with("a", "b"));
}

TEST(UProcess, SendAfterChildEndedRestartsItAndDelivers) {
    UProcess process;
    ASSERT_TRUE(process.launch(kChild, "once"));
    const pid_t first = process.process_id();
    umessage answer;
    ASSERT_TRUE(process.send_message(record_with("n", "1")));
    // The child closed its input before it answered.
    ASSERT_TRUE(process.read_message(answer));
    EXPECT_TRUE(answer == record_with("n", "1"));

    ASSERT_TRUE(process.send_message(record_with("n", "2")));
    EXPECT_NE(process.process_id(), first);
    EXPECT_FALSE(process_alive(first)); // reaped, not left as a zombie
    ASSERT_TRUE(process.read_message(answer));
    EXPECT_TRUE(answer == record_with("n", "2"));
}

TEST(UProcess, ChildThatEndsOrNeverAnswersGivesFalseNotAHang) {
    UProcess process;
    umessage answer;
    ASSERT_TRUE(process.launch(kChild, "exit"));
    EXPECT_FALSE(process.read_message(answer));
    process.wait();

    process.set_answer_limit(200ms);
    ASSERT_TRUE(process.launch(kChild, "silent"));
    const pid_t silent = process.process_id();
    ASSERT_TRUE(process.send_message(record_with("what", "hello")));
    LogCapture log;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(process.read_message(answer));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    EXPECT_NE(log.text().find("no answer from child process"), std::string::npos);
    EXPECT_FALSE(process.running());
    EXPECT_FALSE(process_alive(silent));
}

TEST(UProcess, AnswerLimitIsTheCallersChoice) {
    // Without a limit a late answer is still read; with one it is given up.
    UProcess process;
    umessage answer;
    ASSERT_TRUE(process.launch(kChild, "late 500"));
    ASSERT_TRUE(process.send_message(record_with("n", "1")));
    ASSERT_TRUE(process.read_message(answer));
    EXPECT_TRUE(answer == record_with("n", "1"));
    process.wait();

    LogCapture log;
    process.set_answer_limit(50ms);
    ASSERT_TRUE(process.launch(kChild, "late 2000"));
    ASSERT_TRUE(process.send_message(record_with("n", "2")));
    EXPECT_FALSE(process.read_message(answer));
    EXPECT_NE(log.text().find("within 50 ms"), std::string::npos);

    process.set_answer_limit(std::nullopt);
    ASSERT_TRUE(process.launch(kChild, "late 500"));
    ASSERT_TRUE(process.send_message(record_with("n", "3")));
    ASSERT_TRUE(process.read_message(answer));
    EXPECT_TRUE(answer == record_with("n", "3"));
}

TEST(UProcess, WaitTakesDownChildThatDoesNotEnd) {
    pid_t stubborn = -1;
    const auto before = std::chrono::steady_clock::now();
    {
        LogCapture log;
        UProcess process;
        process.set_exit_limit(100ms);
        ASSERT_TRUE(process.launch(kChild, "stubborn"));
        stubborn = process.process_id();
    } // the destructor waits
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    EXPECT_FALSE(process_alive(stubborn));
}

TEST(SpawnChild, TempFolderBecomesTheChildsTmpdirAndTheRestOfTheEnvironmentStays) {
    ::setenv("TS_SPAWN_TEST", "kept", 1);
    for (const std::string folder : {std::string("/tmp/ts-spawn-folder"), std::string()}) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        tsu::process::ChildSetup setup;
        setup.output = out[1];
        setup.temp_folder = folder;
        const pid_t pid = tsu::process::spawn_child(
            {"/bin/sh", "-c", "printf '%s|%s' \"$TMPDIR\" \"$TS_SPAWN_TEST\""}, setup);
        ::close(out[1]);
        ASSERT_GT(pid, 0);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const char* inherited = std::getenv("TMPDIR");
        const std::string expected = folder.empty() ? (inherited ? inherited : "") : folder;
        EXPECT_EQ(text, expected + "|kept") << "folder " << folder;
    }
    ::unsetenv("TS_SPAWN_TEST");
}

namespace {

// Runs argv through spawn_child with its output on a pipe; the text and the
// child's pid.
std::string spawn_output(const std::vector<std::string>& argv, tsu::process::ChildSetup setup,
                         pid_t& pid) {
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    setup.output = out[1];
    pid = tsu::process::spawn_child(argv, setup);
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; pid > 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    if (pid > 0)
        ::waitpid(pid, &status, 0);
    return text;
}

void note_signal(int) {}

} // namespace

// What the child starts with: its own process group and limits when asked,
// no blocked signals, SIGPIPE back to its default though this process
// ignores it, other ignored signals still ignored; this thread's signal
// mask and handlers as they were. A program that cannot run answers -1
// with the reason.
TEST(SpawnChild, ChildStartsWithItsGroupLimitsAndSignalsAndTheParentKeepsItsOwn) {
    struct sigaction ignore = {}, handle = {}, old_pipe = {}, old_usr1 = {}, old_usr2 = {};
    ignore.sa_handler = SIG_IGN;
    handle.sa_handler = note_signal;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &old_usr2), 0);
    ASSERT_EQ(::sigaction(SIGUSR1, &handle, &old_usr1), 0);
    sigset_t term, before;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &before), 0);

    tsu::process::ChildSetup setup;
    setup.own_group = true;
    setup.address_space = uint64_t(3) << 30;
    setup.no_core_file = true;
    setup.processor_time = std::chrono::seconds(7);
    const auto shown = [](rlim_t limit, rlim_t unit) {
        return limit == RLIM_INFINITY ? std::string("unlimited") : std::to_string(limit / unit);
    };
    struct rlimit ours = {}, processor = {};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &ours), 0);
    ASSERT_EQ(::getrlimit(RLIMIT_CPU, &processor), 0);
    pid_t pid = 0;
    const std::string limits =
        spawn_output({"/bin/sh", "-c",
                      "echo $$ $(cut -d' ' -f5 /proc/$$/stat) $(ulimit -v) $(ulimit -c) "
                      "$(ulimit -t) $(ulimit -H -t)"},
                     setup, pid);
    ASSERT_GT(pid, 0);
    // The processor time's soft limit only: the hard one stays ours.
    EXPECT_EQ(limits, std::to_string(pid) + " " + std::to_string(pid) + " " +
                          std::to_string((uint64_t(3) << 30) / 1024) + " 0 7 " +
                          shown(processor.rlim_max, 1) + "\n");
    // Without them the child stays in this process's group with its limits.
    const std::string plain = spawn_output(
        {"/bin/sh", "-c", "echo $(cut -d' ' -f5 /proc/$$/stat) $(ulimit -v) $(ulimit -t)"}, {},
        pid);
    EXPECT_EQ(plain, std::to_string(::getpgrp()) + " " + shown(ours.rlim_cur, 1024) + " " +
                         shown(processor.rlim_cur, 1) + "\n");

    // grep reads its own signal state: nothing blocked; what this process
    // ignores (SIGUSR2, and whatever it was started with ignoring) still
    // ignored, SIGPIPE not.
    unsigned long long ignored = 0;
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigIgn:", 0) == 0)
                ignored = std::stoull(line.substr(7), nullptr, 16);
    }
    ASSERT_NE(ignored & (1ull << (SIGUSR2 - 1)), 0u);
    ASSERT_NE(ignored & (1ull << (SIGPIPE - 1)), 0u);
    char expected[64];
    std::snprintf(expected, sizeof expected, "SigBlk:\t0000000000000000\nSigIgn:\t%016llx\n",
                  ignored & ~(1ull << (SIGPIPE - 1)));
    const std::string signals =
        spawn_output({"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, {}, pid);
    EXPECT_EQ(signals, expected);

    sigset_t after;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
    EXPECT_TRUE(sigismember(&after, SIGTERM));
    EXPECT_FALSE(sigismember(&after, SIGINT));
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, &note_signal);
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);

    errno = 0;
    EXPECT_EQ(tsu::process::spawn_child({TS_SOURCE_DIR "/no such program"}, {}), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(tsu::process::spawn_child({TS_SOURCE_DIR "/CMakeLists.txt"}, {}), -1);
    EXPECT_EQ(errno, EACCES);

    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::sigaction(SIGUSR1, &old_usr1, nullptr);
    ::sigaction(SIGUSR2, &old_usr2, nullptr);
}

namespace {

// Gone, or a zombie that its new parent has not reaped yet.
bool process_ended(pid_t pid) {
    const char state = processwatch::StatusOf(pid).state;
    return state == 0 || state == 'Z' || state == 'X';
}

// Ended, or about to: a SIGKILL is pending for it.
bool process_doomed(pid_t pid) {
    if (process_ended(pid))
        return true;
    std::istringstream in(processwatch::ProcFile(std::to_string(pid), "status"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            if (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGKILL - 1)))
                return true;
    return false;
}

} // namespace

// A child started with the parent-death signal (the default) ends when its
// parent is killed with SIGKILL, which leaves the parent no chance to stop
// it, and not before, also when the thread that started it ended long
// before, in a process forked from one that already started children too;
// without the signal it goes on. The parent is a program of ours that
// tells its child's process id (and, forked, its own).
TEST(SpawnChild, AChildEndsWithItsKilledParentWhenAskedTo) {
    for (const std::string option : {"death", "thread", "forked", "none"}) {
        SCOPED_TRACE(option);
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        tsu::process::ChildSetup setup;
        setup.output = out[1];
        const pid_t parent =
            tsu::process::spawn_child({TS_SPAWN_TEST_PARENT, option, "/bin/sleep", "120"}, setup);
        ::close(out[1]);
        ASSERT_GT(parent, 0);
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        long child_id = 0, forked = 0;
        std::istringstream(line) >> child_id >> forked;
        const pid_t child = pid_t(child_id);
        if (child <= 0)
            ::kill(parent, SIGKILL);
        ASSERT_GT(child, 0) << line;
        // The parent's starting thread has ended, not the parent.
        EXPECT_FALSE(process_doomed(child));

        if (forked > 0)
            ::kill(pid_t(forked), SIGKILL);
        ::kill(parent, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(parent, &status, 0), parent);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (option != "none") {
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (!process_ended(child) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(10ms);
            EXPECT_TRUE(process_ended(child));
        } else {
            EXPECT_FALSE(process_ended(child));
        }
        if (!process_ended(child))
            ::kill(child, SIGKILL); // still the child seen running above
    }
}

// A child that must end with its parent is started only by the thread kept
// for that: when that thread cannot be made, the start fails with the
// reason instead of starting the child from the calling thread, whose end
// would take the child with it.
TEST(SpawnChild, NoStarterThreadRefusesTheStartWithTheReason) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    tsu::process::ChildSetup setup;
    setup.output = out[1];
    const pid_t parent =
        tsu::process::spawn_child({TS_SPAWN_TEST_PARENT, "nothread", "/bin/sleep", "120"}, setup);
    ::close(out[1]);
    ASSERT_GT(parent, 0);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    ::kill(parent, SIGKILL);
    int status = 0;
    ::waitpid(parent, &status, 0);
    EXPECT_EQ(line, std::string("refused: ") + std::strerror(EAGAIN));
    const long started = std::atol(line.c_str());
    if (started > 0)
        ::kill(pid_t(started), SIGKILL);
}

// A held child waits before its program runs: released, it runs the
// program under the process id it was given; a program that cannot run is
// told by the release; let go without a release, it ends without running
// the program. Its descriptors are set up as spawn_child sets them up.
TEST(SpawnChild, AHeldChildRunsItsProgramOnlyWhenReleased) {
    const auto folder =
        std::filesystem::path(::testing::TempDir()) / ("spawn-held-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string mark = (folder / "ran").string();
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        bool release;
        pid_t released; // 0: the child's id; -1: refused
        int error;
        const char* output;
    } cases[] = {
        {"released", {"/bin/sh", "-c", "echo $$; touch '" + mark + "'"}, true, 0, 0, "pid"},
        {"not a program", {TS_SOURCE_DIR "/CMakeLists.txt"}, true, -1, EACCES, ""},
        {"let go", {"/bin/sh", "-c", "touch '" + mark + "'"}, false, -1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(mark);
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        tsu::process::ChildSetup setup;
        setup.output = out[1];
        tsu::process::HeldChild held = tsu::process::spawn_held_child(c.argv, setup);
        ::close(out[1]);
        ASSERT_GT(held.pid, 0);
        const pid_t made = held.pid;
        // Held: nothing of the program has run yet.
        EXPECT_FALSE(std::filesystem::exists(mark));
        pid_t pid = -1;
        errno = 0;
        if (c.release)
            pid = tsu::process::release_child(held);
        else
            tsu::process::abandon_child(held);
        const int error = errno;
        std::string text;
        char buffer[64];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, std::size_t(n));
        ::close(out[0]);
        if (c.released == 0) {
            EXPECT_EQ(pid, made);
            EXPECT_EQ(text, std::to_string(made) + "\n");
            int status = 0;
            EXPECT_EQ(::waitpid(made, &status, 0), made);
            EXPECT_TRUE(std::filesystem::exists(mark));
        } else {
            EXPECT_EQ(pid, -1);
            if (c.error != 0) {
                EXPECT_EQ(error, c.error);
            }
            EXPECT_EQ(text, c.output);
            EXPECT_FALSE(std::filesystem::exists(mark));
            // Reaped by the release or the letting go.
            EXPECT_TRUE(::kill(made, 0) != 0 && errno == ESRCH);
        }
    }
    std::filesystem::remove_all(folder);
}

// The processor-time limit of a running child moves to what it has used
// plus the time given, up and down, never past its hard limit; asked to
// keep a lower one, it leaves a lower soft limit where it is.
TEST(SpawnChild, ProcessorTimeLimitOfARunningChild) {
    tsu::process::ChildSetup setup;
    setup.processor_time = std::chrono::seconds(40);
    const pid_t pid = tsu::process::spawn_child({"/bin/sleep", "120"}, setup);
    ASSERT_GT(pid, 0);
    // What sleep has used, to the nearest second: it uses no more while it
    // sleeps.
    clockid_t clock;
    ASSERT_EQ(::clock_getcpuclockid(pid, &clock), 0);
    timespec used = {};
    ASSERT_EQ(::clock_gettime(clock, &used), 0);
    const rlim_t spent = rlim_t(used.tv_sec) + (used.tv_nsec >= 500000000 ? 1 : 0);
    struct rlimit limit = {};
    ASSERT_EQ(::prlimit(pid, RLIMIT_CPU, nullptr, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, 40u);
    limit.rlim_max = 60;
    ASSERT_EQ(::prlimit(pid, RLIMIT_CPU, &limit, nullptr), 0);
    struct Case {
        int more;
        bool keep_lower;
        rlim_t soft;
    } cases[] = {
        {5, false, spent + 5},   // lowered
        {30, true, spent + 5},   // a lower one stays
        {30, false, spent + 30}, // raised
        {3, true, spent + 3},    // lowered, asked to keep a lower one
        {500, false, 60},        // no further than the hard limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.more) + (c.keep_lower ? " keeping a lower one" : ""));
        EXPECT_TRUE(
            tsu::process::limit_processor_time(pid, std::chrono::seconds(c.more), c.keep_lower));
        ASSERT_EQ(::prlimit(pid, RLIMIT_CPU, nullptr, &limit), 0);
        EXPECT_EQ(limit.rlim_cur, c.soft);
        EXPECT_EQ(limit.rlim_max, 60u);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    errno = 0;
    EXPECT_FALSE(tsu::process::limit_processor_time(pid, std::chrono::seconds(5)));
    EXPECT_NE(errno, 0);
}

// Kept descriptors reach the program under their numbers, close-on-exec or
// not; the others stay closed; a kept one that is not open is refused.
TEST(SpawnChild, KeptDescriptorsAndNoOthersReachTheProgram) {
    const auto folder =
        std::filesystem::path(::testing::TempDir()) / ("spawn-kept-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a") << "kept a";
    std::ofstream(folder / "b") << "kept b";
    std::ofstream(folder / "c") << "closed c";
    const int a = ::open((folder / "a").c_str(), O_RDONLY | O_CLOEXEC);
    const int b = ::open((folder / "b").c_str(), O_RDONLY);
    const int c = ::open((folder / "c").c_str(), O_RDONLY);
    ASSERT_GE(a, 3);
    ASSERT_GE(b, 3);
    ASSERT_GE(c, 3);
    tsu::process::ChildSetup setup;
    setup.kept_descriptors = {b, a, b, 1};
    const std::string script = "for fd in " + std::to_string(a) + " " + std::to_string(b) + " " +
                               std::to_string(c) +
                               "; do cat /dev/fd/$fd 2>/dev/null || printf closed; echo; done";
    pid_t pid = 0;
    EXPECT_EQ(spawn_output({"/bin/sh", "-c", script}, setup, pid), "kept a\nkept b\nclosed\n");
    EXPECT_GT(pid, 0);

    const int gone = ::open("/dev/null", O_RDONLY);
    ::close(gone);
    setup.kept_descriptors = {a, gone};
    errno = 0;
    EXPECT_EQ(tsu::process::spawn_child({"/bin/true"}, setup), -1);
    EXPECT_EQ(errno, EBADF);
    for (const int fd : {a, b, c})
        ::close(fd);
    std::filesystem::remove_all(folder);
}
