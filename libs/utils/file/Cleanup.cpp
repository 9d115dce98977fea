#include "utils/file/Cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>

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

void run_callbacks(int reason) {
    for (CleanupNode* node = g_head.load(std::memory_order_acquire); node != nullptr;
         node = node->next.load(std::memory_order_acquire))
        node->callback(reason);
}

extern "C" void cleanup_signal_handler(int signal_number) {
    cleanup_on_signal(signal_number);
}

extern "C" void cleanup_atexit_hook() {
    cleanup_run_at_exit();
}

void install_handlers() {
    struct sigaction action = {};
    action.sa_handler = cleanup_signal_handler;
    sigemptyset(&action.sa_mask);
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
    if (g_tail == nullptr) {
        install_handlers();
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
