/*
 * Formats page numbers as labels, reads label ranges from reports and parses typed page ranges
 * back into page numbers. ReadPageLabels turns a report into a BPageRangeList, which knows the
 * label of each absolute page and writes the compact and span texts. ParsePageRangeText goes the
 * other way: it looks typed labels up in such a list and fills a BPageRangeAbsoluteList, whose
 * pageNumbers() spells out the pages. TwoRanges and Plain supply the lists for this, one where
 * label and page number differ and one where they agree.
 */
#include "EngineTestSupport.h"
#include "Output/PageRanges.h"

#include <gtest/gtest.h>

using enginetest::Record;

namespace {

// Pages 1 to 4 are labelled i to iv and pages 5 to 12 are labelled 1 to 8, so the label "1" means
// page 5 and no page is labelled 9 or higher.
BPageRangeList TwoRanges() {
    BPageRangeList list;
    ReadPageLabels(Record(R"({"pageLabels":[{"style":"lowerRoman","startPage":1,"pageCount":4},
                                            {"style":"decimal","startPage":1,"pageCount":8}]})"),
                   list);
    return list;
}

BPageRangeList Plain(int pages) {
    BPageRangeList list;
    BPageRange range(kLabelDecimal, 1, pages);
    // first is the absolute page on which a range begins. ReadPageLabels works it out from the
    // ranges before; a list built by hand has to set it.
    range.first = 1;
    list.ranges.push_back(range);
    return list;
}

} // namespace

TEST(PageLabels, LabelsOfStyles) {
    // Letters count on like spreadsheet columns: 26 is Z, 27 AA, 52 AZ, 53 BA, and 702 = 26 * 26 +
    // 26 is the last pair, zz. Zero and negative numbers have no Roman or letter form and fall
    // back to digits behind the prefix, as do Roman numbers from 100000 on. An absolute label
    // drops the prefix, and an unknown style gives the prefix alone.
    struct Case {
        int style;
        const char* prefix;
        int64_t n;
        // Null marks the one label too long to write out here, which is checked by its length and
        // its ending.
        const char* label;
    } cases[] = {
        {kLabelDecimal2, "", 7, "07"},
        {kLabelDecimal4, "", 7, "0007"},
        {kLabelDecimal3, "", 1234, "1234"},
        {kLabelDecimal, "A-", 1, "A-1"},
        {kLabelNone, "A-", 5, "A-"},
        {kLabelUpperRoman, "", 1994, "MCMXCIV"},
        {kLabelLowerRoman, "", 4, "iv"},
        {kLabelUpperRoman, "", 5000, "MMMMM"},
        {kLabelUpperRoman, "", 99999, nullptr},
        {kLabelUpperRoman, "", 100000, "100000"},
        {kLabelUpperRoman, "p", 0, "p0"},
        {kLabelLowerRoman, "", -3, "-3"},
        {kLabelUpperLetters, "", 1, "A"},
        {kLabelUpperLetters, "", 26, "Z"},
        {kLabelUpperLetters, "", 27, "AA"},
        {kLabelUpperLetters, "", 28, "AB"},
        {kLabelUpperLetters, "", 52, "AZ"},
        {kLabelUpperLetters, "", 53, "BA"},
        {kLabelLowerLetters, "", 702, "zz"},
        {kLabelUpperLetters, "", 703, "AAA"},
        {kLabelUpperLetters, "", 0, "0"},
        {kLabelAbsolute, "ignored", 9, "+9"},
        {'?', "only", 9, "only"},
    };
    for (const Case& c : cases) {
        BPageRange range(c.style, 1, 1);
        range.prefix = c.prefix;
        // labelFor formats the number it is given and does not hold it to the range, which has
        // just one page here.
        ustring label = range.labelFor(c.n);
        if (c.label == nullptr) {
            // 99 thousands, then the rest.
            EXPECT_EQ(label.size(), 99u + 6u) << c.n;
            // The rest after 99000 is 999, written CMXCIX.
            EXPECT_EQ(label.substr(99), "CMXCIX");
        } else {
            EXPECT_EQ(label, c.label) << c.style << " " << c.n;
        }
    }
}

