// The standards the program ships as check-settings profiles (PDF levels,
// PDF/X, named standards and colour styles) and the GWG groups of ICC
// profiles. Loaded once at engine start-up, before any engine call, and only
// read afterwards, from any thread, without a lock. Lookups hand out the
// loaded records shared and read-only, never copied per look-up.
#pragma once

#include "Settings/WCheckProfile.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

// The three restriction records of one profile, each shared or null.
struct RestrictionSet {
    std::shared_ptr<const umessage> standard;
    std::shared_ptr<const umessage> pdfx;
    std::shared_ptr<const umessage> pdfLevel;
};

class StandardsHandler {
  public:
    using ProfileID = std::array<uint8_t, 16>;
    // Finds a resource by its relative path; an empty path when absent.
    using ResourceLocator = std::function<UFileSpecCore(const ustring&)>;

    // The process-wide handler that the engine start-up loads.
    static StandardsHandler& instance();

    // Fills both tables from the program's resources.
    void load();
    // The same with another way of finding the resources (tests).
    void load(const ResourceLocator& locate);

    // The standard, PDF/X and PDF-level restrictions a profile names; each
    // output is set only when found.
    void getStandardRestrictions(const WCheckProfile& profile, RestrictionSet& out) const;
    // The restrictions of a record the handler loaded, worked out once at
    // load; null for any other record.
    const RestrictionSet* loadedRestrictions(const umessage* record) const;
    // The colour style's profile; an empty view for an empty style, and an
    // ERROR line for a style without one.
    WCheckProfile getStyleRestrictions(const ustring& style) const;
    // The standard of folder/normalizeName(name); an empty view when absent.
    WCheckProfile getStandard(const ustring& folder, const ustring& name) const;
    // False only when the group is known and the ID is not in it.
    bool isGWGProfile(const ustring& group, const ProfileID& id) const;

    // The text without '/', ':', '.', ' ' and '_' (case kept).
    static ustring normalizeName(const ustring& text);

    size_t standardCount() const { return mStandards.size(); }
    const std::vector<std::pair<ustring, std::shared_ptr<umessage>>>& standards() const {
        return mStandards;
    }
    const std::map<ustring, std::set<ProfileID>>& gwgProfiles() const { return mGWGProfiles; }

  private:
    std::shared_ptr<const umessage> findStandard(const ustring& key) const;
    void loadGWGGroups(const ResourceLocator& locate);
    void loadFolder(const ResourceLocator& locate, const char* folderWord);

    std::vector<std::pair<ustring, std::shared_ptr<umessage>>> mStandards;
    std::map<ustring, std::set<ProfileID>> mGWGProfiles;
    std::map<const umessage*, RestrictionSet> mLoadedRestrictions;
};

// A profile name that may be looked up in a folder: not empty, no '/', no
// '\', no NUL and no "..". Names come from settings, tickets, server data and
// shipped files, and must never reach outside the folders searched.
bool IsPlainProfileName(const ustring& name);
