#include "PostProcess/PostProcessState.h"

#include "OutputNames.h"
#include "PDFPreflight.h"

#include <algorithm>
#include <stdexcept>

void PostProcessState::setPages(const umessage& inReport, int64_t inPageCount) {
    ReadPageLabels(inReport, pageLabels);
    pageCount = std::max<int64_t>(inPageCount, 0);
    // The labelled pages in order, then plain numbers for pages the labels
    // do not reach.
    pageLabels.allLabels(mLabels);
    if (int64_t(mLabels.size()) > pageCount)
        mLabels.resize(size_t(pageCount));
    for (int64_t page = int64_t(mLabels.size()) + 1; page <= pageCount; ++page)
        mLabels.push_back(pageLabels.pageLabel(int(page)));
    mWidestLabel = 0;
    for (const ustring& text : mLabels)
        mWidestLabel = std::max(mWidestLabel, text.view().size());
}

ustring PostProcessState::label(int64_t inPage) const {
    if (inPage >= 1 && inPage <= int64_t(mLabels.size()))
        return mLabels[size_t(inPage - 1)];
    return pageLabels.pageLabel(int(std::clamp<int64_t>(inPage, INT32_MIN, INT32_MAX)));
}

size_t PostProcessState::labelWidth(int64_t inPage) const {
    return split ? std::max(mWidestLabel, label(inPage).view().size())
                 : label(inPage).view().size();
}

ustring OutputDocumentName(const umessage& inContext, const PostProcessState& inState,
                           int64_t inPage) {
    ustring name;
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
