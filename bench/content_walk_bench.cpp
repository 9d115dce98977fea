// Content parse and graphics-state walk throughput, and pdf-walk against
// `mutool trace` and `gs -sDEVICE=bbox` on the same large real file.
//
//   content_walk_bench [--runs N] [FILE.pdf ...]
//
// 1. A large generated page (about 16 MB of mixed content: paths, colours,
//    text with TJ, state changes, inline images): parse alone and parse plus
//    tracker walk, in MB/s and operators/s.
// 2. Real files (the arguments, else a file of a few hundred pages joined
//    with qpdf from the corpus of tools/gather-pdf-corpus, kept in
//    ~/.cache/tessarin-bench): the content layer of pdf-walk in-process.
// 3. The pdf-walk program beside this benchmark, `mutool trace FILE` and
//    `gs -sDEVICE=bbox FILE`, each with its output to /dev/null, best of
//    --runs; prints the times and the ratios.
#include "best_time.h"
#include "pdf_roundtrip_lib.h"
#include "pdf_walk_content.h"

#include "Document/LPdfPDFDoc.h"
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/FMGraphicState.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string GeneratedContent(size_t inBytes) {
    std::string block =
        "q 1 0 0 1 10.5 20.25 cm 0.1 0.2 0.3 rg 0 0 100 50 re f Q\n"
        "q 0 0 1 RG 2 w 10 10 m 100 100 l 120 80 140 60 150 10 c S Q\n"
        "BT /F1 12 Tf 72 700 Td 14 TL [(Hello) -250 (world) 120 (!)] TJ T* (next) Tj ET\n"
        "/GS0 gs 0 0 0 1 k 1 0 0 1 0 0 cm 50 50 200 200 re W n\n"
        "/Span <</MCID 4>> BDC 0.5 g 1 1 1 1 re f EMC\n"
        "q 10 0 0 10 0 0 cm BI /W 4 /H 1 /BPC 8 /CS /G ID abcd EI Q\n";
    std::string content;
    content.reserve(inBytes + block.size());
    while (content.size() < inBytes)
        content += block;
    return content;
}

void BenchGenerated(int inRuns) {
    const std::string content = GeneratedContent(16 << 20);
    size_t operators = 0;
    const double parse = Seconds(
        [&] {
            FM::PDFCommandStream commands;
            FM::ContentStreamReader reader({std::string_view(content)});
            FM::readCommandStream(reader, nullptr, commands);
            operators = commands.GetCount();
        },
        inRuns);
    const double walk = Seconds(
        [&] {
            FM::PDFCommandStream commands;
            FM::ContentStreamReader reader({std::string_view(content)});
            FM::readCommandStream(reader, nullptr, commands);
            FM::GraphicState state;
            state.PushResources(nullptr);
            for (auto it = commands.begin(); it != commands.end(); ++it) {
                state.GetTextCommandBounds(it);
                state.update(it);
            }
        },
        inRuns);
    const double mb = double(content.size()) / 1e6;
    std::printf("generated page: %.1f MB, %zu operators\n", mb, operators);
    std::printf("  parse:        %.3f s  %.1f MB/s  %.2f M operators/s\n", parse, mb / parse,
                double(operators) / parse / 1e6);
    std::printf("  parse + walk: %.3f s  %.1f MB/s  %.2f M operators/s\n", walk, mb / walk,
                double(operators) / walk / 1e6);
}

void BenchRealFile(const std::string& inPath, int inRuns) {
    pdfwalk::Tally tally;
    const double seconds = Seconds(
        [&] {
            tally = pdfwalk::Tally();
            std::shared_ptr<LPdfPDFDoc> doc = pdfroundtrip::OpenDocument(inPath, std::nullopt);
            pdfwalk::WalkContentLayer(*doc, tally);
        },
        inRuns);
    const double mb = double(tally.seen["content bytes"]) / 1e6;
    const double operators = double(tally.seen["operators"]);
    std::printf("%s: %lld pages, %.1f MB of content, %.0f operators\n", inPath.c_str(),
                static_cast<long long>(tally.seen["pages"]), mb, operators);
    std::printf("  open + parse + walk: %.3f s  %.1f MB/s  %.2f M operators/s\n", seconds,
                mb / seconds, operators / seconds / 1e6);
}

// Runs a program with its standard output and error sent to /dev/null; the
// wall time, or a negative time when it could not run or failed.
double RunQuiet(const std::vector<std::string>& inArgv) {
    std::vector<char*> argv;
    for (const std::string& arg : inArgv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BenchPrograms(const std::string& inPath, const std::string& inWalk, int inRuns) {
    struct Tool {
        const char* name;
        std::vector<std::string> argv;
    };
    const Tool tools[] = {
        {"pdf-walk", {inWalk, inPath}},
        {"mutool trace", {"mutool", "trace", inPath}},
        {"gs bbox", {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", inPath}},
    };
    double times[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        double best = 1e300;
        for (int run = 0; run < inRuns; ++run) {
            const double t = RunQuiet(tools[i].argv);
            if (t < 0) {
                best = -1;
                break;
            }
            best = std::min(best, t);
        }
        times[i] = best;
        if (best < 0)
            std::printf("  %-13s failed or not installed\n", tools[i].name);
        else
            std::printf("  %-13s %.3f s\n", tools[i].name, best);
    }
    if (times[0] > 0 && times[1] > 0)
        std::printf("  pdf-walk / mutool trace: %.2f\n", times[0] / times[1]);
    if (times[0] > 0 && times[2] > 0)
        std::printf("  pdf-walk / gs bbox:      %.2f\n", times[0] / times[2]);
}

// A file of a few hundred pages from the corpus, joined with qpdf once.
std::string DefaultFile() {
    const char* home = std::getenv("HOME");
    const fs::path cache = fs::path(home != nullptr ? home : "/tmp") / ".cache";
    const fs::path target = cache / "tessarin-bench" / "content-walk.pdf";
    if (fs::exists(target))
        return target.string();
    const fs::path corpus = cache / "tessarin-corpus";
    std::vector<std::string> command = {"qpdf", "--empty", "--pages"};
    for (const char* folder : {"docs", "groff", "gs"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(corpus / folder, error)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".pdf" && name.find("pw-") == std::string::npos)
                command.push_back(entry.path().string());
        }
    }
    if (command.size() == 3)
        return {};
    command.push_back("--");
    command.push_back(target.string());
    fs::create_directories(target.parent_path());
    if (RunQuiet(command) < 0 && !fs::exists(target))
        return {};
    return target.string();
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> files;
    ParseRunsAndFiles(argc, argv, runs, files);
    // The walk logs every damaged spot; not wanted while timing.
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    BenchGenerated(runs);
    if (files.empty()) {
        const std::string file = DefaultFile();
        if (!file.empty())
            files.push_back(file);
    }
    const std::string walk = (fs::path(argv[0]).parent_path() / "pdf-walk").string();
    for (const std::string& file : files) {
        BenchRealFile(file, runs);
        std::printf("programs on %s:\n", file.c_str());
        BenchPrograms(file, walk, runs);
    }
    return 0;
}
