/*
 * Parses the lines of a legacy comment block back into a history entry: version, date, problems,
 * and a ticket with its destinations. Each line is first classified by its prefix and cut into
 * fields; the conversion then makes separate passes over the classified lines. The passes build on
 * each other: the header pass supplies the style that the destination pass stores, and the shared
 * data pass can only fill in destinations that already exist. A separate entry point reads just
 * the printer marks from the same lines.
 */
#include "Metadata/LegacyComments.h"

#include "Metadata/MetadataValues.h"
#include "PDFPreflight.h"
#include "utils/system/Uuid.h"
#include "utils/time/DateNormalise.h"
#include "utils/time/UDateTime.h"

#include <stdexcept>
#include <string_view>

namespace {

// The order matters: the destination pass takes everything from kPublication to kNamedSize as a
// detail of the current destination by comparing values. A new detail kind belongs inside that
// range, any other kind outside it.
enum Kind : unsigned int {
    kNone = 0,
    kSharedData = 1,
    kOperatorID = 2,
    kOperator = 3,
    kColourStyle = 4,
    kBeginComments = 5,
    kWarning = 6,
    kNote = 7,
    kPlainWarning = 8,
    kPublisher = 9,
    kPublication = 10,
    kSection = 11,
    kCountry = 12,
    kWidth = 13,
    kDepth = 14,
    kBleed = 15,
    kColumns = 16,
    kNamedSize = 17,
    kDestinationStart = 18,
};

// How the fields are cut from a line. kSplitTabs and kSplitBlanks split the whole line, so the
// prefix is part of the pieces and counts in their positions; kAfterSplitBlanks splits only what
// follows the prefix. kAfter takes the rest as one field, and kAfterOne does so without its first
// character, the blank behind the colon.
enum class Take { kSplitTabs, kAfterOne, kSplitBlanks, kAfter, kAfterSplitBlanks, kNothing };

// A row of the table below. A prefix that is the start of another one has to come after it: with
// the bare "%ZVNWarning: " moved up, notes and marked warnings would all be read as plain
// warnings.
struct Prefix {
    std::string_view text;
    Kind kind;
    Take take;
};

// Tested in this order; the first prefix a line starts with gives its kind.
constexpr Prefix kPrefixes[] = {
    {"%MVSharedData:", kSharedData, Take::kSplitTabs},
    {"%%TSOperatorID:", kOperatorID, Take::kAfterOne},
    {"%ZVNJOperator:", kOperator, Take::kAfterOne},
    {"%%TSColorStyle:", kColourStyle, Take::kAfterOne},
    {"%ZVNBeginComments:", kBeginComments, Take::kSplitBlanks},
    {"%ZVNWarning: Warning: ", kWarning, Take::kAfter},
    {"%ZVNWarning: Warn: ", kWarning, Take::kAfter},
    {"%ZVNWarning: Note: ", kNote, Take::kAfter},
    {"%ZVNWarning: ", kPlainWarning, Take::kAfter},
    {"%ZVNJPublisher: ", kPublisher, Take::kAfter},
    {"%ZVNJPublication: ", kPublication, Take::kAfter},
    {"%ZVNJSection: ", kSection, Take::kAfter},
    {"%ZVNJCountry: ", kCountry, Take::kAfter},
    {"%ZVNJWidth: ", kWidth, Take::kAfter},
    {"%ZVNJDepth: ", kDepth, Take::kAfter},
    {"%ZVNJBleed: ", kBleed, Take::kAfterSplitBlanks},
    {"%ZVNJColumns: ", kColumns, Take::kAfter},
    {"%ZVNNamedSize: ", kNamedSize, Take::kAfter},
    {"%ZVNDestinationStart", kDestinationStart, Take::kNothing},
};

// The non-empty pieces between separators.
void SplitAt(std::string_view inText, char inSeparator, std::vector<ustring>& ioPieces) {
    for (ustring& piece : ustring::split(ustring(inText), inSeparator))
        ioPieces.push_back(std::move(piece));
}

// One classified line. For the kinds with a single text that text is field 0.
struct Line {
    unsigned int kind = kNone;
    std::vector<ustring> fields;

