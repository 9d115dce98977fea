// A layout application as the remote control reaches it on this system: a
// Unix socket that takes one command frame per connection (32-bit code,
// 32-bit length, both big-endian, then the payload) and answers one byte.
// It records what arrives, and can stall (hold the answer until let go) or
// refuse (close without an answer).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LayoutAppPeer {
  public:
    enum class Mode { Acknowledge, Stall, Refuse };
    struct Frame {
        std::uint32_t code = 0;
        std::string payload;
    };

    // Listens on the path (an old socket there is replaced).
    explicit LayoutAppPeer(std::string socketPath, Mode mode = Mode::Acknowledge);
    ~LayoutAppPeer();
    LayoutAppPeer(const LayoutAppPeer&) = delete;
    LayoutAppPeer& operator=(const LayoutAppPeer&) = delete;

    bool listening() const { return listener_ >= 0; }
    void setMode(Mode mode);
    // Ends a stall: held answers are sent.
    void letGo();
    std::vector<Frame> frames() const;
    // Waits until this many frames have arrived; false when the time ran out.
    bool waitForFrames(std::size_t count, std::chrono::milliseconds limit) const;

  private:
    void serve();
    void answer(int connection);

    std::string path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Mode mode_;
    bool stopping_ = false;
    std::vector<Frame> frames_;
    std::vector<int> held_;
    std::thread thread_;
};
