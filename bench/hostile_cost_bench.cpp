// hostile_cost_bench [--limit SECONDS] [NAME ...]
//
// Cost of crafted hostile files against their size. Every generator
// bench/hostile/make_<name>.py (or those whose name contains one of the NAME
// arguments) writes its PDF at its default size n (its "# n:" line), at 4n
// and, as a baseline, at 1. The pdf-walk program beside this benchmark and
// `mutool trace` run on each file as child processes; per run the wall time
// and peak resident memory are measured, and a run past the time limit
// (120 s unless --limit) is killed and shown as "> 120 s".
//
// A generator may name other programs in its first lines: "# program:"
// (words; the first a program beside this benchmark, such as
// pdf-postprocess) replaces pdf-walk, "# beside:" (words, looked up in PATH)
// replaces `mutool trace`; in both, {pdf} is the file and {out} an empty
// folder of the run.
//
// The 4n/n ratios are of the cost above the baseline run (start-up and the
// fixed part of the file): 4 is linear, above 5 the row is flagged "!!", as
// is a row with a run killed at the time limit.
// A ratio needs a cost of at least 20 ms or 1 MB above the baseline at n,
// else it shows "~" (too small to tell: raise the fixture's n).
// Beside the wall-time ratio, the same ratio of processor time (the
// program's and its waited-for children's user and system time), which a
// busy machine disturbs less, and the wall time at 4n over the other
// program's ("x beside"; only shown). The machine's load average is printed
// before and after the runs.
// Exit status: 0, or 1 when a row is flagged or a fixture could not run.
#include "child_timing.h"
#include "run_program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using pdfroundtrip::ProgramResult;

