/*
 * Turns calls on a channel into commands that one worker thread sends to a layout application over
 * Unix sockets. A command gets a queue code and a copy of the current target and is pushed; the
 * worker pops it, and LayoutTarget::deliver picks the socket and the wire code. Callers learn only
 * whether a command was queued, since a failed delivery shows up just in the log. One mutex guards
 * the deque and the stop flag, and one condition variable serves the worker, waiting callers and
 * shutdown.
 */
#include "plugins/URemoteProcess.h"

#include "utils/log/Logger.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

const char* const InDesign::ApplicationID = "InDesign.Application";

namespace {

// Two digits per byte, high half first: the byte 0x1F becomes "1F".
std::string hexText(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        text.push_back(kDigits[(std::uint8_t(byte) >> 4) & 0xF]);
        text.push_back(kDigits[std::uint8_t(byte) & 0xF]);
    }
    return text;
}

// The first line of a small file, at most limit bytes.
std::string readHead(const std::string& path, std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    std::string text(limit, '\0');
    file.read(text.data(), std::streamsize(limit));
    // Shrinks the text to what was read, so a file that cannot be opened, such as that of a
    // process just ended, gives an empty string.
    text.resize(std::size_t(file.gcount()));
    return text;
}

} // namespace

URemoteProcess::~URemoteProcess() = default;

// Must know the same queue codes as windowDataCode: deliver rejects a command on a 0 from here and
// does not check the window code again.
std::uint32_t remote::dispatchIdentifier(int queueCode) {
    switch (queueCode) {
    case kActivate:
        return kActivateId;
    case kSave:
        return kSaveDetails;
    case kExport:
        return kStartExport;
    case kDisT:
        return kDisTId;
    case kCreate:
        return kCreateLayout;
    default:
        return 0;
    }
}

std::uint32_t remote::windowDataCode(int queueCode) {
    switch (queueCode) {
    case kActivate:
        return 42609;
    case kSave:
        return 23262;
    case kExport:
        return 59655;
    case kDisT:
        return 53596;
    case kCreate:
        return 23293;
    default:
        return 0;
    }
}

void URemoteProcess::setRemoteApplication(const std::string& application) {
    target_.application = application;
}

void URemoteProcess::setRemoteWindow(std::int64_t window) {
    target_.window = window;
}

bool URemoteProcess::hasNoRemoteTarget() const {
    return target_.empty();
}

void URemoteProcess::releaseRemoteApplication() {
    // Queued commands carry their own target, so clearing it does not redirect them; the last one
    // may still be in delivery when this returns.
    waitUntilDelivered();
    target_ = RemoteTarget();
}

bool URemoteProcess::queueActivate() {
    if (target_.empty()) {
        TS_LOG_WARN("URemoteProcess::queueActivate") << "no layout application chosen; dropped";
        return false;
    }
    return enqueue({remote::kActivate, std::string(), target_});
}

bool URemoteProcess::sendRemoteCommand(std::uint32_t code, const std::string& payload) {
    int queueCode = 0;
    switch (code) {
    case remote::kStartExport:
        queueCode = remote::kExport;
        break;
    case remote::kCreateLayout:
        queueCode = remote::kCreate;
        break;
    case remote::kSaveDetails:
        queueCode = remote::kSave;
        break;
    // The activate and DisT codes end here as well, without a log line.
    default:
        return false;
    }
    // A command without a target reaches nobody; it is dropped here rather
    // than queued.
    if (target_.empty()) {
        TS_LOG_WARN("URemoteProcess::sendRemoteCommand")
            << "no layout application chosen; command " << queueCode << " dropped";
        return false;
    }
    // The activation goes first, and when it is refused the command itself is not tried. If only
    // the second push fails, the answer is false although the activation stays queued.
    if (!enqueue({remote::kActivate, std::string(), target_}))
        return false;
    return enqueue({queueCode, hexText(payload), target_});
}

// ---- the queue ----------------------------------------------------------------------

