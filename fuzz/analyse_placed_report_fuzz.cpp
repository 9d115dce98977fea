// Fuzzes the reading of a layout plug-in's report of placed graphics: the
// JSON text into a record, then the reader over it with every check enabled
// (and, for odd-sized inputs, the grey-only colour style and no settings for
// the font types). Paths the input names are only ever looked at with stat,
// or read as a profile when they are regular files; items must land on the
// document's pages.
#include "../tests/Analyse/placed_checks_fake.h"
#include "Analyse/PlacedGraphicsReader.h"
#include "Analyse/PlacedGraphicsReport.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static bool quiet = [] {
        tsu::g_logger.redirect_sink_for_testing(nullptr);
        return true;
    }();
    (void)quiet;

    umessage report;
    ustring error;
    if (!ParsePlacedGraphicsReport(std::string_view(reinterpret_cast<const char*>(inData), inSize),
                                   report, error)) {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }

    placedtest::FakeChecks checks;
    checks.structure.pageCount = 3;
    if (inSize % 2) {
        checks.style = ustring("mono");
        checks.everyEnabled = false;
        checks.severities = {
            {"FontStatusFauxed", 3}, {"UnknownFontTypeUsedInLayout", 1}, {"PlacedGraphicIsLab", 2}};
    }
    PlacedGraphicsReader reader(checks, report);
    reader.Read();

    for (const auto& item : checks.structure.pageItems)
        if (item->pageIndex < 0 || item->pageIndex >= checks.structure.pageCount ||
            item->placements.size() != 1)
            std::abort();
    if (reader.Warnings().size() > PlacedGraphicsReader::kMaxKeptWarnings ||
        reader.Warnings().size() > reader.WarningCount())
        std::abort();
    return 0;
}
