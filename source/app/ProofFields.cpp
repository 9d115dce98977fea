/*
 * Turns a document's ticket, report and layout data into the texts of a proof page, and answers
 * related questions about page labels and layout size. TSDocument::proofData is the way in for a
 * single field: the prefix of the field name picks label or value, fixed names are answered first,
 * and the user fields of the destinations come last. pageLabelRuns, userFieldProofText and
 * layoutSizeMatches take what they need as arguments, and the TSDocument members feed them. The
 * one-destination summaries read the ticket, while destinationList, allDestinationsMono and
 * checkSettingsName read effectiveProfile.
 */
#include "app/ProofFields.h"

#include "app/OutputNaming.h"
#include "app/PluginData.h"
#include "app/TSDocument.h"

#include "ticketHandling/FieldList.h"
#include "ticketHandling/UserFields.h"
#include "utils/geom/UUnitsLocalised.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/system/BuildInfo.h"
#include "utils/time/UDateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Relative-day text styles of the proof page: a date, and a date with time.
constexpr int32_t kDateStyle = UDateTime::kShortDate;
constexpr int32_t kDateTimeStyle = UDateTime::kShortDate | UDateTime::kWithTime;

// Page sums are done in 64 bits; a result outside int is pinned to the nearest limit instead of
// wrapping.
int clampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

ustring stringAt(const umessage& message, const char* key, uint64_t index) {
    ustring value;
    message.get_string(key, index, value);
    return value;
}

std::string_view trimmedSpaces(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    // Text of blanks alone has to leave here, since substr with npos as its start throws.
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

ustring dateText(std::string_view iso, const UDateTime& now) {
    UDateTime date(UDateTime::kLocal);
    // Text that does not parse becomes an empty string, which the list form in userFieldProofText
    // leaves out.
    if (!date.parse_iso8601(ustring(iso)))
        return ustring();
    return date.relative_day_text(kDateStyle, now);
}

} // namespace

// ---- page labels -----------------------------------------------------------------

const char* pageLabelStyleName(int styleCharacter) {
    switch (styleCharacter) {
    case '1':
        return "decimal0";
    case '2':
        return "decimal00";
    case '3':
        return "decimal000";
    case 'A':
        return "upperLetters";
    case 'R':
        return "upperRoman";
    case 'a':
        return "lowerLetters";
    case 'r':
        return "lowerRoman";
    default:
        return "decimal";
    }
}

// Cuts each exported range at the borders of the label ranges, giving one run per piece. With
// label counts 4, 0 and 6, ends is 4, 4, 10. Exporting 4 pages from page 3 gives 2 pages from the
// first range and, past the empty one, 2 from the third.
std::vector<PageLabelRun> pageLabelRuns(const BPageRangeList& labels,
                                        const BPageRangeAbsoluteList& exported) {
    const std::vector<BPageRange>& ranges = labels.ranges;
    // ends[i]: the last page label range i holds (its first is ends[i-1]+1).
    std::vector<int64_t> ends;
    ends.reserve(ranges.size());
    int64_t total = 0;
    for (const BPageRange& range : ranges) {
        // A negative count adds nothing, so ends never decreases, which the binary search below
        // relies on.
        total += std::max(range.count, 0);
        ends.push_back(total);
    }
    std::vector<PageLabelRun> runs;
    for (const BPageRange& part : exported.ranges) {
        int64_t page = part.first;
        int64_t remaining = part.count;
        if (page < 1 || remaining <= 0)
            continue;
        // The first range whose last page is at or after the page: one with
        // pages, since empty ranges end where their predecessor does.
        std::size_t at = static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), page) -
                                                  ends.begin());
        // Pages beyond the last label range get no run, so the runs may cover fewer pages than
        // were exported.
        while (remaining > 0 && at < ranges.size()) {
            const BPageRange& range = ranges[at];
            const int64_t before = at == 0 ? 0 : ends[at - 1];
            // The page is never past ends[at] here, so at least one page is taken and the loop
            // moves on.
            const int64_t take = std::min(ends[at] - page + 1, remaining);
            PageLabelRun run;
            // The range's own first number plus the offset into it: for a range starting at 10
            // with 4 pages before it, page 6 gives 10 + (6 - 4) - 1 = 11.
            run.startPage = clampToInt(int64_t(range.start) + (page - before) - 1);
            run.pageCount = clampToInt(take);
            run.prefix = range.prefix;
            run.style = pageLabelStyleName(range.style);
            runs.push_back(std::move(run));
            page += take;
            remaining -= take;
            // On to the next range that holds pages.
            for (++at; at < ranges.size() && ranges[at].count <= 0; ++at) {
            }
        }
    }
    return runs;
}

void writePageLabelRuns(const std::vector<PageLabelRun>& runs, umessage& report) {
    using umessage_details::type_int;
    using umessage_details::type_message;
    using umessage_details::type_string;
    // Old entries go first, so that writing the labels twice does not list them twice; with no
    // runs the report ends up without labels.
    report.erase("pageLabels");
    for (const PageLabelRun& run : runs) {
        auto entry = std::make_shared<umessage>();
        entry->append<int>("startPage", type_int, run.startPage);
        entry->append<int>("pageCount", type_int, run.pageCount);
        entry->append<ustring>("prefix", type_string, run.prefix);
        entry->append<ustring>("style", type_string, run.style);
        report.append<umessage>("pageLabels", type_message, entry, true);
    }
}

