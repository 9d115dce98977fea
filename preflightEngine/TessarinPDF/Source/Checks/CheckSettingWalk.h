// CheckSettingWalk: every check setting of a check-settings profile, as
// pairs of check identifier and setting: first the profile's own "checks"
// in the order the profile lists them, then, depth first, those of each of
// its "restrictions" in index order. The standards check walks a profile
// this way.
//
// A restriction nested deeper than kMaxDepth, or one that contains itself,
// is not walked.
#pragma once

#include "Settings/WCheckProfile.h"
#include "utils/string/ustring.h"

#include <cstddef>
#include <utility>
#include <vector>

class CheckSettingWalk {
  public:
    static constexpr int kMaxDepth = 32;

    explicit CheckSettingWalk(const WCheckProfile& inProfile);

    // The first call answers whether there is any pair; each later call
    // moves to the next pair and answers whether there is one.
    bool Next();
    // The pair at the position; only after Next answered true.
    const ustring& Key() const { return mPairs[mPosition].first; }
    const WCheckSetting& Setting() const { return mPairs[mPosition].second; }
    size_t Size() const { return mPairs.size(); }

  private:
    void Collect(const WCheckProfile& inProfile, int inDepth, std::vector<const umessage*>& ioPath);

    bool mStarted = false;
    std::vector<std::pair<ustring, WCheckSetting>> mPairs;
    size_t mPosition = 0;
};
