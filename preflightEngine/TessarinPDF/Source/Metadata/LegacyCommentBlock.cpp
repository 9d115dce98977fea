/*
 * Turns the result of one preflight run into the text lines of a comment block. The builder first
 * copies the ticket's readable destinations and writes the header lines. It then goes over that
 * same copy twice: once for the plain numbered facts of each destination, and once for its
 * tab-separated shared data behind a start marker. Warnings from the check report and the closing
 * line come last. The reader pairs both passes by position and by a key of three codes, so their
 * order and those codes have to agree.
 */
#include "Metadata/LegacyCommentBlock.h"

#include "Metadata/MetadataValues.h"
#include "utils/string/ucomposed_string.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

namespace {

using xmpvalue::FormatNumber;

ustring U(const std::string& inText) {
    return ustring(std::string_view(inText));
}

// Tabs separate the fields of a shared data line and the reader picks fields by position, so a tab
// inside a value would push everything behind it one place on.
std::string TabsCleaned(const ustring& inText) {
    std::string text = inText.str();
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

std::string StringAt(const umessage& inRecord, const char* inName, uint64_t inIndex) {
    ustring value;
    inRecord.get_string(inName, inIndex, value);
    return value.str();
}

// Accepts a number stored as double, int or int64, tried in that order. A missing field gives 0,
// so callers can't tell it from a stored zero; the column and bleed code below treats both as "not
// given".
double NumberAt(const umessage& inRecord, const char* inName, uint64_t inIndex) {
    double value = 0;
    int n = 0;
    int64_t n64 = 0;
    if (inRecord.get_double(inName, inIndex, value))
        return value;
    if (inRecord.get_int(inName, inIndex, n))
        return n;
    if (inRecord.get_int64(inName, inIndex, n64))
        return double(n64);
    return 0;
}

// The number with exactly that many decimals ("210.00").
std::string FixedDecimals(double inValue, int inDecimals) {
    if (!std::isfinite(inValue))
        return "0";
    // The largest double has 309 digits before the point, so with sign and point 400 characters
    // leave room for 89 decimals. If more are asked for, to_chars reports an error and the result
    // is "0".
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, inValue, std::chars_format::fixed, inDecimals);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0");
}

// Split at tabs, the finished line has the id as piece 2, the format as 3, the title as 4, the
// value as 5 and the destination key as 6, counted from 0. inFields has to supply them in exactly
// this order.
std::string Shared(const std::string& inFields) {
    return "%MVSharedData: 1\tStor\t" + inFields;
}

// Two 15-bit values from the system's random source, as the identifier's
// integer form has always been made of.
int64_t RandomIdentifier() {
    std::random_device source;
    std::uniform_int_distribution<int64_t> value(0, 32767);
    const int64_t high = value(source);
    // The high value is shifted by 16 bits although it has 15, so bit 15 of the result stays 0.
    // High 2 and low 5 give 2 * 65536 + 5 = 131077; the largest result is 2147450879, which still
    // fits a signed 32-bit integer.
    return high * 65536 + value(source);
}

void AddWarnings(std::vector<ustring>& ioLines, const LegacyBlockInput& inInput) {
    if (inInput.checkReport == nullptr)
        return;
    uint64_t count = 0;
    inInput.checkReport->value_count("problems", count);
    for (uint64_t i = 0; i < count; ++i) {
        umessage problem;
        if (!inInput.checkReport->get_message_at("problems", i, problem))
            continue;
        // skipProblem may be unset; an empty std::function tests false, and then no problem is
        // left out.
        if (inInput.skipProblem && inInput.skipProblem(problem))
            continue;
        // A severity other than these three goes out as it is stored. The reader has prefixes of
        // its own for "Warning" and "Note" but not for "Fault", so a fault comes back as a plain
        // warning whose text starts with "Fault: ".
        std::string severity = StringAt(problem, "sev", 0);
        if (severity == "fault")
            severity = "Fault";
        else if (severity == "warn")
            severity = "Warning";
        else if (severity == "note")
            severity = "Note";
        // The description is either plain text or a composed message; the second form is tried
        // only when the first can't be read.
        ustring description;
        umessage composed;
        if (!problem.get_string("desc", 0, description) &&
            problem.get_message_at("desc", 0, composed))
            description = ExpandComposedText(composed);
        const std::string text = TabsCleaned(description);
        // The limit counts the bytes of the description without the prefix. Text above it is cut
        // only at sentence ends, so a single long sentence still makes a line longer than this.
        if (text.size() > 235) {
            // One line per sentence: a "." followed by a space ends a piece.
            size_t start = 0;
            for (size_t at = text.find(". "); at != std::string::npos;
                 at = text.find(". ", start)) {
                // The piece keeps its full stop and loses the blank: in "A b. C d" the stop is at
                // 3, so "A b." is written and the next piece starts at 5. The full prefix is
                // repeated because the reader takes each line as a problem of its own.
                ioLines.push_back(
                    U("%ZVNWarning: " + severity + ": " + text.substr(start, at + 1 - start)));
                start = at + 2;
            }
            // Text that ends in ". " leaves start at the end, and no empty warning is added.
            if (start < text.size())
                ioLines.push_back(U("%ZVNWarning: " + severity + ": " + text.substr(start)));
        } else if (!text.empty()) {
            ioLines.push_back(U("%ZVNWarning: " + severity + ": " + text));
        }
    }
}

// The corners of a box as smaller x, smaller y, larger x, larger y.
std::string Corners(const Rect2D& inBox) {
    return FormatNumber(inBox.left()) + "," + FormatNumber(inBox.bottom()) + "," +
           FormatNumber(inBox.right()) + "," + FormatNumber(inBox.top());
}

// Writes one shared data line for each user field that has a value. It has to run after the
// destination's start marker, since the reader assigns the lines by the last marker seen.
void AddUserFields(std::vector<ustring>& ioLines, const umessage& inDestination,
                   const std::string& inKey) {
    umessage userFields;
    if (!inDestination.get_message_at("userFields", 0, userFields))
        return;
    for (const umessage::entry& entry : userFields) {
        const std::string id = entry.first.str();
        // "RDts" is not copied from the record: it is derived below whenever a "1RDt" line is
        // written, and copying it too could give it twice.
        if (entry.second->type() != umessage_details::type_message || id == "RDts")
            continue;
        umessage field;
        if (!userFields.get_message_at(entry.first, 0, field) || field.empty())
            continue;
        std::string value = TabsCleaned(field.string_or("value", 0, ustring()));
        const std::string format = StringAt(field, "format", 0);
        const std::string psformat = StringAt(field, "psformat", 0);
        const std::string title = StringAt(field, "title", 0);
        // The list case has to come before the single date, because a list field may also have a
        // format starting with "y" and would then be parsed as one date.
        if (format == "\\DATE*" || id == "1RDt")
            value = FormatLegacyDateList(U(value)).str();
        else if (format == "\\DATE" ||
                 (!psformat.empty() && (psformat[0] == 'y' || psformat[0] == 'Y')))
            value = FormatLegacyDate(U(value)).str();
        // A single date that can't be parsed has become empty by now, so such a field is dropped
        // rather than written without a value.
        if (value.empty())
            continue;
        ioLines.push_back(
            U(Shared(id + "\t" + psformat + "\t" + title + "\t" + value + "\t" + inKey)));
        if (id == "1RDt")
            ioLines.push_back(U(Shared("RDts\tCP00\tMultiple Rundates\t1\t" + inKey)));
    }
}

} // namespace

