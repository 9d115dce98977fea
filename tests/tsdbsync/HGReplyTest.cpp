// Framing of the query service's replies, without a network: the rows a
// reply yields, and the replies refused as a whole.
#include "tsdb/source/sync/HGReply.h"
#include "tsdb/source/sync/HGDLLTCPQuery.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string reply(const std::string& names, const std::string& rows) {
    return "junk[COL_NAMES]" + names + "~[_COL_NAMES]\n[RECORD]" + rows + "[_RECORD]";
}

std::vector<HGDLLRow> rowsOf(const std::string& body) {
    HGReplyFrame frame;
    frameHGReply(body, frame, "Ordinal 1 (test)");
    std::vector<HGDLLRow> rows;
    frame.eachRow([&](std::string_view text) { rows.push_back(buildHGRow(frame.columns, text)); });
    EXPECT_EQ(frame.rowCount, rows.size());
    return rows;
}

} // namespace

TEST(HGReply, RowsOfWellFormedReplies) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<HGDLLRow> rows;
    };
    const Case cases[] = {
        {"two rows",
         reply("ID\tNAME", "1\tA~2\tB~"),
         {{{"ID", "1"}, {"NAME", "A"}}, {{"ID", "2"}, {"NAME", "B"}}}},
        {"a value's tilde before the last column",
         reply("NAME\tID", "A~B\t1~"),
         {{{"NAME", "A~B"}, {"ID", "1"}}}},
        {"extra field dropped", reply("A\tB", "1\t2\t3~"), {{{"A", "1"}, {"B", "2"}}}},
        {"blanks and line ends trimmed",
         reply(" A\t B", "\r\n  x \ty\r\n~"),
         {{{"A", "x"}, {"B", "y"}}}},
        {"header without rows", reply("A", ""), {}},
        {"end marker after a line break",
         "[COL_NAMES]A~[_COL_NAMES][RECORD]1~\n[_RECORD]",
         {{{"A", "1"}}}},
        {"empty row ends the records", reply("A", "1~~2~"), {{{"A", "1"}}}},
        {"later column of a name wins", reply("A\tA", "1\t2~"), {{{"A", "2"}}}},
        {"every value cut by tildes, TAB-ended values",
         reply("A\tB\tC", "a~b\t~c~~\tz\t~1\t2\t3\t~"),
         {{{"A", "a~b"}, {"B", "~c~~"}, {"C", "z"}}, {{"A", "1"}, {"B", "2"}, {"C", "3"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsOf(c.body), c.rows);
    }
}

// The reused row of a reply is, row after row, the row buildHGRow makes: a
// short row lacks the columns the row before had, equal names keep the
// later field.
TEST(HGReply, ReusedRowsEqualFreshOnes) {
    const std::vector<ustring> columnLists[] = {{"A", "B", "C"}, {"A", "B", "A"}};
    const char* const texts[] = {"1\t2\t3",
                                 "4\t5",
                                 "6\t7\t8",
                                 "x",
                                 "",
                                 " 9 \t\t10",
                                 "a\tb\tc\td",
                                 "a\tb\t",
                                 "long value of the heap "
                                 "kind, past any short "
                                 "string\t\tq"};
    for (const std::vector<ustring>& columns : columnLists) {
        HGRowBuilder builder(columns);
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            EXPECT_EQ(builder.build(text), buildHGRow(columns, text));
        }
    }
}

// The TAB count reads eight bytes at a time, in rounds of 255 words: it
// equals a plain count for every length and offset, for bytes next to a TAB
// in value, and for texts of nothing but TABs past a round.
TEST(HGReply, TabsAreCountedWhereverTheyLie) {
    const std::string bytes = std::string("\t\x08\x0a\x89\xff\x00 ~a", 9);
    std::string mixed;
    unsigned seed = 7;
    for (int i = 0; i < 4500; ++i) {
        seed = seed * 1103515245u + 12345u;
        mixed += bytes[(seed >> 16) % bytes.size()];
    }
    const std::string allTabs(4500, '\t');
    const std::string* const sources[] = {&mixed, &allTabs};
    for (const std::string* source : sources)
        for (std::size_t offset = 0; offset < 8; ++offset)
            for (std::size_t length : {0, 1, 7, 8, 9, 15, 17, 64, 2039, 2040, 2041, 2048, 4100}) {
                const std::string_view text = std::string_view(*source).substr(offset, length);
                const auto expected = std::size_t(std::count(text.begin(), text.end(), '\t'));
                EXPECT_EQ(hgreply::tabCount(text), expected) << offset << " " << length;
            }
}

TEST(HGReply, GarbledRepliesAreRefusedAsAWhole) {
    const char* const bodies[] = {
        "no header at all",
        "[COL_NAMES]A\tB[RECORD]1\t2~[_RECORD]",           // header never ended
        "[COL_NAMES]A~[_COL_NAMES]1~[_RECORD]",            // no record marker
        "[COL_NAMES]A~[_COL_NAMES][RECORD]1~2~",           // cut before the end marker
        "[COL_NAMES]A~[_COL_NAMES][RECORD]1~2",            // cut inside a row
        "[COL_NAMES]A\tB~[_COL_NAMES][RECORD]1~[_RECORD]", // fields still missing at the end
        "",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        HGReplyFrame frame;
        try {
            frameHGReply(body, frame, "Ordinal 1 (test)");
            ADD_FAILURE() << "accepted";
        } catch (const HGDLL_exception& e) {
            EXPECT_EQ(e.code(), 3);
            EXPECT_NE(std::string(e.what()).find("unexpected response"), std::string::npos);
        }
    }
}

// A header of nothing but TABs would make a column per byte and a map entry
// per column in every row: the reader takes kMaxHGColumns columns at most,
// and a row's surplus fields cost nothing.
TEST(HGReply, ColumnCountIsBounded) {
    const auto header = [](std::size_t columns) {
        std::string names;
        for (std::size_t i = 0; i < columns; ++i)
            names += "C" + std::to_string(i) + "\t";
        return names;
    };
    const std::vector<HGDLLRow> widest =
        rowsOf(reply(header(kMaxHGColumns), "a\t" + std::string(kMaxHGColumns, '\t') + "~"));
    ASSERT_EQ(widest.size(), 1u);
    EXPECT_EQ(widest[0].size(), kMaxHGColumns);
    EXPECT_EQ(widest[0].at("C0"), "a");

    HGReplyFrame frame;
    EXPECT_THROW(frameHGReply(reply(header(kMaxHGColumns + 1), ""), frame, "Ordinal 1 (test)"),
                 HGDLL_exception);
    EXPECT_THROW(frameHGReply(reply(std::string(kMaxHGColumns + 1, '\t') + "A", ""), frame,
                              "Ordinal 1 (test)"),
                 HGDLL_exception);

    // Ten million surplus fields: the row is the one column's value.
    EXPECT_EQ(rowsOf(reply("A", "x\t" + std::string(10'000'000, '\t') + "~")),
              (std::vector<HGDLLRow>{{{"A", "x"}}}));
}

TEST(HGReply, ServerErrorCodes) {
    const std::pair<const char*, int> cases[] = {
        {"Q10", 10}, {"Q", 0}, {"Q12abc", 12}, {"X5", 3}, {"", 3}, {"0", 3}, {"Q99999999999", 3},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(hgErrorCode(ustring(text)), code) << text;
}
