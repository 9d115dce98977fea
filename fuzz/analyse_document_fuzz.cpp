// Fuzzes the whole analysis model over a document and its structure report:
// the first pass over the pages, every page walked with the item handlers
// and collected, then the report numbered and written as JSON. Traps when
// the report is not valid UTF-8, holds a raw control byte, cannot be read
// back, or refers to a record outside its list.
#include "Analyse/AnalyseDocument.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/StructureReport.h"
#include "fuzz_document_file.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"
#include "utils/string/Utf8Text.h"

#include <exception>
#include <sstream>
#include <string>

namespace {

// Small enough that a fan-out of forms ends quickly.
constexpr uint64_t kCommandBound = 200000;

// The result of value_count is not looked at: n starts at 0, so a list that leaves it untouched
// counts as empty, and any index into that list then traps.
uint64_t Count(const umessage& inSection, const char* inList) {
    uint64_t n = 0;
    inSection.value_count(inList, n);
    return n;
}

// An entry without the field passes, since references are optional. One that is present must lie
// in 0 to inCount - 1: with three colours 2 passes, 3 and -1 trap.
void CheckIndex(const umessage& inEntry, const char* inField, uint64_t inCount) {
    int value = 0;
    if (inEntry.get_int(inField, 0, value) && (value < 0 || uint64_t(value) >= inCount))
        __builtin_trap();
}

// A link to another space is either a nested record, which is followed, or an index into the
// section's list, which is checked for range.
void CheckSpace(const umessage& inSpace, uint64_t inSpaces, int inDepth) {
    for (const char* link : {"base", "alt", "default"}) {
        umessage nested;
        if (inSpace.get_message_at(link, 0, nested)) {
            // Bounds the recursion. The test sits inside the branch so that a record nested too
            // deeply is skipped and not taken for an index.
            if (inDepth < 64)
                CheckSpace(nested, inSpaces, inDepth + 1);
        } else {
            CheckIndex(inSpace, link, inSpaces);
        }
    }
}

// Takes all the counts first, because the lists refer to each other: colours name shadings, and
// shadings hold colours. Only ranges are checked, so an item naming itself or a later item as its
// parent passes.
void CheckReferences(const umessage& inSection) {
    const uint64_t spaces = Count(inSection, "colourspaces");
    const uint64_t colours = Count(inSection, "colours");
    const uint64_t shadings = Count(inSection, "shadings");
    const uint64_t fonts = Count(inSection, "fonts");
    const uint64_t items = Count(inSection, "pageItems");
    for (uint64_t i = 0; i < spaces; ++i)
        CheckSpace(inSection.message_at("colourspaces", i), spaces, 0);
    auto checkColour = [&](const umessage& inColour) {
        CheckIndex(inColour, "colourspace", spaces);
        CheckIndex(inColour, "patternShading", shadings);
    };
    for (uint64_t i = 0; i < colours; ++i)
        checkColour(inSection.message_at("colours", i));
    for (uint64_t i = 0; i < shadings; ++i) {
        const umessage shading = inSection.message_at("shadings", i);
        CheckIndex(shading, "colourspace", spaces);
        // A shading carries its colours as whole records, not as indexes, so they get the same
        // check as the section's own list.
        for (uint64_t k = 0; k < Count(shading, "colours"); ++k)
            checkColour(shading.message_at("colours", k));
    }
    for (uint64_t i = 0; i < items; ++i) {
        const umessage item = inSection.message_at("pageItems", i);
        CheckIndex(item, "fill", colours);
        CheckIndex(item, "stroke", colours);
        CheckIndex(item, "shading", shadings);
        CheckIndex(item, "font", fonts);
        CheckIndex(item, "colourspace", spaces);
        CheckIndex(item, "parent", items);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    // Exceptions count as an ordinary end for a damaged document. The traps are not exceptions, so
    // the handler below cannot swallow a failed check.
    try {
        std::shared_ptr<LPdfPDFDoc> doc = OpenQuietFuzzDocument(inData, inSize);
        if (!doc)
            return 0;
        AnalysisOptions options;
        options.commandBound = kCommandBound;
        // Page errors are expected on fuzzed input and are dropped here.
        options.pageError = [](int32_t, const std::string&) {};
        BDocumentStructure structure;
        AnalyseDocument(*doc, structure, options);

        umessage report;
        WriteStructureReport(structure, report);
        std::ostringstream os;
        report.write(os);
        const std::string json = os.str();
        if (!is_well_formed_utf8(json))
            __builtin_trap();
        for (const char c : json) {
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // and trap. Line feeds and tabs count as control bytes too, so the report has to be
            // written without line breaks.
            if (static_cast<unsigned char>(c) < 0x20)
                __builtin_trap();
        }
        std::istringstream in(json);
        umessage back;
        if (!back.read(in))
            __builtin_trap();
        // Looks at the report as built in memory; the copy read back only shows that the JSON
        // parses.
        CheckReferences(report.get_message("structure"));
    } catch (const std::exception&) {
    }
    return 0;
}
