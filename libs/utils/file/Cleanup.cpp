#include "utils/file/Cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace {

// The list is a chain of nodes that is only ever appended to, so a signal
// handler can walk it without a lock while another thread registers.
struct CleanupNode {
    CleanupCallback callback;
    std::atomic<CleanupNode*> next{nullptr};
};

std::atomic<CleanupNode*> g_head{nullptr};
CleanupNode* g_tail = nullptr; // guarded by g_register_mutex
std::mutex g_register_mutex;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGSEGV, SIGABRT, SIGQUIT};

// Set once a program asked for stop requests to end the process.
std::atomic<bool> g_stop_ends_process{false};
// Set once a signal has begun to end the process.
std::atomic<bool> g_process_ending{false};
// The pipe the first stop request is handed to (-1: none), and whether it
// has been handed one.
std::atomic<int> g_stop_forward_fd{-1};
std::atomic<bool> g_stop_forwarded{false};
bool g_handlers_installed = false; // guarded by g_register_mutex

// Held child process groups: 0 marks a free slot.
constexpr int kChildGroupSlots = 32;
std::atomic<pid_t> g_child_groups[kChildGroupSlots];

// Held pending files. A slot is free (0), being filled (1), held (2) or
// taken by the clean-up (3); only the owner of a state writes the path.
constexpr int kPendingFileSlots = 16;
constexpr std::size_t kPendingPathBytes = 4096;
char g_pending_paths[kPendingFileSlots][kPendingPathBytes];
std::atomic<int> g_pending_state[kPendingFileSlots];

bool is_stop_signal(int signal_number) {
    return signal_number == SIGINT || signal_number == SIGTERM;
}

void run_callbacks(int reason) {
    for (CleanupNode* node = g_head.load(std::memory_order_acquire); node != nullptr;
         node = node->next.load(std::memory_order_acquire))
        node->callback(reason);
}

// Async-signal-safe: kill() only.
void kill_child_groups() {
    for (std::atomic<pid_t>& slot : g_child_groups) {
        const pid_t group = slot.load(std::memory_order_acquire);
        if (group > 0)
            ::kill(-group, SIGKILL);
    }
}

// Async-signal-safe: unlink() only.
void remove_pending_files() {
    for (int i = 0; i < kPendingFileSlots; ++i) {
        int held = 2;
        if (g_pending_state[i].compare_exchange_strong(held, 3, std::memory_order_acq_rel))
            ::unlink(g_pending_paths[i]);
    }
}

// Async-signal-safe: write() only. True when the request was handed on.
bool forward_stop(int signal_number) {
    const int fd = g_stop_forward_fd.load(std::memory_order_acquire);
    if (fd < 0 || g_stop_forwarded.exchange(true, std::memory_order_acq_rel))
        return false;
    const int saved_errno = errno;
    const unsigned char number = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    errno = saved_errno;
    return true;
}

extern "C" void cleanup_signal_handler(int signal_number) {
    const bool stop = is_stop_signal(signal_number);
    if (stop && forward_stop(signal_number))
        return;
    // A stop request after the one handed on ends the process.
    const bool ending_stop = stop && (g_stop_ends_process.load(std::memory_order_acquire) ||
                                      g_stop_forward_fd.load(std::memory_order_acquire) >= 0);
    // An interrupt or termination request that does not end the process
    // leaves the children alone: the job goes on.
    const bool ending = ending_stop || signal_number == SIGSEGV || signal_number == SIGABRT;
    if (ending) {
        g_process_ending.store(true, std::memory_order_seq_cst);
        kill_child_groups();
    }
    cleanup_on_signal(signal_number);
    if (ending)
        remove_pending_files();
    if (ending_stop)
        ::_exit(128 + signal_number);
}

extern "C" void cleanup_atexit_hook() {
    kill_child_groups();
    cleanup_run_at_exit();
    remove_pending_files();
}

// Called with g_register_mutex held.
void install_handlers() {
    if (g_handlers_installed)
        return;
    g_handlers_installed = true;
    struct sigaction action = {};
    action.sa_handler = cleanup_signal_handler;
    sigemptyset(&action.sa_mask);
    // A second stop request waits until the first one's clean-up is done.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    for (int signal_number : kCleanupSignals)
        sigaction(signal_number, &action, nullptr);
    std::atexit(cleanup_atexit_hook);
}

} // namespace

void cleanup_register(CleanupCallback callback) {
    auto* node = new CleanupNode;
    node->callback = callback;
    std::lock_guard<std::mutex> lock(g_register_mutex);
    install_handlers();
    if (g_tail == nullptr) {
        g_head.store(node, std::memory_order_release);
    } else {
        g_tail->next.store(node, std::memory_order_release);
    }
    g_tail = node;
}

void cleanup_run_at_exit() {
    run_callbacks(1);
}

void cleanup_on_signal(int signal_number) {
    int saved_errno = errno;
    run_callbacks(0);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    errno = saved_errno;
}

bool cleanup_process_ending() {
    return g_process_ending.load(std::memory_order_seq_cst);
}

void cleanup_end_process_on_stop_signals() {
    g_stop_ends_process.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(g_register_mutex);
    install_handlers();
}

void cleanup_forward_stop_signals(int fd) {
    g_stop_forward_fd.store(fd, std::memory_order_release);
    std::lock_guard<std::mutex> lock(g_register_mutex);
    install_handlers();
}

int cleanup_hold_child_group(pid_t group) {
    if (group <= 0)
        return -1;
    for (int i = 0; i < kChildGroupSlots; ++i) {
        pid_t free_slot = 0;
        if (g_child_groups[i].compare_exchange_strong(free_slot, group,
                                                      std::memory_order_acq_rel)) {
            std::lock_guard<std::mutex> lock(g_register_mutex);
            install_handlers();
            return i;
        }
    }
    return -1;
}

void cleanup_release_child_group(int slot) {
    if (slot >= 0 && slot < kChildGroupSlots)
        g_child_groups[slot].store(0, std::memory_order_release);
}

int cleanup_hold_pending_file(const char* path) {
    if (path == nullptr)
        return -1;
    const std::size_t length = std::strlen(path);
    if (length == 0 || length >= kPendingPathBytes)
        return -1;
    for (int i = 0; i < kPendingFileSlots; ++i) {
        int free_slot = 0;
        if (!g_pending_state[i].compare_exchange_strong(free_slot, 1, std::memory_order_acq_rel))
            continue;
        std::memcpy(g_pending_paths[i], path, length + 1);
        g_pending_state[i].store(2, std::memory_order_release);
        std::lock_guard<std::mutex> lock(g_register_mutex);
        install_handlers();
        return i;
    }
    return -1;
}

void cleanup_release_pending_file(int slot) {
    if (slot < 0 || slot >= kPendingFileSlots)
        return;
    int held = 2;
    if (g_pending_state[slot].compare_exchange_strong(held, 0, std::memory_order_acq_rel))
        return;
    // The clean-up took it; it is never handed out again in this process.
}
