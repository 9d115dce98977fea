// Readers of the ad ticket's destinations for the checks. The ticket comes
// from outside the program, so every value is read with its type and index
// checked: a field that is absent, of another type or too short counts as
// absent, and a length that is not a sound number of points counts as 0.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <memory>
#include <vector>

// The nested records of the ticket's "destinations", in ticket order; none
// for a null ticket or a field that holds values of another type.
std::vector<std::shared_ptr<const umessage>> TicketDestinations(const umessage* inTicket);
// Their number, without collecting them.
uint64_t TicketDestinationCount(const umessage* inTicket);

// Value inIndex of the destination's string field; empty when absent or of
// another type.
ustring DestinationText(const umessage& inDestination, const char* inField, uint64_t inIndex);
// The first "value" of the user field of that code ("userFields/<code>",
// its first record); empty when the field is missing, its record is empty,
// or the value is absent, not a string or empty.
ustring DestinationUserField(const umessage& inDestination, const char* inCode);

// The booked size in points: the first value of "width" and "depth" as a
// number; 0 when absent, not a number, not finite or beyond any page.
double DestinationWidth(const umessage& inDestination);
double DestinationDepth(const umessage& inDestination);

// The publication's name (value 1 of "publication") when not empty, else
// the publisher's name (value 1 of "publisher"), else inFallback.
ustring DestinationNameOr(const umessage& inDestination, const ustring& inFallback);
// The name the float texts show: DestinationNameOr with "---".
ustring DestinationName(const umessage& inDestination);
