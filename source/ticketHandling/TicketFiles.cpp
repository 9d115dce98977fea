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

// The first pass over an XML ticket. The job-bag reader sees the document
// first; when it refuses the root element, that is, for any document that is
// no job bag, the ad-ticket reader takes over at that element within the same
// pass, with the events it would have had from a pass of its own. A job-bag
// reader that refuses later keeps the pass and the verdict.
class FirstXMLTicketPass : public UAbstractXMLParser {
  public:
    FirstXMLTicketPass(MaravelXMLTicketParser& jobBag, GWGAdTicketParser& adTicket)
        : mJobBag(jobBag), mAdTicket(adTicket) {}

    // True when the ad-ticket reader took the document over.
    bool handedOver() const { return mReader == &mAdTicket; }

    void startDocument() override {
        mReader = &mJobBag;
        mSawRoot = false;
        mJobBag.startDocument();
    }
    void endDocument() override { mReader->endDocument(); }
    bool startElement(const ustring& localName, const ustring& namespaceURI,
                      const Attributes& attributes) override {
        if (mSawRoot)
            return mReader->startElement(localName, namespaceURI, attributes);
        mSawRoot = true;
        if (mJobBag.startElement(localName, namespaceURI, attributes))
            return true;
        mJobBag.endDocument();
        mReader = &mAdTicket;
        mAdTicket.startDocument();
        return mAdTicket.startElement(localName, namespaceURI, attributes);
    }
    bool endElement(const ustring& localName, const ustring& namespaceURI) override {
        return mReader->endElement(localName, namespaceURI);
    }
    bool characters(const ustring& text) override { return mReader->characters(text); }

  private:
    MaravelXMLTicketParser& mJobBag;
    GWGAdTicketParser& mAdTicket;
    UAbstractXMLParser* mReader = &mJobBag;
    bool mSawRoot = false;
};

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
        GWGAdTicketParser adTicket(ticket, schema);
        FirstXMLTicketPass pass(jobBag, adTicket);
        const bool wellFormed = pass.parse(input);
        if (!pass.handedOver()) {
            if (wellFormed && jobBag.recognised())
                return TicketFormat::jobBag;
            // A job bag that is not one: the ad-ticket reader reads it all.
            rewind(input);
            if (adTicket.parse(input) && adTicket.recognised())
                return TicketFormat::adTicket;
        } else if (wellFormed && adTicket.recognised()) {
            return TicketFormat::adTicket;
        }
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
