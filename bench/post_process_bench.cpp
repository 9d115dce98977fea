// Post-processing of a split job at n and 4n pages: one output per page,
// each with its thumbnail, metadata and comment block, with one problem
// per page tied to a page item and as many without a page. The figure is
// the 4n/n ratio of the whole run (linear is 4), printed beside qpdf
// splitting the same file into pages.
//
//     post_process_bench [n]     (default 25)
#include "../tests/support/numbered_pdf.h"
#include "PDFPreflight.h"
#include "Settings/StandardsHandler.h"
#include "run_program.h"
#include "utils/log/Logger.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system time during a run cannot distort the figure.
double SecondsSince(Clock::time_point inStart) {
    return std::chrono::duration<double>(Clock::now() - inStart).count();
}

// Entry k of the vector is object k + 1. Entry 1 starts empty to hold number 2 for the page tree,
// whose kids are known only after the loop. Each page then takes two numbers: page i is object 3 +
// 2i and its content 4 + 2i.
std::string Pdf(int inPages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < inPages; ++i) {
        // The width varies with i, so up to 100 successive pages have differing content.
        const std::string content = "0 0 1 rg 10 10 " + std::to_string(10 + i % 100) + " 50 re f";
        // Both numbers are taken from the size before the page is pushed. At i = 0 the size is 2,
        // so the page is object 3 and its content object 4; the two pushes must keep this order.
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                          std::to_string(objects.size() + 2) + " 0 R >>");
        objects.push_back(testpdf::StreamObject("", content));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages) + " >>";
    return testpdf::BuildPdf(objects);
}

// Builds the check report as JSON text and parses it. Problem i names page item id i, and entry i
// of pageItems gives page i, both counted from 0, so the two loops must run over the same range.
// 25 pages give 50 problems and 25 page items.
umessage Report(int inPages) {
    std::ostringstream json;
    json << R"({"documentName":"Ad_<PAGE>","problems":[)";
    for (int i = 0; i < inPages; ++i)
        json << (i ? "," : "") << R"({"what":"OnPage","sev":"warn","desc":"Page )" << i
             << R"(.","assoc":[{"what":"pageItem","id":)" << i << R"(}]},)"
             << R"({"what":"Anywhere","sev":"note","desc":"Note )" << i << R"(."})";
    json << R"(],"structure":{"pageItems":[)";
    for (int i = 0; i < inPages; ++i)
        json << (i ? "," : "") << R"({"page":)" << i << "}";
    json << "]}}";
    umessage report;
    std::istringstream in(json.str());
    report.read(in);
    return report;
}

// Seconds of one post-processing run of a file of inPages pages.
double Run(const std::filesystem::path& inFolder, int inPages, double& outQpdf) {
    const std::filesystem::path input = inFolder / ("in" + std::to_string(inPages) + ".pdf");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the engine or qpdf opens it.
    std::ofstream(input, std::ios::binary) << Pdf(inPages);
    const std::filesystem::path out = inFolder / ("out" + std::to_string(inPages));
    std::filesystem::create_directories(out);

    umessage context;
    context.add_string("AppVersion", "bench");
    PDFPreflight engine(&context);
    StandardsHandler standards;
    engine.settings().setTables(GetPdfProblemDescriptions(), &standards);
    // A fix of 1 on PDFMultiPage asks for the split into one output per page.
    std::istringstream ticketJson(R"({"mvs":{"checks":{"PDFMultiPage":{"sev":"fault","fix":1}}}})");
    auto ticket = std::make_shared<umessage>();
    ticket->read(ticketJson);
    // Built before the clock starts, so that making and parsing the report is not timed.
    const umessage report = Report(inPages);
    std::list<ustring> names;
    const auto start = Clock::now();
    const bool done =
        engine.postProcess(UFileSpecCore(ustring(input.string())),
                           UFileSpecCore(ustring(out.string())), WTicketT(ticket), report, names);
    const double seconds = SecondsSince(start);
    // A split must give one name per page. A failure is only reported on stderr; the time is still
    // returned and enters the ratio.
    if (!done || names.size() != size_t(inPages))
        std::fprintf(stderr, "post-processing of %d pages failed\n", inPages);

    const std::filesystem::path split = inFolder / ("qpdf" + std::to_string(inPages));
    std::filesystem::create_directories(split);
    const auto qpdfStart = Clock::now();
    pdfroundtrip::RunProgram({"qpdf", "--split-pages", input.string(), (split / "p.pdf").string()});
    // This time includes starting the qpdf process, while the engine runs inside this one.
    outQpdf = SecondsSince(qpdfStart);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1.
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    InitPDFPreflight();
    EnsureEngineThreadInit();
    // The process id keeps benches running at the same time in separate folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("post_process_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    double qpdfSmall = 0, qpdfLarge = 0;
    const double small = Run(folder, n, qpdfSmall);
    const double large = Run(folder, 4 * n, qpdfLarge);
    std::printf("post-process split  n=%d: %.3f s  4n=%d: %.3f s  ratio %.2f\n", n, small, 4 * n,
                large, large / small);
    std::printf("qpdf --split-pages  n=%d: %.3f s  4n=%d: %.3f s  ratio %.2f\n", n, qpdfSmall,
                4 * n, qpdfLarge, qpdfLarge / qpdfSmall);
    std::filesystem::remove_all(folder);
    return 0;
}
