#include "utils/process/SpawnChild.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace tsu::process {

namespace {

// The child shares this process's memory until its exec, so it makes
// plain system calls only: no library wrapper that may keep state of its
// own in memory both share (sanitizers' and tools' interceptors of open,
// close, dup2, sigaction do). Answers -1 with errno set on failure.
long sys(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    return ::syscall(number, a, b, c, d);
}

// The kernel's own signal action record (what rt_sigaction reads and
// writes).
struct KernelSigaction {
    void (*handler)(int) = SIG_DFL;
    unsigned long flags = 0;
    void (*restorer)() = nullptr;
    uint64_t mask = 0;
};

// Puts inFd on inTarget; -1 opens /dev/null there, ChildSetup::kClosed
// leaves it closed.
bool place(int inFd, int inTarget) {
    if (inFd == ChildSetup::kClosed) {
        sys(SYS_close, inTarget);
        return true;
    }
    if (inFd < 0) {
        const long null = sys(SYS_openat, AT_FDCWD, long("/dev/null"),
                              inTarget == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null < 0)
            return false;
        if (null == inTarget)
            return true;
        inFd = int(null);
    }
    if (inFd == inTarget) // dup3 refuses equal descriptors: the one there stays
        return sys(SYS_fcntl, inFd, F_GETFD) >= 0;
    return sys(SYS_dup3, inFd, inTarget, 0) == inTarget;
}

// Closes the descriptors from inFirst to inLast: the close_range system
// call, or one close per possible descriptor (below inLimit) where the
// kernel has none.
void close_between(unsigned inFirst, unsigned inLast, int inLimit) {
    if (sys(SYS_close_range, inFirst, inLast, 0) == 0)
        return;
    for (long fd = inFirst; fd <= long(inLast) && fd < inLimit; ++fd)
        sys(SYS_close, fd);
}

// Closes every descriptor above standard error but the kept ones (sorted,
// each above 2, no two alike), which lose their close-on-exec flag but for
// inOwnA and inOwnB (the held start's own, which go with the exec).
void close_the_rest(int inLimit, const int* inKept, std::size_t inKeptCount, int inOwnA,
                    int inOwnB) {
    unsigned first = 3;
    for (std::size_t i = 0; i < inKeptCount; ++i) {
        const unsigned kept = unsigned(inKept[i]);
        if (kept > first)
            close_between(first, kept - 1, inLimit);
        if (inKept[i] != inOwnA && inKept[i] != inOwnB)
            sys(SYS_fcntl, long(kept), F_SETFD, 0);
        first = kept + 1;
    }
    close_between(first, ~0u, inLimit);
}

// What the child needs, prepared by the parent before the child starts;
// the child writes only `failure`.
struct ChildPlan {
    char** words = nullptr;
    char** environment = nullptr;
    const ChildSetup* setup = nullptr;
    // The descriptors kept, sorted (with a held start's own two).
    const int* kept = nullptr;
    std::size_t kept_count = 0;
    // This process, which the child expects as its parent.
    pid_t parent = 0;
    struct rlimit memory = {};
    int limit = 0;
    // A held start: the child waits for a byte on `go` before its program
    // runs and writes its failure to `report` (it shares no memory with the
    // parent then); -1 otherwise.
    int go = -1;
    int report = -1;
    int failure = 0;
};

// Ends the child before its program, telling the parent why. Not marked
// as never returning: a sanitizer's runtime, called before such a call,
// takes the child's own stack for a damaged one and stops the child before
// it could tell anything. Its callers return what it answers.
int child_fails(ChildPlan& plan, int error) {
    plan.failure = error;
    if (plan.report >= 0)
        sys(SYS_write, plan.report, long(&error), sizeof error);
    sys(SYS_exit, 127);
    return 127;
}

// The child's side, up to the exec. It shares the parent's memory (the
// parent waits until the exec or the exit), but for a held start, and runs
// on a stack of its own: system calls only, nothing written but the plan's
// failure.
int child_main(void* inPlan) {
    ChildPlan& plan = *static_cast<ChildPlan*>(inPlan);
    const ChildSetup& setup = *plan.setup;
    // Signals are blocked here (the parent blocked them before starting the
    // child). A handler of the parent must never run in the child, which
    // shares its memory: every caught signal goes back to its default, and
    // SIGPIPE too even when ignored (unless the setup asks for it ignored).
    // Other ignored ones stay ignored across the exec, as after a fork.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP)
            continue;
        KernelSigaction action;
        if (sys(SYS_rt_sigaction, signal, 0, long(&action), sizeof(uint64_t)) != 0)
            continue;
        if (signal == SIGPIPE && setup.pipe_signal_ignored) {
            KernelSigaction ignore;
            ignore.handler = SIG_IGN;
            sys(SYS_rt_sigaction, signal, long(&ignore), 0, sizeof(uint64_t));
            continue;
        }
        if (action.handler == SIG_DFL || (action.handler == SIG_IGN && signal != SIGPIPE))
            continue;
        const KernelSigaction default_action;
        sys(SYS_rt_sigaction, signal, long(&default_action), 0, sizeof(uint64_t));
    }
    // A kept descriptor that is not open is a mistake of the caller; it is
    // caught before a copy below could take its number.
    for (std::size_t i = 0; i < plan.kept_count; ++i)
        if (sys(SYS_fcntl, plan.kept[i], F_GETFD) < 0)
            return child_fails(plan, EBADF);
    // The standard descriptors first take copies above 2 where one source
    // sits on another's target, so no placement overwrites a later source.
    int input = setup.input, output = setup.output, error = setup.error;
    for (int* fd : {&input, &output, &error})
        if (*fd >= 0 && *fd <= STDERR_FILENO)
            *fd = int(sys(SYS_fcntl, *fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!place(input, STDIN_FILENO) || !place(output, STDOUT_FILENO) ||
        !place(error, STDERR_FILENO))
        return child_fails(plan, errno != 0 ? errno : EBADF);
    close_the_rest(plan.limit, plan.kept, plan.kept_count, plan.go, plan.report);
    if (setup.own_group)
        sys(SYS_setpgid, 0, 0);
    if (setup.address_space)
        sys(SYS_prlimit64, 0, RLIMIT_AS, long(&plan.memory), 0);
    if (setup.processor_time.count() > 0)
        limit_processor_time(0, setup.processor_time, true);
    if (setup.no_core_file) {
        const struct rlimit no_core = {0, 0};
        sys(SYS_prlimit64, 0, RLIMIT_CORE, long(&no_core), 0);
    }
    if (setup.parent_death_signal != 0) {
        sys(SYS_prctl, PR_SET_PDEATHSIG, setup.parent_death_signal);
        // A parent that died before the line above has already handed the
        // child on to another process, and its death will never be
        // signalled: the child ends here instead of running without it.
        if (sys(SYS_getppid) != plan.parent)
            return child_fails(plan, ESRCH);
    }
    if (plan.go >= 0) {
        // Held: the parent releases the child with one byte; the end of the
        // pipe (the parent gave up, or is gone) ends it.
        char byte = 0;
        long got;
        while ((got = sys(SYS_read, plan.go, long(&byte), 1)) < 0 && errno == EINTR) {
        }
        if (got != 1)
            sys(SYS_exit, 127);
        sys(SYS_close, plan.go);
    }
    const uint64_t no_signals = 0;
    sys(SYS_rt_sigprocmask, SIG_SETMASK, long(&no_signals), 0, sizeof no_signals);
    sys(SYS_execve, long(plan.words[0]), long(plan.words), long(plan.environment));
    return child_fails(plan, errno != 0 ? errno : ENOEXEC);
}

// Starts the child on its own stack with every signal blocked meanwhile
// (none reaches the child before it has reset the handlers); the calling
// thread waits until the child has run the program or failed, but for a
// held start, whose child is a copy of this process.
pid_t clone_child(ChildPlan& plan, char* stack_top, int& error) {
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const int flags = plan.go >= 0 ? SIGCHLD : CLONE_VM | CLONE_VFORK | SIGCHLD;
    const pid_t pid = ::clone(child_main, stack_top, flags, &plan);
    error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return pid;
}

// The thread that starts the children with a parent-death signal: the
// kernel sends that signal when the starting thread ends, so a child
// started by a worker thread that ends before it would be killed then.
// This one lives as long as the process, with every signal blocked (the
// process's signals go to its other threads). It is made by the first such
// start and never ends; a process forked from one that has it (without
// exec) has no copy of the thread and makes its own.
struct Starter {
    std::mutex lock;
    std::condition_variable asked;
    std::condition_variable done;
    // The start asked for, and its outcome.
    ChildPlan* plan = nullptr;
    char* stack_top = nullptr;
    pid_t pid = -1;
    int error = 0;
    bool finished = false;

