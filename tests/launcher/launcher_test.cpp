// tessarin-console over the test child (tests/support/launcher_child.cpp),
// started through a copy of the launcher named "launcher_child-console":
// exit codes, arguments, the three streams, and the refusals.
#include "process_watch.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace launchertest {

namespace fs = std::filesystem;
using pdfroundtrip::RunProgram;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int code = -1;
    std::string out, err;
};

class Launcher : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/launcher-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mScratch = pattern;
        mRuntime = mScratch / "runtime";
        fs::create_directories(mRuntime);
        fs::permissions(mRuntime, fs::perms::owner_all);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(mScratch, ignored);
    }

    // Runs program with args, standard input from input (a file's text),
    // standard output and error into files of their own.
    Outcome run(const std::string& program, const std::vector<std::string>& args,
                const std::string& input = "") {
        std::ofstream(mScratch / "in", std::ios::binary) << input;
        std::vector<std::string> argv{
            "env", "XDG_RUNTIME_DIR=" + mRuntime.string(), "sh", "-c",
            "\"$0\" \"$@\" <\"$TS_IN\" >\"$TS_OUT\" 2>\"$TS_ERR\"; echo \"$?\""};
        argv.insert(argv.begin() + 1, "TS_IN=" + (mScratch / "in").string());
        argv.insert(argv.begin() + 1, "TS_OUT=" + (mScratch / "out").string());
        argv.insert(argv.begin() + 1, "TS_ERR=" + (mScratch / "err").string());
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        pdfroundtrip::RunOptions options;
        options.timeLimit = std::chrono::milliseconds(60000);
        const auto result = RunProgram(argv, options);
        EXPECT_TRUE(result.started && !result.timedOut) << result.output;
        Outcome out;
        out.code = std::atoi(result.output.c_str());
        out.out = readFile(mScratch / "out");
        out.err = withoutThreadNotice(readFile(mScratch / "err"));
        return out;
    }

    // LeakSanitizer's notice, in the sanitizer build, at the end of a
    // program run in a process-id namespace of its own, where its check at
    // exit cannot stop every thread: not the program's output.
    static std::string withoutThreadNotice(std::string text) {
        static const std::string kNotice = " was not suspended. False leaks are possible.\n";
        for (std::size_t at = 0; (at = text.find("==", at)) != std::string::npos;) {
            const std::size_t end = text.find('\n', at);
            const bool lineStart = at == 0 || text[at - 1] == '\n';
            if (lineStart && end != std::string::npos && end + 1 - at >= kNotice.size() &&
                text.compare(end + 1 - kNotice.size(), kNotice.size(), kNotice) == 0 &&
                text.find("==Running thread ", at) < end)
                text.erase(at, end + 1 - at);
            else
                at += 2;
        }
        return text;
    }
    Outcome launch(const std::vector<std::string>& args, const std::string& input = "") {
        return run(TS_LAUNCHER_CHILD_CONSOLE, args, input);
    }
    // Runs the shell text with "$0" the program and "$@" the arguments;
    // TS_IN names a file holding input, TS_OUT and TS_ERR the files for the
    // outputs (missing when nothing opened them). The code is what the
    // script echoes last.
    Outcome shell(const std::string& script, const std::string& program,
                  const std::vector<std::string>& args, const std::string& input = "") {
        std::error_code ignored;
        fs::remove(mScratch / "out", ignored);
        fs::remove(mScratch / "err", ignored);
        std::ofstream(mScratch / "in", std::ios::binary) << input;
        std::vector<std::string> argv{"env",
                                      "TS_IN=" + (mScratch / "in").string(),
                                      "TS_OUT=" + (mScratch / "out").string(),
                                      "TS_ERR=" + (mScratch / "err").string(),
                                      "XDG_RUNTIME_DIR=" + mRuntime.string(),
                                      "sh",
                                      "-c",
                                      script + "; echo \"$?\"",
                                      program};
        argv.insert(argv.end(), args.begin(), args.end());
        pdfroundtrip::RunOptions options;
        options.timeLimit = std::chrono::milliseconds(60000);
        const auto result = RunProgram(argv, options);
        EXPECT_TRUE(result.started && !result.timedOut) << result.output;
        Outcome out;
        const std::size_t last = result.output.find_last_of('\n', result.output.size() - 2);
        out.code = std::atoi(result.output.c_str() + (last == std::string::npos ? 0 : last + 1));
        out.out = readFile(mScratch / "out");
        out.err = readFile(mScratch / "err");
        return out;
    }
    bool runtimeFolderEmpty() const {
        const fs::path folder = mRuntime / "tessarin";
        return !fs::exists(folder) || fs::is_empty(folder);
    }

    fs::path mScratch, mRuntime;
};

