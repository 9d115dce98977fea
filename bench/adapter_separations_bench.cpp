// Separations at 144 dpi through the adapter against Ghostscript's inkcov
// device on the same pages, in the same run: for one ad-like page (text, an
// RGB image, a spot colour, transparency) and for a 20-page file of such
// pages. The adapter is asked as the checks ask it: one renderSeparations
// call per page, one page after another, in order, each a whole engine call
// (document opened, plates returned) with no plates kept from the round
// before; inkcov runs once over the whole file.
//
// The two alternate round by round (which goes first alternates too), so a
// busy machine weighs on both alike. Prints every round, then the medians
// and the best of the wall times and their ratio ours / inkcov, and the
// processor times (ours: this process and its renderer children) with
// their ratio, and the load average before and after.
//
//   adapter_separations_bench [--rounds N]   (default 5)
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/RenderProcess.h"
#include "ad_pages.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace APDFLAPI;

namespace {

struct Times {
    double wall = 0;
    double processor = 0;
};

// Processor time of this process and of its reaped children.
double ProcessorSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        struct rusage usage;
        getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

double Since(std::chrono::steady_clock::time_point inStart) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inStart).count();
}

bool TimeInkcov(const std::string& inPdf, Times& outTimes) {
    const double processor = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!RunChild({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=inkcov",
                   "-r144", "-sOutputFile=/dev/null", inPdf},
                  RenderLimits{})
             .ok())
        return false;
    outTimes = {Since(start), ProcessorSeconds() - processor};
    return true;
}

bool TimeAdapter(const std::string& inPdf, int inPages, Times& outTimes, size_t& outPlates) {
    // No plates or renderer of the round before.
    ClearSeparationCache();
    const double processor = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    outPlates = 0;
    for (int page = 0; page < inPages; ++page) {
        PageBoxRecord box;
        Separations plates;
        const RenderStatus status = APDFLENGINE::instance()->renderSeparations(
            inPdf.c_str(), "", page, RenderSize{144, -1.0}, {}, {}, {}, box, plates, {});
        if (!status.drawn()) {
            std::fprintf(stderr, "page %d: %s\n", page + 1, status.reason.c_str());
            return false;
        }
        outPlates += plates.size();
    }
    const double wall = Since(start);
    // The renderer is reaped, so that its processor time is counted.
    ClearSeparationCache();
    outTimes = {wall, ProcessorSeconds() - processor};
    return true;
}

double Best(const std::vector<double>& inValues) {
    return *std::min_element(inValues.begin(), inValues.end());
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0 || std::strcmp(argv[i], "--runs") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    char pattern[] = "/tmp/adapter-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    if (!APDFLENGINE::instance()) {
        std::fprintf(stderr, "no engine\n");
        return 1;
    }
    std::printf("load average (1, 5 min) before: %s\n", benchchild::LoadAverage().c_str());
    int status = 0;
    for (int pages : {1, 20}) {
        std::string pdf;
        if (!adpages::MakeAdPdf(folder, "ad" + std::to_string(pages), pages, pdf)) {
            std::fprintf(stderr, "cannot make the test file\n");
            status = 1;
            break;
        }
        std::vector<double> oursWall, inkWall, oursProcessor, inkProcessor, ratios;
        size_t plates = 0;
        for (int round = 0; round < rounds && status == 0; ++round) {
            Times ours, ink;
            const bool inkFirst = round % 2 == 0;
            if ((inkFirst && !TimeInkcov(pdf, ink)) || !TimeAdapter(pdf, pages, ours, plates) ||
                (!inkFirst && !TimeInkcov(pdf, ink))) {
                status = 1;
                break;
            }
            std::printf("  %2d page(s), round %d: adapter %.3f s (%.3f s cpu), inkcov %.3f s "
                        "(%.3f s cpu), ratio %.2f\n",
                        pages, round + 1, ours.wall, ours.processor, ink.wall, ink.processor,
                        ours.wall / ink.wall);
            oursWall.push_back(ours.wall);
            inkWall.push_back(ink.wall);
            oursProcessor.push_back(ours.processor);
            inkProcessor.push_back(ink.processor);
            ratios.push_back(ours.wall / ink.wall);
        }
        if (status != 0)
            break;
        std::printf("%2d page(s) at 144 dpi, %zu plates: median adapter %.3f s, inkcov %.3f s, "
                    "ratio %.2f; best %.3f s, %.3f s, ratio %.2f; median round ratio %.2f; "
                    "processor %.3f s, %.3f s, ratio %.2f\n",
                    pages, plates, benchchild::Median(oursWall), benchchild::Median(inkWall),
                    benchchild::Median(oursWall) / benchchild::Median(inkWall), Best(oursWall),
                    Best(inkWall), Best(oursWall) / Best(inkWall), benchchild::Median(ratios),
                    benchchild::Median(oursProcessor), benchchild::Median(inkProcessor),
                    benchchild::Median(oursProcessor) / benchchild::Median(inkProcessor));
    }
    std::printf("load average (1, 5 min) after: %s\n", benchchild::LoadAverage().c_str());
    std::system(("rm -rf '" + folder + "'").c_str());
    return status;
}
