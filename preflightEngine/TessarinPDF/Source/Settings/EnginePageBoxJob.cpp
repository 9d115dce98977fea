/*
 * Answers the page-box analyser's questions from the run's settings list and from the profile
 * bound to it. A setting key is resolved by the list and then narrowed by ToPageBoxSetting to the
 * note and warn limits, fix and severity. The ticket is taken afresh from the bound profile at
 * each call, and the printer mark numbers are read from its destinations by key.
 */
#include "Settings/EnginePageBoxJob.h"

#include "Settings/BCheckSettingList.h"
#include "Settings/CheckSettingValues.h"

double EnginePageBoxTicket::DestinationNumber(uint64_t inDestination, const char* inKey) const {
    const std::shared_ptr<umessage> destination = mTicket.destination(inDestination);
    double value = 0;
    // A missing destination and a missing number both read as 0, so a caller cannot tell either
    // from a stored 0.
    if (destination == nullptr || !destination->get_double(inKey, 0, value))
        return 0;
    return value;
}

double EnginePageBoxTicket::printerMarkOffset(uint64_t inDestination) const {
    return DestinationNumber(inDestination, "printerMarkOffset");
}

double EnginePageBoxTicket::printerMarkSize(uint64_t inDestination) const {
    return DestinationNumber(inDestination, "printerMarkSize");
}

PageBoxSetting ToPageBoxSetting(const CheckSettingValues& inValues) {
    PageBoxSetting setting;
    if (inValues.empty())
        return setting;
    setting.name = inValues.name;
    setting.fix = inValues.fix != 0;
    setting.note = inValues.limits[CheckSettingValues::kNote];
    setting.noteNotSet = inValues.limitNotSet[CheckSettingValues::kNote];
    setting.warn = inValues.limits[CheckSettingValues::kWarn];
    setting.warnNotSet = inValues.limitNotSet[CheckSettingValues::kWarn];
    setting.severity = inValues.severity;
    return setting;
}

PageBoxSetting EnginePageBoxSettings::getSetting(const ustring& inKey) {
    // An unbound list has nothing to resolve against.
    if (!mList.isBound())
        return PageBoxSetting();
    return ToPageBoxSetting(mList.getSetting(inKey));
}

const PageBoxTicket* EnginePageBoxSettings::ticket() const {
    const WTicketT* bound = mList.profile();
    if (bound == nullptr || !bound->hasRecord())
        return nullptr;
    // The returned pointer is to this member, so a ticket pointer kept from an earlier call shows
    // the newly bound profile after this assignment.
    mTicket = EnginePageBoxTicket(*bound);
    return &mTicket;
}
