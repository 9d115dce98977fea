// Which problems of the check report belong to one output file.
#include "PostProcess/PostProcessState.h"

#include <algorithm>

namespace {

enum class Place { kEverywhere, kNowhere, kPages };

// Where a problem belongs in a split: nowhere (the multi-page problem),
// everywhere (no associated items, or one that is not a page item on a
// known page), or on the pages of its page items.
Place PlaceOf(const umessage& inReport, const umessage& inProblem, std::vector<int64_t>& outPages) {
    // Callers reuse one vector across problems, so pages left from the previous problem have to go
    // first.
    outPages.clear();
    if (inProblem.what() == "PDFMultiPage")
        return Place::kNowhere;
    // The loop below ends without a page when there is no item, and a problem with an empty page
    // list would be dropped from each single-page output.
    if (!inProblem.contains("assoc", umessage_details::type_message, 0))
        return Place::kEverywhere;
    std::shared_ptr<umessage> structure;
    inReport.get_message_ptr("structure", 0, structure);
    std::shared_ptr<umessage> item;
    for (uint64_t i = 0; inProblem.get_message_ptr("assoc", i, item); ++i) {
        int id = 0;
        // One item that cannot be placed decides for the whole problem, even after others gave
        // pages. The vector may then be partly filled, so callers read it only for kPages.
        if (!item || item->what() != "pageItem" ||
            !item->contains("id", umessage_details::type_int, 0) || !item->get_int("id", 0, id) ||
            id < 0)
            return Place::kEverywhere;
        std::shared_ptr<umessage> pageItem;
        int page = -1;
        if (!structure || !structure->get_message_ptr("pageItems", uint64_t(id), pageItem) ||
            !pageItem || !pageItem->get_int("page", 0, page) || page < 0)
            return Place::kEverywhere;
        outPages.push_back(page);
    }
    return Place::kPages;
}

} // namespace

bool IsProblemOnOtherPage(int64_t inPageIndex, const umessage& inReport,
                          const umessage& inProblem) {
    // A negative index stands for an output not limited to one page, so even the multi-page
    // problem stays.
    if (inPageIndex < 0)
        return false;
    std::vector<int64_t> pages;
    switch (PlaceOf(inReport, inProblem, pages)) {
    case Place::kNowhere:
        return true;
    case Place::kEverywhere:
        return false;
    case Place::kPages:
        break;
    }
    return std::find(pages.begin(), pages.end(), inPageIndex) == pages.end();
}

std::shared_ptr<umessage> FindProblem(const umessage& inReport, const ustring& inKey) {
    std::shared_ptr<umessage> problem;
    for (uint64_t i = 0; inReport.get_message_ptr("problems", i, problem); ++i)
        if (problem && problem->what() == inKey)
            return problem;
    return nullptr;
}

OutputProblemIndex::OutputProblemIndex(const umessage& inReport) {
    std::shared_ptr<umessage> problem;
    std::vector<int64_t> pages;
    for (uint64_t i = 0; inReport.get_message_ptr("problems", i, problem); ++i) {
        // Null entries count too, because positions refer to the report's own list.
        mCount = i + 1;
        if (!problem)
            continue;
        switch (PlaceOf(inReport, *problem, pages)) {
        case Place::kNowhere:
            break;
        case Place::kEverywhere:
            mEverywhere.push_back(i);
            break;
        case Place::kPages:
            for (int64_t page : pages) {
                std::vector<uint64_t>& onPage = mByPage[page];
                // Positions only grow, so looking at the last one is enough to drop repeats:
                // problem 4 on pages 2, 5, 2 adds 4 once to page 2 and once to page 5.
                if (onPage.empty() || onPage.back() != i)
                    onPage.push_back(i);
            }
            break;
        }
    }
}

std::vector<uint64_t> OutputProblemIndex::kept(int64_t inPageIndex) const {
    std::vector<uint64_t> positions;
    if (inPageIndex < 0) {
        positions.resize(mCount);
        for (uint64_t i = 0; i < mCount; ++i)
            positions[i] = i;
        return positions;
    }
    const auto onPage = mByPage.find(inPageIndex);
    // No problem names this page, so only those that belong everywhere remain.
    if (onPage == mByPage.end())
        return mEverywhere;
    // Both lists ascend and share no position, as a problem enters just one of them. Everywhere
    // {0, 3} and page {1, 4} give {0, 1, 3, 4}, the report's order.
    std::merge(mEverywhere.begin(), mEverywhere.end(), onPage->second.begin(), onPage->second.end(),
               std::back_inserter(positions));
    return positions;
}