RemoteCommandQueue::RemoteCommandQueue(Delivery delivery)
    : delivery_(std::move(delivery)), worker_([this] { run(); }) {}

// Sets the flag and empties the queue under the lock, then wakes the worker and any waiting
// callers. The join lasts until the command in hand has been delivered or has failed.
RemoteCommandQueue::~RemoteCommandQueue() {
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        dropped = queue_.size();
        queue_.clear();
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
    if (dropped != 0)
        TS_LOG_WARN("RemoteCommandQueue") << dropped << " commands not delivered at stop";
}

bool RemoteCommandQueue::push(RemoteCommand command) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return false;
        queue_.push_back(std::move(command));
    }
    // Wakes all, because callers of waitUntilEmpty wait on the same condition variable and a
    // single wake-up could reach one of them instead of the worker.
    changed_.notify_all();
    return true;
}

void RemoteCommandQueue::waitUntilEmpty() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Stopping ends the wait too, so a caller is not left behind at shutdown.
    changed_.wait(lock, [this] { return queue_.empty() || stopping_; });
}

// The constructor starts this thread while initialising worker_, which must therefore stay the
// last member declared, after everything used here.
void RemoteCommandQueue::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        // Moved out before unlocking, since push may change the deque during the delivery.
        RemoteCommand command = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        changed_.notify_all(); // lets waitUntilEmpty see the queue emptied
        // An exception that left the thread function would terminate the process; caught here, it
        // costs one command and the worker goes on.
        try {
            delivery_(command);
        } catch (const std::exception& e) {
            TS_LOG_WARN("RemoteCommandQueue") << "delivery failed: " << e.what();
        } catch (...) {
            TS_LOG_WARN("RemoteCommandQueue") << "delivery failed";
        }
        lock.lock();
    }
}

// ---- the layout applications over sockets -------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// A deadline already passed gives 0, which makes poll look once without waiting. The cap of 60000
// keeps the value within int.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 60000));
}

// Waits for the events until the deadline; false when it passed first.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    // After an interrupting signal the time left is worked out afresh, so signals do not prolong
    // the wait. An error or hang-up also counts as ready and shows in the next socket call.
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A socket of this user at the path (not followed through a link).
bool isOwnSocket(const std::string& path) {
    struct stat entry {};
    return ::lstat(path.c_str(), &entry) == 0 && S_ISSOCK(entry.st_mode) &&
           entry.st_uid == ::getuid();
}

// Closes the socket on every way out of send, so the early returns there need no cleanup.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The code 0x61637476 goes out as the bytes 61 63 74 76, which read "actv".
void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xFF));
}

// The text as UTF-16LE: each (ASCII) character and a zero byte.
std::string utf16le(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// No permission bit may be set for group or others: 0700 passes and 0750 does not. As lstat is
// used, a link to a folder fails.
bool isPrivateFolder(const std::string& folder) {
    struct stat entry {};
    return ::lstat(folder.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode) &&
           entry.st_uid == ::getuid() && (entry.st_mode & 077) == 0;
}

} // namespace

LayoutTarget::LayoutTarget(std::string folder, std::chrono::milliseconds limit)
    : folder_(std::move(folder)), limit_(limit) {}

std::string LayoutTarget::windowSocket(std::int64_t window) const {
    return folder_ + "/layout-window-" + std::to_string(window) + ".sock";
}

