/*
 * Turns the words and sub-records of a check profile into severity numbers and small view objects.
 * CheckProfileOf starts from a ticket's record, getSetting picks one check's entry by key, and
 * restrictionAt opens a nested record as a profile of its own. A missing record gives an empty
 * view, which answers later calls with 0, true, an empty list or another empty view, so calls can
 * be chained without a test between them.
 */
#include "Settings/WCheckProfile.h"

namespace {

// The order follows CheckSeverity: entry i stands for severity i + 1, so "warn" at index 2 is 3.
constexpr const char* kSeverityWords[] = {"ignore",  "note",      "warn",           "fault",
                                          "dynamic", "parameter", "parameterNotSet"};
// Indexed by the argument of limitNotSet, not by severity: "ignore" comes last here but first
// above.
constexpr const char* kLimitFields[] = {"note", "warn", "fault", "ignore"};

} // namespace

int SeverityOfWord(const ustring& word) {
    if (word.empty())
        return kSeverityNone;
    for (int i = 0; i < 7; ++i)
        if (word == kSeverityWords[i])
            return i + 1;
    return kSeverityNone;
}

const char* WordOfSeverity(int severity) {
    if ((severity >= kSeverityIgnore && severity <= kSeverityFault) ||
        severity == kSeverityParameter)
        return kSeverityWords[severity - 1];
    return "";
}

int WCheckSetting::severity() const {
    if (!mEntry)
        return kSeverityNone;
    // Stays empty when the entry has no "sev", which SeverityOfWord turns into kSeverityNone.
    ustring word;
    mEntry->get_string("sev", 0, word);
    return SeverityOfWord(word);
}

bool WCheckSetting::limitNotSet(int index) const {
    if (!mEntry || index < 0 || index > 3)
        return true;
    return !mEntry->has_field(kLimitFields[index]);
}

WCheckProfile::WCheckProfile(std::shared_ptr<const umessage> profile)
    : mProfile(std::move(profile)) {
    std::shared_ptr<umessage> checks;
    if (mProfile && mProfile->get_message_ptr("checks", 0, checks))
        mChecks = checks;
}

WCheckSetting WCheckProfile::getSetting(const ustring& key) const {
    std::shared_ptr<umessage> entry;
    if (!mChecks || !mChecks->get_message_ptr(key, 0, entry))
        return WCheckSetting();
    return WCheckSetting(std::move(entry));
}

bool WCheckProfile::findSetting(const ustring& key, WCheckSetting& out) const {
    out = getSetting(key);
    return !out.empty();
}

std::vector<ustring> WCheckProfile::checkKeys() const {
    return mChecks ? mChecks->names() : std::vector<ustring>();
}

uint64_t WCheckProfile::restrictionCount() const {
    uint64_t count = 0;
    if (mProfile)
        mProfile->value_count("restrictions", count);
    return count;
}

WCheckProfile WCheckProfile::restrictionAt(uint64_t index) const {
    std::shared_ptr<umessage> restriction;
    if (!mProfile || !mProfile->get_message_ptr("restrictions", index, restriction))
        return WCheckProfile();
    return WCheckProfile(std::move(restriction));
}

WCheckProfile CheckProfileOf(const WTicketT& ticket) {
    std::shared_ptr<umessage> mvs;
    if (!ticket.hasRecord() || !ticket->get_message_ptr("mvs", 0, mvs))
        return WCheckProfile();
    return WCheckProfile(std::move(mvs));
}
