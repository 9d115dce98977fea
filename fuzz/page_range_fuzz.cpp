// Page-range texts as users type them, read against page labels that come
// from a report: the first bytes choose the label ranges (style, start, count,
// a short prefix), the rest is the typed text. Every selection must lie
// within the pages, and the compact text of the labels must parse back.
#include "Output/PageRanges.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kStyles[] = {
        "decimal",    "decimal0",     "decimal00",    "decimal000", "upperRoman",
        "lowerRoman", "upperLetters", "lowerLetters", "none",       "unknown"};
    if (size < 1)
        return 0;
    size_t ranges = data[0] % 5;
    size_t at = 1;
    umessage report;
    for (size_t r = 0; r < ranges && at + 4 <= size; ++r, at += 4) {
        umessage range;
        range.append<int>("startPage", umessage_details::type_int, int(int8_t(data[at])) * 50);
        range.append<int>("pageCount", umessage_details::type_int, int(int8_t(data[at + 1])) * 4);
        range.add_string("style", kStyles[data[at + 2] % 10]);
        range.add_string("prefix",
                         ustring(reinterpret_cast<const char*>(data + at + 3), data[at + 3] % 2));
        report.append_message_copy("pageLabels", range);
    }
    BPageRangeList labels;
    ReadPageLabels(report, labels);
    const ustring text(reinterpret_cast<const char*>(data + at), size - at);
    BPageRangeAbsoluteList selection;
    int64_t position = 0;
    ustring failing;
    int result = ParsePageRangeText(text, labels, selection, position, failing);
    std::vector<int> pages;
    selection.pageNumbers(pages);
    for (int page : pages)
        if (page < 1 || page > int(labels.totalPages()))
            std::abort();
    if (position < 0 || position > int64_t(text.size()) + 1)
        std::abort();
    if (result == 0 && pages.empty())
        std::abort();
    // Compact text parses back whenever the labels are unique.
    std::vector<ustring> all;
    labels.allLabels(all);
    std::sort(all.begin(), all.end());
    // ... unless a label holds a comma or a dash, which the text cannot
    // tell from its separators.
    bool plainLabels = true;
    for (const ustring& label : all)
        plainLabels = plainLabels && label.find(',') == ustring::npos &&
                      label.find('-') == ustring::npos && !label.empty() && label[0] != '+' &&
                      label.trimmed() == label;
    if (!all.empty() && plainLabels && std::adjacent_find(all.begin(), all.end()) == all.end() &&
        ParsePageRangeText(labels.compactText(), labels, selection, position, failing) != 0)
        std::abort();
    return 0;
}
