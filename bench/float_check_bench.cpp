// The float checks of a job with many destinations: the checks of a check
// run over a one-page file whose ticket books n and 4n destinations, every
// one larger than the page (so each gets a FloatLR and a FloatTB finding),
// with only the float checks on. The settings are looked up per destination
// by its identifier; the figure is the 4n/n ratio of the checks' time (best
// of three), linear is 4, target at most 5. No open tool checks bookings,
// so there is no comparison program.
//
//   float_check_bench [N]    (default 1000)
#include "Checks/AJobChecker.h"
#include "PDFPreflight.h"
#include "Runs/CheckRun.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// A one-page PDF of 200 x 300 pt with a box on it.
std::string OnePageFile() {
    const std::string content = "0 0 1 rg 10 10 50 50 re f\n";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /TrimBox [0 0 200 300]"
        " /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"};
    std::string pdf = "%PDF-1.4\n";
    std::string xref = "xref\n0 5\n0000000000 65535 f \n";
    for (int i = 0; i < 4; ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        xref += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t start = pdf.size();
    pdf += xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) +
           "\n%%EOF\n";
    const fs::path path = fs::temp_directory_path() / "float_check_bench.pdf";
    std::ofstream(path, std::ios::binary) << pdf;
    return path.string();
}

// The job profile with the float checks only, and n destinations.
std::shared_ptr<umessage> Ticket(int inDestinations) {
    auto ticket = std::make_shared<umessage>();
    ticket->add_string("identifier", "float-bench");
    umessage checks;
    for (const char* key : {"FloatLR", "FloatTB"}) {
        umessage setting;
        setting.add_string("sev", "warn");
        setting.append<double>("warn", umessage_details::type_double, 2.0);
        checks.add_message_copy(key, setting);
    }
    umessage profile;
    profile.add_message_copy("checks", checks);
    ticket->add_message_copy("mvs", profile);
    for (int i = 0; i < inDestinations; ++i) {
        umessage destination;
        destination.add_string("identifier", ustring("d" + std::to_string(i)));
        destination.add_string("style", "process");
        destination.append<double>("width", umessage_details::type_double, 250.0 + i % 50);
        destination.append<double>("depth", umessage_details::type_double, 350.0 + i % 70);
        ticket->append_message_copy("destinations", destination);
    }
    return ticket;
}

// The best time of the checks of three runs, and the findings of the last.
double ChecksSeconds(PDFPreflight& ioEngine, const std::string& inFile, int inDestinations,
                     size_t& outFindings) {
    const std::shared_ptr<umessage> ticket = Ticket(inDestinations);
    double best = 1e300;
    for (int r = 0; r < 3; ++r) {
        double checks = -1;
        ScopedCheckRunObserver observer(
            [&](const AJobChecker& inChecker, const CheckRunTimes& inTimes) {
                checks = inTimes.checks;
                outFindings = 0;
            for (const auto& record : inChecker.Problems().records())
                if (record->key() == "FloatLR" || record->key() == "FloatTB")
                    ++outFindings;
            if (std::getenv("FLOAT_BENCH_KEYS"))
                for (const auto& record : inChecker.Problems().records())
                    std::printf("%s\n", record->key().c_str());
            });
        umessage report;
        ioEngine.checkFile(UFileSpecCore(ustring(inFile)), WTicketT(ticket), report, true);
        if (checks < 0 || report.has_field("exception"))
            return -1;
        best = std::min(best, checks);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    static std::ofstream devNull("/dev/null");
    tsu::g_logger.redirect_sink_for_testing(&devNull);
    InitPDFPreflight();
    EnsureEngineThreadInit();
    umessage context;
    context.add_string("AppVersion", "float_check_bench");
    PDFPreflight engine(&context);
    const std::string file = OnePageFile();

    size_t findingsN = 0, findings4N = 0;
    const double timeN = ChecksSeconds(engine, file, n, findingsN);
    const double time4N = ChecksSeconds(engine, file, 4 * n, findings4N);
    if (timeN < 0 || time4N < 0) {
        std::printf("the check run failed\n");
        return 1;
    }
    std::printf("float checks, %d destinations:  %9.3f ms  (%zu records)\n", n, timeN * 1e3,
                findingsN);
    std::printf("float checks, %d destinations: %9.3f ms  (%zu records)\n", 4 * n, time4N * 1e3,
                findings4N);
    std::printf("4n/n ratio: %.2f (linear is 4, target at most 5)\n",
                timeN > 0 ? time4N / timeN : 0.0);
    return 0;
}
