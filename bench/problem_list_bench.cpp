// The problem list of a check run under many findings: n and 4n findings
// (default n = 250,000) spread over 300 grouped checks, as a page-heavy
// document gives them, recorded through a settings list bound to a profile.
// Most findings land past their group's limit, so the cost is the work per
// finding: the setting and description look-ups and the key's first record.
// No open tool keeps a problem list, so the figures are absolute: target
// under 1 s for 1,000,000 findings and a 4n/n ratio near 4.
//
// problem_list_bench [--runs N] [n]
#include "Checks/ProblemList.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/ProblemDescriptionTable.h"
#include "Settings/StandardsHandler.h"
#include "best_time.h"
#include "utils/log/Logger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kKeys = 300;

umessage Read(const std::string& json) {
    umessage record;
    std::istringstream in(json);
    if (!record.read(in))
        std::fprintf(stderr, "bad fixture record\n");
    return record;
}

std::string Descriptions() {
    std::string text = "{";
    for (int k = 0; k < kKeys; ++k)
        text += (k ? "," : "") + std::string("\"Check") + std::to_string(k) +
                R"(":{"type":"boolean","defaults":{"sev":"warn"},"singleText":"A finding %0.",)"
                R"("multiTextHeader":"Findings.","multiTextItem":"Finding %0"})";
    return text +
           R"(,"OutOfPrintArea":{"type":"boolean","defaults":{"sev":"note"}},)"
           R"("PerPage":{"type":"boolean","defaults":{"sev":"warn"},"singleText":"On a page."}})";
}

// Details as checks make them (an item label and a value), made before the
// timing: formatting numbers is the checks' cost, not the list's.
std::vector<ProblemDetails> DetailsPool() {
    std::vector<ProblemDetails> pool;
    for (long i = 0; i < 4096; ++i) {
        ProblemDetails details(ucomposed_string(ustring("#%0").arg_long(i)));
        details.itemValue = ucomposed_string(ustring("page %0").arg_long(i / 16 + 1));
        pool.push_back(details);
    }
    return pool;
}

// Records n findings round-robin over the keys; every eighth lies outside
// the print area. With ungroupedFirst, the first quarter are findings of one
// check that never groups (each is kept), so the grouped checks' first
// records stand behind a long list. Returns the records kept.
size_t RecordFindings(ACheckSettingList& settings, const std::vector<ustring>& keys,
                      const std::vector<ProblemDetails>& pool, long n, bool ungroupedFirst) {
    ProblemList list(settings, true);
    long start = 0;
    if (ungroupedFirst) {
        const ustring perPage("PerPage");
        for (; start < n / 4; ++start)
            list.AddProblem(perPage, pool[size_t(start) % pool.size()]);
    }
    for (long i = start; i < n; ++i)
        list.AddProblem(keys[size_t(i % kKeys)], pool[size_t(i) % pool.size()], i % 8 == 7);
    return list.size();
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    long n = 250000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            n = std::max(1L, std::atol(argv[i]));
    }
    // The resolution logs the missing colour-style profiles of this bare
    // profile; those lines go nowhere.
    static std::ofstream devNull("/dev/null");
    tsu::g_logger.redirect_sink_for_testing(&devNull);

    ProblemDescriptionTable descriptions(Read(Descriptions()));
    StandardsHandler standards;
    ACheckSettingList settings;
    settings.setTables(&descriptions, &standards);
    WTicketT ticket(std::make_shared<umessage>(Read(R"({"mvs":{"checks":{}}})")));
    settings.attachForQuery(ticket);
    std::vector<ustring> keys;
    for (int k = 0; k < kKeys; ++k)
        keys.push_back(ustring("Check") + ustring(std::to_string(k)));

    const std::vector<ProblemDetails> pool = DetailsPool();
    for (bool ungroupedFirst : {false, true}) {
        std::printf("%s\n", ungroupedFirst ? "a quarter of ungrouped findings first, then grouped"
                                           : "grouped findings only");
        size_t kept[2] = {0, 0};
        double seconds[2];
        for (int step = 0; step < 2; ++step) {
            long count = step == 0 ? n : 4 * n;
            seconds[step] = Seconds(
                [&] { kept[step] = RecordFindings(settings, keys, pool, count, ungroupedFirst); },
                runs);
            std::printf("  %8ld findings over %d checks: %8.3f s, %zu records kept\n", count, kKeys,
                        seconds[step], kept[step]);
        }
        std::printf("  4n/n ratio %.2f (linear is 4); %.0f ns a finding at 4n (target under 1 s "
                    "for 1,000,000 findings)\n",
                    seconds[1] / seconds[0], seconds[1] / double(4 * n) * 1e9);
    }
    settings.detach();
    tsu::g_logger.redirect_sink_for_testing(&std::clog);
    return 0;
}
