// The whole command-line road, `tessarin -process` (start-up, the sample
// database, the check, the fix and the post-processing into a delivered
// file), against Ghostscript doing the comparable work on the same file in
// the same run: `gs -sDEVICE=inkcov` (every page rendered into its inks)
// plus `gs -sDEVICE=pdfwrite -sColorConversionStrategy=CMYK` (the file
// rewritten with its colours made CMYK).
//
//   process_bench [--rounds N] [--one-page] [--program PATH]
//   (default 3 rounds; run under taskset -c 0,1)
//   --one-page: only the one-page sample ad (the fixed cost of a run).
//   --program: another build of tessarin (an earlier one, to compare).
//
// Files: the sample ad (build's samples/sample-ad.pdf) with the sample
// ticket and the PDF/X-1a ad check settings, exactly as `make run` checks
// it; and 20 and 100 pages of the same ad made by samples/make-sample-ad.sh
// --pages (kept in ~/.cache/tessarin-bench, made again when the script is
// newer), without a ticket and with bench/data/process-pages.mvs: the same
// settings with multi-page files allowed and the fixable faults made
// warnings, so that the fix and the post-processing run on them too. Every
// run of ours must deliver its file, or the benchmark says so and stops.
//
// The two sides alternate round by round, and which goes first alternates
// too. Prints every round, then the medians of the wall times and their
// ratio ours / (inkcov + pdfwrite) (target at most 1.5), the processor
// times, the marks (one page under 1 s, 100 pages under 15 s) and the load
// average before and after.
#include "child_timing.h"
#include "sample_ad_file.h"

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

const std::string kSource = TS_SOURCE_DIR;
const std::string kSamples = TS_SAMPLES_DIR;

struct BenchFile {
    std::string label;
    std::string path;
    int pages = 0;
    std::vector<std::string> options; // -t and -v
};

// The folders every run of ours uses, under one scratch folder; the
// environment points the program at them and is inherited by every child.
class ProgramFolders {
  public:
    explicit ProgramFolders(const std::string& inRoot) : mRoot(inRoot) {
        for (const char* name : {"common", "appdata", "config", "color", "desktop", "tmp", "out"})
            fs::create_directories(mRoot + "/" + name);
        ::setenv("LC_ALL", "C", 1);
        ::setenv("TS_COMMON_DATA_DIR", (mRoot + "/common").c_str(), 1);
        ::setenv("TS_APPDATA_DIR", (mRoot + "/appdata").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (mRoot + "/config").c_str(), 1);
        ::setenv("TS_COLOR_DIR", (mRoot + "/color").c_str(), 1);
        ::setenv("TS_DESKTOP_DIR", (mRoot + "/desktop").c_str(), 1);
        ::setenv("TMPDIR", (mRoot + "/tmp").c_str(), 1);
    }
    // Before each run: the one-time ini naming the sample database (the
    // program deletes it after reading), no output left from the last run.
    void prepare() const {
        std::ofstream(mRoot + "/common/Tessarin.ini") << "DBPATH " << kSamples << "/sample.db\n";
        std::error_code ec;
        fs::remove(output(), ec);
    }
    std::string output() const { return mRoot + "/out/ad.pdf"; }
    std::string report() const { return mRoot + "/report.txt"; }

  private:
    std::string mRoot;
};

