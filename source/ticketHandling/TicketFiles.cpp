#include "ticketHandling/TicketFiles.h"

#include "ticketHandling/GWGAdTicketParser.h"
#include "ticketHandling/MaravelXMLTicketParser.h"
#include "utils/file/FileTree.h"

#include <cerrno>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

namespace {

void rewind(std::istream& input) {
    input.clear();
    input.seekg(0);
}

// The one pass over an XML ticket. The job-bag reader sees the document
// first; when it refuses the root element, that is, for any document that is
// no job bag, the ad-ticket reader takes over at that element. A document
// whose root is a job bag's goes to both readers in the same pass, the
// ad-ticket reader filling a record of its own, so that a job bag that turns
// out not to be one still gets the ad-ticket reader's verdict without a
// second reading. A reader that stops gets no further events; the pass stops
// when no reader is left.
class XMLTicketPass : public UAbstractXMLParser {
  public:
    XMLTicketPass(MaravelXMLTicketParser& jobBag, GWGAdTicketParser& adTicket)
        : mJobBag(jobBag), mAdTicket(adTicket) {}

    bool jobBagAlive() const { return mJobBagAlive; }
    bool adTicketAlive() const { return mAdTicketAlive; }

    void startDocument() override {
        mJobBagAlive = true;
        mJobBagEnded = false;
        mAdTicketAlive = false;
        mAdTicketStarted = false;
        mSawRoot = false;
        mJobBag.startDocument();
    }
    // Each reader's end of document runs once, as after a pass of its own.
    void endDocument() override {
        if (!mJobBagEnded)
            mJobBag.endDocument();
        if (mAdTicketStarted)
            mAdTicket.endDocument();
    }
    bool startElement(const ustring& localName, const ustring& namespaceURI,
                      const Attributes& attributes) override {
        if (!mSawRoot) {
            mSawRoot = true;
            mAdTicketStarted = true;
            mAdTicketAlive = true;
            mAdTicket.startDocument();
            if (!mJobBag.startElement(localName, namespaceURI, attributes)) {
                mJobBag.endDocument();
                mJobBagEnded = true;
                mJobBagAlive = false;
            }
            mAdTicketAlive = mAdTicket.startElement(localName, namespaceURI, attributes);
            return anyAlive();
        }
        if (mJobBagAlive)
            mJobBagAlive = mJobBag.startElement(localName, namespaceURI, attributes);
        if (mAdTicketAlive)
            mAdTicketAlive = mAdTicket.startElement(localName, namespaceURI, attributes);
        return anyAlive();
    }
    bool endElement(const ustring& localName, const ustring& namespaceURI) override {
        if (mJobBagAlive)
            mJobBagAlive = mJobBag.endElement(localName, namespaceURI);
        if (mAdTicketAlive)
            mAdTicketAlive = mAdTicket.endElement(localName, namespaceURI);
        return anyAlive();
    }
    bool characters(const ustring& text) override {
        if (mJobBagAlive)
            mJobBagAlive = mJobBag.characters(text);
        if (mAdTicketAlive)
            mAdTicketAlive = mAdTicket.characters(text);
        return anyAlive();
    }

  private:
    bool anyAlive() const { return mJobBagAlive || mAdTicketAlive; }

    MaravelXMLTicketParser& mJobBag;
    GWGAdTicketParser& mAdTicket;
    bool mJobBagAlive = true;
    bool mAdTicketAlive = false;
    bool mJobBagEnded = false;
    bool mSawRoot = false;
    bool mAdTicketStarted = false;
};

// Deeper nesting than any ticket has is taken as not writable.
constexpr int kMaxWrittenDepth = 64;

// True when every double in the message and the messages it holds is finite
// (JSON has no text for infinity or NaN).
bool numbersWritable(const umessage& message, int depth) {
    if (depth > kMaxWrittenDepth)
        return false;
    for (const auto& [key, values] : message) {
        if (values->type() == umessage_details::type_double) {
            for (double value :
                 static_cast<const umessage_details::dyn_array_impl<double>&>(*values).values)
                if (!std::isfinite(value))
                    return false;
        } else if (values->type() == umessage_details::type_message) {
            for (const auto& nested :
                 static_cast<const umessage_details::dyn_array_impl<std::shared_ptr<umessage>>&>(
                     *values)
                     .values)
                if (nested && !numbersWritable(*nested, depth + 1))
                    return false;
        }
    }
    return true;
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
        // The ad-ticket reader fills a record of its own: in a job bag's
        // pass both readers run side by side.
        umessage adTicketRecord;
        MaravelXMLTicketParser jobBag(ticket, schema);
        GWGAdTicketParser adTicket(adTicketRecord, schema);
        XMLTicketPass pass(jobBag, adTicket);
        // A parse that fails is an XML error or both readers stopping: no
        // XML reader accepts the document then.
        if (pass.parse(input)) {
            if (pass.jobBagAlive() && jobBag.recognised())
                return TicketFormat::jobBag;
            if (pass.adTicketAlive() && adTicket.recognised()) {
                ticket.swap(adTicketRecord);
                return TicketFormat::adTicket;
            }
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

TicketFileRead readTicketFileAt(const UFileSpecCore& path, WTicketT& ticket, bool dropOperator) {
    std::string bytes;
    const int error =
        tsu::file::read_regular_file(path.native_path().c_str(), kMaxTicketBytes, bytes);
    if (error == EFBIG)
        return TicketFileRead::tooLarge;
    if (error != 0)
        return TicketFileRead::cannotOpen;
    std::istringstream input(std::move(bytes));
    return readTicketFile(input, ticket, dropOperator) ? TicketFileRead::read
                                                       : TicketFileRead::notTicket;
}

bool writeTicketFile(std::ostream& output, const WConstTicketT& ticket) {
    if (!ticket.isWellFormed())
        return false;
    umessage copy = *ticket.message();
    stripTransientTicketKeys(copy);
    if (!numbersWritable(copy, 0))
        return false;
    copy.write(output);
    output << '\n';
    output.flush();
    return static_cast<bool>(output);
}
