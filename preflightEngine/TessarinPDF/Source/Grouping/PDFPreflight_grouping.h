// The compatibility rules of destination grouping: one record per
// destination and rule, made afresh for every comparison. A refusal is
// logged at INFO with the rule's name as the function name.
#pragma once

#include "Settings/BCheckSettingList.h"
#include "Settings/ProblemDescriptionTable.h"
#include "utils/record/umessage.h"

#include <memory>
#include <utility>
#include <vector>

// Tolerance of every length comparison of the grouping, in points.
inline constexpr double kGroupingTolerance = 1.0 / 64.0;

class GroupDestination {
  public:
    explicit GroupDestination(const umessage& destination);
    bool canGroup(const GroupDestination& other) const;

  private:
    ustring mStyle;
    double mMarksSize = 0;
    double mMarksOffset = 0;
    double mWidth = 0;
    double mDepth = 0;
    bool mHasBleed = false;
    double mBleed[4] = {0, 0, 0, 0};
    bool mTwoFiles = false;
};

// The interval of sizes a destination accepts: its width (Horizontal = 1) or
// depth (0), lowered by twice its float when the float setting has a limit.
template <int Horizontal> class GroupFloatSize {
  public:
    GroupFloatSize(const umessage& destination, ACheckSettingList* settings);
    virtual ~GroupFloatSize() = default;
    // Narrows this interval to the common part on success.
    virtual bool canGroup(const GroupFloatSize& other);
    double low() const { return mLow; }
    double high() const { return mHigh; }

  private:
    double mLow = 0;
    double mHigh = 0;
};

class GroupSettings {
  public:
    struct Entry {
        ustring key;
        CheckSettingValues setting;
        const std::vector<ustring>* conflicting;
    };
    GroupSettings(ACheckSettingList* settings, const ProblemDescriptionTable& table);
    bool canGroup(const GroupSettings& other) const;

  private:
    ACheckSettingList* mSettings;
    std::vector<Entry> mEntries;
};

// The destination's "width" or "depth"; 0 when absent.
double DestinationLength(const umessage& destination, const char* field);

// Groups the destinations of the tickets (one per destination, each a copy
// of the job's ticket holding only that destination).
void GroupDestinations(const std::vector<WTicketT>& tickets, const ACheckSettingList& engineList,
                       std::vector<std::vector<int>>& groups);