TEST_F(Launcher, EndsWithTheProgramsCode) {
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"exit", "0"}, 0},    {{"exit", "1"}, 1},      {{"exit", "7"}, 7},
        {{"exit", "-1"}, 255}, {{"signal", "15"}, 143}, {{"noopen", "5"}, 5},
    };
    for (const auto& [args, code] : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const Outcome result = launch(args);
        EXPECT_EQ(result.code, code);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(runtimeFolderEmpty());
    }
}

TEST_F(Launcher, ArgumentsArriveByteEqual) {
    const std::vector<std::string> args = {"two words",    "\"quoted\"", "",         "it's",
                                           "\xff\xfe\x80", "-console",   "tab\there"};
    std::vector<std::string> argv{"args"};
    argv.insert(argv.end(), args.begin(), args.end());
    const Outcome result = launch(argv);
    std::string expected;
    for (const auto& arg : args)
        expected += arg + '\0';
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, expected);
}

TEST_F(Launcher, StreamsArriveWholeAndInOrder) {
    // 10 MiB on each output equals what the program writes without the
    // launcher.
    const Outcome direct = run(TS_LAUNCHER_CHILD, {"burst", "10485760"});
    const Outcome relayed = launch({"burst", "10485760"});
    ASSERT_EQ(direct.out.size(), 10485760u);
    EXPECT_EQ(relayed.code, 0);
    EXPECT_TRUE(relayed.out == direct.out) << relayed.out.size();
    EXPECT_TRUE(relayed.err == direct.err) << relayed.err.size();
    // Lines written just before the end.
    const Outcome lines = launch({"lines"});
    EXPECT_EQ(lines.out, "one\ntwo\n");
    EXPECT_EQ(lines.err, "three\n");
    // Standard input from a file reaches the program up to its end.
    const std::string input(3 * 1024 * 1024 + 17, 'x');
    const Outcome counted = launch({"count"}, input);
    EXPECT_EQ(counted.out, std::to_string(input.size()) + "\n");
    const Outcome echoed = launch({"cat"}, "a\nb\n");
    EXPECT_EQ(echoed.out, "a\nb\n");
    EXPECT_TRUE(runtimeFolderEmpty());
}

// A standard descriptor closed for the launcher is closed for the program
// too: what arrives and the exit code are those of a direct run.
TEST_F(Launcher, AClosedStandardDescriptorIsAsWithoutTheLauncher) {
    const std::pair<const char*, const char*> closings[] = {
        {"<&-", "\"$0\" \"$@\" <&- >\"$TS_OUT\" 2>\"$TS_ERR\""},
        {">&-", "\"$0\" \"$@\" <\"$TS_IN\" >&- 2>\"$TS_ERR\""},
        {"2>&-", "\"$0\" \"$@\" <\"$TS_IN\" >\"$TS_OUT\" 2>&-"},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"args", "hello", "world"}, {"count"}, {"burst", "100"}};
    for (const auto& [name, script] : closings) {
        for (const auto& args : commands) {
            SCOPED_TRACE(std::string(name) + " " + args[0]);
            const Outcome direct = shell(script, TS_LAUNCHER_CHILD, args, "input");
            const Outcome relayed = shell(script, TS_LAUNCHER_CHILD_CONSOLE, args, "input");
            EXPECT_EQ(relayed.code, direct.code);
            EXPECT_EQ(relayed.out, direct.out);
            EXPECT_EQ(relayed.err, direct.err);
        }
    }
    // The rows tell something: the direct runs differ.
    const char* in = closings[0].second;
    EXPECT_EQ(shell(in, TS_LAUNCHER_CHILD_CONSOLE, {"args", "hello", "world"}).out,
              std::string("hello\0world\0", 12));
    EXPECT_EQ(shell(closings[1].second, TS_LAUNCHER_CHILD_CONSOLE, {"args", "a"}).code, 3);
    EXPECT_TRUE(runtimeFolderEmpty());
}

