// The analysis model over whole documents against Ghostscript's bbox device
// on the same files, in the same run.
//
//   analysis_bench [--runs N] [FILE.pdf ...]
//
// Files: the arguments, else (1) a 100-page file laid out like print
// advertisements, made by Ghostscript's pdfwrite from bench/analysis_ad.ps
// (text, CMYK and spot vectors, a 300 ppi CMYK image, an axial shading, a
// form and a blend of 60 stripes on every page; kept in
// ~/.cache/tessarin-bench), and (2) the largest file of more than one page
// in the corpus of tools/gather-pdf-corpus. Each file is analysed by the
// pdf-analyse program beside this benchmark (the structure report written
// too) and drawn by `gs -sDEVICE=bbox`, best of --runs each. Prints the
// processor time (user + system) and wall time per page of both and the
// ratio of pdf-analyse to gs; the target is a ratio of at most 1.0.
#include "Analyse/AnalyseDocument.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "best_time.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Timing {
    bool ok = false;
    double cpu = 1e300;  // user + system seconds of the child
    double wall = 1e300; // seconds
};

// Runs the program with its output to /dev/null; the best of inRuns.
Timing Run(const std::vector<std::string>& inArgv, int inRuns) {
    Timing best;
    for (int r = 0; r < inRuns; ++r) {
        std::vector<char*> argv;
        for (const std::string& a : inArgv)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return best;
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return best;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
                           double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
        best.ok = true;
        best.cpu = std::min(best.cpu, cpu);
        best.wall = std::min(best.wall, wall);
    }
    return best;
}

int32_t PageCount(const std::string& inPath) {
    try {
        std::shared_ptr<LPdfPDFDoc> doc = OpenDocumentForAnalysis(inPath, {});
        return doc->GetCatalog() != nullptr ? doc->GetCatalog()->GetPageCount() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string CacheFolder() {
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.cache/tessarin-bench";
}

// The advertisement file, made again when the PostScript is newer.
std::string AdFile() {
    const std::string source = std::string(TS_BENCH_DIR) + "/analysis_ad.ps";
    const std::string out = CacheFolder() + "/analysis_ad.pdf";
    std::error_code ec;
    fs::create_directories(CacheFolder(), ec);
    if (fs::exists(out, ec) && fs::last_write_time(out, ec) >= fs::last_write_time(source, ec))
        return out;
    const Timing made = Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                             "-sOutputFile=" + out, source},
                            1);
    return made.ok ? out : std::string();
}

// The largest file of the corpus with more than one page.
std::string LargestCorpusFile() {
    const char* home = std::getenv("HOME");
    const fs::path corpus = fs::path(home != nullptr ? home : "/tmp") / ".cache/tessarin-corpus";
    std::error_code ec;
    std::vector<std::pair<uintmax_t, std::string>> files;
    for (auto it = fs::recursive_directory_iterator(corpus, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        if (it->is_regular_file(ec) && it->path().extension() == ".pdf" &&
            path.find(".pw-") == std::string::npos)
            files.emplace_back(it->file_size(ec), path);
    }
    std::sort(files.rbegin(), files.rend());
    for (const auto& [size, path] : files) {
        if (PageCount(path) > 1)
            return path;
    }
    return {};
}

void Bench(const std::string& inAnalyse, const std::string& inFile, int inRuns) {
    const int32_t pages = PageCount(inFile);
    if (pages <= 0) {
        std::printf("%s: cannot be opened\n", inFile.c_str());
        return;
    }
    const std::string json = CacheFolder() + "/analysis_bench.json";
    const Timing ours = Run({inAnalyse, inFile, "--json", json}, inRuns);
    const Timing gs =
        Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", inFile}, inRuns);
    std::printf("%s (%d pages, %ju bytes)\n", inFile.c_str(), int(pages),
                uintmax_t(fs::file_size(inFile)));
    if (!ours.ok || !gs.ok) {
        std::printf("  %s failed\n", !ours.ok ? "pdf-analyse" : "gs -sDEVICE=bbox");
        return;
    }
    std::printf("  pdf-analyse:      %8.3f ms/page processor  %8.3f ms/page wall\n",
                1000 * ours.cpu / pages, 1000 * ours.wall / pages);
    std::printf("  gs -sDEVICE=bbox: %8.3f ms/page processor  %8.3f ms/page wall\n",
                1000 * gs.cpu / pages, 1000 * gs.wall / pages);
    std::printf("  ratio pdf-analyse / gs: %.3f processor, %.3f wall (target <= 1.0)\n",
                ours.cpu / gs.cpu, ours.wall / gs.wall);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> files;
    ParseRunsAndFiles(argc, argv, runs, files);
    InitPdfLibrary();
    const std::string analyse =
        (fs::read_symlink("/proc/self/exe").parent_path() / "pdf-analyse").string();
    if (files.empty()) {
        const std::string ad = AdFile();
        if (ad.empty())
            std::printf("the advertisement file could not be made (gs pdfwrite failed)\n");
        else
            files.push_back(ad);
        const std::string largest = LargestCorpusFile();
        if (largest.empty())
            std::printf("no corpus file of more than one page (tools/gather-pdf-corpus)\n");
        else
            files.push_back(largest);
    }
    for (const std::string& file : files)
        Bench(analyse, file, runs);
    return 0;
}
