// What the setup wizard's database windows ask of the database being set
// up: the country list with each country's choice, the publications of one
// country as the server lists them, and storing a country's selection.
// The wizard hands its database updater over this interface; tests give a
// double.
#pragma once

#include "tsdb/source/DBRecords.h"

#include <memory>
#include <stdexcept>
#include <vector>

class TSDBUpdater;

class WizardDatabase {
  public:
    virtual ~WizardDatabase() = default;
    // Every row of the local country table (the list is emptied first).
    virtual void readCountries(std::vector<DBCountry>& countries) = 0;
    // The country's publications as the server lists them, each with its
    // include flag from the local selection; asks the server.
    virtual void fetchCountryPublications(const ustring& countryCode,
                                          std::vector<DBPublisherPublication>& publications) = 0;
    // Stores the selection and answers the country's new choice: empty
    // when none is included, "ALL" when all are, else "SELECTED".
    virtual ustring saveSelectedPublications(const ustring& countryCode,
                                             std::vector<DBPublisherPublication>& publications) = 0;
    // Stores each country's choice (a country no longer "SELECTED" loses
    // its selection). A database that cannot store them says so.
    virtual void storeCountryChoices(const std::vector<DBCountry>&) {
        throw std::runtime_error("The country choices cannot be stored in this database.");
    }
    // The time of the last synchronisation as ISO 8601 text; empty when
    // unknown.
    virtual ustring lastSyncTime() { return ustring(); }
};

// The wizard's database updater as a WizardDatabase (not owned).
std::unique_ptr<WizardDatabase> updaterWizardDatabase(TSDBUpdater& updater);
