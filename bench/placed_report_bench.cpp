// The reading of a layout plug-in's report of placed graphics at scale.
//
//   placed_report_bench [--runs N] [--entries N]
//
// tests/data/plugin-reports/make_reports.py writes its hostile report with
// N (default 25000) and 4N bulk entries (half of them naming a FIFO, half
// lying past the last page). For each size the report file is read into a
// record and the reader runs over it against checks that only count the
// problems, best of --runs; `jq length` on the same file gives a yardstick
// for the JSON part. Prints the times and the 4N/N ratio (linear is 4).
#include "best_time.h"
#include "run_program.h"

#include "Analyse/BDocumentStructure.h"
#include "Analyse/PlacedGraphicsChecks.h"
#include "Analyse/PlacedGraphicsReader.h"
#include "Analyse/PlacedGraphicsReport.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

class CountingChecks : public PlacedGraphicsChecks {
  public:
    BDocumentStructure structure;
    uint64_t problems = 0;

    BDocumentStructure& Structure() override { return structure; }
    bool SettingSeverity(std::string_view, int32_t& outSeverity) const override {
        outSeverity = 3;
        return true;
    }
    ustring ColourStyle() const override { return ustring("cmyk"); }
    ICCProfileIdentity ProcessProfile() const override { return {}; }
    void ReportSimpleProblem(std::string_view, BPageItem&) override { ++problems; }
    void ReportProblem(std::string_view, BPageItem&, const ustring&) override { ++problems; }
    void ReportFontProblem(std::string_view, BFont&, const ustring&, int32_t) override {
        ++problems;
    }
    void ReportDocumentProblem(std::string_view) override { ++problems; }
    void CheckPlacedResolution(BPageItem&, std::string_view, std::string_view, double,
                               const ustring&) override {
        ++problems;
    }
};

struct Measure {
    double read = 0, parse = 0, jq = 0;
    uint64_t items = 0, problems = 0, warnings = 0;
};

Measure Run(const std::string& inFolder, int inEntries, int inRuns) {
    std::filesystem::remove_all(inFolder);
    const pdfroundtrip::ProgramResult made = pdfroundtrip::RunProgram(
        {pdfroundtrip::kPython3, std::string(TS_SOURCE_DIR) + "/tests/data/plugin-reports/make_reports.py",
         inFolder, std::to_string(inEntries)});
    if (made.exitCode != 0) {
        std::fprintf(stderr, "make_reports.py failed: %s\n", made.output.c_str());
        std::exit(1);
    }
    const ustring path(inFolder + "/hostile.json");
    Measure m;
    umessage report;
    m.parse = Seconds(
        [&] {
            ustring error;
            if (!ReadPlacedGraphicsReportFile(path, report, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                std::exit(1);
            }
        },
        inRuns);
    m.read = Seconds(
        [&] {
            CountingChecks checks;
            checks.structure.pageCount = 4;
            PlacedGraphicsReader reader(checks, report);
            reader.Read();
            m.items = checks.structure.pageItems.size();
            m.problems = checks.problems;
            m.warnings = reader.WarningCount();
        },
        inRuns);
    if (pdfroundtrip::IsProgramInstalled("jq"))
        m.jq = Seconds(
            [&] {
                pdfroundtrip::RunOptions options;
                options.discardStandardOutput = true;
                pdfroundtrip::RunProgram({"jq", ".structure.pageItems | length", path.str()},
                                         options);
            },
            inRuns);
    return m;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3, entries = 25000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--entries"))
            entries = std::atoi(argv[i + 1]);
    }
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    const std::string folder =
        (std::filesystem::temp_directory_path() / "tessarin-placed-bench").string();
    const Measure n = Run(folder, entries, runs);
    const Measure n4 = Run(folder, entries * 4, runs);
    std::filesystem::remove_all(folder);
    std::printf("%-10s %10s %10s %10s %10s %10s %10s\n", "entries", "parse s", "read s", "jq s",
                "items", "problems", "warnings");
    for (const auto& [count, m] : {std::pair{entries, n}, std::pair{entries * 4, n4}})
        std::printf("%-10d %10.4f %10.4f %10.4f %10llu %10llu %10llu\n", count, m.parse, m.read,
                    m.jq, (unsigned long long)m.items, (unsigned long long)m.problems,
                    (unsigned long long)m.warnings);
    std::printf("4n/n: parse %.2f, read %.2f (linear is 4)\n", n4.parse / n.parse,
                n4.read / n.read);
    return 0;
}
