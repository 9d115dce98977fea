/*
 * Sorts tickets into groups whose destinations can share one output, as lists of ticket indexes.
 * GroupDestinations starts with one group of all tickets and runs up to four passes over it:
 * destination properties, width, depth, then check settings. A pass can split groups but not merge
 * them, and the later ones are skipped once each ticket stands alone. In every pass firstFit
 * builds a record per ticket and asks its canGroup about the members of a group. The size records
 * change while they are asked, so the order of tickets affects the result.
 */
#include "Grouping/PDFPreflight_grouping.h"

#include "PDFPreflight.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

// A ticket without a destination is treated as having an empty one, so callers can dereference the
// result unchecked.
std::shared_ptr<umessage> firstDestination(const WTicketT& ticket) {
    std::shared_ptr<umessage> destination = ticket.destination(0);
    return destination ? destination : std::make_shared<umessage>();
}

double numberOr0(const umessage& record, const char* field, uint64_t index = 0) {
    double value = 0;
    record.get_double(field, index, value);
    return value;
}

using Lists = std::vector<std::shared_ptr<ACheckSettingListCached>>;

// First fit: each index joins the first group whose every member accepts it.
// The candidate's record is made once: a size record narrows its interval
// with every member that accepts it, and what it learned in groups that
// refused it stays with it.
template <class MakeRecord>
std::vector<std::vector<int>> firstFit(const std::vector<int>& group, MakeRecord make) {
    std::vector<std::vector<int>> out;
    for (int index : group) {
        auto candidate = make(index);
        bool placed = false;
        for (auto& target : out) {
            bool accepted = true;
            // The member's record is built anew for each comparison, so it carries its full
            // interval; the narrowing collects in the candidate alone. Comparing with all members
            // matters because acceptance is not transitive: an empty style accepts both "A" and
            // "B", which refuse each other.
            for (int member : target)
                if (!candidate.canGroup(make(member))) {
                    accepted = false;
                    break;
                }
            if (accepted) {
                target.push_back(index);
                placed = true;
                break;
            }
        }
        if (!placed)
            out.push_back({index});
    }
    return out;
}

// Splits go to a separate vector because the loop is still reading groups; their order follows
// that of the groups they came from.
template <class Pass> void runPass(std::vector<std::vector<int>>& groups, Pass pass) {
    std::vector<std::vector<int>> next;
    for (const auto& group : groups)
        for (auto& split : pass(group))
            next.push_back(std::move(split));
    groups = std::move(next);
}

} // namespace

double DestinationLength(const umessage& destination, const char* field) {
    return numberOr0(destination, field);
}

GroupDestination::GroupDestination(const umessage& d)
    : mStyle(d.string_value("style")), mMarksSize(numberOr0(d, "printerMarkSize")),
      mMarksOffset(numberOr0(d, "printerMarkOffset")), mWidth(numberOr0(d, "width")),
      mDepth(numberOr0(d, "depth")) {
    for (int i = 0; i < 4; ++i) {
        mBleed[i] = numberOr0(d, "bleed", static_cast<uint64_t>(i));
        mHasBleed = mHasBleed || mBleed[i] != 0;
    }
    bool twoFiles = false;
    mTwoFiles = d.get_bool("requires2DPSFiles", 0, twoFiles) && twoFiles;
}

bool GroupDestination::canGroup(const GroupDestination& m) const {
    auto refuse = [](const char* why) {
        TS_LOG_INFO("GroupDestination::canGroup") << why;
        return false;
    };
    auto differ = [](double a, double b) { return std::fabs(a - b) > kGroupingTolerance; };
    // An empty style conflicts with nothing; two styles must both be given to clash.
    if (!mStyle.empty() && !m.mStyle.empty() && mStyle != m.mStyle)
        return refuse("style conflict");
    if (differ(mMarksSize, m.mMarksSize) || differ(mMarksOffset, m.mMarksOffset))
        return refuse("marks conflict");
    if (mHasBleed != m.mHasBleed)
        return refuse("bleed conflict");
    if (mTwoFiles != m.mTwoFiles)
        return refuse("requires 2 DPS files conflict");
    // With neither bleed nor marks, the trim size is not compared here; differing sizes are left
    // to the GroupFloatSize passes, which allow for float.
    if (!mHasBleed && !(mMarksSize > 0))
        return true;
    if (differ(mWidth, m.mWidth) || differ(mDepth, m.mDepth))
        return refuse("trim size conflict");
    if (mHasBleed) {
        bool same = true;
        for (int i = 0; i < 4; ++i)
            same = same && !differ(mBleed[i], m.mBleed[i]);
        if (same)
            return true;
    }
    return refuse("bleed size conflict");
}

