// The whole check run with the ink checks on (every page rendered into its
// separations and measured) against Ghostscript's inkcov device on the same
// file, in the same run:
//
//   ink_check_bench [--rounds N]   (default 3)
//
// Files: a generated one-page advertisement (an RGB image, text, a spot
// colour, a half-transparent panel; bench/ad_pages.h), 20 and 100 such
// pages, and the 100 text-and-vector pages that pdfwrite makes from
// bench/analysis_ad.ps (kept in ~/.cache/tessarin-bench). Ours is the
// pdf-preflight program beside this benchmark with the built-in default
// profile (InkWeightTAC is on by default), start-up included; Ghostscript's
// is `gs -q -dNOPAUSE -dBATCH -sDEVICE=inkcov -r144`. The two alternate
// round by round, and which goes first alternates too, so a busy machine
// weighs on both alike.
//
// Prints every round, then the medians of the wall times and their ratio
// ours / inkcov (target at most 1.3: the render and the analysis overlap on
// two cores), the processor times, the marks (the one-page advertisement
// under 1 s, 100 pages under 15 s) and the load average before and after.
#include "ad_pages.h"
#include "child_timing.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct BenchFile {
    std::string label;
    std::string path;
    int pages = 0;
};

// True when a check run of the file rendered every page: its report names
// no page that could not be rendered.
bool RendersEveryPage(const std::string& inProgram, const std::string& inFile,
                      const std::string& inFolder) {
    const std::string report = inFolder + "/report.json";
    if (!benchchild::Run({inProgram, inFile, "--json", report}, 1, 1).ok)
        return false;
    std::ifstream in(report);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !text.empty() && text.find("TACCouldntRenderPage") == std::string::npos;
}

bool Bench(const std::string& inProgram, const BenchFile& inFile, int inRounds,
           const std::string& inFolder) {
    if (!RendersEveryPage(inProgram, inFile.path, inFolder)) {
        std::printf("%s: the check run did not render every page\n", inFile.label.c_str());
        return false;
    }
    const std::vector<std::string> inkcov = {"/usr/bin/gs", "-q",
                                             "-dNOPAUSE",   "-dBATCH",
                                             "-dSAFER",     "-sDEVICE=inkcov",
                                             "-r144",       "-sOutputFile=/dev/null",
                                             inFile.path};
    std::vector<double> oursWall, inkWall, oursCpu, inkCpu;
    for (int round = 0; round < inRounds; ++round) {
        benchchild::Timing ours, ink;
        const bool inkFirst = round % 2 == 0;
        if (inkFirst)
            ink = benchchild::Run(inkcov, 1);
        // Exit status 1: the check found warnings or faults.
        ours = benchchild::Run({inProgram, inFile.path}, 1, 1);
        if (!inkFirst)
            ink = benchchild::Run(inkcov, 1);
        if (!ours.ok || !ink.ok) {
            std::printf("%s: %s failed\n", inFile.label.c_str(),
                        !ours.ok ? "pdf-preflight" : "gs inkcov");
            return false;
        }
        std::printf("  %s, round %d: pdf-preflight %.3f s (%.3f s cpu), inkcov %.3f s (%.3f s "
                    "cpu), ratio %.2f\n",
                    inFile.label.c_str(), round + 1, ours.wall, ours.cpu, ink.wall, ink.cpu,
                    ours.wall / ink.wall);
        oursWall.push_back(ours.wall);
        inkWall.push_back(ink.wall);
        oursCpu.push_back(ours.cpu);
        inkCpu.push_back(ink.cpu);
    }
    const double ours = benchchild::Median(oursWall), ink = benchchild::Median(inkWall);
    std::printf("%s (%d pages): median pdf-preflight %.3f s, inkcov %.3f s, ratio %.2f (target "
                "<= 1.3); processor %.3f s, %.3f s, ratio %.2f\n",
                inFile.label.c_str(), inFile.pages, ours, ink, ours / ink,
                benchchild::Median(oursCpu), benchchild::Median(inkCpu),
                benchchild::Median(oursCpu) / benchchild::Median(inkCpu));
    if (inFile.pages == 1)
        std::printf("  mark: one page under 1 s: %s (%.3f s)\n", ours < 1.0 ? "met" : "MISSED",
                    ours);
    if (inFile.pages == 100)
        std::printf("  mark: 100 pages under 15 s: %s (%.3f s)\n", ours < 15.0 ? "met" : "MISSED",
                    ours);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0 || std::strcmp(argv[i], "--runs") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    const std::string program =
        (fs::read_symlink("/proc/self/exe").parent_path() / "pdf-preflight").string();
    char pattern[] = "/tmp/ink-check-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    std::vector<BenchFile> files;
    for (int pages : {1, 20, 100}) {
        BenchFile file{"ad" + std::to_string(pages), "", pages};
        if (!adpages::MakeAdPdf(folder, file.label, pages, file.path)) {
            std::printf("cannot make the advertisement file (gs pdfwrite failed)\n");
            fs::remove_all(folder);
            return 1;
        }
        files.push_back(file);
    }
    const std::string textAndVector = benchchild::AdFile();
    if (!textAndVector.empty())
        files.push_back({"analysis_ad", textAndVector, 100});
    else
        std::printf("the text-and-vector file could not be made (gs pdfwrite failed)\n");

    std::printf("load average (1, 5 min) before: %s\n", benchchild::LoadAverage().c_str());
    int status = 0;
    for (const BenchFile& file : files)
        if (!Bench(program, file, rounds, folder))
            status = 1;
    std::printf("load average (1, 5 min) after: %s\n", benchchild::LoadAverage().c_str());
    fs::remove_all(folder);
    return status;
}
