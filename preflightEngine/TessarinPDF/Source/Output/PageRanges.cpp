/*
 * Turns label ranges read from an engine report into page labels, and page-range text back into
 * physical pages. ReadPageLabels fills a BPageRangeList whose order is the physical page order: a
 * page belongs to the range where the running sum of counts reaches it, and labelFor writes its
 * number in that range's style. ParsePageRangeText goes the other way through PageFinder, which
 * indexes the texts from allLabels and so accepts what the same list shows. Sums and label numbers
 * are computed in 64 bits, as start and count come from file data.
 */
#include "Output/PageRanges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

namespace {

constexpr int64_t kMaxRomanNumber = 99999;

struct StyleWord {
    const char* word;
    int code;
};

constexpr StyleWord kStyleWords[] = {
    {"none", kLabelNone},
    {"decimal", kLabelDecimal},
    {"decimal0", kLabelDecimal2},
    {"decimal00", kLabelDecimal3},
    {"decimal000", kLabelDecimal4},
    {"upperRoman", kLabelUpperRoman},
    {"lowerRoman", kLabelLowerRoman},
    {"upperLetters", kLabelUpperLetters},
    {"lowerLetters", kLabelLowerLetters},
};

ustring decimal(int64_t n, const char* format = "%lld") {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<long long>(n));
    return ustring(text);
}

// Each thousand becomes one M, which is why labelFor stops at kMaxRomanNumber; the other digits
// take their letters from three neighbouring places of the string. 1994 gives M, then CM for 9, XC
// for 9 and IV for 4.
ustring roman(int64_t n, bool upper) {
    const char* letters = upper ? "IVXLCDM" : "ivxlcdm";
    ustring out;
    int64_t thousands = n / 1000;
    out.append_fill(static_cast<ustring::size_type>(thousands), letters[6]);
    int64_t rest = n % 1000;
    for (int place = 2; place >= 0; --place) {
        int64_t power = static_cast<int64_t>(std::pow(10.0, place));
        int d = static_cast<int>(rest / power);
        rest %= power;
        char one = letters[place * 2], five = letters[place * 2 + 1], ten = letters[place * 2 + 2];
        if (d == 4) {
            out.push_back(one);
            out.push_back(five);
        } else if (d == 9) {
            out.push_back(one);
            out.push_back(ten);
        } else {
            if (d >= 5)
                out.push_back(five);
            out.append_fill(static_cast<ustring::size_type>(d >= 5 ? d - 5 : d), one);
        }
    }
    return out;
}

// Counts in 26 letters without a zero, hence the n - 1 in both remainder and division. 28 gives B
// (27 % 26 = 1), then n = 27 / 26 = 1 puts A in front: AB. An n below 1 would give an empty text.
ustring letters(int64_t n, bool upper) {
    std::string out;
    while (n > 0) {
        int digit = static_cast<int>((n - 1) % 26);
        out.insert(out.begin(), static_cast<char>((upper ? 'A' : 'a') + digit));
        n = (n - 1) / 26;
    }
    return ustring(out);
}

