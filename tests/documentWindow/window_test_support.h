// What the document window's tests share: records read from JSON, problems
// added to a report, and serving the job dispatcher and the event loop
// until a condition holds.
#pragma once

#include "app/JobDispatcher.h"
#include "gui_test.h"
#include "utils/record/umessage.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace windowtest {

inline umessage fromJson(const std::string& json) {
    umessage message;
    std::istringstream input(json);
    EXPECT_TRUE(message.read(input)) << json;
    return message;
}

inline void addProblem(umessage& report, const char* kind) {
    umessage problem;
    problem.set_what(ustring(kind));
    report.append_message_copy(ustring("problems"), problem);
}

// Serves the dispatcher's completions and the event loop until done holds;
// bounded (gui_test.h) so that a fault fails the test instead of hanging it.
template <class Done> bool pumpUntil(Done done, int boundMs = testsupport::kGuiWaitMs) {
    return testsupport::waitUntil(
        [&] {
            if (done())
                return true;
            if (JobDispatcher* dispatcher = currentJobDispatcher())
                dispatcher->process_completions();
            return done();
        },
        boundMs);
}

} // namespace windowtest
