// Thin wrappers over a shared, read-only ticket or effective-profile record.
// The tickets subsystem owns the full classes; the engine needs only the
// names and the accessors below. A wrapper may hold no record.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <memory>
#include <vector>

class WCheckProfile;

class WTicketT {
  public:
    WTicketT() = default;
    explicit WTicketT(std::shared_ptr<const umessage> record) : mRecord(std::move(record)) {}
    virtual ~WTicketT() = default;

    bool hasRecord() const { return mRecord != nullptr; }
    const umessage* record() const { return mRecord.get(); }
    const std::shared_ptr<const umessage>& shared() const { return mRecord; }

    // The first "style" of the first destination when it is a non-empty
    // string; "process" otherwise.
    ustring colourStyle() const;
    // The first destination's "style", "process" when empty; empty when
    // there are no destinations.
    ustring destinationStyles() const;
    ustring operatorName() const;
    // The number of values of "destinations" (0 without a record).
    uint64_t destinationCount() const;
    // Destination i shared with the record; null when absent.
    std::shared_ptr<umessage> destination(uint64_t index) const;
    // The names of the nested records of the destination's "userFields".
    std::vector<ustring> userFieldNames(const umessage& destination) const;
    // The view over the first value of "mvs"; empty when absent.
    WCheckProfile checkProfile() const;

  protected:
    std::shared_ptr<const umessage> mRecord;
};

// The effective profile of a run: the ticket merged with the job's
// check-settings profile, over the same record type.
class WEffectiveProfileT : public WTicketT {
  public:
    using WTicketT::WTicketT;
    // A deep copy that can be changed without touching this record.
    WEffectiveProfileT deepCopy() const;
};
