/*
 * Lets the page-box analyser read check settings and ticket values without knowing the engine's
 * own types. Settings are fetched from the list on each request, while the ticket is made once, in
 * the constructor, from the profile bound at that moment; binding another profile later does not
 * change it.
 */
#include "PageBoxSettingsAdapter.h"

#include "BCheckSettingList.h"

class SettingListBoxSettings::Ticket : public PageBoxTicket {
  public:
    explicit Ticket(const WTicketT& inProfile) : mProfile(inProfile) {}

    Rect2D getTrimBox() const override { return mProfile.getTrimBox(); }
    Rect2D getBleedBox() const override { return mProfile.getBleedBox(); }
    Rect2D getTypeAreaBox() const override { return mProfile.getTypeAreaBox(); }
    uint64_t destinationCount() const override { return mProfile.destinationCount(); }
    double printerMarkOffset(uint64_t inDestination) const override {
        return Number(inDestination, "printerMarkOffset");
    }
    double printerMarkSize(uint64_t inDestination) const override {
        return Number(inDestination, "printerMarkSize");
    }

  private:
    // Gives 0 when the destination is missing or has no number under that name, so callers cannot
    // tell an absent value from a real 0.
    double Number(uint64_t inDestination, const char* inName) const {
        const std::shared_ptr<umessage> destination = mProfile.destination(inDestination);
        double value = 0;
        if (destination && destination->has_number(inName, 0))
            destination->get_double(inName, 0, value);
        return value;
    }

    WTicketT mProfile;
};

SettingListBoxSettings::SettingListBoxSettings(BCheckSettingList& inList) : mList(inList) {
    // Without a bound profile, or with one that has no record, mTicket stays null and ticket()
    // returns null, which callers must expect.
    if (const WTicketT* profile = inList.profile(); profile != nullptr && profile->hasRecord())
        mTicket = std::make_unique<Ticket>(*profile);
}

SettingListBoxSettings::~SettingListBoxSettings() = default;

PageBoxSetting SettingListBoxSettings::getSetting(const ustring& inKey) {
    const CheckSettingValues values = mList.getSetting(inKey);
    PageBoxSetting setting;
    setting.name = values.name;
    // Any non-zero fix value, negative ones included, becomes true.
    setting.fix = values.fix != 0;
    setting.note = values.limits[CheckSettingValues::kNote];
    setting.noteNotSet = values.limitNotSet[CheckSettingValues::kNote];
    setting.warn = values.limits[CheckSettingValues::kWarn];
    setting.warnNotSet = values.limitNotSet[CheckSettingValues::kWarn];
    setting.severity = values.severity;
    return setting;
}

const PageBoxTicket* SettingListBoxSettings::ticket() const {
    // The adapter keeps ownership; the pointer is valid only as long as the adapter lives.
    return mTicket.get();
}