// A program that never opens its input leaves the launcher's input to
// whatever reads it next; the program gets the caller's SIGPIPE disposition.
TEST_F(Launcher, InputAndSigpipeAreLeftToTheCaller) {
    const std::string input(100000, 'i');
    const Outcome after = shell("{ \"$0\" \"$@\"; cat; } <\"$TS_IN\" >\"$TS_OUT\"",
                                TS_LAUNCHER_CHILD_CONSOLE, {"noopen", "0", "300"}, input);
    EXPECT_EQ(after.code, 0);
    EXPECT_TRUE(after.out == input) << after.out.size();

    for (const char* trap : {"", "trap '' PIPE; "}) {
        SCOPED_TRACE(trap);
        const std::string script = std::string(trap) + "\"$0\" \"$@\" >\"$TS_OUT\"";
        const Outcome direct = shell(script, TS_LAUNCHER_CHILD, {"sigpipe"});
        const Outcome relayed = shell(script, TS_LAUNCHER_CHILD_CONSOLE, {"sigpipe"});
        EXPECT_EQ(relayed.out, direct.out);
        if (*trap)
            EXPECT_EQ(relayed.out, "ignored\n");
    }
}

TEST_F(Launcher, AClosedOutputNeitherHangsNorKills) {
    pdfroundtrip::RunOptions options;
    options.timeLimit = std::chrono::milliseconds(60000);
    const auto result = RunProgram(
        {"env", "XDG_RUNTIME_DIR=" + mRuntime.string(), "bash", "-c",
         "\"$0\" burst 10485760 2>/dev/null | head -c 10 >/dev/null; echo \"${PIPESTATUS[0]}\"",
         TS_LAUNCHER_CHILD_CONSOLE},
        options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.output, "0\n");
}

TEST_F(Launcher, RefusesWhatItCannotStartSafely) {
    // No program beside the launcher, and a name without "-console".
    fs::copy_file(TS_LAUNCHER_CHILD_CONSOLE, mScratch / "missing-console");
    fs::copy_file(TS_LAUNCHER_CHILD_CONSOLE, mScratch / "launcher_child");
    for (const char* name : {"missing-console", "launcher_child"}) {
        SCOPED_TRACE(name);
        const Outcome result = run((mScratch / name).string(), {"exit", "0"});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.err, "ERROR: Could not create process.\n");
    }
    // A runtime folder that is no private folder of this user: the program
    // never runs.
    const fs::path folder = mRuntime / "tessarin";
    const fs::path marker = mScratch / "ran";
    const std::vector<std::string> plants = {"file", "symlink", "open"};
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant);
        fs::remove_all(folder);
        if (plant == "file") {
            std::ofstream(folder) << "x";
        } else if (plant == "symlink") {
            fs::create_directories(mScratch / "elsewhere");
            fs::permissions(mScratch / "elsewhere", fs::perms::owner_all);
            fs::create_directory_symlink(mScratch / "elsewhere", folder);
        } else {
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        }
        const Outcome result = launch({"marker", marker.string()});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.err, "ERROR: Could not create named pipes.\n");
        EXPECT_FALSE(fs::exists(marker));
    }
}