    // Returns a reference, so a line without fields needs an empty string that outlives the call.
    const ustring& text() const {
        static const ustring kEmpty;
        return fields.empty() ? kEmpty : fields[0];
    }
};

// The result has one element per input line at the same index; the warning pass relies on this
// when it looks at inLines[i + 1] next to lines[i].
std::vector<Line> Classify(const std::vector<ustring>& inLines) {
    std::vector<Line> lines(inLines.size());
    for (size_t i = 0; i < inLines.size(); ++i)
        ReadLegacyComments(inLines[i], lines[i].kind, lines[i].fields);
    return lines;
}

std::string Str(const ustring& inText) {
    return inText.str();
}

// Adds behind the elements already there and replaces nothing, which is how a code comes to be
// element 0 and its name element 1.
void AppendString(umessage& ioRecord, const char* inName, const ustring& inValue,
                  bool inArray = true) {
    ioRecord.append<ustring>(inName, umessage_details::type_string, inValue, inArray);
}

// Lower case of ASCII letters only.
ustring AsciiLower(const ustring& inText) {
    std::string text = inText.str();
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ustring(std::string_view(text));
}

// A "%%+" continuation line of a plain warning: its text after the marker
// and the white space behind it.
bool ContinuationText(const ustring& inLine, ustring& outText) {
    const std::string_view line = inLine.view();
    // A marker line with a line feed in it is not accepted as a continuation. A line shorter than
    // three characters simply fails the comparison.
    if (line.substr(0, 3) != "%%+" || line.find('\n') != std::string_view::npos)
        return false;
    size_t at = 3;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r' ||
                                line[at] == '\f' || line[at] == '\v'))
        ++at;
    // "%%+  more" gives "more"; a marker with nothing behind it gives an empty text and still
    // counts as a continuation.
    outText = ustring(line.substr(at));
    return true;
}

umessage Warning(const char* inSeverity, const ustring& inText) {
    umessage problem;
    problem.add_string("sev", inSeverity);
    problem.add_string("desc", inText);
    return problem;
}

// Replaces element inIndex of a string field, or appends when it is absent.
void SetOrAppend(umessage& ioRecord, const char* inName, uint64_t inIndex, const ustring& inValue) {
    // An absent element is added at the end, wherever inIndex points, so a caller that needs a
    // certain position has to fill the ones before it first.
    uint64_t count = 0;
    if (ioRecord.value_count(inName, count) && inIndex < count &&
        ioRecord.contains(inName, umessage_details::type_string, inIndex))
        ioRecord.replace<ustring>(inName, inIndex, inValue);
    else
        AppendString(ioRecord, inName, inValue);
}

} // namespace

// Resets outKind but only appends to ioFields, so callers have to pass an empty vector for each
// line. Returns false, with kind 0 and no fields added, when no prefix fits.
bool ReadLegacyComments(const ustring& inLine, unsigned int& outKind,
                        std::vector<ustring>& ioFields) {
    const std::string_view line = inLine.view();
    outKind = kNone;
    for (const Prefix& prefix : kPrefixes) {
        if (line.substr(0, prefix.text.size()) != prefix.text)
            continue;
        outKind = prefix.kind;
        const std::string_view after = line.substr(prefix.text.size());
        switch (prefix.take) {
        case Take::kSplitTabs:
            // For "%MVSharedData: 1", "Stor", "1NSz", "PZ00", "Names Size", "Half" and a key,
            // joined by tabs, the id is field 2, the value field 5 and the key field 6.
            SplitAt(line, '\t', ioFields);
            break;
        case Take::kSplitBlanks:
            SplitAt(line, ' ', ioFields);
            break;
        case Take::kAfterOne:
            // A line of the prefix alone gives an empty text.
            ioFields.emplace_back(after.empty() ? std::string_view() : after.substr(1));
            break;
        case Take::kAfter:
            ioFields.emplace_back(after);
            break;
        case Take::kAfterSplitBlanks:
            SplitAt(after, ' ', ioFields);
            break;
        case Take::kNothing:
            break;
        }
        return true;
    }
    return false;
}

