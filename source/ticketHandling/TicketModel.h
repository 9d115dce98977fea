// The model of one ticket's destinations as the destination editor and the
// document controller see them: a BDestination per destination, the groups
// of destinations that can share one check run (decided by the preflight
// engine), the view rows (destinations, with a header row per group when
// there are two or more groups), user-field editing across destinations,
// adding, removing and replacing destinations, and one ticket per group.
//
// The model points at the document's ticket wrapper without owning it; it
// is used from one thread at a time.
#pragma once

#include "ticketHandling/Destination.h"
#include "ticketHandling/EffectiveProfile.h"
#include "ticketHandling/LocalProfileRepository.h"

#include <map>
#include <vector>

class TicketModel {
  public:
    using Reader = std::shared_ptr<TSDBReader>;
    using Groups = std::vector<std::vector<int>>;

    TicketModel() = default;
    virtual ~TicketModel() = default;
    TicketModel(const TicketModel&) = delete;
    TicketModel& operator=(const TicketModel&) = delete;

    virtual bool setUserFieldValue(const ustring& code, const ustring& value);
    virtual void setGroupingEnabled(bool enabled);

    void setTicket(WTicketT* ticket) { mTicket = ticket; }
    WTicketT* ticket() const { return mTicket; }
    void loadDestinations(const UFileSpecCore& dataFolder, const ustring& units,
                          const Reader& reader, bool regroup);
    // True when the groups changed. Engine groups are used only when they
    // partition the destinations; otherwise (or without a "pdf" engine)
    // every destination forms its own group and an error is logged.
    bool buildGroups(const UFileSpecCore& dataFolder, const ustring& units, const Reader& reader);
    bool allDestinationsResolved() const;
    std::shared_ptr<BDestination> findDestination(const ustring& identifier) const;
    std::vector<ustring> destinationIdentifiers() const;
    int countDestinationsWithPublisher() const;
    int rowCount() const;
    // The destination message of a row (null for a header or past the end).
    std::shared_ptr<umessage> destinationAtRow(int row, bool& header, int& group) const;
    int rowOfDestination(const ustring& identifier) const;
    std::shared_ptr<BDestination> currentDestination() const;
    void setCurrentGroup(int index);
    int currentGroup() const { return mCurrentGroup; }
    void setCurrentRow(int row) { mCurrentRow = row; }
    int currentRow() const { return mCurrentRow; }
    bool currentGroupHasUnexported() const;
    // Smallest width and depth of the destination's group, and the offsets
    // that centre the destination's own size on it; false when the
    // destination is in no group.
    bool groupSizeAndOffset(const umessage* destination, double& smallestWidth,
                            double& smallestDepth, double& xOffset, double& yOffset) const;
    std::shared_ptr<umessage> fieldDefinition(const ustring& code) const;
    ustring userFieldValue(const ustring& code, bool& readOnly) const;
    ustring localSettingsName() const;
    ustring operatorName() const;
    void setLocalSettings(const ustring& name, const UFileSpecCore& dataFolder,
                          const ustring& defaultLocalName);
    std::shared_ptr<BDestination> addDestination(const UFileSpecCore& dataFolder,
                                                 const ustring& units, const Reader& reader,
                                                 const umessage* model,
                                                 const ustring& defaultLocalName,
                                                 const ustring& defaultOperator);
    // The model's wrapper takes the new ticket's message.
    void replaceTicket(const UFileSpecCore& dataFolder, const ustring& units, const Reader& reader,
                       const WTicketT& newTicket, const ustring& defaultLocalName,
                       const ustring& defaultOperator);
    void replaceOrAppendTicket(const UFileSpecCore& dataFolder, const ustring& units,
                               const Reader& reader, const WTicketT& ticket, bool replace,
                               const ustring& defaultLocalName, const ustring& defaultOperator);
    void removeDestination(const ustring& identifier);
    void removeGroup(int index);
    void ticketsPerGroup(std::vector<WTicketT>& out, int selectedGroup) const;

    const Groups& groups() const { return mGroups; }
    const WMVS& localProfile() const { return mLocalProfile; }

  protected:
    // addDestination, regrouping only when asked (a caller adding many
    // destinations groups once at the end).
    std::shared_ptr<BDestination>
    addDestinationRegrouping(const UFileSpecCore& dataFolder, const ustring& units,
                             const Reader& reader, const umessage* model,
                             const ustring& defaultLocalName, const ustring& defaultOperator,
                             bool regroup);
    std::vector<std::shared_ptr<umessage>> ticketDestinations() const;
    bool groupHasUnexported(const std::vector<std::shared_ptr<umessage>>& destinations,
                            int group) const;
    int indexOfIdentifier(const ustring& identifier) const;
    Groups groupsFromEngine(const ustring& units, const Reader& reader) const;

    WTicketT* mTicket = nullptr;
    Groups mGroups;
    int mCurrentGroup = 0;
    int mCurrentRow = -1;
    std::map<ustring, std::shared_ptr<BDestination>> mDestinations;
    WMVS mLocalProfile;
};

// Replaces the ticket's "operator".
void setTicketOperator(umessage& ticket, const ustring& name);
