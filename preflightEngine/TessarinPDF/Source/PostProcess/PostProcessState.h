// The state of one running postProcess: the accepted check report, whether
// every page goes into a file of its own, the page labels, the page count
// and the run's time. The engine holds it while postProcess runs; the
// writers of an output (metadata, comment block, printer-mark text, output
// names) read it through the engine.
#pragma once

#include "Output/PageRanges.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"
#include "utils/time/UDateTime.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class PDFPreflight;

// Which problems of a check report each output keeps, worked out once per
// run, so that an output costs the problems it keeps rather than a walk
// over all of them.
class OutputProblemIndex {
  public:
    OutputProblemIndex() = default;
    explicit OutputProblemIndex(const umessage& inReport);
    // Positions in the report's "problems", in report order, of the
    // problems the output holding page inPageIndex keeps (-1: one output,
    // which keeps every problem).
    std::vector<uint64_t> kept(int64_t inPageIndex) const;

  private:
    uint64_t mCount = 0;
    std::vector<uint64_t> mEverywhere;
    std::unordered_map<int64_t, std::vector<uint64_t>> mByPage;
};

struct PostProcessState {
    const umessage* report = nullptr; // not owned
    bool split = false;
    BPageRangeList pageLabels;
    int64_t pageCount = 0;
    UDateTime time;
    OutputProblemIndex problems;

    // Reads the labels of the report, and the width of the widest label
    // with one walk over the pages (no label is kept). A label is made when
    // asked for, found among the ranges by a binary search, so naming each
    // output of a split costs no walk over all pages or ranges.
    void setPages(const umessage& inReport, int64_t inPageCount);
    // The label of page inPage (from 1).
    ustring label(int64_t inPage) const;
    // The width the output names make room for: in a split the widest
    // label of the run, else the label's own.
    size_t labelWidth(int64_t inPage) const;

  private:
    // The last page (from 1) each range of pageLabels covers.
    std::vector<int64_t> mRangeEnds;
    size_t mWidestLabel = 0;
};

// The name (without extension) of the output holding page inPage (from 1):
// the report's "documentName" with its page placeholder replaced by the
// page label, cut to the length the context allows.
ustring OutputDocumentName(const umessage& inContext, const PostProcessState& inState,
                           int64_t inPage);
// The same through the engine; std::logic_error outside postProcess.
ustring OutputDocumentName(const PDFPreflight& inEngine, int64_t inPage);

// True when the problem is left out of the output holding page inPageIndex
// (from 0; -1 for a single output): the multi-page problem in every split
// output, and a problem whose associated items are all page items on
// other pages.
bool IsProblemOnOtherPage(int64_t inPageIndex, const umessage& inReport, const umessage& inProblem);

// The first problem of the report whose "what" is the key; null when none.
std::shared_ptr<umessage> FindProblem(const umessage& inReport, const ustring& inKey);