// A launcher killed with SIGKILL leaves its three FIFOs behind, named after
// its program's process id, and a later launcher whose program gets that id
// meets them. FIFOs of this user there are replaced; anything else under
// those names stays and is refused. The ids repeat in a PID namespace of
// the run's own, where the launcher is the first process and its program
// the second: leftovers are planted for the first few ids.
TEST_F(Launcher, LeftoversUnderThePipeNamesAreReplacedOnlyWhenOurFifos) {
    const fs::path folder = mRuntime / "tessarin";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    const fs::path elsewhere = mScratch / "elsewhere";
    ASSERT_EQ(::mkfifo(elsewhere.c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    std::vector<std::string> unshare = {"--pid", "--fork"};
    if (!root)
        unshare.insert(unshare.begin(), {"--user", "--map-current-user"});
    auto plant = [&](const fs::path& path, const std::string& kind) {
        if (kind == "file") {
            std::ofstream(path) << "x";
        } else if (kind == "symlink") {
            fs::create_symlink(elsewhere, path);
        } else {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
            if (kind == "other user's fifo")
                ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
        }
    };
    constexpr int kIds = 8;
    const std::vector<std::string> odd = {"our fifo", "file", "symlink", "other user's fifo"};
    for (const std::string& kind : odd) {
        SCOPED_TRACE(kind);
        if (kind == "other user's fifo" && !root)
            continue; // only root can give a file away
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        for (int id = 1; id <= kIds; ++id) {
            plant(folder / (std::to_string(id) + "cout"), "our fifo");
            plant(folder / (std::to_string(id) + "cin"), "our fifo");
            plant(folder / (std::to_string(id) + "cerr"), kind);
        }
        const fs::path marker = mScratch / "ran";
        std::vector<std::string> args = unshare;
        args.insert(args.end(), {TS_LAUNCHER_CHILD_CONSOLE, "marker", marker.string()});
        const Outcome result = run("unshare", args);
        std::size_t left = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            ++left;
            const auto status = fs::symlink_status(entry.path());
            if (entry.path().string().back() != 'r' || kind == "our fifo")
                EXPECT_EQ(status.type(), fs::file_type::fifo) << entry.path();
            else if (kind == "file")
                EXPECT_EQ(status.type(), fs::file_type::regular) << entry.path();
            else if (kind == "symlink")
                EXPECT_EQ(status.type(), fs::file_type::symlink) << entry.path();
        }
        if (kind == "our fifo") {
            // The program's three were replaced, used and removed.
            EXPECT_EQ(result.code, 0) << result.err;
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(fs::exists(marker));
            EXPECT_EQ(left, std::size_t(3 * (kIds - 1)));
        } else {
            EXPECT_EQ(result.code, 1);
            EXPECT_EQ(result.err, "ERROR: Could not create named pipes.\n");
            EXPECT_FALSE(fs::exists(marker));
            // The odd one stays; the program's FIFOs made before it went.
            EXPECT_EQ(left, std::size_t(3 * kIds - 2));
        }
        std::error_code ignored;
        fs::remove(marker, ignored);
    }
    // The FIFO the links point at was never touched.
    EXPECT_EQ(fs::symlink_status(elsewhere).type(), fs::file_type::fifo);
}

// Starts the launcher with the child waiting for a signal; answers the
// launcher's pid and the child's (read from the relayed output).
std::pair<pid_t, long> startWaiting(const std::string& runtime, int& output) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string env = "XDG_RUNTIME_DIR=" + runtime;
    char* argv[] = {const_cast<char*>(TS_LAUNCHER_CHILD_CONSOLE), const_cast<char*>("wait"),
                    nullptr};
    char* envp[] = {const_cast<char*>(env.c_str()), nullptr};
    pid_t launcher = -1;
    const int spawned =
        posix_spawn(&launcher, TS_LAUNCHER_CHILD_CONSOLE, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return {-1, -1};
    }
    output = fds[0];
    std::string line;
    char c = 0;
    while (::read(output, &c, 1) == 1 && c != '\n')
        line += c;
    return {launcher, std::atol(line.c_str())};
}

TEST_F(Launcher, InterruptWaitsForTheProgramAndTerminationIsPassedOn) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        int output = -1;
        const auto [launcher, child] = startWaiting(mRuntime.string(), output);
        ASSERT_GT(launcher, 0);
        ASSERT_GT(child, 0);
        // An interrupt sent to the launcher alone leaves both running: the
        // launcher still relays and waits.
        ::kill(launcher, SIGINT);
        ::kill(launcher, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
        ::close(output);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        // The program ended with the signal, and was reaped.
        EXPECT_NE(::kill(pid_t(child), 0), 0);
        EXPECT_TRUE(runtimeFolderEmpty());
    }
}

// A launcher killed with SIGKILL, which leaves it no chance to pass
// anything on, still takes its program with it (the program gets SIGTERM).
TEST_F(Launcher, AKilledLauncherTakesItsProgramWithIt) {
    int output = -1;
    const auto [launcher, child] = startWaiting(mRuntime.string(), output);
    ASSERT_GT(launcher, 0);
    ASSERT_GT(child, 0);
    const processwatch::Process program = processwatch::Identify(pid_t(child));
    ASSERT_FALSE(processwatch::Ended(program));
    ::kill(launcher, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
    ::close(output);
    // Whoever inherited the program reaps it.
    EXPECT_TRUE(processwatch::WaitFor([&] { return processwatch::Ended(program); },
                                      std::chrono::minutes(1)));
    processwatch::KillUnlessEnded(program);
}

TEST_F(Launcher, VersionTextEqualsTheProgramsOwn) {
    const auto direct = RunProgram({TS_TESSARIN_PROGRAM, "-version"});
    const Outcome relayed = run(TS_TESSARIN_CONSOLE, {"-version"});
    ASSERT_TRUE(direct.started);
    EXPECT_EQ(relayed.code, direct.exitCode);
    EXPECT_EQ(relayed.out + relayed.err, direct.output);
    EXPECT_NE(direct.output.find("Tessarin version"), std::string::npos);
}

} // namespace launchertest
