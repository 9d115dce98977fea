// The engine's post-processing of an accepted file against qpdf and
// Ghostscript doing the nearest plain work on the same file.
//
//   postprocess_bench [--runs N] [--pages N]
//
// The inputs are made by bench/make_postprocess_input.py (N pages, default
// 200, with the XMP history, comment blocks and page labels of earlier
// runs), and with N/4 and 4N pages. The run is the one of pdf-postprocess:
// the facts of the input become the check report, the ticket is
// bench/data/postprocess-ticket.json. Best of --runs (default 3) each:
//
//   one output      postProcess writing one file, at   against `qpdf IN OUT`
//                   N and 4N pages, with and without   (target <= 2x)
//                   its thumbnail
//   split           postProcess writing one file per   against `qpdf --split-pages`
//                   page at N/4 and N pages, without   (target <= 3x)
//                   thumbnails (the renderer replaced
//                   by one that draws nothing)
//   thumbnail       RenderThumbnail of the input       against `gs -r36 -sDEVICE=jpeg
//                                                      -dLastPage=1` (target <= 1.2x)
//
// A step the engine cannot run yet (an operation not built) is reported as
// not available and the others still run.
#include "Output/Thumbnail.h"
#include "PDFPreflight.h"
#include "best_time.h"
#include "run_program.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using pdfroundtrip::IsProgramInstalled;
using pdfroundtrip::RunProgram;

namespace {

// The best time of the runs, each after its own preparation (not timed);
// nothing when a run fails.
std::optional<double> BestOf(int inRuns, const std::function<void()>& inPrepare,
                             const std::function<bool()>& inRun) {
    double best = 1e300;
    for (int i = 0; i < inRuns; ++i) {
        inPrepare();
        bool ok = true;
        best = std::min(best, Seconds([&] { ok = inRun(); }, 1));
        if (!ok)
            return std::nullopt;
    }
    return best;
}

void EmptyFolder(const fs::path& inFolder) {
    std::error_code ignored;
    fs::remove_all(inFolder, ignored);
    fs::create_directories(inFolder, ignored);
}

bool Program(const std::vector<std::string>& inArgv) {
    const auto result = RunProgram(inArgv, {std::chrono::minutes(10), true});
    if (!result.started || result.exitCode != 0) {
        std::fprintf(stderr, "postprocess_bench: %s failed: %s\n", inArgv[0].c_str(),
                     result.output.substr(0, 300).c_str());
        return false;
    }
    return true;
}

void PrintRatio(const char* inWhat, std::optional<double> inOurs, std::optional<double> inTheirs,
                const char* inTheirName, double inTarget) {
    if (!inOurs || !inTheirs) {
        std::printf("%-34s %s\n", inWhat,
                    !inOurs ? "engine: not available" : "reference: not available");
        if (inTheirs)
            std::printf("%-34s %s %.3f s\n", "", inTheirName, *inTheirs);
        if (inOurs)
            std::printf("%-34s ours %.3f s\n", "", *inOurs);
        return;
    }
    const double ratio = *inOurs / std::max(*inTheirs, 1e-9);
    std::printf("%-34s ours %8.3f s  %-22s %8.3f s  ratio %5.2f (target <= %.1f)%s\n", inWhat,
                *inOurs, inTheirName, *inTheirs, ratio, inTarget,
                ratio <= inTarget ? "" : "  OVER");
}

struct Bench {
    std::unique_ptr<PDFPreflight> engine;
    std::shared_ptr<umessage> ticket;
    std::shared_ptr<umessage> multiPage;
    fs::path work;
    int runs = 3;
    std::ostringstream log;

    // The check report of an accepted run over the facts of the file.
    std::optional<umessage> Report(const fs::path& inInput) {
        umessage facts;
        try {
            if (!engine->extractMetadata(UFileSpecCore(ustring(inInput.string())), facts)) {
                std::fprintf(stderr, "postprocess_bench: facts of %s: %s\n",
                             inInput.string().c_str(), facts.string_value("exception").c_str());
                return std::nullopt;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "postprocess_bench: facts: %s\n", e.what());
            return std::nullopt;
        }
        facts.add_string("documentName", ustring(inInput.stem().string()));
        return facts;
    }

    // postProcess into a fresh folder, best of the runs.
    std::optional<double> PostProcess(const fs::path& inInput, const umessage& inReport,
                                      bool inSplit, const fs::path& inOut, size_t& outCount) {
        multiPage->erase("fix");
        multiPage->append<int>("fix", umessage_details::type_int, inSplit ? 1 : 0);
        return BestOf(
            runs, [&] { EmptyFolder(inOut); },
            [&] {
                std::list<ustring> names;
                bool ok = false;
                try {
                    ok = engine->postProcess(UFileSpecCore(ustring(inInput.string())),
                                             UFileSpecCore(ustring(inOut.string())),
                                             WTicketT(ticket), inReport, names);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "postprocess_bench: postProcess: %s\n", e.what());
                    return false;
                }
                outCount = names.size();
                return ok;
            });
    }
};

std::optional<double> Thumbnail(int inRuns, const fs::path& inFile) {
    return BestOf(
        inRuns, [] {},
        [&] {
            umessage record;
            RenderThumbnail(UFileSpecCore(ustring(inFile.string())), record);
            return record.has_field("data");
        });
}

// Post-processing without its renders: the record stays empty.
void NoThumbnail(const UFileSpecCore&, umessage&) {}

