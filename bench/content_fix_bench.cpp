// Cost of the content fixes at n and 4n: the overprint fix and the
// rich-black limit on bench/hostile/make_overprint_white_paths.py, the
// removal of objects outside the print area on
// bench/hostile/make_outside_print_area.py. Each file is made at the
// script's n and at 4n; the fix runs on the first page (best of --runs, the
// document opened again for each run, the fix alone timed) beside mutool
// trace on the same file. Linear cost gives a 4n/n ratio near 4.
//
//   content_fix_bench [--runs N] [N]
#include "Fixing/CPdfOverprintFixer.h"
#include "Fixing/PrintAreaRemoval.h"
#include "best_time.h"
#include "pdf_roundtrip_lib.h"
#include "run_program.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFCommandStream.h"
#include "utils/log/Logger.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* name;
    const char* script;
    // Runs the fix on the first page of an opened document.
    void (*fix)(LPdfPDFDoc&);
};

void Overprint(LPdfPDFDoc& ioDoc) {
    LPdfPage& page = *ioDoc.GetCatalog()->GetPageAt(0);
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(page, commands);
    FM::GraphicState tracker;
    tracker.PushResources(page.GetResources());
    CPdfOverprintFixer::FixWhiteAndGreyOverprint(commands, tracker, true, true, true, true);
    CPdfOverprintFixer::FixRichBlack(commands, tracker, 60);
}

void PrintArea(LPdfPDFDoc& ioDoc) {
    LPdfPage& page = *ioDoc.GetCatalog()->GetPageAt(0);
    FM::GraphicState tracker;
    tracker.PushResources(page.GetResources());
    RemoveObjectsOutsidePrintArea(page.GetTrimBox(), page, tracker);
}

// The default n of a generator: its second line "# n: <N>".
int DefaultN(const fs::path& inScript) {
    std::ifstream in(inScript);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    return line.rfind("# n: ", 0) == 0 ? std::atoi(line.c_str() + 5) : 1000;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> rest;
    ParseRunsAndFiles(argc, argv, runs, rest);
    const int forcedN = rest.empty() ? 0 : std::atoi(rest[0].c_str());
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    const fs::path hostile = fs::path(TS_SOURCE_DIR) / "bench" / "hostile";
    const fs::path folder =
        fs::temp_directory_path() / ("content-fix-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const Case cases[] = {{"overprint + rich black", "make_overprint_white_paths.py", Overprint},
                          {"outside print area", "make_outside_print_area.py", PrintArea}};
    int status = 0;
    for (const Case& c : cases) {
        const fs::path script = hostile / c.script;
        const int n = forcedN > 0 ? forcedN : DefaultN(script);
        double fixSeconds[2] = {0, 0}, mutoolSeconds[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const int size = k == 0 ? n : 4 * n;
            const std::string file = (folder / (std::to_string(size) + ".pdf")).string();
            const auto made =
                pdfroundtrip::RunProgram({pdfroundtrip::kPython3, script.string(), std::to_string(size), file});
            if (made.exitCode != 0) {
                std::fprintf(stderr, "%s failed: %s\n", c.script, made.output.c_str());
                return 1;
            }
            fixSeconds[k] = 1e300;
            for (int r = 0; r < runs; ++r) {
                std::shared_ptr<LPdfPDFDoc> doc = pdfroundtrip::OpenDocument(file, std::nullopt);
                const auto start = std::chrono::steady_clock::now();
                c.fix(*doc);
                fixSeconds[k] =
                    std::min(fixSeconds[k],
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                                 .count());
            }
            mutoolSeconds[k] = 1e300;
            for (int r = 0; r < runs; ++r) {
                pdfroundtrip::RunOptions options;
                options.discardStandardOutput = true;
                const auto traced = pdfroundtrip::RunProgram({"mutool", "trace", file}, options);
                mutoolSeconds[k] = std::min(mutoolSeconds[k], traced.seconds);
            }
        }
        const double ratio = fixSeconds[1] / fixSeconds[0];
        std::printf("%-24s n=%-6d fix %8.4f s  4n %8.4f s  ratio %5.2f%s   mutool trace %7.3f s  "
                    "4n %7.3f s  ratio %5.2f\n",
                    c.name, n, fixSeconds[0], fixSeconds[1], ratio, ratio > 5 ? " !!" : "",
                    mutoolSeconds[0], mutoolSeconds[1], mutoolSeconds[1] / mutoolSeconds[0]);
        if (ratio > 5)
            status = 1;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
