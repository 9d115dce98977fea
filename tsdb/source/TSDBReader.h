// TSDBReader: the read side of the local database. Every lookup answers the
// empty result of its kind (empty list, empty optional, empty pointer, the
// default user) when nothing matches or no database is open. Lookup values
// are bound parameters, so a code holding quotes or SQL is simply not found.
#pragma once

#include "tsdb/source/ColourProfileInstaller.h"
#include "tsdb/source/DBRecords.h"
#include "utils/system/Optional.h"

#include <memory>
#include <vector>

class TSDBAccess;
class SQLDB;
class umessage;

class TSDBReader {
  public:
    explicit TSDBReader(std::weak_ptr<TSDBAccess> access) : m_access(std::move(access)) {}
    ~TSDBReader();
    TSDBReader(const TSDBReader&) = delete;
    TSDBReader& operator=(const TSDBReader&) = delete;

    DBUser getUser();
    tsu::optional<DBColourProfile> getColourProfile(DBID profileID);
    tsu::optional<DBPublisher> getPublisherByCode(const ustring& code);
    tsu::optional<DBPublisher> getPublisherByID(DBID publisherID);
    tsu::optional<DBPublication> publicationById(DBID publicationID);
    tsu::optional<DBPublication> getPublicationByCode(DBID publisherID, const ustring& code);
    tsu::optional<DBSection> getSectionByCode(DBID publicationID, const ustring& code);
    // With the mechanical spec's style codes.
    tsu::optional<DBMechSpec> getMechSpec(DBID mechSpecID);
    // By column count; with 0 columns, by name.
    tsu::optional<DBSize> getSize(DBID mechSpecID, int32_t columns, const ustring& name);
    tsu::optional<DBStyle> getStyle(DBID mechSpecID, int32_t style);
    // The publisher's colour, else one of the process colours "cyan",
    // "magenta", "yellow".
    tsu::optional<DBColour> getColour(DBID publisherID, const ustring& name);

    // The publisher's colours followed by the three process colours.
    std::vector<DBColour> getColours(DBID publisherID);
    void getChosenCountries(std::vector<std::shared_ptr<DBCountry>>& out);
    // Every country for no codes, else the country of each code in order.
    void getCountries(const std::vector<ustring>& codes,
                      std::vector<std::shared_ptr<DBCountry>>& out);
    void getPublishers(const std::vector<ustring>& countryCodes,
                       std::vector<std::shared_ptr<DBPublisherBasic>>& out);
    // Appended to out; every country for "" or "*".
    void getPublicationsOfCountry(const ustring& countryCode,
                                  std::vector<std::shared_ptr<DBPublisherPublication>>& out);
    void getPublicationsOfPublisher(DBID publisherID,
                                    std::vector<std::shared_ptr<DBPublisherPublication>>& out);
    void sectionsOfPublication(DBID publicationID,
                               std::vector<std::shared_ptr<DBSectionBasic>>& out);
    void sizesOfMechSpec(DBID mechSpecID, std::vector<std::shared_ptr<DBSize>>& out);
    void stylesOfMechSpec(DBID mechSpecID, std::vector<std::shared_ptr<DBStyle>>& out);

    // The spec's check settings with its colour profiles; empty without a
    // database.
    std::shared_ptr<umessage> getMechSpecSettings(const DBMechSpec& spec);
    // The settings of the section's mechanical spec; empty when any step of
    // publisher, publication, section and spec finds nothing.
    std::shared_ptr<umessage> getDestinationSettings(const ustring& publisherCode,
                                                     const ustring& publicationCode,
                                                     const ustring& sectionCode);

    // Two values of one settings entry made one (see DBSettingsBlob.h).
    static umessage mergeSettingEntries(const umessage& first, const umessage& second);

    // Keeps one consistent view of the database for the lookups made while
    // the answer lives; they then do not each take and release the file's
    // lock. For a short series of lookups only (writers wait meanwhile).
    // Empty without a database.
    std::shared_ptr<void> holdView();

    bool profilesPending();
    // Installs the colour profiles once per opened copy (see
    // ColourProfileInstaller.h); the result of the installation, or a
    // successful empty result when nothing was pending.
    ProfileInstallResult installProfilesIfPending(const UFileSpecCore& dataFolder);

  private:
    struct Session; // the access held for one lookup
    std::weak_ptr<TSDBAccess> m_access;
};
