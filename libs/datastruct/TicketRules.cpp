// Whether a ticket and its destinations are well formed: each field, taken
// in name order, is tested by the rule of its key; the first broken rule is
// logged and ends the test.
#include "datastruct/TicketRecord.h"

#include "utils/log/Logger.h"

#include <cmath>
#include <exception>
#include <set>

namespace {

using umessage_details::type_bool;
using umessage_details::type_message;
using umessage_details::type_string;

// The value types a rule can ask for. A number may be stored as int, int64 or double; the other
// kinds each match exactly one stored type.
enum class Kind { string, boolean, message, number };
// How many values a field may hold. kindMatches has already refused an empty field by the time
// this is tested, so any means at least one and upToTwo means one or two.
enum class Count { any, one, upToTwo, four };

// One row of a rule table: the key, what its values must be, and the reason logged when the type
// or the count is wrong. Rows with Count::any leave countReason empty, since that count cannot
// fail.
struct Rule {
    const char* key;
    Kind kind;
    Count count;
    const char* typeReason;
    const char* countReason;
};

// An array without values matches no kind, so a field that is present but empty is reported with
// its type reason, not its count reason.
bool kindMatches(const umessage::dyn_array& values, Kind kind) {
    if (values.size() == 0)
        return false;
    switch (kind) {
    case Kind::string:
        return values.type() == type_string;
    case Kind::boolean:
        return values.type() == type_bool;
    case Kind::message:
        return values.type() == type_message;
    case Kind::number:
        return values.type() == umessage_details::type_int ||
               values.type() == umessage_details::type_double ||
               values.type() == umessage_details::type_int64;
    }
    return false;
}

// Taken alone, upToTwo accepts 0 as well; fieldFollows relies on kindMatches running first to rule
// that out.
bool countMatches(uint64_t n, Count count) {
    switch (count) {
    case Count::any:
        return true;
    case Count::one:
        return n == 1;
    case Count::upToTwo:
        return n <= 2;
    case Count::four:
        return n == 4;
    }
    return false;
}

// Logs the reason and answers false.
bool broken(const char* function, const ustring& reason) {
    TS_LOG_ERROR(function) << "invalid tickets : " << reason;
    return false;
}

// Linear search by key. Null means the key has no row, which both callers report as an unexpected
// field.
const Rule* findRule(const Rule* rules, std::size_t n, const ustring& key) {
    for (std::size_t i = 0; i < n; ++i)
        if (key == rules[i].key)
            return &rules[i];
    return nullptr;
}

// True when no value of a double field is infinite or NaN: such a value has
// no JSON text, so a ticket holding one could not be written and read back.
bool allFinite(const umessage::dyn_array& values) {
    // This test must come before the cast below, which is unchecked and only valid for an array of
    // doubles. Integer arrays pass here because they cannot hold infinity or NaN.
    if (values.type() != umessage_details::type_double)
        return true;
    const auto& doubles = static_cast<const umessage_details::dyn_array_impl<double>&>(values);
    for (double value : doubles.values)
        if (!std::isfinite(value))
            return false;
    return true;
}

// Tests type and count of one field; false (logged) when broken.
bool fieldFollows(const char* function, const Rule& rule, const umessage::dyn_array& values) {
    // Type comes before count, so a bleed of four strings is logged as a wrong type, and a bleed
    // of three numbers as a wrong count.
    if (!kindMatches(values, rule.kind))
        return broken(function, rule.typeReason);
    if (!countMatches(values.size(), rule.count))
        return broken(function, rule.countReason);
    // Only number fields reach allFinite, and only after type and count have passed; a single NaN
    // among the four colourMakeup values breaks the whole field.
    if (rule.kind == Kind::number && !allFinite(values))
        return broken(function, ustring(rule.key) + " is not a finite number");
    return true;
}

// The keys a destination may carry. A key without a row makes the destination invalid, so a new
// field needs a row here before tickets can use it. No row makes its field mandatory, because only
// fields that are present are looked up. Note that mvs may repeat here but not in the ticket
// table.
constexpr Rule kDestinationRules[] = {
    {"identifier", Kind::string, Count::one, "identifier has wrong type",
     "there should be only 1 identifier"},
    {"dtkey", Kind::string, Count::one, "dovetrack key has wrong type",
     "there should be only 1 dovetrack key"},
    {"country", Kind::string, Count::upToTwo, "country has wrong type",
     "country field has too many entries"},
    {"publication", Kind::string, Count::upToTwo, "publication has wrong type",
     "publication field has too many entries"},
    {"publisher", Kind::string, Count::upToTwo, "publisher has wrong type",
     "publisher field has too many entries"},
    {"section", Kind::string, Count::upToTwo, "section has wrong type",
     "section field has too many entries"},
    {"style", Kind::string, Count::one, "style has wrong type",
     "there should be only 1 style field"},
    {"mvs", Kind::message, Count::any, "mvs has wrong type", ""},
    {"printerMarkSize", Kind::number, Count::one, "printerMarkSize has wrong type",
     "there should be only 1 printerMarkSize field"},
    {"printerMarkOffset", Kind::number, Count::one, "printerMarkOffset has wrong type",
     "there should be only 1 printerMarkOffset field"},
    {"width", Kind::number, Count::one, "width has wrong type",
     "there should be only 1 width field"},
    {"depth", Kind::number, Count::one, "depth has wrong type",
     "there should be only 1 depth field"},
    {"columns", Kind::number, Count::one, "columns has wrong type",
     "there should be only 1 columns field"},
    {"colourName", Kind::string, Count::one, "colourName has wrong type",
     "there should be only 1 colourName field"},
    {"colourMakeup", Kind::number, Count::four, "colourMakeup has wrong type",
     "there should be 4 colourMakeup field"},
    {"namedSize", Kind::string, Count::one, "namedSize has wrong type",
     "there should be only 1 namedSize field"},
    {"requires2DPSFiles", Kind::boolean, Count::one, "requires2DPSFiles has wrong type",
     "there should be only 1 requires2DPSFiles field"},
    {"bleed", Kind::number, Count::four, "bleed has wrong type",
     "there should be exactly 4 bleed fields"},
    {"typeIndent", Kind::number, Count::four, "typeIndent has wrong type",
     "there should be exactly 4 typeIndent fields"},
    {"exported", Kind::boolean, Count::one, "exported has wrong type",
     "there should be exactly 1 exported fields"},
    {"ro", Kind::boolean, Count::one, "ro has wrong type", "there should be exactly 1 ro fields"},
    {"userFields", Kind::message, Count::one, "userFields has wrong type",
     "there should be only 1 userFields"},
};

// The ticket's own keys. "destinations" and the three transient keys have no row because
// ticketFollowsRules deals with them before it searches this table.
constexpr Rule kTicketRules[] = {
    {"identifier", Kind::string, Count::one, "identifier has wrong type",
     "there should be only 1 identifier"},
    {"operator", Kind::string, Count::one, "operator has wrong type",
     "there should be only 1 operator"},
    {"local", Kind::string, Count::any, "local has wrong type", ""},
    {"mvs", Kind::message, Count::one, "mvs has wrong type", "there should be only 1 mvs"},
    {"style", Kind::string, Count::one, "style has wrong type", "there should be only 1 style"},
    {"active", Kind::boolean, Count::one, "active field has wrong type",
     "there should be only 1 active field"},
    {"groupingDisabled", Kind::boolean, Count::one, "groupingDisabled field has wrong type",
     "there should be only 1 groupingDisabled field"},
};

bool destinationFollowsRules(const umessage& destination) {
    constexpr const char* kFunction = "DestinationIsWellFormed";
    for (const auto& [key, values] : destination) {
        const Rule* rule = findRule(kDestinationRules, std::size(kDestinationRules), key);
        if (!rule)
            return broken(kFunction, "unexpected field: " + key);
        // Besides the rule itself, this guarantees that userFields holds exactly one value of
        // message type, which the cast and the front() call below depend on.
        if (!fieldFollows(kFunction, *rule, *values))
            return false;
        if (key == "userFields") {
            const auto& fields =
                static_cast<const umessage_details::dyn_array_impl<std::shared_ptr<umessage>>&>(
                    *values);
            // A null nested record is accepted and treated as having no members.
            const umessage* members = fields.values.front().get();
            // Each member of userFields must itself be of message type, so a plain string or
            // number there breaks the destination. What lies inside those records is not tested.
            if (members)
                for (const auto& member : *members)
                    if (member.second->type() != type_message)
                        return broken(kFunction, "userField has wrong type");
        }
    }
    return true;
}

// Tests the whole "destinations" field: present but empty is a broken rule, while a ticket without
// the key never gets here and passes.
bool destinationsFollowRules(const umessage::dyn_array& values) {
    constexpr const char* kFunction = "TicketIsWellFormed";
    if (!kindMatches(values, Kind::message))
        return broken(kFunction, "destinations has wrong type");
    const auto& destinations =
        static_cast<const umessage_details::dyn_array_impl<std::shared_ptr<umessage>>&>(values);
    // Identifiers met so far in this ticket. A destination without one counts as the empty
    // identifier, so one such destination passes this test but a second is refused as a duplicate.
    std::set<ustring> seen;
    for (const auto& destination : destinations.values) {
        ustring identifier;
        if (destination)
            destination->get_string("identifier", 0, identifier);
        // insert answers false in second when the identifier is already in the set. This runs
        // before the destination's own rules, so a repeated identifier is the reason logged even
        // if other fields are broken too.
        if (!seen.insert(identifier).second)
            return broken(kFunction, "duplicate destination identifier");
        // Going through the public function also covers a null entry and keeps an exception within
        // this destination. A failure logs twice: the precise reason there, then "invalid
        // destination" here.
        if (!DestinationIsWellFormed(destination.get()))
            return broken(kFunction, "invalid destination");
    }
    return true;
}

bool ticketFollowsRules(const umessage& ticket) {
    constexpr const char* kFunction = "TicketIsWellFormed";
    for (const auto& [key, values] : ticket) {
        // The transient fields are accepted with whatever type and count they have.
        if (key == "previous_report" || key == "plugin_report" || key == "bookingMatched")
            continue;
        if (key == "destinations") {
            if (!destinationsFollowRules(*values))
                return false;
            continue;
        }
        const Rule* rule = findRule(kTicketRules, std::size(kTicketRules), key);
        // Unknown keys are refused, so a misspelt key fails the ticket instead of being ignored.
        if (!rule)
            return broken(kFunction, "unexpected field: " + key);
        if (!fieldFollows(kFunction, *rule, *values))
            return false;
    }
    return true;
}

} // namespace

// Turns a null destination or a standard exception thrown during the test into a logged reason and
// false, so callers need no try block for these.
bool DestinationIsWellFormed(const umessage* destination) {
    if (!destination)
        return broken("DestinationIsWellFormed", "destination is missing");
    try {
        return destinationFollowsRules(*destination);
    } catch (const std::exception& error) {
        return broken("DestinationIsWellFormed", error.what());
    }
}

bool TicketIsWellFormed(const umessage* ticket) {
    // A null or empty ticket is refused before the rules run and without a log line. The check is
    // needed because the rules only visit fields that exist and would accept an empty ticket.
    if (!ticket || ticket->empty())
        return false;
    try {
        return ticketFollowsRules(*ticket);
    } catch (const std::exception& error) {
        return broken("TicketIsWellFormed", error.what());
    }
}