namespace {

constexpr double kFlagRatio = 5;
constexpr double kMinSeconds = 0.02;
constexpr double kMinKb = 1024;
// Faster runs are repeated (up to three times) and the best time kept.
constexpr double kRepeatBelowSeconds = 1;

struct Fixture {
    std::string name;
    fs::path script;
    long long n = 0;
    std::string what;
    std::vector<std::string> program; // empty: pdf-walk {pdf}
    std::vector<std::string> beside;  // empty: mutool trace {pdf}
};

std::vector<std::string> Words(const std::string& inText) {
    std::vector<std::string> words;
    std::istringstream in(inText);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// One measured program at one size.
struct Run {
    bool started = false;
    bool timedOut = false;
    double seconds = 0;
    double cpuSeconds = 0;
    double kb = 0;
    // Empty when the program exited with status 0.
    std::string trouble;
};

struct Row {
    Fixture fixture;
    std::string trouble;
    Run walk[3]; // at 1, n, 4n
    Run mutool[3];
};

double gLimitSeconds = 120;

// The "# n:" and "# what:" lines among the first lines of the script.
bool ReadHeader(Fixture& ioFixture) {
    std::ifstream in(ioFixture.script);
    std::string line;
    for (int i = 0; i < 8 && std::getline(in, line); ++i) {
        if (line.rfind("# n:", 0) == 0)
            ioFixture.n = std::atoll(line.c_str() + 4);
        else if (line.rfind("# what:", 0) == 0)
            ioFixture.what = line.substr(line.find_first_not_of(' ', 7));
        else if (line.rfind("# program:", 0) == 0)
            ioFixture.program = Words(line.substr(10));
        else if (line.rfind("# beside:", 0) == 0)
            ioFixture.beside = Words(line.substr(9));
    }
    return ioFixture.n > 0;
}

std::vector<Fixture> FindFixtures(const fs::path& inFolder,
                                  const std::vector<std::string>& inNames) {
    std::vector<Fixture> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(inFolder)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("make_", 0) != 0 || entry.path().extension() != ".py")
            continue;
        Fixture fixture;
        fixture.name = file.substr(5, file.size() - 8);
        fixture.script = entry.path();
        const bool wanted =
            inNames.empty() || std::any_of(inNames.begin(), inNames.end(), [&](const auto& name) {
                return fixture.name.find(name) != std::string::npos;
            });
        if (wanted)
            found.push_back(fixture);
    }
    std::sort(found.begin(), found.end(),
              [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
    return found;
}

std::string FirstLine(const std::string& inText) {
    return inText.substr(0, std::min(inText.find('\n'), size_t(160)));
}

// How a run ended, when not with status 0.
std::string Trouble(const ProgramResult& inResult) {
    if (!inResult.started)
        return "could not start";
    if (inResult.timedOut)
        return "";
    if (inResult.signal != 0)
        return "killed by signal " + std::to_string(inResult.signal);
    if (inResult.exitCode != 0)
        return "exit " + std::to_string(inResult.exitCode) + ": " + FirstLine(inResult.output);
    return "";
}

Run Measure(const std::vector<std::string>& inArgv) {
    pdfroundtrip::RunOptions options;
    options.timeLimit = std::chrono::milliseconds(static_cast<long long>(gLimitSeconds * 1000));
    options.discardStandardOutput = true;
    Run best;
    for (int i = 0; i < 3; ++i) {
        const ProgramResult result = pdfroundtrip::RunProgram(inArgv, options);
        Run run{result.started,    result.timedOut,         result.seconds,
                result.cpuSeconds, double(result.maxRssKb), Trouble(result)};
        if (i == 0 || run.seconds < best.seconds)
            best = run;
        if (!run.started || run.timedOut || run.seconds >= kRepeatBelowSeconds)
            break;
    }
    return best;
}

Row MeasureFixture(const Fixture& inFixture, const fs::path& inFolder, const fs::path& inWalk,
                   bool inMutool) {
    Row row;
    row.fixture = inFixture;
    const long long sizes[3] = {1, inFixture.n, 4 * inFixture.n};
    for (int i = 0; i < 3; ++i) {
        const std::string pdf =
            (inFolder / (inFixture.name + "_" + std::to_string(sizes[i]) + ".pdf")).string();
        const ProgramResult made = pdfroundtrip::RunProgram(
            {pdfroundtrip::kPython3, inFixture.script.string(), std::to_string(sizes[i]), pdf});
        if (!made.started || made.exitCode != 0) {
            row.trouble =
                "generator failed at " + std::to_string(sizes[i]) + ": " + FirstLine(made.output);
            return row;
        }
        std::fprintf(stderr, "  %s at %lld...\n", inFixture.name.c_str(), sizes[i]);
        const fs::path out = inFolder / (inFixture.name + "_out");
        // The words with {pdf} and {out} put in; a fresh {out} for each run.
        const auto command = [&](const std::vector<std::string>& inWords) {
            fs::remove_all(out);
            fs::create_directories(out);
            std::vector<std::string> argv;
            for (std::string word : inWords) {
                for (const auto& [mark, value] :
                     {std::pair<std::string, std::string>{"{pdf}", pdf}, {"{out}", out.string()}})
                    for (size_t at; (at = word.find(mark)) != std::string::npos;)
                        word.replace(at, mark.size(), value);
                argv.push_back(word);
            }
            return argv;
        };
        if (inFixture.program.empty()) {
            row.walk[i] = Measure({inWalk.string(), pdf});
        } else {
            std::vector<std::string> argv = command(inFixture.program);
            argv[0] = (inWalk.parent_path() / argv[0]).string();
            row.walk[i] = Measure(argv);
        }
        if (inMutool || !inFixture.beside.empty())
            row.mutool[i] =
                Measure(inFixture.beside.empty() ? std::vector<std::string>{"mutool", "trace", pdf}
                                                 : command(inFixture.beside));
        fs::remove_all(out);
        fs::remove(pdf);
    }
    for (const Run& run : row.walk)
        if (row.trouble.empty() && !run.trouble.empty())
            row.trouble =
                (inFixture.program.empty() ? "pdf-walk" : inFixture.program[0]) + " " + run.trouble;
    return row;
}

std::string Seconds(const Run& inRun) {
    char text[32];
    if (!inRun.started)
        return "-";
    if (inRun.timedOut)
        std::snprintf(text, sizeof text, "> %.0f s", gLimitSeconds);
    else
        std::snprintf(text, sizeof text, "%.2f s", inRun.seconds);
    return text;
}

std::string Megabytes(const Run& inRun) {
    char text[32];
    if (!inRun.started || inRun.timedOut)
        return "-";
    std::snprintf(text, sizeof text, "%.1f MB", inRun.kb / 1024);
    return text;
}

// The 4n/n ratio of the cost above the baseline; "~" when the cost at n is
// too small to tell, "> R" when the run at 4n was killed. Sets ioFlag when
// the ratio is above kFlagRatio.
std::string Ratio(double inBase, double inAtN, double inAt4N, bool inTimedOut, double inMin,
                  bool& ioFlag) {
    const double atN = inAtN - inBase;
    if (atN < inMin)
        return "~";
    const double ratio = (inAt4N - inBase) / atN;
    ioFlag = ioFlag || ratio > kFlagRatio;
    char text[32];
    std::snprintf(text, sizeof text, "%s%.1f", inTimedOut ? "> " : "", ratio);
    return text;
}

// Prints the row; true when it is flagged or could not be measured.
bool PrintRow(const Row& inRow, bool inMutool) {
    const Run* walk = inRow.walk;
    std::string timeRatio = "-";
    std::string cpuRatio = "-";
    std::string memoryRatio = "-";
    std::string beside = "-";
    // A run killed at the time limit is flagged whatever the ratio.
    bool flag = walk[1].timedOut || walk[2].timedOut;
    if (walk[0].started && !walk[0].timedOut && walk[1].started) {
        if (!walk[1].timedOut && walk[2].started) {
            timeRatio = Ratio(walk[0].seconds, walk[1].seconds,
                              walk[2].timedOut ? gLimitSeconds : walk[2].seconds, walk[2].timedOut,
                              kMinSeconds, flag);
            if (!walk[2].timedOut) {
                bool ignored = false;
                cpuRatio = Ratio(walk[0].cpuSeconds, walk[1].cpuSeconds, walk[2].cpuSeconds, false,
                                 kMinSeconds, ignored);
                memoryRatio = Ratio(walk[0].kb, walk[1].kb, walk[2].kb, false, kMinKb, flag);
            }
        }
    }
    const Run& other = inRow.mutool[2];
    if (inMutool && walk[2].started && !walk[2].timedOut && other.started && !other.timedOut &&
        other.seconds > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", walk[2].seconds / other.seconds);
        beside = text;
    }
    std::printf("%-26s %8lld  %9s %9s %6s %6s  %8s %8s %6s  %9s %9s %6s  %-2s  %s\n",
                inRow.fixture.name.c_str(), inRow.fixture.n, Seconds(walk[1]).c_str(),
                Seconds(walk[2]).c_str(), timeRatio.c_str(), cpuRatio.c_str(),
                Megabytes(walk[1]).c_str(), Megabytes(walk[2]).c_str(), memoryRatio.c_str(),
                inMutool ? Seconds(inRow.mutool[1]).c_str() : "",
                inMutool ? Seconds(inRow.mutool[2]).c_str() : "", beside.c_str(), flag ? "!!" : "",
                inRow.fixture.what.c_str());
    // Fixtures run through other programs say which.
    if (!inRow.fixture.program.empty() || !inRow.fixture.beside.empty()) {
        std::string text = "program:";
        for (const std::string& word : inRow.fixture.program)
            text += " " + word;
        text += inRow.fixture.program.empty() ? " pdf-walk; beside:" : "; beside:";
        for (const std::string& word : inRow.fixture.beside)
            text += " " + word;
        std::printf("%-26s %s\n", "", text.c_str());
    }
    if (!inRow.trouble.empty())
        std::printf("%-26s %s\n", "", inRow.trouble.c_str());
    return flag || !inRow.trouble.empty();
}

int Usage() {
    std::fprintf(stderr, "usage: hostile_cost_bench [--limit SECONDS] [NAME ...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--limit" && i + 1 < argc)
            gLimitSeconds = std::atof(argv[++i]);
        else if (!word.empty() && word[0] == '-')
            return Usage();
        else
            names.push_back(word);
    }
    if (gLimitSeconds <= 0)
        return Usage();

    const fs::path walk = fs::read_symlink("/proc/self/exe").parent_path() / "pdf-walk";
    const std::vector<Fixture> found = FindFixtures(TS_HOSTILE_DIR, names);
    if (found.empty()) {
        std::fprintf(stderr, "hostile_cost_bench: no make_*.py fixture in %s matches\n",
                     TS_HOSTILE_DIR);
        return 1;
    }
    const bool mutool = pdfroundtrip::IsProgramInstalled("mutool");
    if (!mutool)
        std::printf("mutool is not installed: its columns stay empty\n");

    const char* tmp = std::getenv("TMPDIR");
    std::string folder =
        std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/hostile-cost-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("hostile_cost_bench: temporary folder");
        return 1;
    }