std::optional<double> Ghostscript(int inRuns, const fs::path& inFile, const fs::path& inOut) {
    return BestOf(
        inRuns, [] {},
        [&] {
            return Program({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r36", "-sDEVICE=jpeg",
                            "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + inOut.string(),
                            inFile.string()});
        });
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    int pages = 200;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
            pages = std::max(2, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: postprocess_bench [--runs N] [--pages N]\n");
            return 2;
        }
    }
    for (const char* tool : {pdfroundtrip::kPython3, "qpdf", "gs"})
        if (!IsProgramInstalled(tool)) {
            std::fprintf(stderr, "postprocess_bench: %s is missing\n", tool);
            return 1;
        }

    Bench bench;
    bench.runs = runs;
    tsu::g_logger.redirect_sink_for_testing(&bench.log);
    InitPDFPreflight();
    EnsureEngineThreadInit();
    umessage context;
    context.add_string("AppVersion", "postprocess_bench");
    context.add_string("productName", "Tessarin");
    bench.engine = std::make_unique<PDFPreflight>(&context);
    bench.ticket = std::make_shared<umessage>();
    const std::string ticketPath = std::string(TS_BENCH_DIR) + "/data/postprocess-ticket.json";
    std::shared_ptr<umessage> mvs, checks;
    if (!bench.ticket->read_file(UFileSpecCore(ustring(ticketPath))) ||
        !bench.ticket->get_message_ptr("mvs", 0, mvs) ||
        !mvs->get_message_ptr("checks", 0, checks) ||
        !checks->get_message_ptr("PDFMultiPage", 0, bench.multiPage)) {
        std::fprintf(stderr, "postprocess_bench: cannot read %s\n", ticketPath.c_str());
        return 1;
    }

    std::string pattern = (fs::temp_directory_path() / "postprocess-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "postprocess_bench: no temporary folder\n");
        return 1;
    }
    bench.work = pattern;
    const auto input = [&](int inPages) {
        const fs::path file = bench.work / ("ad-" + std::to_string(inPages) + ".pdf");
        if (!Program({pdfroundtrip::kPython3, std::string(TS_BENCH_DIR) + "/make_postprocess_input.py",
                      std::to_string(inPages), file.string()}))
            return fs::path();
        return file;
    };

    std::printf("post-processing, best of %d runs\n", runs);
    const int quarter = std::max(2, pages / 4);
    const fs::path small = input(quarter), in = input(pages), large = input(4 * pages);
    if (small.empty() || in.empty() || large.empty())
        return 1;

    // One output at n and 4n pages, with its thumbnail and without.
    std::optional<double> bareAtN;
    for (const fs::path& file : {in, large}) {
        const int n = file == in ? pages : 4 * pages;
        std::printf("input: %d pages, %lld bytes\n", n,
                    static_cast<long long>(fs::file_size(file)));
        const auto qpdfCopy = BestOf(
            runs, [] {},
            [&] {
                return Program({"qpdf", file.string(), (bench.work / "qpdf.pdf").string()});
            });
        std::optional<umessage> report = bench.Report(file);
        size_t outputs = 0;
        std::optional<double> one, bare;
        if (report) {
            one = bench.PostProcess(file, *report, false, bench.work / "one", outputs);
            SetThumbnailRendererForTesting(&NoThumbnail);
            bare = bench.PostProcess(file, *report, false, bench.work / "one", outputs);
            SetThumbnailRendererForTesting(nullptr);
        }
        PrintRatio("one output", one, qpdfCopy, "qpdf IN OUT", 2.0);
        PrintRatio("one output without thumbnail", bare, qpdfCopy, "qpdf IN OUT", 2.0);
        if (file == in)
            bareAtN = bare;
        else if (bare && bareAtN)
            std::printf("%-34s %.2f (linear is 4)\n", "one output w/o thumbnail, 4n/n",
                        *bare / std::max(*bareAtN, 1e-9));
    }

    // The split at n/4 and n pages without thumbnails (one render per
    // output: the thumbnail line below gives its cost).
    std::optional<double> splitAtQuarter;
    for (const fs::path& file : {small, in}) {
        const int n = file == in ? pages : quarter;
        const fs::path qpdfSplit = bench.work / "qpdf-split";
        const auto qpdfPages = BestOf(
            runs, [&] { EmptyFolder(qpdfSplit); },
            [&] {
                return Program(
                    {"qpdf", "--split-pages", file.string(), (qpdfSplit / "page.pdf").string()});
            });
        std::optional<umessage> report = bench.Report(file);
        std::optional<double> split;
        size_t outputs = 0;
        SetThumbnailRendererForTesting(&NoThumbnail);
        if (report)
            split = bench.PostProcess(file, *report, true, bench.work / "split", outputs);
        SetThumbnailRendererForTesting(nullptr);
        PrintRatio(("split w/o thumbnails, " + std::to_string(n) + " pages").c_str(), split,
                   qpdfPages, "qpdf --split-pages", 3.0);
        if (file == small)
            splitAtQuarter = split;
        else if (split && splitAtQuarter)
            std::printf("%-34s %.2f (linear is 4)\n", "split w/o thumbnails, 4n/n",
                        *split / std::max(*splitAtQuarter, 1e-9));
    }

    const auto thumbnail = Thumbnail(runs, in);
    const auto ghostscript = Ghostscript(runs, in, bench.work / "page.jpg");
    PrintRatio("thumbnail of page 1", thumbnail, ghostscript, "gs -r36 jpeg page 1", 1.2);

    std::error_code ignored;
    fs::remove_all(bench.work, ignored);
    tsu::g_logger.redirect_sink_for_testing(&std::clog);
    return 0;
}
