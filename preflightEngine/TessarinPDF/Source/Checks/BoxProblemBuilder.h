// BoxProblemBuilder: how the page-box analyser's findings reach the problem
// list of a run. The page-group size check makes one per page group; each
// finding the analyser reports becomes an area finding of the box on every
// page of the group (one document-level finding when the group is empty).
// A finding the analyser fixed in its outputs takes the description's first
// alternate text, unless it is a fault.
#pragma once

#include "Analyse/FBI.h"

#include <cstdint>
#include <set>

class AJobChecker;

class BoxProblemBuilder : public FBI::ProblemListAccess {
  public:
    // Borrows the checker and the settings; both outlive the builder.
    BoxProblemBuilder(AJobChecker& ioChecker, PageBoxSettings& inSettings,
                      std::set<int32_t> inPages);

    void Report(const ustring& inResultKey, const Rect2D& inBox, bool inFixed) override;

  private:
    AJobChecker& mChecker;
    std::set<int32_t> mPages;
};
