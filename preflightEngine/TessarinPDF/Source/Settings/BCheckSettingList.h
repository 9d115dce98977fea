// The check-settings list of a run: the engine's single entry to the check
// settings. Bound to the job's effective profile for the duration of an
// engine operation, it answers the resolved setting of any key together with
// facts derived from the job: its colour style, its process and working-space
// profiles, its destination colour, whether printer marks are requested and
// whether the settings contradict each other.
//
// A list belongs to one engine and is used by one thread; nothing is locked.
// Resolution never throws for missing data: a key without a description, or
// a list that is not bound, gives the empty record.
#pragma once

#include "Analyse/BColour.h"
#include "Settings/CheckSettingValues.h"
#include "Settings/StandardsHandler.h"
#include "datastruct/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/geom/UUnits.h"
#include "utils/string/ustring.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

class ProblemDescriptionTable;
class StandardsHandler;

class BCheckSettingList {
  public:
    BCheckSettingList();
    virtual ~BCheckSettingList();
    BCheckSettingList(const BCheckSettingList&) = delete;
    BCheckSettingList& operator=(const BCheckSettingList&) = delete;

    virtual CheckSettingValues getSetting(const ustring& key);
    // Only the destination with that "identifier" contributes.
    virtual CheckSettingValues getSettingFor(const ustring& key, const ustring& identifier);
    virtual ustring style() const { return mStyle; }

    bool isBound() const { return mProfile != nullptr; }
    // The bound effective profile's record; null when unbound.
    const umessage* boundProfile() const { return mProfile ? mProfile->record() : nullptr; }
    const WTicketT* profile() const { return mProfile; }
    const UUnits& units() const { return mUnits; }
    void setUnits(const UUnits& units) { mUnits.set_unit(units.unit()); }

    // The tables resolution reads; the engine's when not set (tests and
    // tools set their own).
    void setTables(const ProblemDescriptionTable* descriptions, const StandardsHandler* standards);
    // How resources are found (the profiles under Required/Profiles);
    // find_localised_resource unless set.
    void setResourceLocator(std::function<UFileSpecCore(const ustring&)> locate) {
        mLocate = std::move(locate);
    }
    const ProblemDescriptionTable& descriptions() const;
    const StandardsHandler& standards() const;

    // True when the first non-zero "printerMarkOffset" of the destinations
    // is positive.
    bool printerMarksRequested() const;

  protected:
    CheckSettingValues resolve(const ustring& key, const ustring& identifier);

    // The bound profile's destinations, read once per binding: the
    // positions of each "identifier" and whether printer marks are wanted.
    // Without it every setting asked for one destination read them all.
    struct DestinationIndex {
        bool built = false;
        bool printerMarks = false;
        std::map<ustring, std::vector<uint64_t>> positions;
    };
    const DestinationIndex& destinationIndex() const;
    mutable DestinationIndex mDestinationIndex;

    UUnits mUnits{UUnits::kMillimetres};
    const WTicketT* mProfile = nullptr;
    // The restrictions of the bound profile's check-settings profiles,
    // looked up once per binding.
    std::map<const umessage*, RestrictionSet> mRestrictions;
    ustring mStyle;
    const ProblemDescriptionTable* mDescriptions = nullptr;
    const StandardsHandler* mStandards = nullptr;
    std::function<UFileSpecCore(const ustring&)> mLocate;
};

// What is kept of one of the job's process profiles.
struct ICCProfileRecord {
    std::array<uint8_t, 16> profileID{};
    ustring description;
    ustring path;
    bool empty() const;
};

class ACheckSettingList : public BCheckSettingList {
  public:
    ACheckSettingList();
    ~ACheckSettingList() override;

    void attach(const WTicketT& profile);
    void attachForQuery(const WTicketT& profile);
    void detach();

    void setCustomICCProfilesFolder(const UFileSpecCore& folder) { mCustomFolder = folder; }
    const UFileSpecCore& customICCProfilesFolder() const { return mCustomFolder; }
    const BColour& destinationColour() const { return *mDestinationColour; }

    int getSeverity(const ustring& key);
    int classifyValue(const ustring& key, double value, double* outLimit);
    int classifyValueFor(const ustring& key, const ustring& identifier, double value,
                         double* outLimit);
    CheckSettingValues getParameter(const ustring& key, ustring& outText);
    CheckSettingValues getNoteAndWarnLimits(const ustring& key, double& outNote, double& outWarn);
    CheckSettingValues isSwitchOn(const ustring& key, bool& outFlag);

    // ICC profiles: the file of a name in the custom folder tree, the
    // resources or the system colour folder; the record of the job's process
    // profiles; the working-space profiles.
    UFileSpecCore findICCProfile(const ustring& name, const ustring& folderWord) const;
    void setUpICCProfiles();
    void getWorkingSpaceProfiles(ustring& rgbName, ustring& rgbPath, ustring& cmykName,
                                 ustring& cmykPath, ustring& grayName, ustring& grayPath);
    const ICCProfileRecord& getProcessProfile(bool& requested) const;
    const ICCProfileRecord& getCMYKProcessProfile(bool& requested, bool& processSwitch) const;
    const ICCProfileRecord& getGrayProcessProfile(bool& requested) const;

    void setUpDestinationColour();

    // Conflicts among the resolved settings; true when there is none. The
    // texts of the keys involved are added to the set.
    bool checkSettingConflicts(std::set<ustring>& texts);
    bool checkDescriptionConflicts(std::set<ustring>& texts);
    bool checkLimitConflicts(std::set<ustring>& texts);

  private:
    std::shared_ptr<BColour> mDestinationColour;
    UFileSpecCore mCustomFolder;
    ICCProfileRecord mProcessProfiles[2];
    bool mCMYKRequested = false;
    bool mGrayRequested = false;
    bool mProcessProfileSwitch = false;
};

// A list made for one destination's effective profile, which it keeps, with
// a cache of the keys it has resolved. Used by destination grouping.
class ACheckSettingListCached : public ACheckSettingList {
  public:
    // Takes the units, tables and custom ICC folder of the engine's list and
    // attaches to the profile when it has a record.
    ACheckSettingListCached(const WEffectiveProfileT& profile, const ACheckSettingList& engineList);
    ~ACheckSettingListCached() override;

    CheckSettingValues getSetting(const ustring& key) override;
    size_t cachedCount() const { return mCache.size(); }

  private:
    WEffectiveProfileT mOwnProfile;
    std::map<ustring, CheckSettingValues> mCache;
};
