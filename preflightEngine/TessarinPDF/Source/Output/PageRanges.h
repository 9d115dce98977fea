// Page labels and page selections. BPageRangeList holds a document's label
// ranges (read from the "pageLabels" part of an engine report) and turns
// physical page numbers into label texts; BPageRangeAbsoluteList holds a
// selection of physical pages; ParsePageRangeText reads what a user types
// into a page-range field ("1-3, 7, +9-+12", labels included).
//
// Label data comes from files: counts below 0 count as 0, the pages of a
// list are bounded (kMaxLabelledPages), prefixes are cut to
// kMaxLabelPrefixBytes, and numbers that roman numerals or letters cannot
// show sensibly (below 1, roman above 99,999) are written in decimal.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <vector>

// Style codes: the character of a plain ASCII letter or sign.
enum PageLabelStyle : int {
    kLabelNone = 0,
    kLabelDecimal = 'N',
    kLabelDecimal2 = '1',
    kLabelDecimal3 = '2',
    kLabelDecimal4 = '3',
    kLabelUpperRoman = 'R',
    kLabelLowerRoman = 'r',
    kLabelUpperLetters = 'A',
    kLabelLowerLetters = 'a',
    kLabelAbsolute = '+',
};

// Longest label prefix kept: every label of a range repeats its prefix, so
// a long one from a file would cost its length on every page.
inline constexpr size_t kMaxLabelPrefixBytes = 256;

// The prefix cut to kMaxLabelPrefixBytes, at a UTF-8 character boundary.
ustring BoundedLabelPrefix(const ustring& inPrefix);

class BPageRange {
  public:
    BPageRange() = default;
    BPageRange(int inStyle, int inStart, int inCount)
        : style(inStyle), start(inStart), count(inCount) {}
    virtual ~BPageRange() = default;
    BPageRange(const BPageRange&) = default;
    BPageRange& operator=(const BPageRange&) = default;

    ustring labelFor(int64_t n) const;

    ustring prefix;
    int style = kLabelDecimal;
    int start = 0;
    int count = 0;
    int first = 0;
};

class BPageRangeAbsoluteList {
  public:
    virtual ~BPageRangeAbsoluteList() = default;
    void clear() { ranges.clear(); }
    void pageNumbers(std::vector<int>& out) const;

    std::vector<BPageRange> ranges;
};

class BPageRangeList {
  public:
    // Pages a label list covers at most; ranges from file data beyond it are
    // cut, so no walk over the labels costs more than this.
    static constexpr int64_t kMaxLabelledPages = int64_t(1) << 20;

    virtual ~BPageRangeList() = default;

    unsigned int totalPages() const;
    // The range holding physical page p (from 1) and the number it gets there;
    // null when p is beyond the ranges.
    const BPageRange* findPage(int p, int& outNumber) const;
    ustring pageLabel(int p) const;
    void allLabels(std::vector<ustring>& out) const;
    ustring spanText() const;
    ustring compactText() const;
    bool isPlainNumbering() const;
    void toAbsoluteList(BPageRangeAbsoluteList& out) const;

    std::vector<BPageRange> ranges;
};

// The labels of a list for many pages: one pass over the ranges, then each
// page found by a binary search among the ranges' ends, so n pages over r
// ranges cost r + n log r instead of n times r. The list must outlive it and
// stay unchanged.
class BPageLabelIndex {
  public:
    explicit BPageLabelIndex(const BPageRangeList& inList);
    // As BPageRangeList::pageLabel.
    ustring pageLabel(int p) const;

  private:
    const BPageRangeList& mList;
    std::vector<int64_t> mEnds; // pages up to and including each range
};

void ReadPageLabels(const umessage& report, BPageRangeList& labels);

// 0 pages selected, 1 a range ends before it starts, 2 a page that does not
// exist, 3 nothing selected; with the byte position and the failing text.
int ParsePageRangeText(const ustring& text, const BPageRangeList& labels,
                       BPageRangeAbsoluteList& selection, int64_t& outPosition,
                       ustring& outFailingPart);
