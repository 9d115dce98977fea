/*
 * Works out page labels and, from them, the names of the output files. setPages has to run first,
 * because it stores the range ends and the widest label width that label and labelWidth read. The
 * naming functions then combine a page's label and width with the document name from the report.
 */
#include "PostProcess/PostProcessState.h"

#include "Output/OutputNames.h"
#include "PDFPreflight.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

void PostProcessState::setPages(const umessage& inReport, int64_t inPageCount) {
    ReadPageLabels(inReport, pageLabels);
    pageCount = std::max<int64_t>(inPageCount, 0);
    mRangeEnds.clear();
    mRangeEnds.reserve(pageLabels.ranges.size());
    int64_t end = 0;
    for (const BPageRange& range : pageLabels.ranges) {
        // Counts of 3, 0 and 2 give the ends 3, 3 and 5. A negative count adds nothing, so the
        // ends never decrease, which the binary search in label relies on.
        end += std::max(range.count, 0);
        mRangeEnds.push_back(end);
    }
    // The labelled pages in order, then plain numbers for the pages the
    // labels do not reach, of which the last is the widest.
    mWidestLabel = 0;
    int64_t page = 1;
    for (size_t r = 0; r < pageLabels.ranges.size() && page <= pageCount; ++r) {
        const BPageRange& range = pageLabels.ranges[r];
        const int64_t before = r > 0 ? mRangeEnds[r - 1] : 0;
        for (; page <= mRangeEnds[r] && page <= pageCount; ++page)
            mWidestLabel =
                std::max(mWidestLabel,
                         range.labelFor(int64_t(range.start) + (page - before) - 1).view().size());
    }
    if (page <= pageCount)
        mWidestLabel = std::max(mWidestLabel, std::to_string(pageCount).size());
}

ustring PostProcessState::label(int64_t inPage) const {
    if (inPage >= 1 && inPage <= pageCount) {
        // The first range whose last page is at or after inPage holds it
        // (ranges without pages end where the one before them ends).
        const auto found = std::lower_bound(mRangeEnds.begin(), mRangeEnds.end(), inPage);
        if (found == mRangeEnds.end())
            return ustring(std::string_view(std::to_string(inPage)));
        const size_t r = size_t(found - mRangeEnds.begin());
        const int64_t before = r > 0 ? mRangeEnds[r - 1] : 0;
        const BPageRange& range = pageLabels.ranges[r];
        // With ends 3, 3 and 5, page 4 finds index 2 and before is 3; a range starting at 10 then
        // gives 10 + 1 - 1 = 10.
        return range.labelFor(int64_t(range.start) + (inPage - before) - 1);
    }
    // Pages outside 1 to pageCount come here, clamped so that the conversion to int cannot change
    // their value by wrapping.
    return pageLabels.pageLabel(int(std::clamp<int64_t>(inPage, INT32_MIN, INT32_MAX)));
}

size_t PostProcessState::labelWidth(int64_t inPage) const {
    // The page's own label is included because setPages measured only pages within the count.
    return split ? std::max(mWidestLabel, label(inPage).view().size())
                 : label(inPage).view().size();
}

ustring OutputDocumentName(const umessage& inContext, const PostProcessState& inState,
                           int64_t inPage) {
    ustring name;
    // Without a report the name starts out empty.
    if (inState.report != nullptr)
        inState.report->get_string("documentName", 0, name);
    ApplyPageToFileName(inContext, name, inState.label(inPage), inState.labelWidth(inPage));
    return name;
}

ustring OutputDocumentName(const PDFPreflight& inEngine, int64_t inPage) {
    const PostProcessState* state = inEngine.postProcessState();
    if (state == nullptr)
        throw std::logic_error("OutputDocumentName outside postProcess");
    return OutputDocumentName(inEngine.context(), *state, inPage);
}
