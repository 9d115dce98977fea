// The wrappers' accessors that reach into the destinations.
#include "datastruct/TicketRecord.h"

uint64_t ticketDestinationCount(const umessage* ticket) {
    uint64_t count = 0;
    if (ticket)
        ticket->value_count("destinations", count);
    return count;
}

// The pointer is changeable although the ticket is constant: a change made through it is seen by
// everyone who shares the ticket.
std::shared_ptr<umessage> ticketDestination(const umessage* ticket, uint64_t index) {
    std::shared_ptr<umessage> out;
    if (ticket)
        ticket->get_message_ptr("destinations", index, out);
    return out;
}

std::vector<ustring> destinationUserFieldNames(const umessage& destination) {
    std::vector<ustring> names;
    std::shared_ptr<umessage> fields;
    if (!destination.get_message_ptr("userFields", 0, fields) || !fields)
        return names;
    for (const umessage::entry& field : *fields)
        if (fields->contains(field.first, umessage_details::type_message, 0))
            names.push_back(field.first);
    return names;
}

std::shared_ptr<umessage> WEffectiveProfileT::copyTicket(const WConstTicketT& ticket) {
    return std::make_shared<umessage>(ticket.message().get());
}

// Unlike copyTicket, which answers an empty message when there is none, this keeps the null state;
// the test also prevents dereferencing a null message.
WEffectiveProfileT WEffectiveProfileT::deepCopy() const {
    if (isNull())
        return WEffectiveProfileT();
    return WEffectiveProfileT(std::make_shared<umessage>(*message()));
}
