// The repair every ticket reader runs, and the job-list keys.
#include "ticketHandling/MessageValues.h"
#include "ticketHandling/TicketRecord.h"
#include "ticketHandling/UserFields.h"

#include "utils/system/Uuid.h"
#include "utils/time/DateNormalise.h"

#include <cmath>
#include <set>

namespace {

using namespace ticketvalues;

using umessage_details::type_bool;
using umessage_details::type_message;
using umessage_details::type_string;

// The stored destination pointers of a ticket, in order (nulls skipped).
std::vector<std::shared_ptr<umessage>> destinationsOf(const umessage& ticket) {
    // Holding shared pointers lets callers edit the stored destinations in place. A ticket without
    // "destinations" of message type gives an empty list, so the callers' loops do nothing.
    std::vector<std::shared_ptr<umessage>> out;
    uint64_t count = 0;
    if (!ticket.contains("destinations", type_message, 0) ||
        !ticket.value_count("destinations", count))
        return out;
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> destination;
        if (ticket.get_message_ptr("destinations", i, destination) && destination)
            out.push_back(std::move(destination));
    }
    return out;
}

// A date field rebuilt with its value normalised; shared and required go.
void rebuildDateField(umessage& destination, const ustring& code, const umessage& field,
                      const ustring& value) {
    // Stands for a field without a readable "ro", which is rebuilt as editable.
    bool readOnly = false;
    field.get_bool("ro", 0, readOnly);
    setUserField(destination, code,
                 std::make_shared<umessage>(
                     makeUserField(stringAt(field, "format"), stringAt(field, "psformat"),
                                   stringAt(field, "title"), value, readOnly)));
}

} // namespace

// The steps are ordered: defaults are filled in before the date pass, so a date that came from the
// ticket's own fields is normalised like the destination's own.
void NormalizeDestinationUserFields(umessage& destination, const umessage& defaults) {
    setUserField(destination, "RDts", nullptr);

    ustring twoFiles;
    // Only a text value is converted. "TRUE" becomes true in any letter case; every other text,
    // such as "yes" or "1", becomes false.
    if (destination.get_string("requires2DPSFiles", 0, twoFiles)) {
        destination.erase("requires2DPSFiles");
        destination.append<bool>("requires2DPSFiles", type_bool, twoFiles.lower() == "true");
    }

    for (const auto& [code, values] : defaults) {
        std::shared_ptr<umessage> field;
        // A field the destination already has wins over the ticket's default, even when its value
        // is empty.
        if (findUserField(destination, code) || !defaults.get_message_ptr(code, 0, field))
            continue;
        setUserField(destination, code, field.get());
    }

    // Runs over the field names rather than the fields themselves, because rebuildDateField
    // replaces fields during the loop.
    for (const ustring& code : WDestinationT::userFieldNames(destination)) {
        std::shared_ptr<umessage> stored = findUserField(destination, code);
        if (!stored)
            continue;
        // The storing rule replaces the member; stored keeps the old one alive.
        const umessage& field = *stored;
        const ustring value = stringAt(field, "value");
        // Date lists are told by code or format and tested first; only the rest are checked for a
        // single-date format code. The rebuild happens even when the value was already normal, so
        // date fields stored by storeSourceUserField lose "shared" and "required" here too.
        if (code == "1RDt" || stringAt(field, "format") == "\\DATE*")
            rebuildDateField(destination, code, field, normalise_date_list(value));
        else if (stringAt(field, "psformat").lower().starts_with("y"))
            rebuildDateField(destination, code, field, normalise_date_text(value));
    }
}

bool MakeTicketWellFormed(umessage* ticket) {
    if (!ticket)
        return false;
    // The ticket's own fields are the destinations' defaults; the pointer
    // keeps them after the ticket lets them go.
    std::shared_ptr<umessage> ticketDefaults;
    // An empty message stands in when the ticket has no fields of its own, so the loop over the
    // defaults simply copies nothing.
    if (!ticket->get_message_ptr("userFields", 0, ticketDefaults) || !ticketDefaults)
        ticketDefaults = std::make_shared<umessage>();
    const umessage& defaults = *ticketDefaults;
    ticket->erase("userFields");

    std::set<ustring> seen;
    for (const auto& destination : destinationsOf(*ticket)) {
        ustring identifier = stringAt(*destination, "identifier");
        // The first destination with an identifier keeps it; later ones with the same identifier,
        // and those without one, get a new UUID. For "A", "A" and "", only the first stays as it
        // is.
        if (identifier.empty() || seen.count(identifier) != 0) {
            identifier = uuid_text(uuid_create());
            replaceString(*destination, "identifier", identifier);
        }
        seen.insert(identifier);
        NormalizeDestinationUserFields(*destination, defaults);
    }

    auto grouping = ticket->find("groupingDisabled");
    // A bool is already in its final form, and a value that is not a number is left for
    // TicketIsWellFormed to judge.
    if (grouping != ticket->end() && grouping->second->type() != type_bool &&
        ticket->has_number("groupingDisabled", 0)) {
        // Whole part not 0, tested on the double itself: converting an
        // infinite or NaN value to an integer is undefined. NaN counts as 0.
        const double number = ticket->double_or("groupingDisabled", 0, 0.0);
        // 0.5 gives false, while -2 and infinity give true; a comparison with NaN is false.
        const bool disabled = std::fabs(number) >= 1.0;
        ticket->erase("groupingDisabled");
        ticket->append<bool>("groupingDisabled", type_bool, disabled);
    }
    return TicketIsWellFormed(ticket);
}

void AssignDestinationJobKeys(umessage& ticket, const ustring& givenKey) {
    for (const auto& destination : destinationsOf(ticket)) {
        ustring key = givenKey;
        // The destination's own key has to be read before the erase below, which would otherwise
        // lose it.
        if (key.empty())
            key = stringAt(*destination, "dtkey");
        if (key.empty()) {
            // The choice goes by which field is present, not by its value: "0pId" is looked at
            // only when there is no "TsId" field.
            if (auto tsId = findUserField(*destination, "TsId"))
                key = stringAt(*tsId, "value");
            else if (auto opId = findUserField(*destination, "0pId"))
                key = stringAt(*opId, "value");
        }
        // Runs even when no key was found, so such a destination ends up without "dtkey" and its
        // fields stay as they were.
        destination->erase("dtkey");
        if (key.empty())
            continue;
        destination->append<ustring>("dtkey", type_string, key);
        // Once a destination has a job key, its filled fields become read-only, while fields with
        // an empty value can still be filled in.
        for (const ustring& code : WDestinationT::userFieldNames(*destination)) {
            std::shared_ptr<umessage> stored = findUserField(*destination, code);
            if (!stored || stringAt(*stored, "value").empty())
                continue;
            // The flag is added to a copy, which setUserField then stores, so the change passes
            // through the same storing rule as other field edits.
            umessage field = *stored;
            try {
                field.append<bool>("ro", type_bool, true);
            } catch (const std::exception&) {
                // "ro" holds another type: the field is not made read-only.
            }
            setUserField(*destination, code, &field);
        }
    }
}
