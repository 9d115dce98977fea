// A job whose body waits (interruptibly) until the test releases it, and a
// wait for a condition that other threads make true.
#pragma once

#include "app/TSAsyncJob.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace apptest {

class GateJob : public TSAsyncJob {
  public:
    explicit GateJob(Completion completion) : TSAsyncJob(std::move(completion)) {}
    void do_run() override {
        started = true;
        while (!released) {
            boost::this_thread::interruption_point();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ran = true;
    }
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
    std::atomic<bool> ran{false};
};

// Up to five seconds.
inline void waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(done());
}

} // namespace apptest