TEST(PageLabels, ListsFromReports) {
    BPageRangeList list = TwoRanges();
    EXPECT_EQ(list.totalPages(), 12u);
    EXPECT_EQ(list.pageLabel(5), "1");
    EXPECT_EQ(list.pageLabel(4), "iv");
    // Page 13 is past the twelve labelled pages and gets its plain number.
    EXPECT_EQ(list.pageLabel(13), "13");
    // The compact text has one span for each range, while the span text below joins only the first
    // and the last label.
    EXPECT_EQ(list.compactText(), "i-iv, 1-8");
    EXPECT_EQ(list.spanText(), "i-8");
    EXPECT_FALSE(list.isPlainNumbering());
    // Four pages come before the second range, so it begins on page 5.
    EXPECT_EQ(list.ranges[1].first, 5);
    BPageRangeAbsoluteList absolute;
    list.toAbsoluteList(absolute);
    ASSERT_EQ(absolute.ranges.size(), 2u);
    EXPECT_EQ(absolute.ranges[1].style, kLabelAbsolute);
    // The absolute list gives up the labels: what was 1-8 becomes eight pages from page 5.
    EXPECT_EQ(absolute.ranges[1].start, 5);
    EXPECT_EQ(absolute.ranges[1].count, 8);

    BPageRangeList pages;
    // Without label data the pages are counted instead and make one decimal range.
    ReadPageLabels(Record(R"({"pages":[{},{},{},{},{},{},{},{},{},{},{},{}]})"), pages);
    EXPECT_EQ(pages.totalPages(), 12u);
    EXPECT_TRUE(pages.isPlainNumbering());
    EXPECT_EQ(pages.compactText(), "1-12");

    // Label data from files is bounded: negative counts count 0, and the
    // pages of a list stay within the bound whatever the file claims.
    BPageRangeList hostile;
    // 9e300 fits no integer type, so it has to be bounded while it is still a floating-point
    // number. The second count alone is the largest 32-bit value, so adding the counts up must not
    // overflow either.
    ReadPageLabels(Record(R"({"pageLabels":[{"startPage":1,"pageCount":-5},
                                            {"startPage":1,"pageCount":2147483647},
                                            {"startPage":1,"pageCount":9e300}]})"),
                   hostile);
    EXPECT_EQ(hostile.ranges[0].count, 0);
    // A range without pages shows no label in the texts the dialog offers.
    BPageRangeList withEmpty;
    ReadPageLabels(Record(R"({"pageLabels":[{"style":"decimal0","startPage":0,"pageCount":0},
                                            {"style":"upperLetters","startPage":3,"pageCount":2},
                                            {"startPage":7,"pageCount":0}]})"),
                   withEmpty);
    // Only the middle range has pages: two letters from number 3 on, C and D. The empty ranges on
    // both sides leave neither a label nor a stray comma.
    EXPECT_EQ(withEmpty.compactText(), "C-D");
    EXPECT_EQ(withEmpty.spanText(), "C-D");
    EXPECT_EQ(hostile.totalPages(), BPageRangeList::kMaxLabelledPages);
    std::vector<ustring> all;
    // allLabels makes one string for each page, so the bound on pages also bounds the memory a
    // claimed count can cost.
    hostile.allLabels(all);
    EXPECT_EQ(all.size(), static_cast<size_t>(BPageRangeList::kMaxLabelledPages));

    BPageRangeAbsoluteList selection;
    // The ranges 3-4 and 2-3 overlap. pageNumbers keeps the order of the list and repeats page 3;
    // it neither sorts nor merges.
    selection.ranges = {BPageRange(kLabelAbsolute, 3, 2), BPageRange(kLabelAbsolute, 2, 2)};
    std::vector<int> numbers;
    selection.pageNumbers(numbers);
    EXPECT_EQ(numbers, std::vector<int>({3, 4, 2, 3}));
}

