/*
 * Sets up a finding's record from its check's details and gathers the objects it concerns as
 * clones of its own.
 */
#include "Checks/ProblemRecord.h"

ProblemRecord::ProblemRecord(const ustring& key, const ProblemDetails& details,
                             const std::vector<SettingSource>& sources,
                             const ProblemDescription& description)
    : mKey(key), mSources(sources), mDetails(details), mNoFix(details.noFix),
      mDescription(description) {
    // The record keeps noFix beside the details, not in them.
    mDetails.noFix = false;
}

void ProblemRecord::AddObject(const any_ptr::AbstractPtrHolder& holder) {
    const ObjectKey key = KeyOf(holder);
    // Looking the key up first spares cloning an object already held.
    if (mObjects.find(key) == mObjects.end())
        mObjects.emplace(key, holder.clone());
}
