// Validation of destinations before a ticket is used, and the status of
// each form field of the current destination.
#include "ticketHandling/FieldList.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/MessageValues.h"
#include "ticketHandling/TicketSettings.h"

#include "utils/geom/UUnits.h"
#include "utils/string/StringTable.h"
#include "utils/time/UDateTime.h"

#include <algorithm>
#include <limits>

namespace {

using namespace ticketvalues;

UFileSpecCore dataFolder() {
    return UFileSpecCore(TSPreferences::readDataFolder());
}

// The codes for which a past date is reported. userFieldsValid ignores past dates under other
// codes.
bool isDateCode(const ustring& code) {
    return code == "1CDt" || code == "RnDt" || code == "1ODt" || code == "1RDt";
}

// The pieces of a date list: split at ',' and U+3001, empty pieces dropped.
std::vector<ustring> datePieces(const ustring& value) {
    std::vector<ustring> pieces;
    ustring piece;
    const std::string_view ideographicComma = "\xE3\x80\x81";
    // Works on bytes: the ideographic comma takes three in UTF-8, hence the step of 3. "A,、B"
    // gives "A" and "B", because the empty piece between the separators is dropped. Spaces around
    // a piece are kept.
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] == ',' || value.view().substr(i, 3) == ideographicComma) {
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
            i += value[i] == ',' ? 1 : 3;
            continue;
        }
        piece.push_back(value[i]);
        ++i;
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

// A date that does not parse is unset: neither in the past nor part of the
// date order.
bool parseDate(const ustring& text, UDateTime& date) {
    // Cleared first because callers such as fieldInThePast reuse one variable for several pieces.
    date = UDateTime();
    if (!date.parse_iso8601(text) || date.is_null()) {
        date.set_null();
        return false;
    }
    return true;
}

// A date of today is not in the past, and neither is an unset one.
bool inThePast(const UDateTime& date) {
    return !date.is_null() && !date.is_today_or_later();
}

// The past-date test of one field value by its format.
bool fieldInThePast(const ustring& format, const ustring& value) {
    UDateTime date;
    if (format == "\\DATE")
        return parseDate(value, date) && inThePast(date);
    if (format == "\\DATE*") {
        // One past piece is enough for the whole list to count as past.
        for (const ustring& piece : datePieces(value))
            if (parseDate(piece, date) && inThePast(date))
                return true;
    }
    return false;
}

// Signed and with fractions: 43200 seconds give 0.5, and a "later" date that lies before the other
// gives a negative number.
double daysBetween(const UDateTime& later, const UDateTime& earlier) {
    return static_cast<double>(later.seconds_between(earlier)) / 86400.0;
}

std::vector<std::shared_ptr<umessage>> listElements(const umessage& list) {
    std::vector<std::shared_ptr<umessage>> out;
    uint64_t count = 0;
    list.value_count("elements", count);
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> element;
        // Elements that are not messages, or are null, are left out, so callers can dereference
        // what they get.
        if (list.get_message_ptr("elements", i, element) && element)
            out.push_back(element);
    }
    return out;
}

// A height or width above the size's limit, compared in the user's unit.
bool aboveLimit(double value, double limit, const UUnits& unit) {
    // A limit of zero or less means that there is no limit.
    if (limit <= 0)
        return false;
    // Both sides are rounded, so a value that reads the same as the limit passes. If the unit
    // rounds to two decimals, 10.004 against 10.001 compares 10.00 with 10.00 and is accepted.
    return unit.rounded_in_unit(value) > unit.rounded_in_unit(limit);
}

} // namespace

// False means a refusal, with a message and a field to focus. True can still come with new
// messages, when validateDestination set stop for a date warning, so a caller has to look at
// messages as well. Messages are appended to what the caller passed in, not cleared first.
bool LookupTicketModel::validateDestinations(bool currentGroupOnly, std::vector<ustring>& messages,
                                             ustring& rememberKey, ValidationFocus& focus) {
    rememberKey.clear();
    const auto destinations = ticketDestinations();
    // An empty destination list skips this test; then the settings profile alone decides the
    // result.
    if (!destinations.empty() && !currentGroupHasUnexported()) {
        messages.push_back(lookupText("There are no jobs to be exported."));
        return false;
    }
    const ustring local = localSettingsName();
    WMVS profile;
    // The profile is loaded just to learn that it exists; its contents are not used here.
    if (!LocalProfileRepository::getProfileByName(dataFolder(), local, profile)) {
        messages.push_back(
            lookupText("The settings \"%0\" cannot be found. Please choose other settings to be "
                       "used.")
                .arg(local));
        focus.fieldCode = "settings";
        return false;
    }
    // When mCurrentGroup is out of range the restriction is dropped, and the destinations of all
    // groups are checked.
    const bool onlyCurrent =
        currentGroupOnly && mCurrentGroup >= 0 && mCurrentGroup < static_cast<int>(mGroups.size());
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        if (onlyCurrent) {
            // A group holds positions in the destination list: with the group {0, 2}, destination
            // 1 is skipped.
            const auto& group = mGroups[static_cast<std::size_t>(mCurrentGroup)];
            if (std::find(group.begin(), group.end(), static_cast<int>(i)) == group.end())
                continue;
        }
        if (!destinations[i])
            continue;
        bool stop = false;
        // The first refusal or warning ends the run, so later destinations are not examined and
        // the focus stays on the one that caused it.
        if (!validateDestination(*destinations[i], messages, rememberKey, focus, stop))
            return false;
        if (stop)
            return true;
    }
    return true;
}

