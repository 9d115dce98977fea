// The check every row of a FileSwappedAtOpen table makes of one reader in
// the test's own process: the file written as content, then read through
// path (the file itself, and a symbolic link to it), is accepted; with a
// named pipe put in place of it at the moment the process opens path
// (pipe_at_open.h), the reader returns within a generous ceiling, did open
// path (the pipe is there), and gives its refusal. read answers "" when it
// accepted the file, else its refusal. A reader that never follows a link
// (a folder copy leaves links out) is checked on the file alone.
#pragma once

#include "pipe_at_open.h"
#include "pipe_watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

namespace testsupport {

inline void expectPipeAtOpenRefused(const std::string& folder, const std::string& name,
                                    const std::string& content,
                                    const std::function<std::string(const std::string&)>& read,
                                    const std::function<std::string(const std::string&)>& refusal,
                                    bool alsoThroughLink = true) {
    // A ceiling for a refusal that should come at once: generous, so that a
    // busy machine never fails it; a read stuck on the pipe ends there.
    constexpr auto kCeiling = std::chrono::seconds(20);
    const std::string file = folder + "/" + name;
    for (const bool throughLink : {false, true}) {
        if (throughLink && !alsoThroughLink)
            break;
        SCOPED_TRACE(throughLink ? "through a link" : "the file");
        const std::string path = throughLink ? folder + "/link-" + name : file;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        if (throughLink)
            ASSERT_EQ(::symlink(file.c_str(), path.c_str()), 0);
        ASSERT_EQ(read(path), "");

        std::string refused;
        {
            PipeAtOpen swap(path);
            EXPECT_TRUE(returnsWithin(kCeiling, path, [&] { refused = read(path); }))
                << "waited on the pipe";
            ASSERT_TRUE(swap.swapped()) << "the reader did not open " << path;
            ASSERT_TRUE(swap.swapWorked());
        }
        EXPECT_EQ(refused, refusal(path));
        ::unlink(path.c_str());
        ::unlink(file.c_str());
    }
}

} // namespace testsupport
