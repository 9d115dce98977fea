// UICCUtils, links: the colour engine's conversion from a source profile to
// a destination profile with a rendering intent and black-point
// compensation. The engine fixes the sample layouts when it makes a
// transform, so a link makes (and keeps) one engine transform per pair of
// layouts it is asked to convert between. Colour worlds chain links; the
// adapter's colour engine wraps one per transform.
#pragma once

#include "Resource/Color/Color_Utility/UICCUtils.h"

#include <cstdint>
#include <memory>

namespace UICCUtils {

// How samples lie in memory: the colour space's signature ('GRAY', 'RGB ',
// 'CMYK', 'Lab ', 'XYZ '), 8 or 16 bits per component (XYZ only 16),
// interleaved; 16-bit samples in host byte order or high byte first.
struct SampleLayout {
    uint32_t mSignature = 0;
    int32_t mBits = 8;
    bool mBigEndian = false;
};

// Components of a colour-space signature: 1 grey, 3 RGB, Lab and XYZ, 4
// CMYK; 0 for any other.
int32_t ChannelsOf(uint32_t inSignature);
// Whether the engine carries samples in that layout.
bool IsCarriedLayout(const SampleLayout& inLayout);

class ICCLink {
  public:
    // A negative intent is taken as perceptual.
    ICCLink(ProfilePtr inFrom, ProfilePtr inTo, int32_t inIntent, bool inBlackPointCompensation);
    ~ICCLink();
    ICCLink(const ICCLink&) = delete;
    ICCLink& operator=(const ICCLink&) = delete;

    const ProfilePtr& GetFrom() const { return mFrom; }
    const ProfilePtr& GetTo() const { return mTo; }
    // Whether the engine joins the two profiles (tried on their 16-bit
    // layouts, and the transform kept).
    bool CanLink();
    // Converts inCount pixels from inSource in layout inFrom to outDest in
    // layout inTo; false (nothing written) when a layout is not carried or
    // the engine makes no transform for the pair.
    bool Convert(const SampleLayout& inFrom, const void* inSource, const SampleLayout& inTo,
                 void* outDest, uint32_t inCount);

  private:
    struct Transforms;
    ProfilePtr mFrom;
    ProfilePtr mTo;
    int32_t mIntent;
    bool mBlackPointCompensation;
    std::unique_ptr<Transforms> mTransforms;
};

} // namespace UICCUtils
