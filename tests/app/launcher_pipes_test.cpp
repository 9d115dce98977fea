// The launcher's FIFOs are taken only while a launcher holds them: a set
// left over from an ended launcher is skipped at once instead of blocking
// start-up.
#include "app/LauncherPipes.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using apptest::Scratch;

constexpr long kPid = 4242;

void makeFifos(const Scratch& scratch) {
    for (const char* name : {"cin", "cout", "cerr"})
        ASSERT_EQ(::mkfifo(scratch.file(std::to_string(kPid) + name).c_str(), 0600), 0);
}

TEST(LauncherPipes, StaleFifosDoNotBlock) {
    Scratch scratch;
    makeFifos(scratch);
    LauncherPipes pipes;
    // Nobody reads "cout": a blocking open would wait here for ever.
    EXPECT_FALSE(openLauncherPipes(scratch.path(), kPid, pipes));
    EXPECT_EQ(pipes.in, -1);
    EXPECT_EQ(pipes.out, -1);
}

TEST(LauncherPipes, MissingOrNonFifoPipesAreSkipped) {
    Scratch scratch;
    LauncherPipes pipes;
    EXPECT_FALSE(openLauncherPipes(scratch.path(), kPid, pipes));
    for (const char* name : {"cin", "cout", "cerr"})
        scratch.write(std::to_string(kPid) + name, "plain file");
    EXPECT_FALSE(openLauncherPipes(scratch.path(), kPid, pipes));
}

TEST(LauncherPipes, ALiveLauncherGetsTheStreams) {
    Scratch scratch;
    makeFifos(scratch);
    // The launcher's ends: it reads output and error, writes input.
    const int out =
        ::open(scratch.file(std::to_string(kPid) + "cout").c_str(), O_RDONLY | O_NONBLOCK);
    const int err =
        ::open(scratch.file(std::to_string(kPid) + "cerr").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);
    LauncherPipes pipes;
    ASSERT_TRUE(openLauncherPipes(scratch.path(), kPid, pipes));
    const int in = ::open(scratch.file(std::to_string(kPid) + "cin").c_str(), O_WRONLY);
    ASSERT_GE(in, 0);

    ASSERT_EQ(::write(pipes.out, "report", 6), 6);
    char buffer[16] = {};
    EXPECT_EQ(::read(out, buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "report");
    ASSERT_EQ(::write(in, "y\n", 2), 2);
    EXPECT_EQ(::read(pipes.in, buffer, sizeof buffer), 2); // blocking again once open

    closeLauncherPipes(pipes);
    for (int fd : {in, out, err})
        ::close(fd);
}

} // namespace
