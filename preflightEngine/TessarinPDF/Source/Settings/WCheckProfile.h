// Views of a check-settings profile and of one check's entry. The views copy
// nothing: they hold shared pointers into the profile record, so a view stays
// valid while it lives even when the profile's owner lets go.
//
// Severity numbers are the system-wide scale: 1 ignore, 2 note, 3 warn,
// 4 fault, 5 dynamic, 6 parameter, 7 parameterNotSet, 0 for anything else.
#pragma once

#include "datastruct/TicketRecord.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <memory>
#include <vector>

enum CheckSeverity : int {
    kSeverityNone = 0,
    kSeverityIgnore = 1,
    kSeverityNote = 2,
    kSeverityWarn = 3,
    kSeverityFault = 4,
    kSeverityDynamic = 5,
    kSeverityParameter = 6,
    kSeverityParameterNotSet = 7,
};

// The severity number of a "sev" word, compared byte for byte.
int SeverityOfWord(const ustring& word);
// The word of severities 1 to 4 and 6; empty for the others.
const char* WordOfSeverity(int severity);

class WCheckSetting {
  public:
    WCheckSetting() = default;
    explicit WCheckSetting(std::shared_ptr<const umessage> entry) : mEntry(std::move(entry)) {}
    virtual ~WCheckSetting() = default;

    bool empty() const { return mEntry == nullptr; }
    const umessage* entry() const { return mEntry.get(); }
    virtual int severity() const;
    // Index 0 "note", 1 "warn", 2 "fault", 3 "ignore": true when the field
    // has no value; true for any other index.
    bool limitNotSet(int index) const;

  private:
    std::shared_ptr<const umessage> mEntry;
};

class WCheckProfile {
  public:
    WCheckProfile() = default;
    explicit WCheckProfile(std::shared_ptr<const umessage> profile);

    bool empty() const { return mProfile == nullptr; }
    const umessage* profile() const { return mProfile.get(); }
    const std::shared_ptr<const umessage>& shared() const { return mProfile; }

    WCheckSetting getSetting(const ustring& key) const;
    bool findSetting(const ustring& key, WCheckSetting& out) const;
    std::vector<ustring> checkKeys() const;
    uint64_t restrictionCount() const;
    WCheckProfile restrictionAt(uint64_t index) const;

  private:
    std::shared_ptr<const umessage> mProfile;
    std::shared_ptr<const umessage> mChecks;
};

// The view over the first value of the ticket's "mvs"; empty when absent.
WCheckProfile CheckProfileOf(const WTicketT& ticket);
