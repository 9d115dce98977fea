// The fix run of a whole document against `mutool clean -g -s -z` on the same
// file in the same run. Ours: the document opened, the fixer planned with
// every fixable key forced (the all-fixes profile, as `pdf-fix --all` does),
// the content pass (FixPages), the spread, document and output-intent
// passes, and the save. The check that gives the fixer its previous report
// runs once before the timing, as it is not part of the fix. mutool reads
// the file, drops unused objects, compresses the streams and writes it.
// The target is a ratio of at most 1.5.
//
//   fix_bench [--runs N] [FILE.pdf]
//
// Files: (1) the 100-page advertisement file made by Ghostscript's
// pdfwrite from bench/analysis_ad.ps (kept in ~/.cache/tessarin-bench), and
// (2) FILE.pdf, else $TS_FIX_BENCH_FILE, else the largest file of the corpus
// of tools/gather-pdf-corpus (~/.cache/tessarin-corpus); skipped with a
// message when there is none.
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Fixing/PDFFixer.h"
#include "PDFPreflight.h"
#include "Runs/EngineFixSettings.h"
#include "Settings/RunSupport.h"
#include "best_time.h"
#include "child_timing.h"
#include "fix_profile.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The phases of one fix run, in seconds; the best of the runs for each.
struct Phases {
    double bind = 1e300, open = 1e300, plan = 1e300, pages = 1e300, document = 1e300, save = 1e300,
           wall = 1e300, cpu = 1e300;
    // Minor page faults of the last run's content pass and save: fresh
    // memory touched, which costs more than the copy itself on some hosts.
    long pageFaults = 0, saveFaults = 0;
};

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
           double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
}

// The largest PDF file of the corpus; empty when there is none.
std::string LargestCorpusFile() {
    const char* home = std::getenv("HOME");
    const fs::path corpus = fs::path(home != nullptr ? home : "/tmp") / ".cache/tessarin-corpus";
    std::error_code ec;
    uintmax_t best = 0;
    std::string path;
    for (auto it = fs::recursive_directory_iterator(corpus, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().string();
        if (!it->is_regular_file(ec) || it->path().extension() != ".pdf" ||
            name.find(".pw-") != std::string::npos)
            continue;
        const uintmax_t size = it->file_size(ec);
        if (!ec && size > best) {
            best = size;
            path = name;
        }
    }
    return path;
}

class FixBench {
  public:
    FixBench() : mEngine(&Context()) {
        mTicket = benchfix::LoadProfileTicket(std::string(TS_SOURCE_DIR) +
                                              "/tests/data/fixing/all-fixes.mvs");
        mKeys = benchfix::FixableKeys();
    }

    // The check report of the file, as the fix run's previous report.
    std::shared_ptr<umessage> FixTicket(const std::string& inFile) {
        umessage report;
        mEngine.checkFile(UFileSpecCore(ustring(inFile)), WTicketT(mTicket), report, true);
        ustring exception;
        if (report.get_string("exception", 0, exception))
            throw std::runtime_error("cannot check " + inFile + ": " + exception.str());
        auto ticket = std::make_shared<umessage>(*mTicket);
        ticket->append<umessage>("previous_report", umessage_details::type_message,
                                 std::make_shared<umessage>(report), true);
        return ticket;
    }

    // One fix run of the file into inOut; the phases' best times kept.
    void FixOnce(const std::string& inFile, const std::shared_ptr<umessage>& inTicket,
                 const std::string& inOut, Phases& ioBest) {
        std::error_code ignored;
        fs::remove(inOut, ignored);
        const double cpuStart = ProcessCpuSeconds();
        const auto t0 = Clock::now();
        const WTicketT bound(inTicket);
        SettingsBinding binding(mEngine.settings(), bound, SettingsBinding::kRun);
        const auto t1 = Clock::now();
        std::shared_ptr<LPdfPDFDoc> doc =
            OpenRunDocument(UFileSpecCore(ustring(inFile)), Context());
        const auto t2 = Clock::now();
        Clock::time_point t3, t4, t5;
        {
            // The fixer holds objects of the document: it ends first.
            EngineFixSettings settings(mEngine.settings());
            PDFFixer fixer(*doc, settings);
            for (const ustring& key : mKeys)
                fixer.ForceFix(key);
            fixer.PlanFixes(false);
            t3 = Clock::now();
            const long faults = MinorFaults();
            fixer.FixPages();
            ioBest.pageFaults = MinorFaults() - faults;
            t4 = Clock::now();
            fixer.FixSpreads();
            fixer.FixDocument();
            fixer.FixOutputIntents();
            t5 = Clock::now();
        }
        const long faults = MinorFaults();
        if (!doc->SavePDFDocAs(UFileSpecCore(ustring(inOut))))
            throw std::runtime_error("cannot write " + inOut);
        doc->CloseDoc();
        doc.reset();
        const auto t6 = Clock::now();
        ioBest.saveFaults = MinorFaults() - faults;
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const auto s = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double>(b - a).count();
        };
        ioBest.bind = std::min(ioBest.bind, s(t0, t1));
        ioBest.open = std::min(ioBest.open, s(t1, t2));
        ioBest.plan = std::min(ioBest.plan, s(t2, t3));
        ioBest.pages = std::min(ioBest.pages, s(t3, t4));
        ioBest.document = std::min(ioBest.document, s(t4, t5));
        ioBest.save = std::min(ioBest.save, s(t5, t6));
        ioBest.wall = std::min(ioBest.wall, s(t0, t6));
        ioBest.cpu = std::min(ioBest.cpu, cpu);
    }

    static const umessage& Context() {
        static const umessage context = [] {
            umessage c;
            c.add_string("AppVersion", "fix_bench");
            c.add_string("productName", "Tessarin");
            return c;
        }();
        return context;
    }

  private:
    PDFPreflight mEngine;
    std::shared_ptr<umessage> mTicket;
    std::vector<ustring> mKeys;
};