// ---- user fields -------------------------------------------------------------------

ustring userFieldProofText(const umessage& field, const UDateTime& now) {
    // The format picks the reading of the value: one date, a comma-separated list of dates, or,
    // for other formats, the value unchanged.
    const ustring format = stringAt(field, "format", 0);
    const ustring value = stringAt(field, "value", 0);
    if (format == ustring("\\DATE"))
        return dateText(value.view(), now);
    if (format != ustring("\\DATE*"))
        return value;
    std::string joined;
    const std::string_view text = value.view();
    std::size_t at = 0;
    // The test is <= so that the piece after the last comma is read too. For "A, B" the pieces
    // start at 0 and 2, and the next start, 5, is past the size of 4 and ends the loop. Pieces
    // that are no date vanish without leaving a stray separator.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const ustring date = dateText(trimmedSpaces(text.substr(at, comma - at)), now);
        if (!date.empty()) {
            if (!joined.empty())
                joined += ", ";
            joined += date.str();
        }
        at = comma + 1;
    }
    return ustring(std::string_view(joined));
}

// ---- layout size -------------------------------------------------------------------

bool layoutSizeMatches(const tsu::Rect2D& trim, const tsu::Rect2D& bleed,
                       const PluginData& layout) {
    // A rectangle may carry a negative width or height; only the lengths of the sides matter here.
    const double tw = std::fabs(trim.width);
    const double th = std::fabs(trim.height);
    const double bw = std::fabs(bleed.width);
    const double bh = std::fabs(bleed.height);
    // With a zero side there is no size to compare against, and the layout counts as matching.
    if (tw == 0 || th == 0 || bw == 0 || bh == 0)
        return true;
    // Sizes written as decimals (200.02) are not exact in binary: a
    // difference meant as exactly the tolerance must still pass.
    constexpr double kRoundingSlack = 1e-9;
    const auto near = [](double a, double b) {
        return std::fabs(a - b) <= kLayoutSizeTolerance + kRoundingSlack;
    };
    const double w = layout.width;
    const double h = layout.height;
    const double x = layout.bleedH;
    const double y = layout.bleedV;
    // For a selection the layout size includes the bleed; otherwise it is the trim size and the
    // bleed is added. A width of 200 with a bleed of 3 must match trim 194 and bleed 200 in the
    // first case, and trim 200 and bleed 206 in the second.
    if (layout.isSelectionBasedExport)
        return near(w - 2 * x, tw) && near(h - 2 * y, th) && near(w, bw) && near(h, bh);
    return near(w, tw) && near(h, th) && near(w + 2 * x, bw) && near(h + 2 * y, bh);
}

// ---- the document's answers ------------------------------------------------------------

namespace {

ustring inspectorText(const char* key) {
    return ustring_load(ustring(key), ustring("PDFInspector"));
}

// The second value of key of the ticket's one destination, or the "No
// destinations" / "Multiple destinations" text.
ustring oneDestinationValue(const WTicketT& ticket, const char* key, int index,
                            const char* requiredKey) {
    const uint64_t count = ticket.destinationCount();
    if (count > 1)
        return inspectorText("Multiple destinations");
    const std::shared_ptr<umessage> destination = ticket.destination(0);
    // requiredKey is tested at index 1, whichever index the answer is read from. So sizeSummary
    // answers "No destinations" while the section is empty, even when namedSize holds a value.
    if (count == 1 && destination && !stringAt(*destination, requiredKey, 1).empty())
        return stringAt(*destination, key, index);
    return inspectorText("No destinations");
}

ustring labelText(const ustring& name) {
    // This label is itself the current date and time, not a title to put beside a value.
    if (name == ustring("proofdate")) {
        UDateTime now(UDateTime::kLocal);
        now.set_now();
        return now.relative_day_text(kDateTimeStyle);
    }
    if (name == ustring("scaling"))
        return ustring("##");
    // These titles come straight from the string table, so they do not depend on the metadata
    // schema being loaded.
    if (name == ustring("publisher") || name == ustring("operator") ||
        name == ustring("publication") || name == ustring("style") || name == ustring("section"))
        return ustring_load(name, ustring("metadata"));
    if (name == ustring("version"))
        return ustring(tsu::buildVersion());
    try {
        umessage element;
        const std::shared_ptr<const MetadataSchema> schema = currentMetadataSchema();
        // A name the schema does not know gets an empty label; a schema that throws is logged and
        // gives the same, so one bad field does not stop the proof.
        if (!schema || !schema->findElement(name, element))
            return ustring();
        return ustring_load(stringAt(element, "title", 0), ustring("metadata"));
    } catch (const std::exception& e) {
        TS_LOG_WARN("TSDocument::proofData") << "user metadata schema not loaded: " << e.what();
        return ustring();
    }
}

} // namespace

