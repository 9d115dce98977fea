/*
 * Flattens the whole tree of restrictions into one list during construction; Next then only moves
 * an index over it.
 */
#include "Checks/CheckSettingWalk.h"

#include <algorithm>

CheckSettingWalk::CheckSettingWalk(const WCheckProfile& inProfile) {
    std::vector<const umessage*> path;
    Collect(inProfile, 0, path);
}

void CheckSettingWalk::Collect(const WCheckProfile& inProfile, int inDepth,
                               std::vector<const umessage*>& ioPath) {
    // The profile itself is depth 0, so depth 32 is still walked and 33 is not.
    if (inProfile.empty() || inDepth > kMaxDepth)
        return;
    const umessage* record = inProfile.profile();
    // Only the profiles on the way down are remembered: the same
    // restriction may well stand beside itself, but never inside itself.
    if (std::find(ioPath.begin(), ioPath.end(), record) != ioPath.end())
        return;
    for (const ustring& key : inProfile.checkKeys())
        mPairs.emplace_back(key, inProfile.getSetting(key));
    ioPath.push_back(record);
    const uint64_t count = inProfile.restrictionCount();
    for (uint64_t i = 0; i < count; ++i)
        Collect(inProfile.restrictionAt(i), inDepth + 1, ioPath);
    // Taking the record off again lets a sibling restriction repeat it.
    ioPath.pop_back();
}

bool CheckSettingWalk::Next() {
    // The first call does not advance, or the first pair would be skipped. Two pairs answer true,
    // true, false.
    if (!mStarted) {
        mStarted = true;
        return !mPairs.empty();
    }
    if (mPosition >= mPairs.size())
        return false;
    ++mPosition;
    return mPosition < mPairs.size();
}