std::int64_t LayoutTarget::onlyWindow() const {
    if (folder_.empty())
        return 0;
    DIR* folder = ::opendir(folder_.c_str());
    if (folder == nullptr)
        return 0;
    std::int64_t found = 0;
    int count = 0;
    constexpr std::string_view kPrefix = "layout-window-", kSuffix = ".sock";
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        // At least one character must stand between prefix and suffix, which also keeps the
        // subtraction below from wrapping. "layout-window-12.sock" has 21 characters, leaving 21 -
        // 14 - 5 = 2 for "12".
        if (name.size() <= kPrefix.size() + kSuffix.size() ||
            name.substr(0, kPrefix.size()) != kPrefix ||
            name.substr(name.size() - kSuffix.size()) != kSuffix)
            continue;
        const std::string number(
            name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
        char* end = nullptr;
        // strtoll reports overflow only through errno, which a success does not reset. The end
        // check refuses names such as "12a", and 0 is refused because it stands for no window.
        errno = 0;
        const long long window = std::strtoll(number.c_str(), &end, 10);
        if (errno != 0 || end != number.c_str() + number.size() || window == 0 ||
            !isOwnSocket(folder_ + "/" + std::string(name)))
            continue;
        found = window;
        ++count;
    }
    ::closedir(folder);
    return count == 1 ? found : 0;
}

// Runs connect, write and acknowledgement against one deadline fixed at the start, so a slow step
// leaves less time for the next.
bool LayoutTarget::send(const std::string& socketPath, std::uint32_t code,
                        const std::string& payload) const {
    const Clock::time_point deadline = Clock::now() + limit_;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path exactly as long as sun_path is refused too, because the copy below includes the
    // terminating zero.
    if (folder_.empty() || socketPath.size() >= sizeof address.sun_path ||
        !isOwnSocket(socketPath)) {
        TS_LOG_WARN("LayoutTarget") << "no layout application listens on " << socketPath;
        return false;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Non-blocking, so that no call can outlast the deadline; the waiting is done in waitFor.
    const Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0)
        return false;
    // A listener whose backlog is full answers EAGAIN: try again until the
    // deadline.
    for (;;) {
        if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        if (errno == EINTR)
            continue;
        // Becoming writable only means that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t size = sizeof error;
            if (!waitFor(socket.fd, POLLOUT, deadline) ||
                ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
                TS_LOG_WARN("LayoutTarget") << "cannot connect to " << socketPath;
                return false;
            }
            break;
        }
        // No connection is pending after EAGAIN, so there is nothing to poll for and a short sleep
        // spaces the attempts.
        if (errno == EAGAIN && millisecondsLeft(deadline) > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        TS_LOG_WARN("LayoutTarget")
            << "cannot connect to " << socketPath << ": " << std::strerror(errno);
        return false;
    }
    // An activation for the automation object has no payload and is 8 bytes long: the code and a
    // zero length.
    std::string frame;
    appendBigEndian(frame, code);
    appendBigEndian(frame, std::uint32_t(payload.size()));
    frame += payload;
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // May take only part of the frame, hence the running offset. MSG_NOSIGNAL turns a closed
        // peer into an error instead of a SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(socket.fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            waitFor(socket.fd, POLLOUT, deadline))
            continue;
        TS_LOG_WARN("LayoutTarget") << "command not sent to " << socketPath;
        return false;
    }
    char acknowledgement = 0;
    for (;;) {
        if (!waitFor(socket.fd, POLLIN, deadline)) {
            TS_LOG_WARN("LayoutTarget") << "no answer from " << socketPath << " in time";
            return false;
        }
        // Any byte counts as the acknowledgement, as its value is not looked at; 0 means the peer
        // closed the connection.
        const ssize_t n = ::recv(socket.fd, &acknowledgement, 1, 0);
        if (n == 1)
            return true;
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        TS_LOG_WARN("LayoutTarget") << socketPath << " closed without an answer";
        return false;
    }
}