// The checks run from the general to the particular, and the first failure is the one reported.
// Later steps rely on earlier ones: the colour test dereferences style because a missing style was
// refused before.
bool LookupTicketModel::validateDestination(const umessage& destination,
                                            std::vector<ustring>& messages, ustring& rememberKey,
                                            ValidationFocus& focus, bool& stop) {
    stop = false;
    const ustring identifier = stringAt(destination, "identifier");
    // Set before the first check, so each failure below has to add just the field code.
    focus.destinationIdentifier = identifier;
    auto resolved = findDestination(identifier);
    auto fail = [&](const char* text, const char* field) {
        messages.push_back(lookupText(text));
        focus.fieldCode = field;
        return false;
    };
    if (!resolved)
        return fail("Please choose a publisher, publication and section.", "publisher");
    // Refuses a booking number that was entered but not matched, where the destination supports
    // the lookup. An empty number passes here, and so does a destination that has a "dtkey".
    auto bookingField = resolved->userField("BkNo");
    if (stringAt(destination, "dtkey").empty() && bookingField &&
        !stringAt(*bookingField, "value").empty() && supportsBookingLookup(resolved.get()) &&
        !isBookingMatched(resolved.get()))
        return fail("This destination requires a matching booking number.", "BkNo");
    // Both halves are needed: the ticket must name the publisher, and the name must have been
    // resolved. The same holds for publication and section below.
    if (!resolved->publisher() || stringAt(destination, "publisher").empty())
        return fail("Please choose a publisher, publication and section.", "publisher");
    if (!resolved->publication() || stringAt(destination, "publication").empty())
        return fail("Please choose a publication and section.", "publication");
    if (!resolved->section() || stringAt(destination, "section").empty())
        return fail("Please choose a section.", "section");
    const auto& spec = resolved->mechSpec();
    const auto& style = resolved->style();
    // Takes the place of the list when there is no spec, so the search finds nothing and the style
    // is refused.
    const std::vector<int32_t> noStyles;
    const auto& styles = spec ? spec->styles() : noStyles;
    if (!style || std::find(styles.begin(), styles.end(), style->style) == styles.end())
        return fail("Please specify the job style.", "style");
    // Past this check size may still be null, when the spec allows variable sizes. That is why the
    // limit tests below ask for size first.
    const auto& size = resolved->size();
    if (!size && !(spec && spec->allowVariableJobSizes))
        return fail("Please specify a size from the size list for the destination.", "size_name");
    const UUnits unit(TSPreferences::read("UserUnits"));
    // A missing depth or width reads as 0 and is refused as not specified.
    const double depth = destination.double_or("depth", 0, 0);
    const double width = destination.double_or("width", 0, 0);
    if (depth == 0)
        return fail("Please specify height.", "size_value.height");
    // The limit applies to sizes whose depth is not fixed. The message prints the limit in the
    // user's unit, the one used for the comparison.
    if (size && !size->fixedDepth && aboveLimit(depth, size->depthLimit(), unit)) {
        messages.push_back(
            lookupText("Please re-enter the height. The maximum for this section is %0.")
                .arg(unit.to_text(size->depthLimit())));
        focus.fieldCode = "size_value.height";
        return false;
    }
    if (width == 0)
        return fail("Please specify width.", "size_value.width");
    if (size && !size->fixedWidth && aboveLimit(width, size->widthLimit(), unit)) {
        messages.push_back(
            lookupText("Please re-enter the width. The maximum for this section is %0.")
                .arg(unit.to_text(size->widthLimit())));
        focus.fieldCode = "size_value.width";
        return false;
    }
    // A named colour is demanded for style 4 alone; with other styles a missing colour is
    // accepted.
    if (style->style == 4 && (!resolved->colour() || resolved->colour()->name.empty()))
        return fail("Please select a colour from the choice available.", "colour");
    // A result of true is not enough to go on, since a date warning also returns true; passed
    // tells the two apart.
    bool passed = true;
    const bool result =
        userFieldsValid(destination, *resolved, messages, rememberKey, focus, stop, passed);
    if (!passed)
        return result;
    return true;
}

