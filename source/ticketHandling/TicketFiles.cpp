#include "ticketHandling/TicketFiles.h"

#include "ticketHandling/GWGAdTicketParser.h"
#include "ticketHandling/JobBagTicketParser.h"

#include <istream>
#include <ostream>

namespace {

void rewind(std::istream& input) {
    input.clear();
    input.seekg(0);
}

} // namespace

void stripTransientTicketKeys(umessage& ticket) {
    ticket.erase("bookingMatched");
    uint64_t count = 0;
    if (!ticket.value_count("destinations", count))
        return;
    for (uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<umessage> destination;
        if (ticket.get_message_ptr("destinations", i, destination) && destination)
            destination->erase("exported");
    }
}

TicketFormat readTicketStream(std::istream& input, umessage& ticket) {
    auto schema = currentMetadataSchema();
    {
        MaravelXMLTicketParser jobBag(ticket, schema);
        if (jobBag.parse(input) && jobBag.recognised())
            return TicketFormat::jobBag;
    }
    rewind(input);
    {
        GWGAdTicketParser adTicket(ticket, schema);
        if (adTicket.parse(input) && adTicket.recognised())
            return TicketFormat::adTicket;
    }
    rewind(input);
    ticket.clear();
    if (ticket.read_any(input))
        return TicketFormat::record;
    ticket.clear();
    return TicketFormat::none;
}

const char* ticketFormatName(TicketFormat format) {
    switch (format) {
    case TicketFormat::jobBag:
        return "jobbag";
    case TicketFormat::adTicket:
        return "adsml";
    case TicketFormat::record:
        return "record";
    case TicketFormat::none:
        break;
    }
    return "none";
}

bool readTicketFile(std::istream& input, WTicketT& ticket, bool dropOperator) {
    auto message = std::make_shared<umessage>();
    if (readTicketStream(input, *message) == TicketFormat::none)
        return false;
    stripTransientTicketKeys(*message);
    if (dropOperator)
        message->erase("operator");
    ticket.setMessage(message);
    return MakeTicketWellFormed(message.get());
}

bool writeTicketFile(std::ostream& output, const WConstTicketT& ticket) {
    if (!ticket.isWellFormed())
        return false;
    umessage copy = *ticket.message();
    stripTransientTicketKeys(copy);
    copy.write(output);
    output << '\n';
    output.flush();
    return static_cast<bool>(output);
}
