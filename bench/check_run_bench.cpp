// The check run over a 100-page advertisement-like file with the ink-weight
// checks off, against Ghostscript's bbox device on the same file, in the
// same run.
//
//   check_run_bench [--runs N] [FILE.pdf ...]
//
// Files: the arguments, else the advertisement file that pdfwrite makes from
// bench/analysis_ad.ps (text, CMYK and spot vectors, a 300 ppi CMYK image,
// a shading, a form and a blend on every page; kept in
// ~/.cache/tessarin-bench). Profiles: the built-in default profile and
// tests/data/preflight/checks-1.mvs (every check at warn), each without the
// ink-weight checks, so that no page is rendered. Best of --runs each:
//
//   - the pdf-preflight program beside this benchmark, start-up included,
//     against `gs -q -dNOPAUSE -dBATCH -sDEVICE=bbox`: processor and wall
//     time per page and their ratio (target at most 1.0);
//   - checkFile in this process: wall time per page and the share of
//     RunAllChecks in it, from the check run's own times (target under 10 %).
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "PDFPreflight.h"
#include "Runs/CheckRun.h"
#include "best_time.h"
#include "child_timing.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The checks that render the pages into their separations.
const char* const kInkChecks[] = {"InkWeightTAC", "InkWeightShadow", "EmptyBleedArea",
                                  "TACCouldntRenderPage"};

// Takes the ink checks out of a profile's restrictions.
void EraseInkChecks(umessage& ioProfile, int inDepth) {
    std::shared_ptr<umessage> checks;
    if (ioProfile.get_message_ptr("checks", 0, checks) && checks)
        for (const char* key : kInkChecks)
            checks->erase(key);
    std::shared_ptr<umessage> restriction;
    for (uint64_t i = 0; inDepth < 16 && ioProfile.get_message_ptr("restrictions", i, restriction);
         ++i)
        if (restriction)
            EraseInkChecks(*restriction, inDepth + 1);
}

// Switches the ink checks off: a key absent from the profile still applies
// at its default severity (InkWeightTAC and EmptyBleedArea are on by
// default), so each is set to "ignore"; restrictions lose theirs.
void TakeOutInkChecks(umessage& ioProfile) {
    EraseInkChecks(ioProfile, 0);
    std::shared_ptr<umessage> checks;
    if (!ioProfile.get_message_ptr("checks", 0, checks) || !checks) {
        checks = std::make_shared<umessage>();
        ioProfile.erase("checks");
        ioProfile.append<umessage>("checks", umessage_details::type_message, checks);
    }
    umessage off;
    off.add_string("sev", "ignore");
    for (const char* key : kInkChecks)
        checks->add_message_copy(key, off);
}

int32_t PageCount(const std::string& inPath) {
    try {
        std::shared_ptr<LPdfPDFDoc> doc = UPdfObjectManager::OpenDocumentFile(inPath.c_str());
        return doc && doc->GetCatalog() != nullptr ? doc->GetCatalog()->GetPageCount() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

double ProcessSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
           double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
}

struct Profile {
    std::string name;
    std::string path; // the profile without ink checks, written for the program
    std::shared_ptr<umessage> record;
};

bool LoadProfile(const std::string& inName, const std::string& inSource, Profile& outProfile) {
    outProfile.name = inName;
    outProfile.record = std::make_shared<umessage>();
    if (inSource.empty() || !outProfile.record->read_file(UFileSpecCore(ustring(inSource))))
        return false;
    TakeOutInkChecks(*outProfile.record);
    outProfile.path = benchchild::CacheFolder() + "/check_run_bench-" + inName + ".mvs";
    std::ofstream out(outProfile.path, std::ios::binary | std::ios::trunc);
    outProfile.record->write(out);
    return bool(out);
}

void Bench(const std::string& inProgram, const std::string& inFile, const Profile& inProfile,
           int inRuns) {
    const int32_t pages = PageCount(inFile);
    if (pages <= 0) {
        std::printf("%s: cannot be opened\n", inFile.c_str());
        return;
    }
    std::printf("%s (%d pages), profile %s without ink checks\n", inFile.c_str(), int(pages),
                inProfile.name.c_str());

    // In this process: the check run and its parts.
    umessage context;
    context.add_string("AppVersion", "check_run_bench");
    PDFPreflight engine(&context);
    auto ticket = std::make_shared<umessage>();
    ticket->append<umessage>("mvs", umessage_details::type_message, inProfile.record, true);
    CheckRunTimes best;
    double bestTotal = 1e300, bestCpu = 1e300;
    bool finished = true;
    for (int r = 0; r < inRuns; ++r) {
        CheckRunTimes times;
        bool observed = false;
        ScopedCheckRunObserver observer([&](const AJobChecker&, const CheckRunTimes& inTimes) {
            times = inTimes;
            observed = true;
        });
        umessage report;
        const double cpu = ProcessSeconds();
        const double total = Seconds(
            [&] {
                engine.checkFile(UFileSpecCore(ustring(inFile)), WTicketT(ticket), report, true);
            },
            1);
        finished = finished && observed && !report.has_field("exception");
        if (total < bestTotal) {
            bestTotal = total;
            best = times;
        }
        bestCpu = std::min(bestCpu, ProcessSeconds() - cpu);
    }
    if (!finished) {
        std::printf("  checkFile failed\n");
        return;
    }
    std::printf("  checkFile:          %8.3f ms/page processor  %8.3f ms/page wall\n",
                1000 * bestCpu / pages, 1000 * bestTotal / pages);
    std::printf("    analysis %.1f ms, RunAllChecks %.1f ms, report %.1f ms; RunAllChecks is "
                "%.2f %% of the run (target under 10 %%)\n",
                1000 * best.analysis, 1000 * best.checks, 1000 * best.report,
                100 * best.checks / bestTotal);

    // The program against Ghostscript.
    const benchchild::Timing ours =
        benchchild::Run({inProgram, inFile, "--profile", inProfile.path}, inRuns, 1);
    benchchild::CompareWithGhostscriptBbox("pdf-preflight", ours, inFile, pages, inRuns);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> files;
    ParseRunsAndFiles(argc, argv, runs, files);
    // The engine's log lines go nowhere.
    static std::ofstream devNull("/dev/null");
    tsu::g_logger.redirect_sink_for_testing(&devNull);
    InitPDFPreflight();
    EnsureEngineThreadInit();
    const std::string program =
        (fs::read_symlink("/proc/self/exe").parent_path() / "pdf-preflight").string();
    if (files.empty()) {
        const std::string ad = benchchild::AdFile();
        if (ad.empty()) {
            std::printf("the advertisement file could not be made (gs pdfwrite failed)\n");
            return 1;
        }
        files.push_back(ad);
    }
    std::vector<Profile> profiles;
    Profile profile;
    if (LoadProfile(
            "Default",
            find_localised_resource("Required/Settings/DefaultSet/Default.mvs").native_path(),
            profile))
        profiles.push_back(profile);
    else
        std::printf("the built-in default profile is missing\n");
    if (LoadProfile("checks-1", std::string(TS_SOURCE_DIR) + "/tests/data/preflight/checks-1.mvs",
                    profile))
        profiles.push_back(profile);
    else
        std::printf("tests/data/preflight/checks-1.mvs is missing\n");
    for (const std::string& file : files)
        for (const Profile& each : profiles)
            Bench(program, file, each, runs);
    tsu::g_logger.redirect_sink_for_testing(&std::clog);
    return 0;
}