// Has three outcomes: false for a missing required field, true with stop set for a date warning,
// and true with passed set when nothing was found.
bool LookupTicketModel::userFieldsValid(const umessage&, const BDestination& resolved,
                                        std::vector<ustring>& messages, ustring& rememberKey,
                                        ValidationFocus& focus, bool& stop, bool& passed) {
    // Stays false until the end, so each early return counts as not passed.
    passed = false;
    UDateTime deadline, run, onSale;
    std::vector<UDateTime> repeats;
    const auto list = ticketFieldList(usesGwgTicket(&resolved));
    for (const auto& entry : listElements(*list)) {
        const ustring format = stringAt(*entry, "format");
        const ustring code = entry->what();
        if (format.empty() || code.empty())
            continue;
        auto field = resolved.userField(code);
        // A field absent from the destination counts as an empty value, so a required one is
        // reported just like a blank one.
        const ustring value = field ? stringAt(*field, "value") : ustring();
        if (isTrue(*entry, "required") && value.empty()) {
            messages.push_back(
                lookupText("The field \"%0\" must be filled.").arg(userFieldTitle(*entry, code)));
            focus.fieldCode = code;
            return false;
        }
        if (value.empty())
            continue;
        bool past = false;
        if (format == "\\DATE") {
            UDateTime date;
            // The result can be ignored: on failure parseDate leaves the date null, which
            // inThePast rejects and the order test below skips.
            parseDate(value, date);
            past = inThePast(date);
            if (code == "1CDt")
                deadline = date;
            else if (code == "RnDt")
                run = date;
            else if (code == "1ODt")
                onSale = date;
        } else if (format == "\\DATE*") {
            for (const ustring& piece : datePieces(value)) {
                UDateTime date;
                if (!parseDate(piece, date))
                    continue;
                // Once a piece is past, past stays true for the rest of the list. Pieces of "1RDt"
                // are also collected for the comparison with the run date.
                past = past || inThePast(date);
                if (code == "1RDt")
                    repeats.push_back(date);
            }
        }
        if (past && isDateCode(code)) {
            messages.push_back(lookupText("Some dates are set in the past."));
            focus.fieldCode = code;
            stop = true;
            return true;
        }
    }
    // Holds the field to focus for the first rule broken. Deadline and run date must differ: at
    // the same moment the difference is 0 and "RnDt" is reported. On-sale and repeat dates may
    // equal the run date, but half a day before it gives -0.5 and breaks the order. Pairs with an
    // unset date are skipped.
    const char* broken = nullptr;
    if (!deadline.is_null() && !run.is_null() && daysBetween(run, deadline) <= 0)
        broken = "RnDt";
    else if (!deadline.is_null() && !onSale.is_null() && daysBetween(onSale, deadline) <= 0)
        broken = "1CDt";
    else if (!run.is_null() && !onSale.is_null() && daysBetween(onSale, run) < 0)
        broken = "1ODt";
    else if (!run.is_null())
        for (const UDateTime& repeat : repeats)
            if (daysBetween(repeat, run) < 0)
                broken = "1RDt";
    if (broken) {
        messages.push_back(lookupText("Dates should be set in this order:"));
        for (const char* name :
             {"Material Deadline", "Publication Date", "On Sale Date", "Repeat Dates"})
            messages.push_back("- " + ustring_load(name, "metadata"));
        // Set for the order warning but not for the past-date warning, so the caller can tell them
        // apart by an empty key.
        rememberKey = "lookup_wrongdateorder";
        focus.fieldCode = broken;
        stop = true;
        return true;
    }
    passed = true;
    return true;
}

// A status returned without changes means there is nothing to report. 2 marks a problem and 1 a
// matched booking number.
FieldStatus LookupTicketModel::fieldStatus(const ustring& code) {
    FieldStatus status;
    auto destination = currentDestination();
    if (code == "settings") {
        WMVS profile;
        if (!LocalProfileRepository::getProfileByName(dataFolder(), localSettingsName(), profile)) {
            status.status = 2;
            status.message = "The settings cannot be found.";
        }
        return status;
    }
    if (code == "BkNo") {
        if (!supportsBookingLookup(destination.get()) || !mTicket || !mTicket->message())
            return status;
        const ustring error = stringAtPathOr(
            *mTicket->message(),
            "bookingMatched/" + destination->firstString("identifier") + "/error", ustring());
        // Starts as a problem; just the matched case lowers it to 1. An error recorded in the
        // ticket is looked at first and so wins over a match.
        status.status = 2;
        // Compared as a whole, including the leading " - ", so a different wording falls into the
        // general "Error:" case.
        if (error == " - Ticket not found.")
            status.message = lookupText("Invalid Booking ID: please enter a correct ID or leave "
                                        "empty until you obtain one.");
        else if (!error.empty())
            status.message = ustring("Error: %0").arg(error);
        else if (isBookingMatched(destination.get())) {
            status.status = 1;
            status.message = "Booking number was matched.";
        } else
            status.message = "This destination requires a matching booking number.";
        return status;
    }
    if (!isDateCode(code) || !destination)
        return status;
    const auto list = ticketFieldList(usesGwgTicket(destination.get()));
    for (const auto& entry : listElements(*list)) {
        const ustring format = stringAt(*entry, "format");
        // The first entry with this code and a format decides; the break below ends the search
        // even when the date is fine.
        if (entry->what() != code || format.empty())
            continue;
        auto field = destination->userField(code);
        const ustring value = field ? stringAt(*field, "value") : ustring();
        // A value that does not parse is not reported, in line with userFieldsValid.
        if (!value.empty() && fieldInThePast(format, value)) {
            status.status = 2;
            status.message = "Date is set in the past.";
        }
        break;
    }
    return status;
}
