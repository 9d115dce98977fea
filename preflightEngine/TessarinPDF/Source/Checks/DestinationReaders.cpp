/*
 * Reads the ticket's nested records through getters whose result is tested or whose target starts
 * out empty, so a missing value comes back as an empty string, 0 or an empty list instead of an
 * error. The list of destinations is built from their count, and the user-field and name readers
 * get their text through DestinationText. Lengths pass through SoundLength before they are
 * returned.
 */
#include "Checks/DestinationReaders.h"

#include "Analyse/PageBoxRecord.h"

namespace {

double DestinationLength(const umessage& inDestination, const char* inField) {
    double value = 0;
    if (!inDestination.get_double(inField, 0, value))
        return 0;
    return SoundLength(value);
}

} // namespace

uint64_t TicketDestinationCount(const umessage* inTicket) {
    uint64_t count = 0;
    if (inTicket == nullptr ||
        !inTicket->contains("destinations", umessage_details::type_message, 0) ||
        !inTicket->value_count("destinations", count))
        return 0;
    return count;
}

std::vector<std::shared_ptr<const umessage>> TicketDestinations(const umessage* inTicket) {
    std::vector<std::shared_ptr<const umessage>> destinations;
    const uint64_t count = TicketDestinationCount(inTicket);
    // The count is that of values already in memory, so reserving is safe.
    destinations.reserve(count);
    // A null ticket has count 0, so the loop never touches the pointer. An entry that cannot be
    // read or is null is skipped, so the list can be shorter than TicketDestinationCount says.
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> destination;
        if (inTicket->get_message_ptr("destinations", i, destination) && destination)
            destinations.push_back(std::move(destination));
    }
    return destinations;
}

ustring DestinationText(const umessage& inDestination, const char* inField, uint64_t inIndex) {
    ustring text;
    inDestination.get_string(inField, inIndex, text);
    return text;
}

ustring DestinationUserField(const umessage& inDestination, const char* inCode) {
    std::shared_ptr<umessage> fields;
    std::shared_ptr<umessage> field;
    if (!inDestination.get_message_ptr("userFields", 0, fields) || !fields ||
        !fields->get_message_ptr(inCode, 0, field) || !field)
        return ustring();
    return DestinationText(*field, "value", 0);
}

double DestinationWidth(const umessage& inDestination) {
    return DestinationLength(inDestination, "width");
}

double DestinationDepth(const umessage& inDestination) {
    return DestinationLength(inDestination, "depth");
}

ustring DestinationNameOr(const umessage& inDestination, const ustring& inFallback) {
    // Indexes start at 0, so this is the second value. CheckTicketFields tests value 0 of the
    // publisher, so a destination can have the one and lack the other.
    ustring name = DestinationText(inDestination, "publication", 1);
    if (name.empty())
        name = DestinationText(inDestination, "publisher", 1);
    return name.empty() ? inFallback : name;
}

ustring DestinationName(const umessage& inDestination) {
    return DestinationNameOr(inDestination, ustring("---"));
}