TEST(PageLabels, PrefixesAreCutAtACharacterBoundary) {
    const std::string shortPrefix = "A-";
    const std::string longPrefix(50000, 'x');
    // An é (two bytes) across the cut goes whole.
    const std::string across = std::string(kMaxLabelPrefixBytes - 1, 'y') + "\xC3\xA9z";
    const std::pair<std::string, std::string> cases[] = {
        {shortPrefix, shortPrefix},
        {longPrefix, longPrefix.substr(0, kMaxLabelPrefixBytes)},
        {across, across.substr(0, kMaxLabelPrefixBytes - 1)},
    };
    for (const auto& [prefix, kept] : cases) {
        umessage element;
        element.add_string("prefix", ustring(std::string_view(prefix)));
        element.append<int>("startPage", umessage_details::type_int, 1);
        element.append<int>("pageCount", umessage_details::type_int, 3);
        umessage report;
        report.append<umessage>("pageLabels", umessage_details::type_message,
                                std::make_shared<umessage>(element), true);
        BPageRangeList list;
        ReadPageLabels(report, list);
        ASSERT_EQ(list.ranges.size(), 1u);
        EXPECT_EQ(list.ranges[0].prefix.str(), kept) << prefix.size() << " bytes";
        // The range starts at 1, so page 3 has number 3, and the label must use the cut prefix and
        // not the one in the report.
        EXPECT_EQ(list.pageLabel(3).str(), kept + "3");
    }
}

TEST(PageRange, ParseTable) {
    // Result 0 means the whole text was read, 1 a range that runs backwards, 2 a page or label
    // that the list does not have, and 3 a text that names no page. Pages read before a failure
    // stay in the selection, as page 2 does in "2, 9-4".
    struct Case {
        const char* text;
        bool twoRanges; // else 12 plain pages
        int result;
        std::vector<int> pages;
        // The offset at which the failing part starts, blanks included: in "2, 9-4" it is 2, just
        // after the comma, and the part is " 9-4". On success it is 0.
        int64_t position;
        const char* failing; // null: the whole text
    } cases[] = {
        {"", false, 3, {}, 0, nullptr},
        {" , ,", false, 3, {}, 0, nullptr},
        {"1,,3", false, 0, {1, 3}, 0, nullptr},
        {"3-1", false, 1, {}, 0, "3-1"},
        {"2, 9-4", false, 1, {2}, 2, " 9-4"},
        {"+0", false, 2, {}, 0, "+0"},
        {"+99", false, 2, {}, 0, "+99"},
        {"+99999999999", false, 2, {}, 0, "+99999999999"},
        {"+4294967297", false, 2, {}, 0, "+4294967297"}, // 2^32 + 1 never wraps to 1
        {"-", false, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, nullptr},
        {"+9-+12", false, 0, {9, 10, 11, 12}, 0, nullptr},
        {"1-x", false, 2, {}, 2, "x"},
        {" y -3", false, 2, {}, 0, " y "},
        {"ii-", true, 0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, nullptr},
        {"1", true, 0, {5}, 0, nullptr},
        {"i-iv, 1-8", true, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, nullptr},
        {"iv, 13", true, 2, {4}, 3, " 13"},
    };
    for (const Case& c : cases) {
        // Plain numbers are looked up as labels and "+" numbers as absolute pages. With two ranges
        // "1" is therefore page 5, and "13" fails although pageLabel(13) would print it.
        BPageRangeList labels = c.twoRanges ? TwoRanges() : Plain(12);
        BPageRangeAbsoluteList selection;
        // Starting from -1 shows that the parser sets the position itself, even where 0 is
        // expected.
        int64_t position = -1;
        ustring failing;
        EXPECT_EQ(ParsePageRangeText(c.text, labels, selection, position, failing), c.result)
            << c.text;
        std::vector<int> pages;
        selection.pageNumbers(pages);
        EXPECT_EQ(pages, c.pages) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
        // Where no part is to blame, the parser hands back the whole text, also for a text without
        // pages.
        EXPECT_EQ(failing, c.failing ? c.failing : c.text) << c.text;
    }
    // Compact text parses back to every page.
    BPageRangeList labels = TwoRanges();
    BPageRangeAbsoluteList selection;
    int64_t position = 0;
    ustring failing;
    EXPECT_EQ(ParsePageRangeText(labels.compactText(), labels, selection, position, failing), 0);
}
