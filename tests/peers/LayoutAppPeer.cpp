/*
 * Takes one connection at a time on a background thread, reading its frame and then answering,
 * closing or holding it. The mode, the recorded frames and the held connections are shared with
 * the test's thread under one mutex. The poll has no time limit, so the destructor wakes the
 * thread through a pipe before joining it.
 */
#include "peers/LayoutAppPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// Reads exactly n bytes; false at the end or on an error.
bool readAll(int fd, char* out, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, out, n);
        if (got <= 0)
            return false;
        out += got;
        n -= std::size_t(got);
    }
    return true;
}

// The cast to an unsigned byte keeps values from 0x80 up from spreading sign bits over the higher
// bytes; 00 00 01 02 gives 258.
std::uint32_t bigEndian(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | std::uint8_t(bytes[i]);
    return value;
}

} // namespace

LayoutAppPeer::LayoutAppPeer(std::string socketPath, Mode mode)
    : path_(std::move(socketPath)), mode_(mode) {
    ::unlink(path_.c_str());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the copy below includes. On any
    // failure in this constructor listener_ stays or becomes -1 and no thread starts.
    if (path_.size() >= sizeof address.sun_path || ::pipe(wake_) != 0)
        return;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
        return;
    }
    thread_ = std::thread([this] { serve(); });
}

LayoutAppPeer::~LayoutAppPeer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    if (wake_[1] >= 0)
        (void)::write(wake_[1], "x", 1);
    if (thread_.joinable())
        thread_.join();
    // The serving thread has ended by now, so held_ can be read without the lock.
    for (const int connection : held_)
        ::close(connection);
    for (const int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
    ::unlink(path_.c_str());
}

void LayoutAppPeer::setMode(Mode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
}

void LayoutAppPeer::letGo() {
    std::vector<int> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Mode and list change under one lock, so a stalled frame is either in the swapped list or
        // meets the new mode and is answered at once.
        mode_ = Mode::Acknowledge;
        held.swap(held_);
    }
    for (const int connection : held) {
        (void)::send(connection, "\x01", 1, MSG_NOSIGNAL);
        ::close(connection);
    }
}

std::vector<LayoutAppPeer::Frame> LayoutAppPeer::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

bool LayoutAppPeer::waitForFrames(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return frames_.size() >= count; });
}

void LayoutAppPeer::answer(int connection) {
    Mode mode;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mode = mode_;
    }
    if (mode == Mode::Refuse) {
        ::close(connection);
        return;
    }
    char head[8];
    Frame frame;
    if (!readAll(connection, head, sizeof head)) {
        ::close(connection);
        return;
    }
    frame.code = bigEndian(head);
    const std::uint32_t length = bigEndian(head + 4);
    // Caps the allocation at 16 MiB whatever the header claims: a length of 16777217 exceeds the
    // resized payload by one, so the connection closes and no frame is recorded.
    frame.payload.resize(std::min<std::uint32_t>(length, 1u << 24));
    if (length > frame.payload.size() ||
        !readAll(connection, frame.payload.data(), frame.payload.size())) {
        ::close(connection);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(std::move(frame));
        // The mode is read again because it may have changed while the frame came in. Setting
        // connection to -1 leaves it to held_, so the code below neither answers nor closes it.
        if (mode_ == Mode::Stall) {
            held_.push_back(connection);
            connection = -1;
        }
    }
    changed_.notify_all();
    if (connection >= 0) {
        (void)::send(connection, "\x01", 1, MSG_NOSIGNAL);
        ::close(connection);
    }
}

void LayoutAppPeer::serve() {
    for (;;) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0)
            continue;
        if (entries[1].revents != 0)
            return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            answer(connection);
    }
}
