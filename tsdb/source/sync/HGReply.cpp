#include "tsdb/source/sync/HGReply.h"

#include "utils/log/Logger.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

const char* const kHGNetworkFailure = "Unable to retrieve data from the database server. Please "
                                      "check your network connection and try again.";
const char* const kHGUnexpectedResponse = "The database server returned an unexpected response. "
                                          "Please contact support if this issue persists.";

namespace {

constexpr std::string_view kHeaderStart = "[COL_NAMES]";
constexpr std::string_view kHeaderEnd = "~[_COL_NAMES]";
constexpr std::string_view kRecords = "[RECORD]";
constexpr std::string_view kRecordsEnd = "[_RECORD]";
// Rows repaired or cut are logged for the first few only: a hostile reply
// must not turn into a log of its own size.
constexpr std::size_t kLoggedRowWarnings = 20;

// A row text as a warning shows it: whole up to a length no real row has,
// else its start and its size, so that a row of 100 MiB is no log line of
// that size.
constexpr std::size_t kLoggedRowLength = 4096;

std::string loggedRow(std::string_view text) {
    if (text.size() <= kLoggedRowLength)
        return std::string(text);
    return std::string(text.substr(0, kLoggedRowLength)) + "... (" + std::to_string(text.size()) +
           " bytes)";
}

// A damaged frame, with what was expected.
struct FrameError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void unexpected(const std::string& context, const std::string& detail) {
    TS_LOG_ERROR("HGDLLHTTPQuery::perform") << context << ": " << detail;
    throw HGDLL_exception(3, ustring(kHGUnexpectedResponse));
}

} // namespace

std::size_t hgreply::tabCount(std::string_view text) {
    // Eight bytes at a time (every row is counted twice, once when framed
    // and once when delivered). A byte of word ^ TABs is zero where the word
    // has a TAB; ((x & 0x7f..) + 0x7f..) | x sets a byte's high bit exactly
    // when the byte is not zero, with no carry into the next byte.
    constexpr std::uint64_t kTabs = 0x0909090909090909u;
    constexpr std::uint64_t kLow = 0x7f7f7f7f7f7f7f7fu;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    constexpr std::uint64_t kByteLanes = 0x00ff00ff00ff00ffu;
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t count = 0;
    std::size_t at = 0;
    while (size - at >= 8) {
        // Up to 255 words per round, so that no byte of the tally overflows.
        const std::size_t stop = at + std::min<std::size_t>((size - at) / 8, 255) * 8;
        std::uint64_t tally = 0;
        for (; at < stop; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + at, 8);
            const std::uint64_t x = word ^ kTabs;
            tally += (~(((x & kLow) + kLow) | x) & kHigh) >> 7;
        }
        // The eight byte counts summed: first into four 16-bit lanes.
        const std::uint64_t pairs = (tally & kByteLanes) + ((tally >> 8) & kByteLanes);
        count += std::size_t((pairs * 0x0001000100010001u) >> 48);
    }
    for (; at < size; ++at)
        count += data[at] == '\t';
    return count;
}

