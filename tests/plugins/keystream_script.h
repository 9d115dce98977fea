// Runs tests/data/keystream/keystream.py, the key-stream writer and reader
// that shares no code with ours: its output bytes, with the given bytes on
// its standard input. A script that does not run fails the test.
#pragma once

#include "utils/process/SpawnChild.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace keystreamscript {

inline std::string run(std::vector<std::string> arguments, const std::string& input = {}) {
    const std::string script = TS_TEST_DATA_DIR "/keystream/keystream.py";
    arguments.insert(arguments.begin(), {"/usr/bin/python3", script});
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    tsu::process::ChildSetup setup;
    setup.input = in[0];
    setup.output = out[1];
    setup.error = STDERR_FILENO;
    const pid_t child = tsu::process::spawn_child(arguments, setup);
    if (child < 0) {
        ADD_FAILURE() << "keystream.py did not start";
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        return {};
    }
    ::close(in[0]);
    ::close(out[1]);
    std::thread feed([&] {
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::close(in[1]);
    });
    std::string output;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, std::size_t(n));
    }
    ::close(out[0]);
    feed.join();
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "keystream.py failed";
    return output;
}

// The named stream as the script writes it.
inline std::string written(const std::string& name, const std::string& argument = {}) {
    std::vector<std::string> arguments{"write", name};
    if (!argument.empty())
        arguments.push_back(argument);
    const std::string bytes = run(arguments);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// The stream as the script reads it, in JSON.
inline std::string decoded(const std::string& bytes) {
    return run({"decode"}, bytes);
}

} // namespace keystreamscript