// Throws std::runtime_error when the block has no opening line with a version; details that are
// missing or can't be assigned are left out instead.
std::shared_ptr<umessage> ConvertLegacyComments(const std::vector<ustring>& inLines) {
    const std::vector<Line> lines = Classify(inLines);

    // Header.
    ustring date, local, operatorText, style, version;
    // Tells a block without a date line from one whose date can't be used. For all header values
    // the last matching line wins.
    bool haveDate = false;
    for (const Line& line : lines) {
        switch (line.kind) {
        case kSharedData:
            // The value is field 5, so a line with fewer than six pieces has none to read.
            if (line.fields.size() >= 6) {
                if (line.fields[2] == "0QDt") {
                    date = line.fields[5];
                    haveDate = true;
                } else if (line.fields[2] == "0CkS") {
                    local = line.fields[5];
                }
            }
            break;
        // Both operator lines fill the same variable, so the later one in the block counts, even
        // if it is empty.
        case kOperatorID:
        case kOperator:
            if (!line.fields.empty())
                operatorText = line.text();
            break;
        case kColourStyle:
            if (!line.fields.empty())
                style = line.text();
            break;
        case kBeginComments:
            // Piece 0 is the prefix and piece 1 the number behind it; the version is piece 2.
            if (line.fields.size() >= 3)
                version = line.fields[2];
            break;
        default:
            break;
        }
    }
    if (version.empty())
        throw std::runtime_error("invalid old comments");

    // Warnings; a plain warning may go on in "%%+" lines.
    auto entry = std::make_shared<umessage>();
    std::vector<umessage> problems;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.kind == kWarning) {
            problems.push_back(Warning("warn", line.text()));
        } else if (line.kind == kNote) {
            problems.push_back(Warning("note", line.text()));
        } else if (line.kind == kPlainWarning) {
            problems.push_back(Warning("warn", line.text()));
            ustring more;
            // Each continuation becomes a problem of its own, and i moves past it. After other
            // kinds of warning a "%%+" line is not looked for and, having no known prefix, is
            // dropped.
            while (i + 1 < lines.size() && ContinuationText(inLines[i + 1], more)) {
                problems.push_back(Warning("warn", more));
                ++i;
            }
        }
    }

    // Destinations, each opened by a publisher line.
    std::vector<std::shared_ptr<umessage>> destinations;
    // Every destination gets this one style, since the block states it once: "Process" is stored
    // as "process".
    const ustring destinationStyle = AsciiLower(style);
    for (const Line& line : lines) {
        if (line.kind == kPublisher) {
            auto destination = std::make_shared<umessage>();
            destination->add_string("style", destinationStyle);
            AppendString(*destination, "publisher", line.text());
            // Made anew on each conversion, so the same block converted twice gives destinations
            // with different identifiers.
            destination->add_string("identifier", uuid_text(uuid_create()));
            destinations.push_back(destination);
            continue;
        }
        // Details apply to the latest publisher line; those ahead of the first one have no
        // destination and are ignored.
        if (destinations.empty() || line.kind < kPublication || line.kind > kNamedSize)
            continue;
        umessage& destination = *destinations.back();
        const std::string text = Str(line.text());
        switch (line.kind) {
        case kPublication:
            AppendString(destination, "publication", line.text());
            break;
        case kSection:
            AppendString(destination, "section", line.text());
            break;
        case kCountry:
            AppendString(destination, "country", line.text());
            break;
        case kWidth:
        case kDepth: {
            const char* name = line.kind == kWidth ? "width" : "depth";
            // Width, depth, columns and named size are erased before they are set, so a repeated
            // line replaces the value. Publication, section and country are appended instead.
            destination.erase(name);
            destination.append<double>(name, umessage_details::type_double,
                                       xmpvalue::ReadNumber(text));
            break;
        }
        case kBleed:
            // Only the first two numbers are used, as a pair that is repeated: "3 5 3 5" and "3 5"
            // both give 3, 5, 3, 5. With a single number no bleed is stored.
            if (line.fields.size() >= 2) {
                const double a = xmpvalue::ReadNumber(Str(line.fields[0]));
                const double b = xmpvalue::ReadNumber(Str(line.fields[1]));
                for (double value : {a, b, a, b})
                    destination.append<double>("bleed", umessage_details::type_double, value, true);
            }
            break;
        case kColumns:
            destination.erase("columns");
            destination.append<int>("columns", umessage_details::type_int,
                                    xmpvalue::ReadInteger(text));
            break;
        case kNamedSize:
            destination.erase("namedSize");
            destination.add_string("namedSize", line.text());
            break;
        default:
            break;
        }
    }

    // Shared data of the destinations, after their start markers.
    int64_t counter = -1;
    // Counting from -1 makes the first start marker index 0, the destination of the first
    // publisher line. Shared data ahead of it belongs to the whole block and is skipped here, as
    // is a line too short to have a key.
    for (const Line& line : lines) {
        if (line.kind == kDestinationStart) {
            ++counter;
            continue;
        }
        if (line.kind != kSharedData || line.fields.size() < 7 || counter < 0)
            continue;
        // The position and the key both have to fit, so data is dropped rather than given to the
        // wrong destination when markers and publisher lines don't match up.
        const std::shared_ptr<umessage> destination =
            FindLegacyDestination(destinations, counter, line.fields[6]);
        if (!destination)
            continue;
        const ustring& id = line.fields[2];
        const ustring& value = line.fields[5];
        if (id == "1NSz" || id == "NmSz") {
            destination->erase("namedSize");
            destination->add_string("namedSize", value);
        } else if (id == "1PNm") {
            // The name goes behind the code from the plain line. Element 0 has to remain the code,
            // because the key of each following shared data line is compared with it.
            AppendString(*destination, "publication", value);
        } else if (id == "1PSN") {
            AppendString(*destination, "publisher", value);
        } else if (id == "1SEC") {
            AppendString(*destination, "section", value);
        } else if (id == "CCod") {
            SetOrAppend(*destination, "country", 0, value);
        } else if (id == "CNam") {
            uint64_t count = 0;
            destination->value_count("country", count);
            // The name has to end up as element 1: an existing one is replaced, with only a code
            // present it is appended, and with no country at all an empty code is put in front of
            // it.
            if (count >= 2)
                SetOrAppend(*destination, "country", 1, value);
            else if (count == 1)
                AppendString(*destination, "country", value);
            else {
                AppendString(*destination, "country", ustring());
                AppendString(*destination, "country", value);
            }
        } else {
            SetLegacyUserField(*destination, id, value);
        }
    }

    entry->add_string("TSVersion", version);
    if (haveDate) {
        UDateTime when(UDateTime::kLocal);
        // Any other length is not parsed at all. A null time is stored as an empty text, while a
        // block without a date line gets no date field.
        if (date.size() == 14)
            when.parse_compact(date);
        entry->add_string("date", when.is_null() ? ustring() : when.iso8601(true));
    }
    for (const umessage& problem : problems)
        entry->append<umessage>("problems", umessage_details::type_message,
                                std::make_shared<umessage>(problem), true);
    // Operator and check setting are left out when empty, but the ticket itself is added in any
    // case, so an entry has one even without destinations.
    auto ticket = std::make_shared<umessage>();
    if (!operatorText.empty())
        ticket->add_string("operator", operatorText);
    if (!local.empty())
        ticket->add_string("local", local);
    for (const std::shared_ptr<umessage>& destination : destinations)
        ticket->append<umessage>("destinations", umessage_details::type_message, destination, true);
    entry->append<umessage>("ticket", umessage_details::type_message, ticket);
    return entry;
}