// The record is the interval of sizes the destination can take, for width and FloatLR when
// Horizontal is 1, for depth and FloatTB when it is 0. Without settings or a limit the interval is
// the single point size.
template <int Horizontal>
GroupFloatSize<Horizontal>::GroupFloatSize(const umessage& destination,
                                           ACheckSettingList* settings) {
    double size = numberOr0(destination, Horizontal ? "width" : "depth");
    mLow = mHigh = size;
    if (settings == nullptr)
        return;
    CheckSettingValues floatSetting = settings->getSetting(Horizontal ? "FloatLR" : "FloatTB");
    int level = 0;
    double t = 0;
    if (!floatSetting.empty())
        floatSetting.strictestLimit(level, t);
    // The limit t counts on both sides, so size 100 with t 3 gives 94 to 100; size 5 with t 3
    // would give -1 and is held at 0.
    if (level > 0)
        mLow = std::max(size - 2 * t, 0.0);
}

// Accepts when the two intervals meet, then shrinks this one to the common part, so that a later
// member must fit what earlier ones left. For example, 91 to 97 against 94 to 100 becomes 94 to
// 97. The other record is not changed, and bounds that differ by no more than the tolerance stay
// as they are.
template <int Horizontal> bool GroupFloatSize<Horizontal>::canGroup(const GroupFloatSize& o) {
    if (std::max(mLow, o.mLow) <= std::min(mHigh, o.mHigh) + kGroupingTolerance) {
        if (o.mHigh < mHigh - kGroupingTolerance)
            mHigh = o.mHigh;
        if (o.mLow > mLow + kGroupingTolerance)
            mLow = o.mLow;
        return true;
    }
    TS_LOG_INFO(Horizontal ? "GroupFloatSize<1>::canGroup" : "GroupFloatSize<0>::canGroup")
        << "size conflict";
    return false;
}

// The template members are defined in this source file, so both directions are instantiated here
// for other files to link against.
template class GroupFloatSize<0>;
template class GroupFloatSize<1>;

GroupSettings::GroupSettings(ACheckSettingList* settings, const ProblemDescriptionTable& table)
    : mSettings(settings) {
    if (mSettings == nullptr)
        return;
    for (const auto& [key, conflicting] : table.conflictIndex()) {
        CheckSettingValues setting = mSettings->getSetting(key);
        // The entry points at the table's list of conflicting keys instead of copying it, so the
        // table must outlive the record.
        if (!setting.empty())
            mEntries.push_back({key, std::move(setting), &conflicting});
    }
}