    void serve() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            asked.wait(guard, [this] { return plan != nullptr && !finished; });
            pid = clone_child(*plan, stack_top, error);
            finished = true;
            done.notify_all();
        }
    }
};

std::mutex g_starter_made;
Starter* g_starter = nullptr;            // guarded by g_starter_made
std::atomic<pid_t> g_starter_process{0}; // the process g_starter serves
std::mutex g_starter_turn;               // one start at a time

// A forked process has none of its parent's threads, and the locks may
// have been held by one of them: it starts afresh, without a starter.
void forget_starter_after_fork() {
    new (&g_starter_made) std::mutex();
    new (&g_starter_turn) std::mutex();
    g_starter = nullptr;
    g_starter_process.store(0, std::memory_order_relaxed);
}

// This process's starter thread, made on first use; null, with the
// reason in error, when no thread can be made (tried again at the next
// start).
Starter* starter(int& error) {
    const pid_t self = ::getpid();
    if (g_starter_process.load(std::memory_order_acquire) == self)
        return g_starter;
    static const int registered = ::pthread_atfork(nullptr, nullptr, forget_starter_after_fork);
    (void)registered;
    std::lock_guard<std::mutex> guard(g_starter_made);
    if (g_starter_process.load(std::memory_order_relaxed) != self) {
        auto made = std::make_unique<Starter>();
        sigset_t all, previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            std::thread([serving = made.get()] { serving->serve(); }).detach();
        } catch (const std::system_error& failure) {
            ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            error = failure.code().value() != 0 ? failure.code().value() : EAGAIN;
            return nullptr;
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        g_starter = made.release();
        g_starter_process.store(self, std::memory_order_release);
    }
    return g_starter;
}