bool Bench(FixBench& ioBench, const std::string& inFile, const fs::path& inFolder, int inRuns) {
    std::error_code ec;
    std::printf("%s (%ju bytes)\n", inFile.c_str(), uintmax_t(fs::file_size(inFile, ec)));
    const std::string ours = (inFolder / "ours.pdf").string();
    const std::string theirs = (inFolder / "mutool.pdf").string();
    Phases best;
    try {
        const std::shared_ptr<umessage> ticket = ioBench.FixTicket(inFile);
        for (int r = 0; r < inRuns; ++r)
            ioBench.FixOnce(inFile, ticket, ours, best);
    } catch (const std::exception& e) {
        std::printf("  the fix run failed: %s\n", e.what());
        return false;
    }
    const benchchild::Timing mutool =
        benchchild::Run({"mutool", "clean", "-g", "-s", "-z", inFile, theirs}, inRuns);
    if (!mutool.ok) {
        std::printf("  mutool clean failed\n");
        return false;
    }
    std::printf("  ours: bind %.3f  open %.3f  plan %.3f  pages %.3f  document %.3f  save %.3f s\n",
                best.bind, best.open, best.plan, best.pages, best.document, best.save);
    std::printf("  minor page faults: pages %ld  save %ld\n", best.pageFaults, best.saveFaults);
    std::printf("  fix run             : %8.3f s wall %8.3f s cpu  (%ju bytes)\n", best.wall,
                best.cpu, uintmax_t(fs::file_size(ours, ec)));
    std::printf("  mutool clean -g -s -z: %8.3f s wall %8.3f s cpu  (%ju bytes)\n", mutool.wall,
                mutool.cpu, uintmax_t(fs::file_size(theirs, ec)));
    const double ratio = std::min(best.wall / mutool.wall, best.cpu / mutool.cpu);
    std::printf("  ratio to mutool      : %8.2f wall %8.2f cpu (target <= 1.5)  %s\n",
                best.wall / mutool.wall, best.cpu / mutool.cpu, ratio <= 1.5 ? "ok" : "ABOVE");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> args;
    ParseRunsAndFiles(argc, argv, runs, args);
    // The engine's log stays in memory; the stream outlives main, as
    // engine threads may still log while the process ends.
    tsu::g_logger.redirect_sink_for_testing(new std::ostringstream);
    InitPDFPreflight();
    EnsureEngineThreadInit();

    std::vector<std::string> files;
    const std::string ad = benchchild::AdFile();
    if (ad.empty())
        std::printf("the advertisement file could not be made (gs pdfwrite failed)\n");
    else
        files.push_back(ad);
    const char* fromEnvironment = std::getenv("TS_FIX_BENCH_FILE");
    const std::string second = !args.empty() ? args[0]
                               : fromEnvironment != nullptr && *fromEnvironment != '\0'
                                   ? std::string(fromEnvironment)
                                   : LargestCorpusFile();
    std::error_code ec;
    if (second.empty() || !fs::is_regular_file(second, ec))
        std::printf("no corpus file (%s): skipped; give FILE.pdf or TS_FIX_BENCH_FILE, or run "
                    "tools/gather-pdf-corpus\n",
                    second.empty() ? "~/.cache/tessarin-corpus is empty" : second.c_str());
    else
        files.push_back(second);

    const fs::path folder = fs::temp_directory_path() / ("fix-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::printf("load %s; best of %d runs\n", benchchild::LoadAverage().c_str(), runs);
    int status = 0;
    try {
        FixBench bench;
        for (const std::string& file : files)
            if (!Bench(bench, file, folder, runs))
                status = 1;
    } catch (const std::exception& e) {
        std::printf("fix_bench: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(folder, ec);
    return status;
}
