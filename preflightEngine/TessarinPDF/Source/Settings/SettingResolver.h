// The resolution of one check's setting for one run: the job's profile, the
// destinations' profiles, the colour style's profile, the restriction
// profiles each profile names (standard, PDF/X, PDF level) and a few fixed
// rules for box and printer-mark checks combine into one CheckSettingValues
// whose sources say which profiles contributed. Made afresh per resolution.
#pragma once

#include "Settings/CheckSettingValues.h"
#include "Settings/ProblemDescriptionTable.h"
#include "Settings/StandardsHandler.h"
#include "Settings/WCheckProfile.h"
#include "datastruct/TicketRecord.h"

#include <map>
#include <vector>

// The restrictions of the job's and destinations' profiles, kept by the
// settings list while it is bound to one effective profile.
using RestrictionCache = std::map<const umessage*, RestrictionSet>;

class SettingResolver {
  public:
    // Restriction profiles may name further restriction profiles; a chain
    // deeper than this is cut (one ERROR of its own), as is one that comes
    // back to a profile being read (one ERROR).
    static constexpr int kMaxRestrictionDepth = 8;

    SettingResolver(const ProblemDescriptionTable& descriptions, const StandardsHandler& standards,
                    const ustring& style, bool printerMarksRequested, const WTicketT* profile,
                    RestrictionCache* cache = nullptr);

    // With an identifier, only the destinations of that identifier count;
    // inPositions, when given, lists their positions so that the others need
    // not be read.
    CheckSettingValues resolve(const ustring& key, const ustring& identifier,
                               const std::vector<uint64_t>* inPositions = nullptr);
    CheckSettingValues readFromProfile(const ustring& key, const ProblemDescription& description,
                                       const WCheckProfile& profile, bool restrictionFlag,
                                       const SettingSource& origin);
    CheckSettingValues readWildcard(const ustring& key, const ProblemDescription& description,
                                    const WCheckProfile& profile) const;
    bool governingFix(const ustring& governingKey);
    static CheckSettingValues combine(const ProblemDescription& description,
                                      const CheckSettingValues& a, const CheckSettingValues& b,
                                      bool restriction);

  private:
    const RestrictionSet& restrictionsOf(const WCheckProfile& profile);

    const ProblemDescriptionTable& mDescriptions;
    const StandardsHandler& mStandards;
    ustring mStyle;
    bool mPrinterMarksRequested;
    const WTicketT* mProfile;
    RestrictionCache* mCache;
    RestrictionSet mScratch;
    int32_t mStandardFix = -1;
    int32_t mPdfxFix = -1;
    int32_t mPdfVersionFix = -1;
    // The restriction records being read, innermost last.
    std::vector<const umessage*> mInProgress;
    bool mCycleReported = false;
    bool mDepthReported = false;
};