// Only the first destination decides the style. No ticket, no destinations, an empty style and a
// style not in the table all end at the process label.
ustring ColourStyleLabel(const umessage* inTicket, bool inShort) {
    std::string style;
    uint64_t count = 0;
    if (inTicket != nullptr && inTicket->value_count("destinations", count) && count > 0) {
        style = StringAt(inTicket->message_at("destinations", 0), "style", 0);
        if (style.empty())
            style = "process";
    }
    struct Label {
        const char* style;
        const char* longForm;
        const char* shortForm;
    };
    static const Label kLabels[] = {
        {"mono", "1:Mono/B&W", "Mono/B&W"},
        {"spot", "2:Spot", "Spot"},
        {"spot_as_process", "4:Spot as Process", "Spot as Process"},
        {"hifi", "5:HiFi", "HiFi"},
        {"multispot", "6:Multi-Spot", "Multi-Spot"},
    };
    for (const Label& label : kLabels)
        if (style == label.style)
            return inShort ? label.shortForm : label.longForm;
    return inShort ? "Process" : "3:Process";
}

ustring FormatLegacyDate(const ustring& inIsoDate) {
    UDateTime date(UDateTime::kLocal);
    if (inIsoDate.empty() || !date.parse_iso8601(inIsoDate) || date.is_null())
        return ustring();
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Keeps the table index within 0 to 11; month 2 reads kMonths[1], "Feb". The names are fixed
    // English ones, independent of the locale.
    if (date.month() < 1 || date.month() > 12)
        return ustring();
    return U(std::to_string(date.day()) + "-" + kMonths[date.month() - 1] + "-" +
             std::to_string(date.year()));
}

