// The resource census: records, counting one use, map selection.
#include "Gfx/Gfx_Core/LPdfResourceInfo.h"

#include "utils/log/Logger.h"

// Keeps the census records and finds the map that holds them. A use is filed first by colour
// environment, then by the resource dictionary it came through, while uses with an empty key go
// into one plain counter. Both map lookups share a single selection routine, so a new type or kind
// is added in one place.
std::optional<std::string> GetResourceKeyByType(uint32_t inType) {
    // The order must follow the kPdfRes values: 3 gives "Pattern", 6 gives "XObject", 7 gives
    // nothing.
    static const char* kKeys[] = {"ColorSpace", "ExtGState", "Font",   "Pattern",
                                  "Properties", "Shading",   "XObject"};
    if (inType < 7)
        return std::string(kKeys[inType]);
    return std::nullopt;
}

SPdfResourceInfoBase::SPdfResourceInfoBase(uint32_t inType, uint32_t inKind,
                                           const std::string& inKey, const std::string& inResources)
    : mType(inType), mKind(inKind) {
    AddUse(inKey, inResources);
}

void SPdfResourceInfoBase::AddUse(const std::string& inKey, const std::string& inResources,
                                  uint64_t inCount) {
    // Plain uses keep no dictionary description; inResources is dropped here.
    if (inKey.empty()) {
        mNoDefaultCSCount += inCount;
        return;
    }
    std::unique_ptr<SPdfDefaultCSInfo>& info = mDefaultColorSpaceMap[inKey];
    if (!info) {
        info = std::make_unique<SPdfDefaultCSInfo>();
        info->mDefaultCSDesc = inKey;
    }
    // A missing counter starts at 0, so counts of 1 and then 2 under the same pair give 3.
    info->mResourceCountMap[inResources] += inCount;
}

LPdfResourceInfo::RefMap& LPdfResourceInfo::GetMapByType(uint32_t inType, uint32_t inKind) {
    return const_cast<RefMap&>(GetConstMapByType(inType, inKind));
}

const LPdfResourceInfo::RefMap& LPdfResourceInfo::GetConstMapByType(uint32_t inType,
                                                                    uint32_t inKind) const {
    if (inType == kPdfResPattern && inKind == 1)
        return mTilingPatternMap;
    if (inType == kPdfResPattern && inKind == 2)
        return mShPatternMap;
    // The kind is ignored for shadings, unlike for patterns and XObjects.
    if (inType == kPdfResShading)
        return mShadingMap;
    if (inType == kPdfResXObject && inKind == kPdfXObjectForm)
        return mFormMap;
    if (inType == kPdfResXObject && inKind == kPdfXObjectImage)
        return mImageMap;
    TS_LOG_WARN("LPdfResourceInfo::GetMapByType") << "Unknown Map type";
    return mFormMap;
}

void LPdfResourceInfo::Clear() {
    mFormMap.clear();
    mImageMap.clear();
    mShadingMap.clear();
    mTilingPatternMap.clear();
    mShPatternMap.clear();
    mInlineShadingMap.clear();
    mInlineShPatternMap.clear();
    mSkipped.clear();
}