// ioSize and ioOffset keep the caller's values when the block has no line for them, so they should
// hold the defaults on entry.
void ReadLegacyPrinterMarks(const std::vector<ustring>& inLines, double& ioSize, double& ioOffset) {
    bool size = false, offset = false;
    for (const ustring& text : inLines) {
        unsigned int kind = kNone;
        // Has to be new for each line, as ReadLegacyComments appends to it.
        std::vector<ustring> fields;
        ReadLegacyComments(text, kind, fields);
        if (kind != kSharedData || fields.size() < 6)
            continue;
        if (fields[2] == "PMsz") {
            ioSize = xmpvalue::ReadNumber(Str(fields[5]));
            size = true;
        } else if (fields[2] == "PMof") {
            ioOffset = xmpvalue::ReadNumber(Str(fields[5]));
            offset = true;
        }
        // Ends the scan once both are known; later lines for either are not looked at.
        if (size && offset)
            return;
    }
}

// The index tells apart destinations with equal codes, and the key confirms that the index points
// to the right one. The result shares the record with the list, so changes made through it show up
// there.
std::shared_ptr<umessage>
FindLegacyDestination(const std::vector<std::shared_ptr<umessage>>& inDestinations, int64_t inIndex,
                      const ustring& inKey) {
    if (inIndex < 0 || uint64_t(inIndex) >= inDestinations.size() || !inDestinations[inIndex])
        return nullptr;
    // Exactly three parts, empty ones included.
    std::vector<std::string> parts;
    const std::string key = inKey.str();
    size_t start = 0;
    // Split by hand to keep empty parts: "P:Q:" gives "P", "Q" and "", which fits a destination
    // without a section, while "P:Q" has two parts and finds nothing.
    for (;;) {
        const size_t colon = key.find(':', start);
        parts.push_back(
            key.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() != 3)
        return nullptr;
    const umessage& destination = *inDestinations[inIndex];
    const char* names[] = {"publisher", "publication", "section"};
    for (int i = 0; i < 3; ++i)
        if (destination.string_or(names[i], 0, ustring()).str() != parts[i])
            return nullptr;
    return inDestinations[inIndex];
}

void SetLegacyUserField(umessage& ioDestination, const ustring& inId, const ustring& inValue) {
    const auto& descriptions = MetadataFieldDescriptions();
    // Only ids with a description become user fields; anything else that reaches this point is
    // ignored.
    const auto found = descriptions.find(inId);
    if (found == descriptions.end())
        return;
    const umessage& description = found->second;
    const ustring format = description.string_or("format", 0, ustring());
    const ustring psformat = description.string_or("psformat", 0, ustring());
    ustring value = inValue;
    // Turns the dates of the block into the normalised form. The list test comes first, as a list
    // may have a "y" format as well.
    if (inId == "1RDt" || format == "\\DATE*")
        value = normalise_date_list(value);
    else if (!psformat.empty() && (psformat[0] == 'y' || psformat[0] == 'Y'))
        value = normalise_date_text(value);
    // Returns before anything is changed, so an empty value neither creates the userFields record
    // nor removes an earlier value.
    if (value.empty())
        return;
    std::shared_ptr<umessage> userFields;
    // The erase clears whatever is stored under the name but is no message, so that the new record
    // is the only element.
    if (!ioDestination.get_message_ptr("userFields", 0, userFields) || !userFields) {
        userFields = std::make_shared<umessage>();
        ioDestination.erase("userFields");
        ioDestination.append<umessage>("userFields", umessage_details::type_message, userFields);
    }
    umessage field;
    // Format and title come from the description of the id, not from the line, so differing titles
    // in old blocks are not carried over.
    field.add_string("format", format);
    field.add_string("psformat", psformat);
    field.add_string("title", description.string_or("title", 0, ustring()));
    field.add_string("value", value);
    // Without the erase a repeated id would add a second element; this way the last line wins.
    userFields->erase(inId);
    userFields->append<umessage>(inId, umessage_details::type_message,
                                 std::make_shared<umessage>(field));
}
