// The ad ticket: a umessage with a fixed set of keys (identifier, operator,
// local, mvs, style, destinations, active, groupingDisabled, and the
// transient previous_report, plugin_report, bookingMatched), reached through
// the thin wrappers WTicketT and WEffectiveProfileT. The tickets and the
// preflight engine share them from here: the wrappers with their accessors,
// the rules that decide whether a ticket is well formed and the boxes
// derived from the destinations.
//
// The validations never throw: a broken rule is logged at ERROR as
// "invalid tickets : <reason>" and the answer is false.
#pragma once

#include "utils/geom/Rect2D.h"
#include "utils/record/umessage.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

bool TicketIsWellFormed(const umessage* ticket);
bool DestinationIsWellFormed(const umessage* destination);

struct TicketBoxes {
    tsu::Rect2D bleed;
    tsu::Rect2D trim;
    tsu::Rect2D typeArea;
};

// The same operations as the wrapper's over a plain message, for callers
// without a wrapper; each takes a null message.
ustring ticketOperatorName(const umessage* ticket);
ustring ticketFirstDestinationStyle(const umessage* ticket);
TicketBoxes computeTicketBoxes(const umessage* ticket);
uint64_t ticketDestinationCount(const umessage* ticket);
// Destination i shared with the ticket; null when absent.
std::shared_ptr<umessage> ticketDestination(const umessage* ticket, uint64_t index);
// The names of the members of the destination's "userFields" that hold
// nested records, in name order; empty when there is no "userFields".
std::vector<ustring> destinationUserFieldNames(const umessage& destination);

// A wrapper over one shared ticket message; copies share the message, and a
// wrapper may hold none. Instantiated over a changeable and over a constant
// message.
template <class Message> class WTicketBase {
  public:
    using MessagePtr = std::shared_ptr<Message>;

    WTicketBase() = default;
    explicit WTicketBase(MessagePtr message) : mMessage(std::move(message)) {}
    template <class Other, class = std::enable_if_t<std::is_convertible_v<
                               std::shared_ptr<Other>, std::shared_ptr<Message>>>>
    WTicketBase(const WTicketBase<Other>& other) : mMessage(other.message()) {} // NOLINT
    virtual ~WTicketBase() = default;

    virtual bool isWellFormed() const { return TicketIsWellFormed(mMessage.get()); }

    const MessagePtr& message() const { return mMessage; }
    void setMessage(MessagePtr message) { mMessage = std::move(message); }
    bool isNull() const { return !mMessage; }
    bool hasRecord() const { return mMessage != nullptr; }
    const umessage* record() const { return mMessage.get(); }
    Message* operator->() const { return mMessage.get(); }
    Message& operator*() const { return *mMessage; }

    // The first "operator" text; empty when absent or not a string.
    ustring operatorName() const { return ticketOperatorName(mMessage.get()); }
    // "style" of the first destination, "process" when that is empty or
    // absent; empty when there are no destinations.
    ustring firstDestinationStyle() const { return ticketFirstDestinationStyle(mMessage.get()); }
    ustring destinationStyles() const { return firstDestinationStyle(); }
    // "style" of the first destination when it is a non-empty string, else
    // "process" (also without a message or destinations).
    ustring colourStyle() const {
        ustring style = ticketFirstDestinationStyle(mMessage.get());
        return style.empty() ? ustring("process") : style;
    }
    // The number of values of "destinations" (0 without a message).
    uint64_t destinationCount() const { return ticketDestinationCount(mMessage.get()); }
    // Destination i shared with the message; null when absent.
    std::shared_ptr<umessage> destination(uint64_t index) const {
        return ticketDestination(mMessage.get(), index);
    }
    std::vector<ustring> userFieldNames(const umessage& destination) const {
        return destinationUserFieldNames(destination);
    }
    TicketBoxes computeBoxes() const { return computeTicketBoxes(mMessage.get()); }
    tsu::Rect2D getTrimBox() const { return computeBoxes().trim; }
    tsu::Rect2D getBleedBox() const { return computeBoxes().bleed; }
    tsu::Rect2D getTypeAreaBox() const { return computeBoxes().typeArea; }

  private:
    MessagePtr mMessage;
};

using WTicketT = WTicketBase<umessage>;
using WConstTicketT = WTicketBase<const umessage>;

// The effective profile of a check run: the ticket merged with the job's
// check-settings profile, over the same record type.
class WEffectiveProfileT : public WTicketT {
  public:
    WEffectiveProfileT() = default;
    // Shares the message (grouping wraps each single-destination ticket).
    explicit WEffectiveProfileT(std::shared_ptr<umessage> message) : WTicketT(std::move(message)) {}
    // A deep copy of the ticket's message (an empty one without a message).
    static std::shared_ptr<umessage> copyTicket(const WConstTicketT& ticket);
    // A deep copy that can be changed without touching this record; holds
    // no message when this one holds none.
    WEffectiveProfileT deepCopy() const;
};