ustring FormatLegacyDateList(const ustring& inIsoDates) {
    const std::string text = inIsoDates.str();
    std::string result;
    size_t start = 0;
    // Each comma is kept even when the piece beside it is no date, so positions in the list
    // survive: "2024-02-07,x" gives "7-Feb-2024,".
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string piece =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        result += FormatLegacyDate(U(piece)).str();
        if (comma == std::string::npos)
            break;
        result += ",";
        start = comma + 1;
    }
    return U(result);
}

ustring ExpandComposedText(const umessage& inComposed) {
    // No translation: every plain argument is taken as it is.
    return ucomposed_string::from_umessage(&inComposed).render(nullptr);
}

std::vector<ustring> BuildLegacyCommentBlock(const LegacyBlockInput& inInput) {
    // Stands in for a missing ticket, so that the code below needs no null checks; it is static
    // because ticket refers to it without copying.
    static const umessage kNoTicket;
    const umessage& ticket = inInput.ticket ? *inInput.ticket : kNoTicket;
    // Both destination loops run over this copy. An entry that can't be read is missing from both,
    // which keeps the nth publisher line and the nth start marker on the same destination.
    std::vector<umessage> destinations;
    uint64_t count = 0;
    ticket.value_count("destinations", count);
    for (uint64_t i = 0; i < count; ++i) {
        umessage destination;
        if (ticket.get_message_at("destinations", i, destination))
            destinations.push_back(std::move(destination));
    }
    const std::string operatorText = TabsCleaned(ticket.string_or("operator", 0, ustring()));
    const std::string styleLong = ColourStyleLabel(inInput.ticket, false).str();

    std::vector<ustring> lines;
    // The reader splits the opening line at blanks and keeps the third piece, the application
    // version with "/Linux", as the version. It rejects a block where that piece is missing.
    const auto add = [&lines](const std::string& inLine) { lines.push_back(U(inLine)); };
    // Written on Linux: readers decode only Mac and Windows blocks by code page.
    add("%ZVNBeginComments: 2 " + inInput.appVersion.str() + "/Linux " + inInput.dbVersion.str());
    add("%ZVNDocumentFormat: 21:PDF");
    add("%ZVNJStyle: " + styleLong);
    add("%ZVNJOperator: " + operatorText);
    for (const umessage& d : destinations) {
        add("%ZVNJPublisher: " + StringAt(d, "publisher", 0));
        add("%ZVNJCountry: " + StringAt(d, "country", 0));
        add("%ZVNJPublication: " + StringAt(d, "publication", 0));
        add("%ZVNJSection: " + StringAt(d, "section", 0));
        add("%ZVNJWidth: " + FormatNumber(NumberAt(d, "width", 0)));
        add("%ZVNJDepth: " + FormatNumber(NumberAt(d, "depth", 0)));
        add("%ZVNJColumns: " + std::to_string(int64_t(NumberAt(d, "columns", 0))));
        const std::string namedSize = TabsCleaned(d.string_or("namedSize", 0, ustring()));
        if (!namedSize.empty())
            add("%ZVNNamedSize: " + namedSize);
        // Stored elements 0, 1, 2, 3 are written in the order 0, 3, 2, 1, so 1, 2, 3, 4 becomes "1
        // 4 3 2". Four zeros, or no bleed at all, give no line.
        const double bleed[4] = {NumberAt(d, "bleed", 0), NumberAt(d, "bleed", 1),
                                 NumberAt(d, "bleed", 2), NumberAt(d, "bleed", 3)};
        if (bleed[0] != 0 || bleed[1] != 0 || bleed[2] != 0 || bleed[3] != 0)
            add("%ZVNJBleed: " + FormatNumber(bleed[0]) + " " + FormatNumber(bleed[3]) + " " +
                FormatNumber(bleed[2]) + " " + FormatNumber(bleed[1]));
        const std::string spot = TabsCleaned(d.string_or("colourName", 0, ustring()));
        if (!spot.empty())
            add("%ZVNSpotColourName: " + spot);
    }
    add("%%TSColorStyle: " + ColourStyleLabel(inInput.ticket, true).str());
    add("%%TSPrintFormat: PDF");
    add("%%TSOperatorID: " + operatorText);
    add(Shared("SoPf\tCP00\tSoftproofed\t" + std::string(inInput.softProofAccepted ? "1" : "0") +
               "\t"));
    add(Shared("0ANm\tPZ40\tArtists name\t" + operatorText + "\t"));
    add(Shared("0CkS\tPZ00\tCheck Setting Used\t" +
               TabsCleaned(ticket.string_or("local", 0, ustring())) + "\t"));
    // Always two digits for month, day and time, as the reader parses the date only when it is
    // exactly 14 characters long: 7 February 2024, 09:05:03 gives "20240207090503".
    char when[32];
    const UDateTime& t = inInput.runTime;
    std::snprintf(when, sizeof when, "%04d%02d%02d%02d%02d%02d", t.year(), t.month(), t.day(),
                  t.hour(), t.minute(), t.second());
    add(Shared("0QDt\tYz00\tTessarined Date\t" + std::string(when) + "\t"));
    add(Shared("Frmt\tCP00\tDocument format\t1,21:PDF\t"));
    add(Shared("0QUK\tPZ00\tIdentifier\t" + std::to_string(RandomIdentifier()) + "\t"));
    add(Shared("Styl\tCP00\tJob style\t1," + styleLong + "\t"));
    if (!inInput.firstPageBleed.is_unset())
        add(Shared("Bled\tPZ00\tBleed box\t" + Corners(inInput.firstPageBleed) + "\t"));
    if (!inInput.firstPageTrim.is_unset()) {
        add(Shared("Trim\tPZ00\tTrim box\t" + Corners(inInput.firstPageTrim) + "\t"));
        // The extents of a box may be negative, so the sign is removed for width and depth.
        add(Shared("Wdth\tFp06\tWidth\t" + FormatNumber(std::fabs(inInput.firstPageTrim.width)) +
                   "\t"));
        add(Shared("Hght\tFp06\tDepth\t" + FormatNumber(std::fabs(inInput.firstPageTrim.height)) +
                   "\t"));
    }
    // The size decides about both lines; an offset without a size is not written.
    if (inInput.printerMarksSize > 0) {
        add(Shared("PMsz\tFp06\tPrinter marks size\t" + FormatNumber(inInput.printerMarksSize) +
                   "\t"));
        add(Shared("PMof\tFp06\tPrinter marks offset from trim\t" +
                   FormatNumber(inInput.printerMarksOffset) + "\t"));
    }
    for (const umessage& d : destinations) {
        // Built from element 0 of the three fields, the same values as in the first loop's lines.
        // The reader compares them part by part and ignores shared data whose key differs.
        const std::string key = StringAt(d, "publisher", 0) + ":" + StringAt(d, "publication", 0) +
                                ":" + StringAt(d, "section", 0);
        const auto keyed = [&](const std::string& inFields, const std::string& inValue) {
            add(Shared(inFields + "\t" + inValue + "\t" + key));
        };
        add("%ZVNDestinationStart");
        // Element 0 of these fields is the code and element 1 the readable name, which is why the
        // names are read at index 1.
        keyed("1PNm\tPZ00\tPublication name", TabsCleaned(d.string_or("publication", 1, "")));
        keyed("1PSN\tPZ00\tPublisher name", TabsCleaned(d.string_or("publisher", 1, "")));
        keyed("1SEC\tPZ00\tSection name", TabsCleaned(d.string_or("section", 1, "")));
        keyed("CCod\tmZ00\tCountry code", StringAt(d, "country", 0));
        keyed("CNam\tPZ00\tCountry name", TabsCleaned(d.string_or("country", 1, "")));
        keyed("ClPo\tpZ00\tClass/position", StringAt(d, "section", 0));
        keyed("1NSz\tPZ00\tNames Size", TabsCleaned(d.string_or("namedSize", 0, "")));
        // A booking is given in columns or as a width. 3 columns give "3 Columns"; with 0 the
        // width is converted from points to the unit of the run, with that unit's decimals and its
        // name directly behind the number.
        const int64_t columns = int64_t(NumberAt(d, "columns", 0));
        if (columns != 0) {
            keyed("Colm\tpZ00\tBooked width", std::to_string(columns) + " Columns");
        } else {
            const double width = inInput.unit.from_points(NumberAt(d, "width", 0));
            keyed("Colm\tpZ00\tBooked width",
                  FixedDecimals(width, inInput.unit.decimals()) + inInput.unit.name().str());
        }
        keyed("PubC\tmZ00\tPublication code", StringAt(d, "publication", 0));
        keyed("UPHt\tFp06\tBooked depth", FormatNumber(NumberAt(d, "depth", 0)));
        keyed("1Trm\tPZ00\tTrim box destination", "0,0," + FormatNumber(NumberAt(d, "width", 0)) +
                                                      "," + FormatNumber(NumberAt(d, "depth", 0)));
        AddUserFields(lines, d, key);
    }
    AddWarnings(lines, inInput);
    add("%ZVNEndComments:");
    return lines;
}