// Starts the child from the starter thread when it must end with this
// process, else from the calling thread. A child that must end with this
// process is never started from the calling thread, which may end first.
pid_t start_child(ChildPlan& plan, char* stack_top, int& error) {
    if (plan.setup->parent_death_signal == 0)
        return clone_child(plan, stack_top, error);
    Starter* thread = starter(error);
    if (thread == nullptr)
        return -1;
    std::lock_guard<std::mutex> turn(g_starter_turn);
    std::unique_lock<std::mutex> guard(thread->lock);
    thread->plan = &plan;
    thread->stack_top = stack_top;
    thread->finished = false;
    thread->asked.notify_one();
    thread->done.wait(guard, [thread] { return thread->finished; });
    thread->plan = nullptr;
    error = thread->error;
    return thread->pid;
}

// Prepares the plan and starts the child; for a held start (go and report
// not -1) the child waits for go and reports on report. -1 with errno
// when the child could not be made or, for a start that is not held, the
// program could not be run.
pid_t start(const std::vector<std::string>& argv, const ChildSetup& setup, int go, int report) {
    if (argv.empty() || argv[0].empty()) {
        errno = EINVAL;
        return -1;
    }
    // Everything the child needs is prepared before it starts: between the
    // start and the exec only async-signal-safe calls are made.
    std::vector<char*> words;
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    // The child's environment: ours, with TMPDIR replaced when asked.
    std::vector<std::string> settings;
    if (!setup.temp_folder.empty()) {
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
            if (std::strncmp(*entry, "TMPDIR=", 7) != 0)
                settings.emplace_back(*entry);
        settings.push_back("TMPDIR=" + setup.temp_folder);
    }
    std::vector<char*> environment;
    for (std::string& entry : settings)
        environment.push_back(entry.data());
    environment.push_back(nullptr);

    // The kept descriptors in order, each once; the standard ones are set
    // up apart.
    std::vector<int> kept;
    for (const int fd : setup.kept_descriptors)
        if (fd > STDERR_FILENO)
            kept.push_back(fd);
    for (const int fd : {go, report})
        if (fd >= 0)
            kept.push_back(fd);
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

    ChildPlan plan;
    plan.kept = kept.data();
    plan.kept_count = kept.size();
    plan.parent = ::getpid();
    plan.words = words.data();
    plan.environment = setup.temp_folder.empty() ? environ : environment.data();
    plan.setup = &setup;
    plan.memory.rlim_cur = plan.memory.rlim_max = rlim_t(setup.address_space);
    plan.go = go;
    plan.report = report;
    struct rlimit files;
    plan.limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                     ? int(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                     : 1 << 16;

    // The child shares this process's memory until its exec instead of
    // getting a copy of it (as fork gives): copying the page tables of a
    // large process takes long under its memory lock, and afterwards every
    // thread's first write to each page faults. This thread waits until the
    // child has run the program or failed; the child has a stack of its own.
    // A held child cannot share it (this process goes on meanwhile) and
    // gets a copy.
    constexpr std::size_t kStackSize = 256 * 1024;
    void* stack = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return -1;
    int clone_error = 0;
    const pid_t pid = start_child(plan, static_cast<char*>(stack) + kStackSize, clone_error);
    ::munmap(stack, kStackSize);
    if (pid < 0) {
        errno = clone_error;
        return -1;
    }
    if (plan.failure == 0)
        return pid; // the program runs (or, held, waits)
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    errno = plan.failure;
    return -1;
}

void close_if_open(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

pid_t spawn_child(const std::vector<std::string>& argv, const ChildSetup& setup) {
    return start(argv, setup, -1, -1);
}

HeldChild spawn_held_child(const std::vector<std::string>& argv, const ChildSetup& setup) {
    HeldChild held;
    // Both pipes above the standard descriptors, where the child's own
    // placements cannot reach them; close-on-exec, so that the report pipe
    // closes without a word when the program runs.
    int go[2] = {-1, -1}, report[2] = {-1, -1};
    if (::pipe2(go, O_CLOEXEC) != 0)
        return held;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(go[0]);
        ::close(go[1]);
        errno = error;
        return held;
    }
    for (int* fd : {&go[0], &report[1]})
        if (*fd <= STDERR_FILENO) {
            const int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            ::close(*fd);
            *fd = moved;
        }
    int error = 0;
    pid_t pid = -1;
    if (go[0] >= 0 && report[1] >= 0) {
        pid = start(argv, setup, go[0], report[1]);
        error = errno;
    } else {
        error = EMFILE;
    }
    ::close(go[0]);
    close_if_open(report[1]);
    if (pid < 0) {
        ::close(go[1]);
        ::close(report[0]);
        errno = error;
        return held;
    }
    held.pid = pid;
    held.go = go[1];
    held.report = report[0];
    return held;
}

pid_t release_child(HeldChild& child) {
    if (child.pid < 0) {
        errno = ESRCH;
        return -1;
    }
    const char go = 'g';
    ssize_t sent;
    while ((sent = write_without_sigpipe(child.go, &go, 1)) < 0 && errno == EINTR) {
    }
    close_if_open(child.go);
    // The report pipe closes at the exec; a failure before it comes as the
    // errno, and a child that ended at once without a word (its parent-death
    // check, a go it never read) as ESRCH.
    int failure = 0;
    std::size_t got = 0;
    while (got < sizeof failure) {
        const ssize_t n =
            ::read(child.report, reinterpret_cast<char*>(&failure) + got, sizeof failure - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    close_if_open(child.report);
    const pid_t pid = std::exchange(child.pid, -1);
    if (got == 0 && sent == 1)
        return pid;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    errno = got == sizeof failure && failure != 0 ? failure : ESRCH;
    return -1;
}

void abandon_child(HeldChild& child) {
    // Without its go the child ends by itself before its program.
    close_if_open(child.go);
    close_if_open(child.report);
    if (child.pid < 0)
        return;
    const pid_t pid = std::exchange(child.pid, -1);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool limit_processor_time(pid_t pid, std::chrono::seconds more, bool keep_lower) noexcept {
    clockid_t clock = CLOCK_PROCESS_CPUTIME_ID;
    if (pid != 0) {
        const int error = ::clock_getcpuclockid(pid, &clock);
        if (error != 0) {
            errno = error;
            return false;
        }
    }
    struct timespec used = {};
    struct rlimit limit = {};
    if (sys(SYS_clock_gettime, clock, long(&used)) != 0 ||
        sys(SYS_prlimit64, pid, RLIMIT_CPU, 0, long(&limit)) != 0)
        return false;
    // Whole seconds, to the nearest: a child that has not run its program yet
    // has used next to nothing, and gets `more` itself.
    const rlim_t spent = rlim_t(used.tv_sec) + (used.tv_nsec >= 500000000 ? 1 : 0);
    const rlim_t allowed = more.count() > 0 ? rlim_t(more.count()) : 0;
    rlim_t wanted = allowed > limit.rlim_max - std::min(spent, limit.rlim_max) ? limit.rlim_max
                                                                               : spent + allowed;
    wanted = std::min(wanted, limit.rlim_max);
    if (keep_lower && limit.rlim_cur < wanted)
        return true;
    limit.rlim_cur = wanted;
    return sys(SYS_prlimit64, pid, RLIMIT_CPU, long(&limit), 0) == 0;
}

ssize_t write_without_sigpipe(int fd, const char* bytes, std::size_t count) {
    // The signal is blocked for this thread, and the one this write raised
    // is taken off the pending set before the mask is restored.
    sigset_t pipe_set;
    sigset_t previous;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &previous);
    const ssize_t written = ::write(fd, bytes, count);
    const int error = errno;
    if (written < 0 && error == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

} // namespace tsu::process
