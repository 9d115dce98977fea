// The tests' second processes (tests/support/child_body.h): a new image of
// the test binary, which shares no memory state with the test process, so
// that a lock another thread of the test holds is not held in the child
// (a forked copy would wait on it for ever), and which gets its arguments
// whole and ends with the body's result.
#include "child_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

std::mutex g_heldByTheTest;

TS_CHILD_BODY(takeTheTestsLock) {
    if (!g_heldByTheTest.try_lock())
        return 1;
    g_heldByTheTest.unlock();
    return 0;
}

// Ends with the number of its first argument when the others are the
// words expected (see the table below).
TS_CHILD_BODY(checkTheArguments) {
    const childbody::Arguments expected{"two words", "", "line\nbreak", "*", "$HOME", "'\""};
    if (arguments.size() != expected.size() + 1 ||
        !std::equal(expected.begin(), expected.end(), arguments.begin() + 1))
        return 2;
    return std::stoi(arguments.at(0));
}

TS_CHILD_BODY(throwFromTheBody) {
    throw std::runtime_error("thrown on purpose");
}

TEST(ChildBody, AChildHoldsNoneOfTheLocksOfTheTestsThreads) {
    std::promise<void> holding;
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard<std::mutex> hold(g_heldByTheTest);
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    const int status = childbody::Run("takeTheTestsLock");
    release.set_value();
    holder.join();
    EXPECT_EQ(childbody::ExitCode(status), 0) << status;
}

TEST(ChildBody, ArgumentsArriveWholeAndTheBodysResultIsTheExitCode) {
    const childbody::Arguments words{"two words", "", "line\nbreak", "*", "$HOME", "'\""};
    struct Case {
        const char* body;
        childbody::Arguments arguments;
        int exitCode; // -1: Start refuses
    };
    const Case cases[] = {
        {"checkTheArguments", {"0"}, 0},
        {"checkTheArguments", {"7"}, 7},
        {"throwFromTheBody", {}, 99},
        {"noSuchBody", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        childbody::Arguments arguments = c.arguments;
        if (std::string(c.body) == "checkTheArguments")
            arguments.insert(arguments.end(), words.begin(), words.end());
        const pid_t pid = childbody::Start(c.body, arguments);
        if (c.exitCode < 0) {
            EXPECT_EQ(pid, -1);
            continue;
        }
        ASSERT_GT(pid, 0);
        EXPECT_EQ(childbody::ExitCode(childbody::Wait(pid)), c.exitCode);
    }
}

} // namespace