bool GroupSettings::canGroup(const GroupSettings& m) const {
    if (mSettings == nullptr || m.mSettings == nullptr) {
        if (mSettings == nullptr && m.mSettings == nullptr)
            return true;
        TS_LOG_INFO("GroupSettings::canGroup") << "Conflict with settings";
        return false;
    }
    // Just the settings present on this side are walked, each against the keys the table lists as
    // conflicting with it; a key the other side has not set cannot conflict.
    for (const Entry& entry : mEntries)
        for (const ustring& f : *entry.conflicting) {
            CheckSettingValues theirs = m.mSettings->getSetting(f);
            if (!theirs.empty() && entry.setting.conflictsWith(mSettings->descriptions(), theirs)) {
                TS_LOG_INFO("GroupSettings::canGroup")
                    << "Conflict with settings '" << entry.key << "' and '" << f << "'";
                return false;
            }
        }
    // The version and the process profile below are compared by value, outside the conflict table;
    // a side that has none agrees with any.
    CheckSettingValues a = mSettings->getSetting("Setting_PDFXVersion");
    CheckSettingValues b = m.mSettings->getSetting("Setting_PDFXVersion");
    if (!a.empty() && !b.empty() && a.hasParameter(0) && b.hasParameter(0) &&
        a.parameters[0] != b.parameters[0]) {
        TS_LOG_INFO("GroupSettings::canGroup")
            << "PDFXVersion conflict '" << a.parameters[0] << "' and '" << b.parameters[0] << "'";
        return false;
    }
    bool requested = false;
    const ICCProfileRecord& pa = mSettings->getProcessProfile(requested);
    const ICCProfileRecord& pb = m.mSettings->getProcessProfile(requested);
    if (!pa.empty() && !pb.empty() && pa.profileID != pb.profileID) {
        TS_LOG_INFO("GroupSettings::canGroup") << "ICC profile conflict";
        return false;
    }
    return true;
}

// With no tickets, the first pass turns the single empty group into no groups, and the function
// returns with an empty result.
void GroupDestinations(const std::vector<WTicketT>& tickets, const ACheckSettingList& engineList,
                       std::vector<std::vector<int>>& groups) {
    groups.clear();
    const int n = static_cast<int>(tickets.size());
    std::vector<int> all(n);
    for (int i = 0; i < n; ++i)
        all[i] = i;
    groups.push_back(all);
    if (n == 1)
        return;
    runPass(groups, [&](const std::vector<int>& group) {
        return firstFit(group,
                        [&](int i) { return GroupDestination(*firstDestination(tickets[i])); });
    });
    if (static_cast<int>(groups.size()) == n)
        return;
    // One list per ticket serves the size and settings passes. The records take plain pointers
    // from it, so it has to live until the last pass ends.
    Lists lists(n);
    for (int i = 0; i < n; ++i)
        lists[i] = std::make_shared<ACheckSettingListCached>(
            WEffectiveProfileT(tickets[i].message()), engineList);
    auto sortBy = [&](const char* field) {
        for (auto& group : groups)
            std::stable_sort(group.begin(), group.end(), [&](int a, int b) {
                // Largest first, equal sizes by ticket index. The comparison is exact because a
                // tolerance would break the strict weak ordering that stable_sort requires.
                double la = DestinationLength(*firstDestination(tickets[a]), field);
                double lb = DestinationLength(*firstDestination(tickets[b]), field);
                return la != lb ? la > lb : a < b;
            });
    };
    // Widths 92, 100 and 97 for tickets 0, 1 and 2 are taken as 100, 97, 92. With a limit of 3
    // each, 97 joins 100, but 92 reaches up to 92 while 100 goes down to 94, so, tolerance aside,
    // the groups are {1, 2} and {0}.
    sortBy("width");
    // The direction arrives as an integral_constant so that its value can be read from the type
    // and used as a template argument.
    auto sizes = [&](auto horizontal) {
        constexpr int kHorizontal = decltype(horizontal)::value;
        return [&](const std::vector<int>& group) {
            return firstFit(group, [&](int i) {
                return GroupFloatSize<kHorizontal>(*firstDestination(tickets[i]), lists[i].get());
            });
        };
    };
    runPass(groups, sizes(std::integral_constant<int, 1>()));
    if (static_cast<int>(groups.size()) != n) {
        // Sorting works inside each group, so the split by width stands while its members are put
        // in a new order for the depth pass.
        sortBy("depth");
        runPass(groups, sizes(std::integral_constant<int, 0>()));
    }
    if (static_cast<int>(groups.size()) != n) {
        const ProblemDescriptionTable& table = engineList.descriptions();
        runPass(groups, [&](const std::vector<int>& group) {
            return firstFit(group, [&](int i) { return GroupSettings(lists[i].get(), table); });
        });
    }
}

void PDFPreflight::groupDestinations(const std::vector<WTicketT>& tickets,
                                     std::vector<std::vector<int>>& groups) {
    GroupDestinations(tickets, mSettings, groups);
}