// A report's number as an int: int, double (truncated) or 64-bit int,
// clamped to the int range; 0 when absent.
int64_t reportNumber(const umessage& record, const char* field) {
    int64_t value = 0;
    if (record.get_int64(field, 0, value))
        return value;
    double d = 0;
    // The clamp comes before the cast, because converting a double outside the target's range is
    // undefined in C++; NaN and infinities fall through to 0.
    if (record.get_double(field, 0, d) && std::isfinite(d))
        return static_cast<int64_t>(std::clamp(d, -2147483648.0, 2147483647.0));
    return 0;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

ustring trim(const ustring& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Page of one side of a part: "+n" is a physical number, anything else a
// label; 0 when the side names no existing page.
class PageFinder {
  public:
    PageFinder(const BPageRangeList& labels) : mTotal(labels.totalPages()) {
        std::vector<ustring> all;
        labels.allLabels(all);
        // The first page of each label, so a label that occurs more than once
        // selects its first page, and a lookup costs one hash probe.
        mFirstPage.reserve(all.size());
        for (size_t i = 0; i < all.size(); ++i)
            mFirstPage.emplace(all[i].str(), static_cast<int64_t>(i) + 1);
    }

    // A side starting with '+' is never looked up as a label. Its digits are read up to the first
    // other character, so "+12x" is page 12 and a bare "+" is 0, no page. A label has to match
    // byte for byte, case included.
    int64_t pageOf(const ustring& side) const {
        ustring trimmed = trim(side);
        if (!trimmed.empty() && trimmed[0] == '+') {
            ustring digits = trim(trimmed.substr(1));
            int64_t value = 0;
            for (char c : digits.view()) {
                if (c < '0' || c > '9')
                    break;
                // Saturates: a number longer than any page count stays out
                // of range instead of wrapping round into it.
                value = std::min<int64_t>(value * 10 + (c - '0'), int64_t(1) << 40);
            }
            return value >= 1 && value <= mTotal ? value : 0;
        }
        auto found = mFirstPage.find(trimmed.str());
        return found == mFirstPage.end() ? 0 : found->second;
    }
    int64_t total() const { return mTotal; }

  private:
    int64_t mTotal;
    std::unordered_map<std::string, int64_t> mFirstPage;
};

} // namespace

ustring BoundedLabelPrefix(const ustring& inPrefix) {
    const std::string_view bytes = inPrefix.view();
    if (bytes.size() <= kMaxLabelPrefixBytes)
        return inPrefix;
    // bytes[end] is the first byte left out, and exists because the text is longer than the limit.
    // If a two-byte character sits at 255 and 256, byte 256 is a continuation byte, so end steps
    // back to 255 and the character is dropped whole.
    size_t end = kMaxLabelPrefixBytes;
    // Back to the start of the character the cut falls into.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return ustring(bytes.substr(0, end));
}

// n is the number shown within the range, not the physical page, except for kLabelAbsolute, which
// also leaves the prefix out. Padded styles set a minimum width: in kLabelDecimal3, 7 is 007 and
// 1234 stays 1234. kLabelNone and unknown codes reach the default, the bare prefix.
ustring BPageRange::labelFor(int64_t n) const {
    switch (style) {
    case kLabelAbsolute:
        return "+" + decimal(n);
    case kLabelDecimal:
        return prefix + decimal(n);
    case kLabelDecimal2:
        return prefix + decimal(n, "%02lld");
    case kLabelDecimal3:
        return prefix + decimal(n, "%03lld");
    case kLabelDecimal4:
        return prefix + decimal(n, "%04lld");
    case kLabelUpperRoman:
    case kLabelLowerRoman:
        if (n < 1 || n > kMaxRomanNumber)
            return prefix + decimal(n);
        return prefix + roman(n, style == kLabelUpperRoman);
    case kLabelUpperLetters:
    case kLabelLowerLetters:
        if (n < 1)
            return prefix + decimal(n);
        return prefix + letters(n, style == kLabelUpperLetters);
    default:
        return prefix;
    }
}

void BPageRangeAbsoluteList::pageNumbers(std::vector<int>& out) const {
    out.clear();
    for (const BPageRange& range : ranges)
        for (int i = 0; i < range.count; ++i)
            out.push_back(range.start + i);
}

unsigned int BPageRangeList::totalPages() const {
    int64_t total = 0;
    for (const BPageRange& range : ranges)
        total += std::max(range.count, 0);
    return static_cast<unsigned int>(std::min(total, kMaxLabelledPages));
}

const BPageRange* BPageRangeList::findPage(int p, int& outNumber) const {
    int64_t before = 0;
    for (const BPageRange& range : ranges) {
        int64_t count = std::max(range.count, 0);
        if (p > before && p <= before + count) {
            // With 4 roman pages followed by a range starting at 1, page 6 has before = 4 and gets
            // 1 + (6 - 4) - 1 = 2. The clamp matters when start lies near the int limit.
            int64_t number = int64_t(range.start) + (p - before) - 1;
            outNumber = static_cast<int>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
            return &range;
        }
        before += count;
    }
    return nullptr;
}

ustring BPageRangeList::pageLabel(int p) const {
    int number = 0;
    const BPageRange* range = findPage(p, number);
    return range != nullptr ? range->labelFor(number) : decimal(p);
}

// Counts of 4, 0 and 3 give the ends 4, 4 and 7. The search for page 5 then stops at index 2, with
// 4 pages before it; page 4 stops at index 0, so the empty range is never chosen.
BPageLabelIndex::BPageLabelIndex(const BPageRangeList& inList) : mList(inList) {
    mEnds.reserve(inList.ranges.size());
    int64_t end = 0;
    for (const BPageRange& range : inList.ranges) {
        end += std::max(range.count, 0);
        mEnds.push_back(end);
    }
}

ustring BPageLabelIndex::pageLabel(int p) const {
    // The first range ending at or after p holds it, unless p lies before
    // every page; ranges without pages end where the one before did and are
    // never the first.
    const auto found = std::lower_bound(mEnds.begin(), mEnds.end(), int64_t(p));
    if (p < 1 || found == mEnds.end())
        return decimal(p);
    const std::size_t index = std::size_t(found - mEnds.begin());
    const int64_t before = index == 0 ? 0 : mEnds[index - 1];
    const BPageRange& range = mList.ranges[index];
    const int64_t number = int64_t(range.start) + (p - before) - 1;
    return range.labelFor(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
}

// Entry i belongs to physical page i + 1, which PageFinder relies on. The stop at
// kMaxLabelledPages keeps the number of entries equal to totalPages().
void BPageRangeList::allLabels(std::vector<ustring>& out) const {
    out.clear();
    out.reserve(totalPages());
    for (const BPageRange& range : ranges)
        for (int64_t i = 0; i < range.count && static_cast<int64_t>(out.size()) < kMaxLabelledPages;
             ++i)
            out.push_back(range.labelFor(int64_t(range.start) + i));
}

// Ranges without pages (a count of 0 from file data) have no labels to show.
ustring BPageRangeList::spanText() const {
    // Both searches use the same test, so once first is found, last is valid too. A single page is
    // written as both ends, "1-1", where compactText writes "1".
    auto first =
        std::find_if(ranges.begin(), ranges.end(), [](const BPageRange& r) { return r.count > 0; });
    auto last = std::find_if(ranges.rbegin(), ranges.rend(),
                             [](const BPageRange& r) { return r.count > 0; });
    if (first == ranges.end())
        return ustring();
    return first->labelFor(first->start) + "-" +
           last->labelFor(int64_t(last->start) + last->count - 1);
}

ustring BPageRangeList::compactText() const {
    ustring out;
    for (const BPageRange& range : ranges) {
        if (range.count < 1)
            continue;
        if (!out.empty())
            out += ", ";
        out += range.labelFor(range.start);
        if (range.count != 1)
            out += "-" + range.labelFor(int64_t(range.start) + range.count - 1);
    }
    return out;
}

// True when labels and physical page numbers agree at a glance; the count is not examined, because
// pageLabel writes pages past the range in decimal too. Ranges 1-5 and 6-9 give false.
bool BPageRangeList::isPlainNumbering() const {
    return ranges.empty() || (ranges.size() == 1 && ranges[0].prefix.empty() &&
                              ranges[0].start == 1 && ranges[0].style == kLabelDecimal);
}

void BPageRangeList::toAbsoluteList(BPageRangeAbsoluteList& out) const {
    out.clear();
    int64_t first = 1;
    for (const BPageRange& range : ranges) {
        out.ranges.emplace_back(kLabelAbsolute, static_cast<int>(first), range.count);
        first += std::max(range.count, 0);
    }
}

// A "pageLabels" message decides the ranges by itself; only without one does the list become a
// single decimal range from 1 over the number of "pages" values.
void ReadPageLabels(const umessage& report, BPageRangeList& labels) {
    labels.ranges.clear();
    int64_t total = 0;
    if (report.contains("pageLabels", umessage_details::type_message, 0)) {
        umessage element;
        for (uint64_t i = 0; report.get_message_at("pageLabels", i, element); ++i) {
            BPageRange range;
            range.start = static_cast<int>(reportNumber(element, "startPage"));
            // A negative count counts 0; the pages of all ranges stay within
            // the bound however large the file says they are.
            int64_t count = std::clamp<int64_t>(reportNumber(element, "pageCount"), 0,
                                                BPageRangeList::kMaxLabelledPages - total);
            range.count = static_cast<int>(count);
            range.prefix = BoundedLabelPrefix(element.string_or("prefix", 0, ustring()));
            // Physical page on which the range begins, taken before total grows by its count. Once
            // total has reached the bound, later ranges are still stored, with a count of 0.
            range.first = static_cast<int>(total + 1);
            ustring word = element.string_or("style", 0, ustring());
            // A word not in the table leaves BPageRange's default, kLabelDecimal.
            for (const StyleWord& style : kStyleWords)
                if (word == style.word)
                    range.style = style.code;
            labels.ranges.push_back(range);
            total += count;
        }
        return;
    }
    BPageRange range(kLabelDecimal, 1, 0);
    range.first = 1;
    uint64_t pages = 0;
    report.value_count("pages", pages);
    range.count = static_cast<int>(std::min<uint64_t>(pages, BPageRangeList::kMaxLabelledPages));
    labels.ranges.push_back(range);
}

// Reads the comma-separated parts from left to right and stops at the first failing one. The parts
// before it are then already in selection, so selection is complete only on a result of 0.
// outFailingPart keeps the whole text for results 0 and 3.
int ParsePageRangeText(const ustring& text, const BPageRangeList& labels,
                       BPageRangeAbsoluteList& selection, int64_t& outPosition,
                       ustring& outFailingPart) {
    outFailingPart = text;
    selection.clear();
    outPosition = 0;
    PageFinder finder(labels);
    int64_t position = 0;
    size_t from = 0;
    while (true) {
        size_t comma = text.find(',', from);
        bool last = comma == ustring::npos;
        size_t end = last ? text.size() : comma;
        ustring part = text.substr(from, end - from);
        size_t dash = part.find('-');
        if (dash == ustring::npos) {
            // Blank parts are skipped, so doubled or trailing commas are accepted; text made of
            // nothing else ends in result 3.
            if (!trim(part).empty()) {
                int64_t page = finder.pageOf(part);
                if (page == 0) {
                    outPosition = position;
                    outFailingPart = part;
                    return 2;
                }
                selection.ranges.emplace_back(kLabelAbsolute, static_cast<int>(page), 1);
            }
        } else {
            ustring left = part.substr(0, dash);
            ustring right = part.substr(dash + 1);
            bool leftEmpty = trim(left).empty();
            bool rightEmpty = trim(right).empty();
            // An open side means that end of the document: "-5" starts at page 1, "7-" runs to the
            // last page, and "-" selects all pages of a document that has some.
            int64_t leftPage = leftEmpty ? 1 : finder.pageOf(left);
            if (!leftEmpty && leftPage == 0) {
                outPosition = position;
                outFailingPart = left;
                return 2;
            }
            int64_t rightPage = rightEmpty ? finder.total() : finder.pageOf(right);
            if (!rightEmpty && rightPage == 0) {
                // In "1-3, 7-x" the second part begins at byte 4 and its dash is at 2 within it,
                // so the position is 4 + 2 + 1 = 7, the x itself.
                outPosition = position + static_cast<int64_t>(dash) + 1;
                outFailingPart = right;
                return 2;
            }
            if (rightPage < leftPage) {
                outPosition = position;
                outFailingPart = part;
                return 1;
            }
            if (leftPage > 0 && rightPage > 0)
                selection.ranges.emplace_back(kLabelAbsolute, static_cast<int>(leftPage),
                                              static_cast<int>(rightPage - leftPage + 1));
        }
        position += static_cast<int64_t>(part.size()) + 1;
        if (last)
            return selection.ranges.empty() ? 3 : 0;
        from = comma + 1;
    }
}