namespace {

using hgreply::tabCount;

std::size_t fieldCount(std::string_view text) {
    if (text.empty())
        return 0;
    const std::size_t tabs = tabCount(text);
    return text.back() == '\t' ? tabs : tabs + 1;
}

// Whether the rest of the body is the end marker (line breaks and blanks
// before it allowed).
bool isRecordsEnd(std::string_view rest) {
    const std::size_t start = rest.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && rest.substr(start).starts_with(kRecordsEnd);
}

std::string_view trimView(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

std::vector<std::string_view> splitHGFields(std::string_view text) {
    std::vector<std::string_view> fields;
    if (text.empty())
        return fields;
    fields.reserve(tabCount(text) + 1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t tab = text.find('\t', start);
        if (tab == std::string_view::npos)
            tab = text.size();
        std::string_view piece = text.substr(start, tab - start);
        const std::size_t blanks = piece.find_first_not_of(' ');
        piece = blanks == std::string_view::npos ? std::string_view() : piece.substr(blanks);
        fields.push_back(piece);
        start = tab + 1;
    }
    return fields;
}

void frameHGReply(std::string_view body, HGReplyFrame& out, const std::string& context) {
    out = HGReplyFrame();
    const std::size_t headerStart = body.find(kHeaderStart);
    const std::size_t namesStart =
        headerStart == std::string_view::npos ? body.size() : headerStart + kHeaderStart.size();
    const std::size_t headerEnd = body.find(kHeaderEnd, namesStart);
    if (headerEnd == std::string_view::npos) {
        const std::string_view read = body.substr(namesStart);
        unexpected(context, "Invalid response format: expected ~[_COL_NAMES] terminator. "
                            "Response size: " +
                                std::to_string(read.size()) + " bytes, last 100 chars: " +
                                std::string(read.substr(read.size() -
                                                        std::min<std::size_t>(read.size(), 100))));
    }
    const std::string_view header = body.substr(namesStart, headerEnd - namesStart);
    if (fieldCount(header) > kMaxHGColumns)
        unexpected(context, "Invalid response format: " + std::to_string(fieldCount(header)) +
                                " columns, more than " + std::to_string(kMaxHGColumns));
    for (std::string_view name : splitHGFields(header)) {
        out.columns.emplace_back(name);
        if (name == "ERRORMSG")
            out.errorReply = true;
    }
    const std::size_t records = body.find(kRecords, headerEnd + kHeaderEnd.size());
    if (records == std::string_view::npos)
        unexpected(context, "Invalid response format: expected [RECORD] marker");

    out.body = body;
    out.firstRow = records + kRecords.size();
    // The rows are checked here, so that delivering them again cannot fail.
    const std::size_t columns = out.columns.size();
    std::size_t pos = out.firstRow;
    std::string_view text;
    std::size_t count = 0;
    bool joined = false;
    try {
        while (hgreply::nextRow(body, pos, columns, text, count, joined)) {
            ++out.rowCount;
            if (joined && out.rowsMissingColumns++ < kLoggedRowWarnings)
                TS_LOG_WARN("HGDLLHTTPQuery::perform")
                    << "******** missing columns: " << loggedRow(text);
            if (count > columns && out.rowsWithExtraColumns++ < kLoggedRowWarnings)
                TS_LOG_WARN("HGDLLHTTPQuery::perform")
                    << "******** extra columns: " << loggedRow(text);
        }
    } catch (const FrameError& e) {
        unexpected(context, e.what());
    }
}

namespace hgreply {

bool nextRow(std::string_view body, std::size_t& pos, std::size_t columns, std::string_view& text,
             std::size_t& count, bool& joined) {
    joined = false;
    if (pos >= body.size())
        throw FrameError("Invalid response format, expected [_RECORD] terminator");
    const std::size_t start = pos;
    std::size_t tilde = body.find('~', pos);
    if (tilde == std::string_view::npos) {
        if (!isRecordsEnd(body.substr(pos)))
            throw FrameError("Invalid response format, expected [_RECORD] terminator, got: " +
                             std::string(body.substr(pos, 50)));
        return false;
    }
    text = body.substr(start, tilde - start);
    pos = tilde + 1;
    if (text.empty())
        return false;
    count = fieldCount(text);
    if (count < columns) {
        // A value holding "~" cut the row early: take on up to the next "~"
        // until every column has its field. The TABs are counted piece by
        // piece, so a row cut many times costs its length once.
        joined = true;
        std::size_t tabs = tabCount(text);
        while (count < columns) {
            tilde = body.find('~', pos);
            if (tilde == std::string_view::npos)
                throw FrameError("Invalid response format while reading missing columns: "
                                 "expected [_RECORD] terminator");
            tabs += tabCount(body.substr(pos, tilde - pos));
            pos = tilde + 1;
            text = body.substr(start, tilde - start);
            count = text.back() == '\t' ? tabs : tabs + 1;
        }
    }
    return true;
}

} // namespace hgreply

HGDLLRow buildHGRow(const std::vector<ustring>& columns, std::string_view rowText) {
    // Only the fields that have a column are cut out: the surplus of a row
    // of millions of TABs is never listed.
    HGDLLRow row;
    std::size_t start = 0;
    for (std::size_t i = 0; i < columns.size() && start < rowText.size(); ++i) {
        std::size_t tab = rowText.find('\t', start);
        if (tab == std::string_view::npos)
            tab = rowText.size();
        row[columns[i]] = ustring(trimView(rowText.substr(start, tab - start)));
        start = tab + 1;
    }
    return row;
}

HGRowBuilder::HGRowBuilder(const std::vector<ustring>& columns) : mColumns(columns) {
    mValues.reserve(columns.size());
    for (const ustring& column : columns)
        mValues.push_back(&mRow[column]);
}

const HGDLLRow& HGRowBuilder::build(std::string_view rowText) {
    // As buildHGRow, writing each field over the value its column had in the
    // row before (equal column names: the last field wins there too).
    std::size_t start = 0;
    std::size_t i = 0;
    for (; i < mColumns.size() && start < rowText.size(); ++i) {
        std::size_t tab = rowText.find('\t', start);
        if (tab == std::string_view::npos)
            tab = rowText.size();
        *mValues[i] = ustring(trimView(rowText.substr(start, tab - start)));
        start = tab + 1;
    }
    if (i == mColumns.size())
        return mRow;
    // Missing fields are absent from the row, not left from the one before.
    mShortRow = buildHGRow(mColumns, rowText);
    return mShortRow;
}
