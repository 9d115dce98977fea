/*
 * Turns each box finding into the checker's area finding for the builder's pages, then adjusts the
 * text of the record it gets back.
 */
#include "Checks/BoxProblemBuilder.h"

#include "Checks/AJobChecker.h"

#include <utility>

BoxProblemBuilder::BoxProblemBuilder(AJobChecker& ioChecker, PageBoxSettings& inSettings,
                                     std::set<int32_t> inPages)
    : ProblemListAccess(inSettings), mChecker(ioChecker), mPages(std::move(inPages)) {}

void BoxProblemBuilder::Report(const ustring& inResultKey, const Rect2D& inBox, bool inFixed) {
    ProblemRecord* record = mChecker.ReportAreaProblem(inResultKey, mPages, inBox);
    // Null means that nothing was recorded.
    if (record != nullptr && inFixed && record->severity() != 4)
        record->setAlternateText(1);
}
