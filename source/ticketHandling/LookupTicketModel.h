// The ticket model of the destination editor: TicketModel plus the user
// field signal, duplicate destinations, the check of database references,
// merging tickets, saving a ticket file, the booking-number matching (whose
// state lives in the ticket under "bookingMatched") and the validation of
// destinations before a ticket is used, with a status per form field.
#pragma once

#include "ticketHandling/TicketModel.h"

#include <boost/signals2/signal.hpp>

#include <set>

struct ValidationFocus {
    ustring fieldCode;
    ustring destinationIdentifier;
};

struct FieldStatus {
    int status = 0; // 0 nothing to say, 1 good, 2 problem
    ustring message;
};

// Lookup result codes.
enum BookingLookupResult : int {
    kLookupNothingDone = 0,
    kLookupNotMatched = 1,
    kLookupMatched = 2,
    kLookupCancelled = 3,
};

// Most insertions of one booking reply that are taken over (the
// configuration value BOOKINGMAXINSERTIONS may lower or raise it).
inline constexpr int kDefaultMaxBookingInsertions = 100;

class LookupTicketModel : public TicketModel {
  public:
    // Takes its copy of the metadata definition, waiting for a pending
    // download.
    LookupTicketModel();
    ~LookupTicketModel() override;

    bool setUserFieldValue(const ustring& code, const ustring& value) override;
    void setGroupingEnabled(bool enabled) override;

    boost::signals2::signal<void(ustring, bool*)> userFieldChanged;

    void findDuplicateDestinations();
    bool hasDuplicateDestinations() const { return !mDuplicateGroups.empty(); }
    bool isDuplicateDestination(const ustring& identifier) const;
    const std::vector<std::set<ustring>>& duplicateGroups() const { return mDuplicateGroups; }

    // Removes publishers and publications the database lacks from the
    // ticket and says so in messages; false when any was missing.
    bool checkDatabaseReferences(std::vector<ustring>& messages);
    bool checkDestinationReferences(const umessage& destination, std::vector<ustring>& messages);
    void mergeTickets(const Reader& reader, const std::vector<WTicketT>& tickets, bool replace,
                      ustring& firstIdentifier);
    std::shared_ptr<BDestination> addDestinationLike(const Reader& reader, const umessage* model);
    void selectSettings(const ustring& name);
    // Writes the ticket to path with the extension "tsticket": checked
    // first, written to a sibling, read back, flushed to the storage and
    // renamed over the file, so an ill-formed ticket, a failed write or a
    // file that does not read back leaves an existing file as it was.
    // False on failure.
    bool saveTicketFile(const ustring& path);

    // ---- booking matching
    const std::vector<umessage>& metadataDefinition() const { return mMetadataDefinition; }
    void setMetadataDefinition(std::vector<umessage> entries) {
        mMetadataDefinition = std::move(entries);
    }
    bool supportsBookingLookup(const BDestination* destination) const;
    ustring bookingPluginForPublication(const DBPublisher& publisher,
                                        const DBPublication& publication) const;
    ustring bookingPluginForPublisher(const DBPublisher& publisher) const;
    bool hasBookingState(const BDestination* destination) const;
    bool isBookingMatched(const BDestination* destination) const;
    void forgetBookingMatch(const BDestination* destination);
    bool currentHasBookingState() const;
    bool currentSupportsBookingLookup() const;
    bool recordBookingResult(const Reader& reader, const std::shared_ptr<BDestination>& destination,
                             const umessage& reply);
    bool distributeBookingReply(const Reader& reader,
                                const std::shared_ptr<BDestination>& destination,
                                const umessage& reply);
    int lookupBooking(const Reader& reader, const std::shared_ptr<BDestination>& destination,
                      bool takeAll);

    // ---- validation
    bool validateDestinations(bool currentGroupOnly, std::vector<ustring>& messages,
                              ustring& rememberKey, ValidationFocus& focus);
    bool validateDestination(const umessage& destination, std::vector<ustring>& messages,
                             ustring& rememberKey, ValidationFocus& focus, bool& stop);
    FieldStatus fieldStatus(const ustring& code);

  private:
    // recordBookingResult; chosen, when given, is the reply destination to
    // take over whatever its identifier.
    bool recordBooking(const Reader& reader, const std::shared_ptr<BDestination>& destination,
                       const umessage& reply, const umessage* chosen);
    bool supportsLookupFor(const DBPublisher* publisher, const DBPublication* publication) const;
    bool userFieldsValid(const umessage& destination, const BDestination& resolved,
                         std::vector<ustring>& messages, ustring& rememberKey,
                         ValidationFocus& focus, bool& stop, bool& passed);

    std::vector<std::set<ustring>> mDuplicateGroups;
    std::vector<umessage> mMetadataDefinition;
};

// Marks read-only destinations with a booking number that the definition
// covers as matched, without a query (saved tickets do not keep the state).
void matchBookingsForTicket(const std::shared_ptr<TSDBReader>& reader, WTicketT& ticket);
// "lookup" string table texts, looked up by their English source.
ustring lookupText(const char* source);
