// The ad ticket: a umessage with a fixed set of keys (identifier, operator,
// local, mvs, style, destinations, active, groupingDisabled, and the
// transient previous_report, plugin_report, bookingMatched), reached through
// the thin wrapper WTicketT. This header holds the wrapper, the rules that
// decide whether a ticket is well formed, the repair every reader runs, the
// job-list keys and the boxes derived from the destinations.
//
// The validations never throw: a broken rule is logged at ERROR as
// "invalid tickets : <reason>" and the answer is false.
#pragma once

#include "utils/geom/Rect2D.h"
#include "utils/record/umessage.h"

#include <memory>
#include <type_traits>

bool TicketIsWellFormed(const umessage* ticket);
bool DestinationIsWellFormed(const umessage* destination);
// Repairs the ticket in place and answers TicketIsWellFormed of the result;
// the repairs stay when the answer is false.
bool MakeTicketWellFormed(umessage* ticket);
void NormalizeDestinationUserFields(umessage& destination, const umessage& defaults);
// Fills "dtkey" of every destination with key, or, when key is empty, with
// the destination's own dtkey, else its "TsId" value, else its "0pId" value.
void AssignDestinationJobKeys(umessage& ticket, const ustring& key);

struct TicketBoxes {
    tsu::Rect2D bleed;
    tsu::Rect2D trim;
    tsu::Rect2D typeArea;
};

// A wrapper over one shared ticket message; copies share the message.
// Instantiated over a changeable and over a constant message.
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
    Message* operator->() const { return mMessage.get(); }
    Message& operator*() const { return *mMessage; }

    // The first "operator" text; empty when absent or not a string.
    ustring operatorName() const;
    // "style" of the first destination, "process" when that is empty or
    // absent; empty when there are no destinations.
    ustring firstDestinationStyle() const;
    ustring destinationStyles() const { return firstDestinationStyle(); }
    // "style" of the first destination when it is a non-empty string, else
    // "process" (also without a message or destinations).
    ustring colourStyle() const;
    TicketBoxes computeBoxes() const;
    tsu::Rect2D getTrimBox() const { return computeBoxes().trim; }
    tsu::Rect2D getBleedBox() const { return computeBoxes().bleed; }
    tsu::Rect2D getTypeAreaBox() const { return computeBoxes().typeArea; }

  private:
    MessagePtr mMessage;
};

using WTicketT = WTicketBase<umessage>;
using WConstTicketT = WTicketBase<const umessage>;

// The same operations over a plain message, for callers without a wrapper.
ustring ticketOperatorName(const umessage* ticket);
ustring ticketFirstDestinationStyle(const umessage* ticket);
TicketBoxes computeTicketBoxes(const umessage* ticket);

template <class Message> ustring WTicketBase<Message>::operatorName() const {
    return ticketOperatorName(mMessage.get());
}
template <class Message> ustring WTicketBase<Message>::firstDestinationStyle() const {
    return ticketFirstDestinationStyle(mMessage.get());
}
template <class Message> ustring WTicketBase<Message>::colourStyle() const {
    ustring style = ticketFirstDestinationStyle(mMessage.get());
    return style.empty() ? ustring("process") : style;
}
template <class Message> TicketBoxes WTicketBase<Message>::computeBoxes() const {
    return computeTicketBoxes(mMessage.get());
}
