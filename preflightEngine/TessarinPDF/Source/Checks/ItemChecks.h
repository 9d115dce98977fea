// What the page-item walk and its per-item checks share: the six text-size
// settings of a run with the smallest text size judged against each, and
// the classification of a measured value that also names the limit crossed.
#pragma once

#include "Settings/CheckSettingValues.h"

#include <limits>

class ACheckSettingList;
class AJobChecker;
class BPageItem;
class ustring;

// The level (1 to 4) of the value against the setting, with the run's units
// and descriptions; 1 for an absent setting. outLimit receives the limit to
// report: the one the classification names, else the crossed level's own.
int ClassifyItemValue(ACheckSettingList& ioSettings, const CheckSettingValues& inSetting,
                      double inValue, double& outLimit);
// A limit as a whole number for a problem text, truncated toward zero.
ustring WholeLimit(double inValue);
// The white and grey overprint facts of an item under the keys of its kind;
// true when the white one was recorded.
bool ReportWhiteAndGreyOverprint(AJobChecker& ioChecker, BPageItem& ioItem,
                                 const ustring& inWhiteKey, const ustring& inGreyKey);
// Light overprint: how far the item's light-overprint value stays below
// full (0.999) in percent, against the setting.
void ReportLightOverprint(AJobChecker& ioChecker, ACheckSettingList& ioSettings, BPageItem& ioItem,
                          const ustring& inKey, const CheckSettingValues& inSetting);

struct TextSizeChecks {
    enum Index { kSolid, kScreened, kSeparated, kOnePlate, kTwoPlate, kWhite, kCount };

    CheckSettingValues settings[kCount];
    double minimum[kCount] = {
        std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};

    bool AllAbsent() const {
        for (const CheckSettingValues& each : settings)
            if (!each.empty())
                return false;
        return true;
    }
};
