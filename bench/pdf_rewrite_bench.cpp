// Rewrite of large real PDF files: our library (open, load every object,
// save a full rewrite) against `qpdf IN OUT` and `mutool clean IN OUT` on the
// same files in the same run. Prints the time of each tool (best of --runs),
// the ratios ours/qpdf and ours/mutool, and the peak memory of each against
// the file size. Neither tool decodes the stream data it copies, so the
// ratios compare our run without decoding; our run that also decodes every
// stream (what pdf-roundtrip does) is timed beside it.
//
//   pdf_rewrite_bench [--runs N] [FILE.pdf ...]
//
// Without files it uses (and makes once) a file of about 2,000 pages joined
// with qpdf from the documentation PDFs of installed packages, kept in
// $XDG_CACHE_HOME/tessarin-bench (default ~/.cache/tessarin-bench). Every
// tool runs in its own process so that its peak memory (ru_maxrss) is its
// own; ours is a fork of this program that runs the library in-process.
#include "pdf_roundtrip_lib.h"
#include "peer_page_count.h"
#include "run_program.h"

#include "Base/LPdfException.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using pdfroundtrip::ProgramResult;

namespace {

constexpr int32_t kTargetPages = 2000;

// Runs the round trip in a child process; the child's report line comes
// back through a pipe as the program's output.
ProgramResult RunOurs(const std::string& inInput, const std::string& inOutput, bool inDecode) {
    ProgramResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string line;
        int status = 0;
        try {
            pdfroundtrip::Options options;
            options.input = inInput;
            options.output = inOutput;
            options.decode = inDecode;
            line = pdfroundtrip::FormatReport(pdfroundtrip::Run(options));
        } catch (const std::exception& e) {
            line = std::string("error: ") + e.what();
            status = 1;
        }
        line += '\n';
        const ssize_t written = write(fds[1], line.data(), line.size());
        _exit(written == ssize_t(line.size()) ? status : 1);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return result;
    }
    char buffer[1024];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, size_t(got));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return result;
    result.started = true;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.maxRssKb = usage.ru_maxrss;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

struct Tool {
    const char* name;
    std::vector<std::string> (*command)(const std::string& inInput, const std::string& inOutput);
};

std::vector<std::string> QpdfCommand(const std::string& inInput, const std::string& inOutput) {
    return {"qpdf", inInput, inOutput};
}

std::vector<std::string> MutoolCommand(const std::string& inInput, const std::string& inOutput) {
    return {"mutool", "clean", inInput, inOutput};
}

// Best time and largest peak memory of inRuns runs; started false when any
// run failed.
ProgramResult Measure(int inRuns, const std::function<ProgramResult()>& inRun) {
    ProgramResult best;
    for (int i = 0; i < inRuns; ++i) {
        ProgramResult run = inRun();
        // qpdf answers 3 for a file it rewrote with warnings.
        const bool ok = run.started && run.signal == 0 && (run.exitCode == 0 || run.exitCode == 3);
        if (!ok)
            return run;
        if (i == 0 || run.seconds < best.seconds) {
            const long rss = std::max(best.maxRssKb, run.maxRssKb);
            best = run;
            best.maxRssKb = rss;
        } else {
            best.maxRssKb = std::max(best.maxRssKb, run.maxRssKb);
        }
    }
    return best;
}

fs::path CacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && *cache != 0)
        return fs::path(cache) / "tessarin-bench";
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/tmp") / ".cache" / "tessarin-bench";
}

// Documentation PDFs of installed packages that qpdf reads, with their page
// counts, in path order.
std::vector<std::pair<std::string, int32_t>> DocumentationPdfs() {
    std::vector<std::string> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator
             it("/usr/share", fs::directory_options::skip_permission_denied, error),
         end;
         it != end; it.increment(error)) {
        if (error)
            break;
        if (it->is_regular_file(error) && it->path().extension() == ".pdf")
            paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::pair<std::string, int32_t>> found;
    for (const std::string& path : paths) {
        const int32_t pages = pdfroundtrip::QpdfPageCount(path);
        if (pages > 0)
            found.emplace_back(path, pages);
    }
    return found;
}

