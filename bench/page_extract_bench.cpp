// Page extraction over every page of a generated ad file (images, a shared
// font, annotations and a catalog that reaches every page), each page saved
// as a file of its own, against `qpdf --split-pages` on the same file in the
// same run. Two figures: the whole split against qpdf's (target at most 2),
// and the mean cost of a page of the last tenth against one of the first
// tenth (target at most 1.2: a page costs the same wherever it lies). The
// split runs twice: each save waiting for the disk (the library's default),
// and the pages saved without waiting with one sync of the folder's file
// system at the end (what the post-processing of a split job does); qpdf
// does not sync at all.
//
//     page_extract_bench [--runs N] [PAGES]     (default 3 runs, 100 pages)
#include "best_time.h"
#include "child_timing.h"
#include "run_program.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "PageExtractor/UPageExtractor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Splits the file: every page extracted into a new document and saved. The
// best time of each page over the runs goes into ioPageSeconds. With
// inSyncEach each save waits for the disk (the library's default); without,
// the pages are saved without waiting and the folder's file system is
// synced once at the end, as the post-processing of a split job does.
bool SplitOurs(const fs::path& inSource, const fs::path& inFolder, bool inSyncEach,
               std::vector<double>& ioPageSeconds, double& ioSaveSeconds) {
    auto source = UPdfObjectManager::OpenDocumentFile(UFileSpecCore(inSource.c_str()));
    if (!source)
        return false;
    const int32_t pages = source->GetCatalog()->GetPageCount();
    ioPageSeconds.resize(size_t(pages), 1e300);
    for (int32_t i = 0; i < pages; ++i) {
        const auto start = Clock::now();
        auto target = std::make_shared<LPdfPDFDoc>();
        const std::string out = (inFolder / ("p-" + std::to_string(i + 1) + ".pdf")).string();
        if (!target->NewPDFDoc() || !ExtractPages(*source, i, *target))
            return false;
        const auto save = Clock::now();
        target->SetSyncOnSave(inSyncEach);
        if (!target->SavePDFDocAs(UFileSpecCore(out.c_str())))
            return false;
        ioSaveSeconds += std::chrono::duration<double>(Clock::now() - save).count();
        target.reset();
        ioPageSeconds[size_t(i)] = std::min(
            ioPageSeconds[size_t(i)], std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (!inSyncEach) {
        const auto start = Clock::now();
        const int folder = ::open(inFolder.c_str(), O_RDONLY | O_DIRECTORY);
        if (folder < 0 || ::syncfs(folder) != 0) {
            if (folder >= 0)
                ::close(folder);
            return false;
        }
        ::close(folder);
        ioSaveSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    return true;
}

double Mean(const std::vector<double>& inValues, size_t inFrom, size_t inTo) {
    double sum = 0;
    for (size_t i = inFrom; i < inTo; ++i)
        sum += inValues[i];
    return sum / double(std::max<size_t>(1, inTo - inFrom));
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> args;
    ParseRunsAndFiles(argc, argv, runs, args);
    const int pages = args.empty() ? 100 : std::max(10, std::atoi(args[0].c_str()));

    const fs::path folder =
        fs::temp_directory_path() / ("page-extract-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "ours");
    fs::create_directories(folder / "qpdf");
    const fs::path source = folder / "ad.pdf";
    const auto made = pdfroundtrip::RunProgram(
        {pdfroundtrip::kPython3, std::string(TS_SOURCE_DIR) + "/tests/data/fixing/split_fixtures.py", "--pages",
         std::to_string(pages), source.string()});
    if (made.exitCode != 0) {
        std::fprintf(stderr, "page_extract_bench: cannot make the file: %s\n", made.output.c_str());
        return 1;
    }

    // The split of every page, best of the runs: wall and processor time,
    // each page's time and the time spent saving (summed over the runs).
    struct Split {
        double wall = 0, cpu = 1e300, saveSeconds = 0;
        std::vector<double> pageSeconds;
    };
    bool ok = true;
    const auto split = [&](bool inSyncEach) {
        Split result;
        result.wall = Seconds(
            [&] {
                const std::clock_t start = std::clock();
                ok = ok && SplitOurs(source, folder / "ours", inSyncEach, result.pageSeconds,
                                     result.saveSeconds);
                result.cpu = std::min(result.cpu, double(std::clock() - start) / CLOCKS_PER_SEC);
            },
            runs);
        return result;
    };
    const Split each = split(true);
    const Split one = split(false);
    const std::vector<double>& pageSeconds = each.pageSeconds;
    const double ours = each.wall, oursCpu = each.cpu, saveSeconds = each.saveSeconds;
    const double once = one.wall, onceCpu = one.cpu, onceSaveSeconds = one.saveSeconds;
    const benchchild::Timing qpdf = benchchild::Run(
        {"qpdf", "--split-pages", source.string(), (folder / "qpdf" / "p.pdf").string()}, runs);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!ok || !qpdf.ok) {
        std::fprintf(stderr, "page_extract_bench: %s failed\n", ok ? "qpdf" : "ExtractPages");
        return 1;
    }

    const size_t tenth = std::max<size_t>(1, pageSeconds.size() / 10);
    const double first = Mean(pageSeconds, 0, tenth);
    const double last = Mean(pageSeconds, pageSeconds.size() - tenth, pageSeconds.size());
    std::printf("load %s; %d pages, best of %d runs\n", benchchild::LoadAverage().c_str(), pages,
                runs);
    std::printf("ExtractPages + save, every page : %8.3f s wall %8.3f s cpu\n", ours, oursCpu);
    std::printf("  of which saving (mean of runs): %8.3f s wall\n", saveSeconds / runs);
    std::printf("same, one sync for the folder   : %8.3f s wall %8.3f s cpu\n", once, onceCpu);
    std::printf("  of which saving and the sync  : %8.3f s wall\n", onceSaveSeconds / runs);
    std::printf("qpdf --split-pages (no sync)    : %8.3f s wall %8.3f s cpu\n", qpdf.wall,
                qpdf.cpu);
    std::printf("ratio to qpdf                   : %8.2f wall %8.2f cpu (target <= 2)  %s\n",
                ours / qpdf.wall, oursCpu / qpdf.cpu,
                std::min(ours / qpdf.wall, oursCpu / qpdf.cpu) <= 2 ? "ok" : "ABOVE");
    std::printf("one sync: ratio to qpdf         : %8.2f wall %8.2f cpu (target <= 2)  %s\n",
                once / qpdf.wall, onceCpu / qpdf.cpu,
                std::min(once / qpdf.wall, onceCpu / qpdf.cpu) <= 2 ? "ok" : "ABOVE");
    std::printf("page of the first tenth         : %8.2f ms\n", first * 1e3);
    std::printf("page of the last tenth          : %8.2f ms\n", last * 1e3);
    std::printf("last / first                    : %8.2f (target <= 1.2)  %s\n", last / first,
                last / first <= 1.2 ? "ok" : "ABOVE");
    return 0;
}
