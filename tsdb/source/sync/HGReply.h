// The framed reply of the HG query service: a header of TAB-separated column
// names between "[COL_NAMES]" and "~[_COL_NAMES]", then after "[RECORD]" one
// row per "~"-ended text of TAB-separated values, closed by "[_RECORD]".
//
// The whole reply is framed before any row reaches a handler, so a reply cut
// or garbled anywhere is refused as a whole and a retry never hands a row
// over twice.
#pragma once

#include "tsdb/source/HGDLLQuery.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A framed reply keeps no list of its rows, which for a reply of one-byte
// rows would take several times the body: eachRow walks the checked records
// again, a cost of one more pass over the body.
struct HGReplyFrame {
    std::vector<ustring> columns;
    // Whether a column is "ERRORMSG": the rows are the server's errors.
    bool errorReply = false;
    std::size_t rowCount = 0;
    std::size_t rowsMissingColumns = 0;
    std::size_t rowsWithExtraColumns = 0;
    // The body and where its first row starts.
    std::string_view body;
    std::size_t firstRow = 0;

    // Calls visit with each row's text as the body holds it, a value's "~"
    // included, in order.
    template <class Visit> void eachRow(Visit visit) const;
};

namespace hgreply {
// How many TABs the text holds.
std::size_t tabCount(std::string_view text);

// The row at pos of a framed body with the given column count: false at the
// end of the records. A row short of fields takes on up to the next "~"
// until it has them all (a value holding "~" cut it). Never fails on a body
// that frameHGReply accepted.
bool nextRow(std::string_view body, std::size_t& pos, std::size_t columns, std::string_view& text,
             std::size_t& fields, bool& joined);
} // namespace hgreply

template <class Visit> void HGReplyFrame::eachRow(Visit visit) const {
    std::size_t pos = firstRow;
    std::string_view text;
    std::size_t fields = 0;
    bool joined = false;
    while (hgreply::nextRow(body, pos, columns.size(), text, fields, joined))
        visit(text);
}

// The most columns a reply may name: far beyond any reply of the service,
// and few enough that a header of nothing but TABs (up to the 100 MiB body
// limit) cannot make the column list and every row's map take gigabytes.
constexpr std::size_t kMaxHGColumns = 100000;

// Frames body (which must outlive the frame's row views). Throws
// HGDLL_exception 3 with the "unexpected response" message when the header,
// the record marker or a row's terminator is missing, or the header names
// more than kMaxHGColumns columns; context names the query in the log lines
// ("Ordinal N (name)").
void frameHGReply(std::string_view body, HGReplyFrame& out, const std::string& context);

// The fields of a text: TAB-ended pieces (a last piece without its TAB
// counts), each without its leading blanks; empty pieces stay.
std::vector<std::string_view> splitHGFields(std::string_view text);

// The row of a framed row text: each column's value, trimmed of blanks, tabs
// and line ends; missing fields are absent, surplus fields dropped.
HGDLLRow buildHGRow(const std::vector<ustring>& columns, std::string_view rowText);

// The rows of one reply as buildHGRow makes them, in one map whose nodes are
// made once: a row that has a field for every column overwrites the values
// in place, a shorter row gets a map of its own. The reference is valid
// until the next call.
class HGRowBuilder {
  public:
    explicit HGRowBuilder(const std::vector<ustring>& columns);
    const HGDLLRow& build(std::string_view rowText);

  private:
    const std::vector<ustring>& mColumns;
    HGDLLRow mRow;                 // every column's key
    std::vector<ustring*> mValues; // each column's value in mRow
    HGDLLRow mShortRow;
};

// The texts the query service's failures carry.
extern const char* const kHGNetworkFailure;
extern const char* const kHGUnexpectedResponse;