// An application in the target takes precedence: it gets the command, and a window named with it
// gets only an activation, whose failure does not change the answer. A window alone gets the
// command itself.
bool LayoutTarget::deliver(const RemoteCommand& command) const {
    const std::uint32_t identifier = remote::dispatchIdentifier(command.queueCode);
    if (identifier == 0)
        return false;
    if (!command.target.application.empty()) {
        // The automation object: a fresh connection for every command.
        const bool delivered =
            send(folder_ + "/" + kAutomationSocket, identifier, command.hexPayload);
        if (!delivered)
            TS_LOG_WARN("LayoutTarget") << "command " << command.queueCode << " for "
                                        << command.target.application << " not delivered";
        // The window named with the application comes to the front, whether
        // the application took the command or not.
        if (command.target.window != 0 &&
            !send(windowSocket(command.target.window), remote::windowDataCode(remote::kActivate),
                  std::string()))
            TS_LOG_WARN("LayoutTarget")
                << "window " << command.target.window << " not brought to the front";
        return delivered;
    }
    if (command.target.window != 0) {
        // The text doubles twice on this way: a payload of 3 bytes is 6 hex digits and 12 bytes in
        // the frame.
        const bool delivered =
            send(windowSocket(command.target.window), remote::windowDataCode(command.queueCode),
                 utf16le(command.hexPayload));
        if (!delivered)
            TS_LOG_WARN("LayoutTarget") << "command " << command.queueCode << " for window "
                                        << command.target.window << " not delivered";
        return delivered;
    }
    return false;
}

std::string remoteRuntimeFolder() {
    // An unset, empty or relative value is passed over, as is a folder that others may enter.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime == '/' && isPrivateFolder(runtime))
        return runtime;
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = temporary && *temporary == '/' ? temporary : "/tmp";
    const std::string folder = base + "/tessarin-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // The folder may have existed before, with another owner or wider permissions, so it is
    // checked even after mkdir. With an empty result send refuses every command and onlyWindow
    // answers 0.
    return isPrivateFolder(folder) ? folder : std::string();
}

// Lists up to two names per process. Processes may end during the walk; their files then read as
// empty and add nothing.
std::vector<std::string> processNamesUnder(const std::string& procFolder) {
    std::vector<std::string> names;
    DIR* folder = ::opendir(procFolder.c_str());
    if (folder == nullptr)
        return names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(),
                                        [](char c) { return std::isdigit(std::uint8_t(c)); }))
            continue;
        const std::string base = procFolder + "/" + pid;
        std::string comm = readHead(base + "/comm", 256);
        if (const auto end = comm.find('\n'); end != std::string::npos)
            comm.resize(end);
        if (!comm.empty())
            names.push_back(comm);
        // argv[0] up to its NUL; its last part after '/' or '\'.
        std::string first = readHead(base + "/cmdline", 4096);
        // Without a NUL find gives npos, and min then keeps the whole text.
        first.resize(std::min(first.find('\0'), first.size()));
        const auto slash = first.find_last_of("/\\");
        // "C:\Apps\layout.exe" becomes "layout.exe".
        if (slash != std::string::npos)
            first.erase(0, slash + 1);
        // Linux cuts comm to 15 characters, so a longer name is listed both cut and whole, while
        // equal names are listed once.
        if (!first.empty() && first != comm)
            names.push_back(first);
    }
    ::closedir(folder);
    return names;
}

ProcessRemoteChannel::ProcessRemoteChannel() : ProcessRemoteChannel(remoteRuntimeFolder()) {}

// layout_ must stay declared before queue_: members are destroyed in reverse, so the worker that
// uses layout_ is joined while it still exists.
ProcessRemoteChannel::ProcessRemoteChannel(std::string folder, std::chrono::milliseconds limit)
    : layout_(std::move(folder), limit),
      queue_([this](const RemoteCommand& command) { layout_.deliver(command); }) {}

ProcessRemoteChannel::~ProcessRemoteChannel() = default;

std::vector<std::string> ProcessRemoteChannel::runningExecutables() {
    return processNamesUnder("/proc");
}

// The plug-in window is the only window socket of this user in the runtime
// folder.
std::int64_t ProcessRemoteChannel::findWindow(const std::string&, const std::string&) {
    // Both arguments are ignored, so several open windows give 0 rather than a choice by title.
    return layout_.onlyWindow();
}

bool ProcessRemoteChannel::enqueue(const RemoteCommand& command) {
    return queue_.push(command);
}

void ProcessRemoteChannel::waitUntilDelivered() {
    queue_.waitUntilEmpty();
}
