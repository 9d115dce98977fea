/*
 * Makes the plan's colour profiles on demand: four accessors pair a cache slot with its path, and
 * one shared routine decides whether the file is read.
 */
#include "Fixing/FixPlan.h"

#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"

const UICCUtils::ProfilePtr& FixPlan::Cached(CachedProfile& ioSlot, const UFileSpecCore& inPath) {
    // A slot filled during planning has a profile although tried is still false, so both are
    // tested.
    if (ioSlot.profile != nullptr || ioSlot.tried)
        return ioSlot.profile;
    // Set before the path is looked at, so an invalid path counts as tried too; a path assigned
    // after that is not read until reset().
    ioSlot.tried = true;
    if (inPath.is_valid()) {
        ++mProfileFilesRead;
        ioSlot.profile = UICCUtils::CreateProfileFromFile(inPath.path().str());
    }
    return ioSlot.profile;
}

const UICCUtils::ProfilePtr& FixPlan::cmykWorkingSpaceProfile() {
    return Cached(mCMYKWorkingSpace, cmykWorkingSpacePath);
}

const UICCUtils::ProfilePtr& FixPlan::grayWorkingSpaceProfile() {
    return Cached(mGrayWorkingSpace, grayWorkingSpacePath);
}

const UICCUtils::ProfilePtr& FixPlan::rgbWorkingSpaceProfile() {
    return Cached(mRGBWorkingSpace, rgbWorkingSpacePath);
}

const UICCUtils::ProfilePtr& FixPlan::processProfile() {
    return Cached(mProcess, processProfilePath);
}
