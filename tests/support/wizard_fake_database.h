// A scripted database for the setup wizard's windows: countries and
// publications in memory, failures on request, the stored selections kept.
#pragma once

#include "setupWizard/WizardDatabase.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Answers the setup wizard's database calls from public members that a test fills before the
// windows run. The overrides, apart from lastSyncTime, first look at a failure string of their
// own, and a non-empty one is thrown as std::runtime_error before anything is copied or recorded.
// What the windows save is appended to saved and storedChoices in call order, so a test can read
// back each call and not just the last.
class FakeWizardDatabase : public WizardDatabase {
  public:
    void readCountries(std::vector<DBCountry>& countries) override {
        if (!countriesFailure.empty())
            throw std::runtime_error(countriesFailure);
        // The parameter hides the member of the same name; without this-> the argument would be
        // assigned to itself.
        countries = this->countries;
    }
    void fetchCountryPublications(const ustring& code,
                                  std::vector<DBPublisherPublication>& out) override {
        if (!publicationsFailure.empty())
            throw std::runtime_error(publicationsFailure);
        // operator[] adds an empty list for an unknown code, so such a country has no publications
        // instead of failing.
        out = publications[code.str()];
    }
    ustring saveSelectedPublications(const ustring& code,
                                     std::vector<DBPublisherPublication>& list) override {
        if (!saveFailure.empty())
            throw std::runtime_error(saveFailure);
        saved.emplace_back(code.str(), list);
        const auto included = std::count_if(
            list.begin(), list.end(), [](const DBPublisherPublication& p) { return p.include; });
        // Tested first because an empty list also has included == size: it must give the empty
        // text, not ALL. Of 3 entries, 1 included gives SELECTED and 3 give ALL.
        if (included == 0)
            return ustring();
        return included == std::ptrdiff_t(list.size()) ? ustring("ALL") : ustring("SELECTED");
    }

    void storeCountryChoices(const std::vector<DBCountry>& list) override {
        if (!choicesFailure.empty())
            throw std::runtime_error(choicesFailure);
        storedChoices.push_back(list);
    }
    ustring lastSyncTime() override { return ustring(syncTime); }

    std::vector<DBCountry> countries;
    std::vector<std::vector<DBCountry>> storedChoices;
    std::string choicesFailure, syncTime;
    std::map<std::string, std::vector<DBPublisherPublication>> publications;
    std::vector<std::pair<std::string, std::vector<DBPublisherPublication>>> saved;
    std::string countriesFailure, publicationsFailure, saveFailure;
};

inline DBPublisherPublication publication(DBID id, const char* name, const char* publisher,
                                          bool include, const char* country = "DE") {
    DBPublisherPublication p;
    p.publicationID = id;
    p.publicationName = name;
    // Publication 3 gets publisher 300, so different publication ids have different publisher ids
    // even under one publisher name.
    p.publisherID = id * 100;
    p.publisherName = publisher;
    p.include = include;
    p.countryCode = country;
    return p;
}
