// One job of the job list: the job's ad ticket, read from the text the
// service hands out, merged with a few fields of the service's Job record.
// Copies share the ticket; nothing changes the ticket after construction
// except the lazily computed trim-box sizes held beside it.
#pragma once

#include "ticketHandling/TicketRecord.h"
#include "utils/string/ustring.h"
#include "utils/time/UDateTime.h"

#include <memory>
#include <vector>

class TSDBReader;

// The fields of the service's Job record that the entity takes; an element
// the record lacks is empty text.
struct DTJobRecord {
    ustring key;
    ustring status;
    ustring description;
    ustring destination;
    ustring section;
};

class DTEntity {
  public:
    // Shares the ticket and changes it in place: every destination's "dtkey"
    // becomes the key, "active" becomes true, and the first destination's
    // "publication" and "section" hold the ticket's own value followed by
    // the service's.
    DTEntity(const DTJobRecord& job, const WTicketT& ticket);
    DTEntity(const DTEntity&) = default;
    DTEntity& operator=(const DTEntity&) = default;
    virtual ~DTEntity() = default;

    const WTicketT& ticket() const { return mTicket; }
    // An independent deep copy of the ticket.
    WTicketT ticketCopy() const;

    const ustring& status() const { return mStatus; }
    bool isWaiting() const;
    bool isInProgress() const;
    bool isReturned() const;
    // 1 waiting, 2 in progress, 3 returned, 4 anything else.
    int sortRank() const;

    const ustring& bookingName() const { return mDescription; }
    ustring advertiser() const { return userField("ACNm"); }
    ustring destinationName() const { return secondValue("publication"); }
    ustring agencyKey() const { return userField("PdKy"); }
    UDateTime pubDate() const { return dateField("RnDt"); }
    ustring sectionName() const { return secondValue("section"); }
    ustring style() const { return mTicket.destinationStyles(); }
    ustring sizeName() const { return firstValue("namedSize"); }
    double height() const;
    double width() const;
    ustring brand() const { return userField("APro"); }
    UDateTime materialDeadline() const { return dateField("1CDt"); }
    ustring insertion() const { return userField("InsN"); }
    const ustring& outputProfile() const { return mOutputProfile; }
    bool profileOverridable() const { return mProfileOverridable; }
    ustring jobKey() const { return firstValue("dtkey"); }

    // The first "value" of the user field of that code, from the first
    // destination that holds a non-empty record for it.
    ustring userField(const ustring& code) const;

    // Finds the output profile of the first destination's mechanical
    // specification and style in the database.
    void resolveOutputProfile(const std::shared_ptr<TSDBReader>& reader);
    // What that look-up reads of the ticket: the first destination's
    // country, publisher, publication, section and style. Jobs with equal
    // keys have the same output profile.
    std::vector<ustring> outputProfileKey() const;
    // Takes the answer of another job's look-up (one of the same key).
    void takeOutputProfile(const DTEntity& resolved) {
        mOutputProfile = resolved.mOutputProfile;
        mProfileOverridable = resolved.mProfileOverridable;
    }

  private:
    ustring firstValue(const char* field) const;
    ustring secondValue(const char* field) const;
    UDateTime dateField(const char* code) const;
    void computeSizes() const;

    WTicketT mTicket;
    ustring mStatus;
    ustring mDescription;
    ustring mOutputProfile;
    bool mProfileOverridable = true;
    mutable double mWidth = -1.0;
    mutable double mHeight = -1.0;
};

using DTEntityList = std::vector<DTEntity>;

// Resolves the output profile of every job, looking each key up once: the
// jobs of one publication, section and style share the look-up. A look-up
// that fails leaves its jobs without a profile (logged). The reader's
// look-ups may run on any thread.
void resolveOutputProfiles(DTEntityList& jobs, const std::shared_ptr<TSDBReader>& reader);
