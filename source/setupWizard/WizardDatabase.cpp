/*
 * Adapts the database updater to the interface the wizard's windows use, by passing each call
 * straight on to it.
 */
#include "setupWizard/WizardDatabase.h"

#include "tsdb/source/sync/TSDBUpdater.h"

namespace {

class UpdaterDatabase : public WizardDatabase {
  public:
    // Keeps a reference only, so the updater has to outlive this object.
    explicit UpdaterDatabase(TSDBUpdater& updater) : mUpdater(updater) {}
    void readCountries(std::vector<DBCountry>& countries) override {
        mUpdater.getCountries(countries);
    }
    void fetchCountryPublications(const ustring& countryCode,
                                  std::vector<DBPublisherPublication>& publications) override {
        mUpdater.getCountryPublications(countryCode, publications);
    }
    ustring saveSelectedPublications(const ustring& countryCode,
                                     std::vector<DBPublisherPublication>& publications) override {
        return mUpdater.setPublicationSelection(countryCode, publications);
    }
    // Replaces the base version, which throws, so choices can be stored through this class.
    void storeCountryChoices(const std::vector<DBCountry>& countries) override {
        mUpdater.setCountryChoices(countries);
    }
    ustring lastSyncTime() override { return mUpdater.syncTime(); }

  private:
    TSDBUpdater& mUpdater;
};

} // namespace

// The caller owns the adapter and has to drop it before the updater goes.
std::unique_ptr<WizardDatabase> updaterWizardDatabase(TSDBUpdater& updater) {
    return std::make_unique<UpdaterDatabase>(updater);
}