// "label_width" asks for the title of width and "typeid_width" for its value; a field with neither
// prefix gives an empty text. Since the fixed names are tested before the user fields, a user
// field with one of those names is never reached.
ustring TSDocument::proofData(const ustring& field) const {
    const std::string_view text = field.view();
    constexpr std::string_view kValue = "typeid_";
    constexpr std::string_view kLabel = "label_";
    if (text.substr(0, kLabel.size()) == kLabel)
        return labelText(ustring(text.substr(kLabel.size())));
    if (text.substr(0, kValue.size()) != kValue)
        return ustring();
    const ustring name(text.substr(kValue.size()));
    if (name == ustring("namedSize"))
        return sizeSummary();
    if (name == ustring("filesize"))
        return ustring(std::to_string(mediaFile.size()));
    if (name == ustring("filename"))
        return firstOutputFileName();
    if (name == ustring("publisher"))
        return publisherSummary();
    if (name == ustring("operator"))
        return ticket.operatorName();
    if (name == ustring("publication"))
        return publicationSummary();
    if (name == ustring("style"))
        return ustring_load(ticket.destinationStyles(), ustring("styleNames"));
    if (name == ustring("section"))
        return sectionSummary();
    if (name == ustring("width") || name == ustring("height")) {
        std::shared_ptr<umessage> page;
        double side = 0;
        // Elements 2 and 3 of the first page's trimBox serve as width and height. The tests run in
        // this order because the page pointer must be known to be set before it is read.
        if (!currentReport().get_message_ptr("pages", 0, page) || !page ||
            !page->get_double("trimBox", name == ustring("width") ? 2 : 3, side))
            return ustring();
        return UUnitsLocalised(userUnits()).to_text(std::fabs(side));
    }
    // The time is taken once, so that all dates of a list are worded relative to the same moment.
    UDateTime now(UDateTime::kLocal);
    now.set_now();
    const uint64_t count = ticket.destinationCount();
    for (uint64_t i = 0; i < count; ++i) {
        const std::shared_ptr<umessage> destination = ticket.destination(i);
        if (!destination)
            continue;
        // The first destination that has the field decides, even if its text turns out empty;
        // later ones are not asked.
        if (const std::shared_ptr<umessage> userField = findUserField(*destination, name))
            return userFieldProofText(*userField, now);
    }
    return ustring();
}

void TSDocument::pageLabels(umessage& report) const {
    // Without layout data the report is left untouched, including labels it already holds.
    if (!pluginData())
        return;
    writePageLabelRuns(pageLabelRuns(pluginData()->pageLabelRanges, pluginData()->exportRanges),
                       report);
}

void TSDocument::destinationList(std::vector<ustring>& out) const {
    out.clear();
    const uint64_t count = effectiveProfile.destinationCount();
    for (uint64_t i = 0; i < count; ++i) {
        const std::shared_ptr<umessage> destination = effectiveProfile.destination(i);
        // Missing destinations are skipped, so a position in out need not be the destination's
        // index in the profile.
        if (!destination)
            continue;
        // Joined directly: a name holding "%1" must not take the next value.
        out.push_back(ustring(stringAt(*destination, "publisher", 1).str() + ", " +
                              stringAt(*destination, "publication", 1).str() + ", " +
                              stringAt(*destination, "section", 1).str()));
    }
}

ustring TSDocument::sizeSummary() const {
    return oneDestinationValue(ticket, "namedSize", 0, "section");
}

ustring TSDocument::publicationSummary() const {
    return oneDestinationValue(ticket, "publication", 1, "publication");
}

ustring TSDocument::publisherSummary() const {
    return oneDestinationValue(ticket, "publisher", 1, "publisher");
}

ustring TSDocument::sectionSummary() const {
    return oneDestinationValue(ticket, "section", 1, "section");
}

bool TSDocument::allDestinationsMono() const {
    const uint64_t count = effectiveProfile.destinationCount();
    // With no destinations the loop would find no objection and answer true, so that case is
    // refused first.
    if (count == 0)
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        const std::shared_ptr<umessage> destination = effectiveProfile.destination(i);
        // A destination that cannot be fetched counts as not mono.
        if (!destination || stringAt(*destination, "style", 0) != ustring("mono"))
            return false;
    }
    return true;
}

ustring TSDocument::checkSettingsName() const {
    // The record is tested before the profile is dereferenced; without one the name is empty.
    return effectiveProfile.hasRecord() ? stringAt(*effectiveProfile, "local", 0) : ustring();
}

bool TSDocument::layoutSizeMatchesTicket(const WTicketT& ticketToCheck) const {
    const TicketBoxes boxes = ticketToCheck.computeBoxes();
    // Without layout data a default PluginData stands in. Its sizes are 0, so the ticket matches
    // only if one of its box sides is 0 or its boxes are within the tolerance of 0.
    return layoutSizeMatches(boxes.trim, boxes.bleed, pluginData() ? *pluginData() : PluginData());
}