    const std::string loadBefore = benchchild::LoadAverage();
    std::vector<Row> rows;
    for (Fixture fixture : found) {
        if (!ReadHeader(fixture)) {
            Row row;
            row.fixture = fixture;
            row.trouble = "no '# n: <N>' line in its first lines";
            rows.push_back(row);
            continue;
        }
        rows.push_back(MeasureFixture(fixture, folder, walk, mutool));
    }
    fs::remove_all(folder);

    std::printf("pdf-walk and mutool trace on crafted files at n and 4n; ratios are 4n/n of "
                "the cost above the run at 1 (linear 4, flagged above %.0f)\n",
                kFlagRatio);
    std::printf("load average (1, 5 min) before: %s, after: %s\n", loadBefore.c_str(),
                benchchild::LoadAverage().c_str());
    std::printf("%-26s %8s  %9s %9s %6s %6s  %8s %8s %6s  %9s %9s %6s  %-2s  %s\n", "fixture", "n",
                "time n", "time 4n", "ratio", "cpu", "mem n", "mem 4n", "ratio", "mutool n",
                "mutool 4n", "x bes.", "", "what");
    bool flagged = false;
    for (const Row& row : rows)
        flagged = PrintRow(row, mutool || !row.fixture.beside.empty()) || flagged;
    return flagged ? 1 : 0;
}