bool Bench(const std::string& inProgram, const BenchFile& inFile, int inRounds,
           const ProgramFolders& inFolders, const std::string& inScratch) {
    std::vector<std::string> ours = {inProgram, "-process",         "-i", inFile.path,
                                     "-o",      inFolders.output(), "-r", inFolders.report()};
    ours.insert(ours.end(), inFile.options.begin(), inFile.options.end());
    const std::vector<std::string> inkcov = {"gs",
                                             "-q",
                                             "-dNOPAUSE",
                                             "-dBATCH",
                                             "-dSAFER",
                                             "-sDEVICE=inkcov",
                                             "-sOutputFile=/dev/null",
                                             inFile.path};
    const std::vector<std::string> pdfwrite = {"gs",
                                               "-q",
                                               "-dNOPAUSE",
                                               "-dBATCH",
                                               "-dSAFER",
                                               "-sDEVICE=pdfwrite",
                                               "-sColorConversionStrategy=CMYK",
                                               "-sOutputFile=" + inScratch + "/gs-cmyk.pdf",
                                               inFile.path};
    std::vector<double> oursWall, gsWall, oursCpu, gsCpu;
    for (int round = 0; round < inRounds; ++round) {
        benchchild::Timing mine, ink, write;
        const bool gsFirst = round % 2 == 0;
        if (gsFirst) {
            ink = benchchild::Run(inkcov, 1);
            write = benchchild::Run(pdfwrite, 1);
        }
        inFolders.prepare();
        mine = benchchild::Run(ours, 1);
        if (!gsFirst) {
            ink = benchchild::Run(inkcov, 1);
            write = benchchild::Run(pdfwrite, 1);
        }
        if (!mine.ok || !fs::exists(inFolders.output())) {
            std::printf("%s: tessarin -process delivered no file (report in %s)\n",
                        inFile.label.c_str(), inFolders.report().c_str());
            return false;
        }
        if (!ink.ok || !write.ok) {
            std::printf("%s: gs %s failed\n", inFile.label.c_str(),
                        !ink.ok ? "inkcov" : "pdfwrite");
            return false;
        }
        const double gs = ink.wall + write.wall;
        std::printf("  %s, round %d: tessarin %.3f s (%.3f s cpu), gs inkcov %.3f s + pdfwrite "
                    "%.3f s = %.3f s (%.3f s cpu), ratio %.2f\n",
                    inFile.label.c_str(), round + 1, mine.wall, mine.cpu, ink.wall, write.wall, gs,
                    ink.cpu + write.cpu, mine.wall / gs);
        oursWall.push_back(mine.wall);
        gsWall.push_back(gs);
        oursCpu.push_back(mine.cpu);
        gsCpu.push_back(ink.cpu + write.cpu);
    }
    const double mine = benchchild::Median(oursWall), gs = benchchild::Median(gsWall);
    std::printf("%s (%d pages): median tessarin -process %.3f s, gs inkcov + pdfwrite %.3f s, "
                "ratio %.2f (target <= 1.5); processor %.3f s, %.3f s, ratio %.2f\n",
                inFile.label.c_str(), inFile.pages, mine, gs, mine / gs,
                benchchild::Median(oursCpu), benchchild::Median(gsCpu),
                benchchild::Median(oursCpu) / benchchild::Median(gsCpu));
    if (inFile.pages == 1)
        std::printf("  mark: one page under 1 s: %s (%.3f s)\n", mine < 1.0 ? "met" : "MISSED",
                    mine);
    if (inFile.pages == 100)
        std::printf("  mark: 100 pages under 15 s: %s (%.3f s)\n", mine < 15.0 ? "met" : "MISSED",
                    mine);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    bool onePage = false;
    std::string program = TS_TESSARIN_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc &&
            (std::strcmp(argv[i], "--rounds") == 0 || std::strcmp(argv[i], "--runs") == 0))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--one-page") == 0)
            onePage = true;
        if (i + 1 < argc && std::strcmp(argv[i], "--program") == 0)
            program = argv[i + 1];
    }
    char pattern[] = "/tmp/process-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string scratch = pattern;
    std::vector<BenchFile> files;
    files.push_back({"sample ad",
                     kSamples + "/sample-ad.pdf",
                     1,
                     {"-t", kSource + "/samples/sample-ad.tsticket", "-v",
                      kSource + "/resources/Required/Settings/DefaultSet/PDFX-1a Ads.mvs"}});
    const std::string pagesSettings = kSource + "/bench/data/process-pages.mvs";
    for (int pages : {20, 100}) {
        if (onePage)
            break;
        const std::string file = benchchild::SampleAdFile(kSource, pages);
        if (file.empty()) {
            std::printf("make-sample-ad.sh --pages %d failed\n", pages);
            return 1;
        }
        files.push_back({std::to_string(pages) + " pages", file, pages, {"-v", pagesSettings}});
    }
    std::printf("load average before: %s\n", benchchild::LoadAverage().c_str());
    bool ok = true;
    {
        const ProgramFolders folders(scratch + "/run");
        for (const BenchFile& file : files)
            ok = Bench(program, file, rounds, folders, scratch) && ok;
    }
    std::printf("load average after: %s\n", benchchild::LoadAverage().c_str());
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return ok ? 0 : 1;
}
