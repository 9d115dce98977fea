// UICCUtils links over Little CMS.
#include "Resource/Color/Color_Utility/UPdfICCLink.h"

#include "Resource/Color/Color_Utility/UICCProfileInternal.h"

#include <algorithm>
#include <bit>
#include <map>
#include <utility>

namespace UICCUtils {

namespace {

// The engine's format of a layout; 0 when it is not carried.
cmsUInt32Number FormatOf(const SampleLayout& inLayout) {
    const bool deep = inLayout.mBits == 16;
    // Other depths have no format, which IsCarriedLayout and Convert both read as not carried.
    if (inLayout.mBits != 8 && !deep)
        return 0;
    cmsUInt32Number format = 0;
    switch (inLayout.mSignature) {
    case cmsSigCmykData:
        format = deep ? TYPE_CMYK_16 : TYPE_CMYK_8;
        break;
    case cmsSigGrayData:
        format = deep ? TYPE_GRAY_16 : TYPE_GRAY_8;
        break;
    case cmsSigRgbData:
        format = deep ? TYPE_RGB_16 : TYPE_RGB_8;
        break;
    case cmsSigLabData:
        format = deep ? TYPE_Lab_16 : TYPE_Lab_8;
        break;
    case cmsSigXYZData:
        format = deep ? TYPE_XYZ_16 : 0;
        break;
    default:
        break;
    }
    // The swap flag is needed only where host order differs from high byte first. For 8-bit
    // samples mBigEndian changes nothing, so both settings share one format and one transform.
    if (format != 0 && deep && inLayout.mBigEndian && std::endian::native == std::endian::little)
        format |= ENDIAN16_SH(1);
    return format;
}

} // namespace

int32_t ChannelsOf(uint32_t inSignature) {
    switch (inSignature) {
    case cmsSigGrayData:
        return 1;
    case cmsSigRgbData:
    case cmsSigLabData:
    case cmsSigXYZData:
        return 3;
    case cmsSigCmykData:
        return 4;
    default:
        return 0;
    }
}

bool IsCarriedLayout(const SampleLayout& inLayout) {
    return FormatOf(inLayout) != 0;
}

struct ICCLink::Transforms {
    // Keyed by source and destination format, in that order. The map owns the engine handles,
    // which do not free themselves, hence the destructor.
    std::map<std::pair<cmsUInt32Number, cmsUInt32Number>, cmsHTRANSFORM> mByFormats;
    ~Transforms() {
        for (auto& entry : mByFormats)
            cmsDeleteTransform(entry.second);
    }
};

ICCLink::ICCLink(ProfilePtr inFrom, ProfilePtr inTo, int32_t inIntent,
                 bool inBlackPointCompensation)
    : mFrom(std::move(inFrom)), mTo(std::move(inTo)), mIntent(std::max(inIntent, 0)),
      mBlackPointCompensation(inBlackPointCompensation),
      mTransforms(std::make_unique<Transforms>()) {}

// Defined here because Transforms is a complete type only in this file.
ICCLink::~ICCLink() = default;

bool ICCLink::CanLink() {
    const SampleLayout from{GetProfileColorSpace(mFrom), 16, false};
    const SampleLayout to{GetProfileColorSpace(mTo), 16, false};
    // A zero count makes the transform but reads no samples, so null pointers will do.
    return Convert(from, nullptr, to, nullptr, 0);
}

bool ICCLink::Convert(const SampleLayout& inFrom, const void* inSource, const SampleLayout& inTo,
                      void* outDest, uint32_t inCount) {
    const cmsUInt32Number from = FormatOf(inFrom);
    const cmsUInt32Number to = FormatOf(inTo);
    // Checked before the lookup, so neither an uncarried layout nor a null profile reaches the
    // engine.
    if (from == 0 || to == 0 || !mFrom || !mTo)
        return false;
    const auto key = std::make_pair(from, to);
    auto found = mTransforms->mByFormats.find(key);
    if (found == mTransforms->mByFormats.end()) {
        const cmsUInt32Number flags = mBlackPointCompensation ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
        // The sample formats are fixed at creation, so 8-bit and 16-bit calls on one link each
        // make their own transform, on first use.
        cmsHTRANSFORM transform = cmsCreateTransformTHR(
            EngineContext(), mFrom->handle, from, mTo->handle, to, cmsUInt32Number(mIntent), flags);
        // A failure is not remembered; the next call for the same pair tries again.
        if (transform == nullptr)
            return false;
        found = mTransforms->mByFormats.emplace(key, transform).first;
    }
    // With a count of zero the call only tells whether the transform exists or can be made.
    if (inCount > 0)
        cmsDoTransform(found->second, inSource, outDest, inCount);
    return true;
}

} // namespace UICCUtils