// A file of about kTargetPages pages from the documentation PDFs. Each copy
// of a source is given to qpdf under its own link name, so that qpdf copies
// its fonts and images again rather than sharing them: the file grows like a
// real long document does.
bool MakeLargeFile(const fs::path& inTarget) {
    const auto sources = DocumentationPdfs();
    if (sources.empty()) {
        std::fprintf(stderr, "no documentation PDF found under /usr/share to build a file from\n");
        return false;
    }
    const fs::path links = inTarget.parent_path() / "links";
    std::error_code error;
    fs::remove_all(links, error);
    fs::create_directories(links);
    std::vector<std::string> command = {"qpdf", "--empty", "--pages"};
    int32_t pages = 0;
    for (int copy = 0; pages < kTargetPages; ++copy) {
        for (size_t i = 0; i < sources.size() && pages < kTargetPages; ++i) {
            const fs::path link =
                links / ("c" + std::to_string(copy) + "_" + std::to_string(i) + ".pdf");
            fs::create_symlink(sources[i].first, link, error);
            if (error)
                return false;
            command.push_back(link.string());
            pages += sources[i].second;
        }
    }
    const fs::path partial = inTarget.string() + ".part";
    command.push_back("--");
    command.push_back(partial.string());
    std::fprintf(stderr, "making %s: %d pages from %zu documentation PDFs...\n", inTarget.c_str(),
                 int(pages), sources.size());
    const ProgramResult made = pdfroundtrip::RunProgram(command);
    fs::remove_all(links, error);
    if (!made.started || made.signal != 0 || (made.exitCode != 0 && made.exitCode != 3)) {
        std::fprintf(stderr, "qpdf failed: %s\n", made.output.c_str());
        return false;
    }
    fs::rename(partial, inTarget, error);
    return !error;
}

double Megabytes(double inBytes) {
    return inBytes / (1024.0 * 1024.0);
}

void PrintRun(const char* inName, const ProgramResult& inResult) {
    if (!inResult.started || inResult.signal != 0 ||
        (inResult.exitCode != 0 && inResult.exitCode != 3)) {
        std::printf("  %-8s failed (exit %d, signal %d) %s\n", inName, inResult.exitCode,
                    inResult.signal, inResult.output.substr(0, 200).c_str());
        return;
    }
    std::printf("  %-8s %8.3f s  peak %8.1f MB\n", inName, inResult.seconds,
                inResult.maxRssKb / 1024.0);
}

bool Succeeded(const ProgramResult& inResult) {
    return inResult.started && inResult.signal == 0 &&
           (inResult.exitCode == 0 || inResult.exitCode == 3);
}

void BenchFile(const std::string& inPath, int inRuns, const fs::path& inScratch) {
    std::error_code error;
    const double size = double(fs::file_size(inPath, error));
    std::printf("%s: %.1f MB\n", inPath.c_str(), Megabytes(size));

    const std::string ourOut = (inScratch / "ours.pdf").string();
    const ProgramResult decoding = Measure(inRuns, [&] { return RunOurs(inPath, ourOut, true); });
    PrintRun("ours+dec", decoding);
    if (Succeeded(decoding))
        std::printf("           %s", decoding.output.c_str());
    const ProgramResult ours = Measure(inRuns, [&] { return RunOurs(inPath, ourOut, false); });
    PrintRun("ours", ours);
    if (Succeeded(ours))
        std::printf("           %s", ours.output.c_str());

    const Tool tools[] = {{"qpdf", QpdfCommand}, {"mutool", MutoolCommand}};
    for (const Tool& tool : tools) {
        if (!pdfroundtrip::IsProgramInstalled(tool.name)) {
            std::printf("  %-8s not installed\n", tool.name);
            continue;
        }
        const std::string out = (inScratch / (std::string(tool.name) + ".pdf")).string();
        const ProgramResult theirs =
            Measure(inRuns, [&] { return pdfroundtrip::RunProgram(tool.command(inPath, out)); });
        PrintRun(tool.name, theirs);
        if (Succeeded(ours) && Succeeded(theirs) && theirs.seconds > 0)
            std::printf("  ratio ours/%s: time %.2f, peak memory %.2f\n", tool.name,
                        ours.seconds / theirs.seconds,
                        theirs.maxRssKb > 0 ? double(ours.maxRssKb) / double(theirs.maxRssKb)
                                            : 0.0);
    }
    if (Succeeded(ours) && size > 0)
        std::printf("  our peak memory: %.1f MB for a %.1f MB file (%.2f x file size)\n",
                    ours.maxRssKb / 1024.0, Megabytes(size), ours.maxRssKb * 1024.0 / size);
    fs::remove(inScratch / "ours.pdf", error);
    fs::remove(inScratch / "qpdf.pdf", error);
    fs::remove(inScratch / "mutool.pdf", error);
}

int Usage() {
    std::fprintf(stderr, "usage: pdf_rewrite_bench [--runs N] [FILE.pdf ...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Damaged data in real files logs a line each time; timing wants none.
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    int runs = 3;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (argv[i][0] == '-') {
            return Usage();
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty()) {
        const fs::path folder = CacheFolder();
        const fs::path large = folder / "docs-2000-pages.pdf";
        std::error_code error;
        fs::create_directories(folder, error);
        if (!fs::exists(large) && !MakeLargeFile(large))
            return 1;
        files.push_back(large.string());
    }
    char pattern[] = "/tmp/pdf-rewrite-bench-XXXXXX";
    const char* scratch = mkdtemp(pattern);
    if (scratch == nullptr)
        return 1;
    for (const std::string& file : files)
        BenchFile(file, runs, scratch);
    std::error_code error;
    fs::remove_all(scratch, error);
    return 0;
}
