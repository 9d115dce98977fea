// The colour fix of a whole document at n and 4n pages: every page's RGB
// and grey colours and RGB image converted to CMYK and its CMYK image
// reseparated, on files made by hostile/make_colour_fix_pages.py. Printed:
// the best of three runs at each size, the 4n/n ratio (linear is 4), the
// conversion data made (the same at both sizes: it is cached per colour
// space), beside Ghostscript converting the same file to CMYK with
// pdfwrite and mutool rewriting it.
//
//     colour_fix_bench [n]     (default 40)
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "Fixing/CPdfColorFixer.h"
#include "Fixing/FixPlan.h"
#include "run_program.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
const char* kCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

struct Run {
    double seconds = 1e9;
    int64_t convData = 0;
};

Run FixOnce(const std::string& inIn, const std::string& inOut) {
    const Clock::time_point start = Clock::now();
    auto doc = UPdfObjectManager::OpenDocumentFile(UFileSpecCore(inIn.c_str()));
    if (!doc) {
        std::fprintf(stderr, "cannot open %s\n", inIn.c_str());
        std::exit(1);
    }
    FixPlan plan;
    plan.processProfilePath = kCMYK;
    plan.cmykWorkingSpacePath = kCMYK;
    plan.rgbWorkingSpacePath = "/usr/share/color/icc/ghostscript/default_rgb.icc";
    plan.grayWorkingSpacePath = "/usr/share/color/icc/ghostscript/default_gray.icc";
    plan.conversionIntent = 1;
    plan.fixDeviceRGB = plan.fixDeviceGrayInCMYKJob = plan.fixSeparationImages = true;
    plan.imagesToReseparate.insert("pages[0]/Resources/XObject/ImC");
    Run run;
    {
        CPdfColorFixer fixer(*doc, plan);
        fixer.PerformColorFixes();
        run.convData = fixer.GetConvDataMade();
    }
    doc->SavePDFDocAs(UFileSpecCore(inOut.c_str()));
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

Run BestFix(const std::string& inIn, const std::string& inOut) {
    Run best;
    for (int i = 0; i < 3; ++i) {
        const Run run = FixOnce(inIn, inOut);
        best.convData = run.convData;
        best.seconds = std::min(best.seconds, run.seconds);
    }
    return best;
}

double BestProgram(const std::vector<std::string>& inArgv) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto result = pdfroundtrip::RunProgram(inArgv);
        if (!result.started || result.exitCode != 0)
            return -1;
        best = std::min(best, result.seconds);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("colour-fix-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string script = std::string(TS_HOSTILE_DIR) + "/make_colour_fix_pages.py";
    std::printf("%-8s %10s %10s %10s %12s\n", "pages", "fix s", "conv data", "gs s", "mutool s");
    double first = 0, firstGs = 0;
    for (const int pages : {n, 4 * n}) {
        const std::string in = (dir / ("in" + std::to_string(pages) + ".pdf")).string();
        const std::string out = (dir / "out.pdf").string();
        pdfroundtrip::RunProgram({pdfroundtrip::kPython3, script, std::to_string(pages), in});
        const Run fix = BestFix(in, out);
        const double gs = BestProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                       "-sDEVICE=pdfwrite", "-sColorConversionStrategy=CMYK",
                                       "-sOutputFile=" + (dir / "gs.pdf").string(), in});
        const double mutool =
            BestProgram({"mutool", "clean", "-gg", in, (dir / "mutool.pdf").string()});
        std::printf("%-8d %10.3f %10lld %10.3f %12.3f\n", pages, fix.seconds,
                    static_cast<long long>(fix.convData), gs, mutool);
        if (pages == n) {
            first = fix.seconds;
            firstGs = gs;
        } else {
            std::printf("4n/n: fix %.2f, gs %.2f\n", fix.seconds / first,
                        firstGs > 0 ? gs / firstGs : 0.0);
        }
    }
    if (!std::getenv("COLOUR_FIX_BENCH_KEEP"))
        std::filesystem::remove_all(dir);
    else
        std::printf("kept %s\n", dir.c_str());
    return 0;
}
