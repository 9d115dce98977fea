// The two report writers on a large report: n and 4n problems (a quarter of
// them nested under headers), text and image page items, fonts and one
// DeviceN colour space of n/10 colourants that every image names (default
// n = 50,000). Writing is one pass over the report, so the 4n/n ratio should
// be near 4. The reports go to a stream that counts their bytes. No open
// tool writes these reports, so the figures are absolute.
//
// report_writers_bench [--runs N] [n]
#include "app/CommandLineReport.h"
#include "app/HtmlReport.h"
#include "best_time.h"
#include "utils/log/Logger.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

using namespace umessage_details;

namespace {

// A stream that only counts what is written into it, as a file would take it.
class CountingBuffer : public std::streambuf {
  public:
    std::size_t bytes = 0;

  protected:
    int overflow(int c) override {
        bytes += c != traits_type::eof();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += std::size_t(n);
        return n;
    }
};

std::shared_ptr<umessage> problem(const char* severity, long i) {
    auto entry = std::make_shared<umessage>(i % 2 ? "CourierUsed" : "ImageRotated");
    entry->add_string("sev", severity);
    entry->add_string("desc", ustring::from_std_string("Problem number " + std::to_string(i)));
    return entry;
}

umessage makeReport(long n) {
    umessage report;
    for (long i = 0; i < n; i += 4) {
        auto header = problem("fault", i);
        for (long j = 1; j < 4 && i + j < n; ++j)
            header->append<umessage>("sub", type_message, problem("warn", i + j), true);
        report.append<umessage>("problems", type_message, header, true);
    }
    umessage structure;
    auto deviceN = std::make_shared<umessage>();
    deviceN->add_string("family", "DeviceN");
    deviceN->append<bool>("used", type_bool, true);
    for (long i = 0; i < n / 10; ++i)
        deviceN->append<ustring>("colourants", type_string,
                                 ustring::from_std_string("Ink" + std::to_string(i)), true);
    structure.append<umessage>("colourspaces", type_message, deviceN, true);
    for (long i = 0; i < n; ++i) {
        auto font = std::make_shared<umessage>();
        font->add_string("type", "TrueType");
        font->add_string("printerName", ustring::from_std_string("Font" + std::to_string(i)));
        structure.append<umessage>("fonts", type_message, font, true);
        auto text = std::make_shared<umessage>();
        text->add_string("type", "txt");
        text->append<int>("font", type_int, int(i));
        structure.append<umessage>("pageItems", type_message, text, true);
        auto image = std::make_shared<umessage>();
        image->add_string("type", "img");
        image->append<int>("id", type_int, int(i));
        image->append<int>("colourspace", type_int, 0);
        image->append<int>("dpi", type_int, 300, true);
        image->append<int>("dpi", type_int, 300, true);
        structure.append<umessage>("pageItems", type_message, image, true);
    }
    report.add_message_copy("structure", structure);
    return report;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> args;
    ParseRunsAndFiles(argc, argv, runs, args);
    const long n = args.empty() ? 50000 : std::atol(args[0].c_str());
    // Problem texts missing from the tables are logged at DEBUG; not timed here.
    std::ostringstream discard;
    std::ostream* previous = tsu::g_logger.redirect_sink_for_testing(&discard);

    double text[2] = {0, 0}, html[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const long count = k ? 4 * n : n;
        const umessage report = makeReport(count);
        std::size_t textBytes = 0, htmlBytes = 0;
        text[k] = Seconds(
            [&] {
                CountingBuffer counter;
                std::ostream out(&counter);
                writeReport(out, report, umessage(), "ad.pdf", false);
                textBytes = counter.bytes;
            },
            runs);
        html[k] = Seconds(
            [&] {
                CountingBuffer counter;
                std::ostream out(&counter);
                writeHtmlReport(out, nullptr, report, "ad");
                htmlBytes = counter.bytes;
            },
            runs);
        discard.str(std::string());
        std::printf("  n=%8ld  text report %8.3f s (%zu bytes)  HTML report %8.3f s (%zu bytes)\n",
                    count, text[k], textBytes, html[k], htmlBytes);
    }
    std::printf("  4n/n ratio: text %.2f, HTML %.2f (linear is 4)\n", text[1] / text[0],
                html[1] / html[0]);
    tsu::g_logger.redirect_sink_for_testing(previous);
    return 0;
}
