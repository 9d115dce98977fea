// The hg-replay program (bench/hg_replay.cpp) that tools/run-hg-corpus runs
// over reply corpora: its line per file and its exit status for accepted,
// rejected, server-error and unreplayable files, the ordinal taken from a
// trace file's request, and the profile check beside Little CMS.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hgreplay_program_test {

#ifdef TS_HG_REPLAY

namespace fs = std::filesystem;

namespace {

struct ReplayRun {
    int status = -1;
    std::vector<std::string> lines;
    std::string err;
};

class ReplayProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        mFolder = fs::temp_directory_path() / ("hg-replay-test-" + std::to_string(::getpid()));
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
    }
    void TearDown() override { fs::remove_all(mFolder); }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path path = mFolder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Runs the program on the arguments (paths without quotes in them).
    ReplayRun run(const std::vector<std::string>& arguments) {
        std::string command = std::string("'") + TS_HG_REPLAY + "'";
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        command += " 2>'" + (mFolder / "err").string() + "'";
        ReplayRun result;
        FILE* out = ::popen(command.c_str(), "r");
        if (out == nullptr)
            return result;
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            text.append(buffer, n);
        const int status = ::pclose(out);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1)
            result.lines.push_back(text.substr(start, end - start));
        std::ifstream err(mFolder / "err");
        result.err.assign(std::istreambuf_iterator<char>(err), {});
        return result;
    }

    fs::path mFolder;
};

// A "~" inside a value that is not the last: the reader joins the row again.
const std::string kCountries = "[COL_NAMES]NAME\tCODE~[_COL_NAMES]\r\n[RECORD]"
                               "United ~ Kingdom\tGB\t~\r\nDeutschland\tDE\t~\r\n[_RECORD]";

std::string traceOf(int ordinal, const std::string& reply) {
    const std::string rule(42, '-');
    return "\n\noutput\n" + rule + "\nPOST=a\tb\t********\t" + std::to_string(ordinal) +
           "\t1\t2\t101~102~\t\n\n\ninput\n" + rule + "\n" + reply + "\n";
}

TEST_F(ReplayProgram, OneLinePerFileAndTheExitStatusOfTheWorstOutcome) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> options;
        int status;
        std::string line; // after the path
    };
    const Case cases[] = {
        // The "~" inside a value is joined again: a warning, not a refusal.
        {"country-good",
         kCountries,
         {},
         0,
         "ordinal=2\taccepted\tcolumns=2\trows=2\tinserted=2\twarnings=1\terror=-"},
        {"country-cut",
         kCountries.substr(0, kCountries.size() - 20),
         {},
         1,
         "ordinal=2\trejected\tcolumns=-\trows=-\tinserted=-\twarnings=-\terror=Invalid response "
         "format, expected [_RECORD] terminator, got:  \\nDeutsch"},
        // The trace's request names the ordinal; the file name does not.
        {"trace-reply",
         traceOf(11,
                 "[COL_NAMES]PUBLISHERID\tTYPE\tNAME~[_COL_NAMES][RECORD]101\t1\tRot~[_RECORD]"),
         {},
         0,
         "ordinal=11\taccepted\tcolumns=3\trows=1\tinserted=1\twarnings=0\terror=-"},
        {"user-error",
         "[COL_NAMES]r\tERRORMSG~[_COL_NAMES][RECORD]Q1001\tWrong password.~[_RECORD]",
         {},
         0,
         "ordinal=1\tserver-error\tcolumns=2\trows=1\tinserted=0\twarnings=0\terror=server "
         "error 1001: Wrong password."},
        {"mystery",
         kCountries,
         {},
         2,
         "ordinal=-\tfailed\tcolumns=-\trows=-\tinserted=-\twarnings=-\terror=no ordinal: give "
         "--ordinal N or name the file after its reply"},
        {"mystery",
         kCountries,
         {"--ordinal", "14"},
         0,
         "ordinal=14\taccepted\tcolumns=2\trows=2\tinserted=2\twarnings=1\terror=-"},
        {"trace-failed",
         "\n\noutput\n" + std::string(42, '-') + "\nPOST=a\tb\tc\t8\t2\t\n",
         {},
         2,
         "ordinal=8\tfailed\tcolumns=-\trows=-\tinserted=-\twarnings=-\terror=a trace without a "
         "reply (the exchange failed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        std::vector<std::string> arguments = c.options;
        arguments.push_back(path);
        const ReplayRun result = run(arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        ASSERT_EQ(result.lines.size(), 1u);
        EXPECT_EQ(result.lines[0], path + "\t" + c.line);
    }

    // Several files: a line each, in order; one rejected frame makes it 1.
    const ReplayRun both =
        run({write("country-good", kCountries), write("country-cut", kCountries.substr(0, 60))});
    EXPECT_EQ(both.status, 1);
    ASSERT_EQ(both.lines.size(), 2u);
    EXPECT_NE(both.lines[0].find("\taccepted\t"), std::string::npos);
    EXPECT_NE(both.lines[1].find("\trejected\t"), std::string::npos);
}

TEST_F(ReplayProgram, ProfileRowsFilesBesideLittleCMS) {
    const std::string profiles = std::string(TS_HG_SAMPLE_DIR) + "/profiles";
    ASSERT_TRUE(fs::is_regular_file(profiles + "/default_gray.icc"))
        << "sample profiles missing in " << profiles;
    // The second row's path leaves the profile folder: never opened.
    const std::string reply =
        write("colourProfile-icc", "[COL_NAMES]PROFILEID\tDATEMODIFIED\tFILENAME\tPATH~[_COL_NAMES]"
                                   "[RECORD]3\t2024-01-10\tdefault_gray.icc\t\t~"
                                   "9\t2024-01-10\tdefault_gray.icc\t..\\\t~[_RECORD]");
    const ReplayRun result = run({"--icc", "--profiles", profiles, reply});
    ASSERT_EQ(result.lines.size(), 1u);
    const std::string& line = result.lines[0];
    const std::string head = "icc=profiles:2,missing:1,copies:12,kept:";
    const std::size_t icc = line.find(head);
    ASSERT_NE(icc, std::string::npos) << line;
    EXPECT_NE(line.find("\taccepted\tcolumns=4\trows=2\tinserted=2\t"), std::string::npos);
    // The profile itself opens; damaged copies that we keep and Little CMS
    // refuses are each named and make the status 1.
    EXPECT_EQ(result.err.find(") copy: "), std::string::npos) << result.err;
    const std::size_t refused = line.find(",lcms-refused:", icc);
    ASSERT_NE(refused, std::string::npos);
    const int count = std::stoi(line.substr(refused + 14));
    std::size_t named = 0;
    for (std::size_t at = 0;
         (at = result.err.find("refused by Little CMS", at)) != std::string::npos; ++at)
        ++named;
    EXPECT_EQ(named, static_cast<std::size_t>(count));
    EXPECT_EQ(result.status, count > 0 ? 1 : 0);
}

} // namespace

#endif

} // namespace hgreplay_program_test
