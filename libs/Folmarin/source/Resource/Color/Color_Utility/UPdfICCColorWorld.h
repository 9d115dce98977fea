// UICCUtils, colour worlds: chains of Little CMS transforms from a source
// profile through any middle profiles to a destination profile, the sample
// and 16-bit colour conversions through them, and two ready-made uses (the
// darkest black of a CMYK profile, and CMYK reseparation through Lab).
#pragma once

#include "Base/InlineVector.h"
#include "Resource/Color/Color_Utility/UICCUtils.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace UICCUtils {

enum : int32_t {
    kRenderingIntent_NoneSpecified = -1,
    kRenderingIntent_Perceptual = 0,
    kRenderingIntent_RelativeColorimetric = 1,
    kRenderingIntent_Saturation = 2,
    kRenderingIntent_AbsoluteColorimetric = 3,
};

enum : int32_t { kProfileRoleSource = 1, kProfileRoleDestination = 2 };

struct SPdfICCProfileSpec {
    int32_t mIntent = kRenderingIntent_Perceptual;
    bool mBlackPointCompensation = false;
    ProfilePtr mProfile;
};

struct SPdfICCProfileSet {
    std::vector<SPdfICCProfileSpec> mProfileSpecs;
};

struct SPdfICCTransformStep;
// One engine transform per step, in order; the world owns them.
struct SPdfICCColorWorld {
    std::vector<std::unique_ptr<SPdfICCTransformStep>> mSteps;
    SPdfICCColorWorld();
    ~SPdfICCColorWorld();
    // The colour-space signatures at the ends of the chain; 0 when empty.
    uint32_t SourceSignature() const;
    uint32_t DestinationSignature() const;
};
using ColorWorldPtr = std::unique_ptr<SPdfICCColorWorld>;

SPdfICCProfileSet NewProfileSet();
// A source is taken only into an empty set; a destination is always
// appended.
void AddProfileSpec(SPdfICCProfileSet& ioSet, int32_t inIntent, bool inBlackPointCompensation,
                    int32_t inRole, const ProfilePtr& inProfile);
// One step per pair of neighbouring specifications; a set of one gives an
// empty world (logged). Fails ('pAsr') for a profile without colour space
// or a pair the engine cannot link.
ColorWorldPtr NewConcatColorWorld(const SPdfICCProfileSet& inSet);

// Converts inWidth × inHeight pixels of packed, interleaved samples at 8 or
// 16 bits (16-bit samples high byte first) through the world. The channel
// counts must match the world's end signatures; mismatches fail ('pAsr').
void ConvertBitmap(const SPdfICCColorWorld& inWorld, int64_t inWidth, int64_t inHeight,
                   int32_t inSourceChannels, int32_t inSourceBits, const uint8_t* inSource,
                   int32_t inDestChannels, int32_t inDestBits, uint8_t* outDest);
// One colour of 16-bit components (0 to 65535; Lab as the engine's 16-bit
// encoding: L 0..65535 for 0..100, a and b offset by 32768 per 128).
void Match16BitColors(const SPdfICCColorWorld& inWorld, const PdfColor16& inColor,
                      PdfColor16& outColor);

// The total ink in percent of the darkest black of a CMYK profile over the
// four probes (relative colorimetric and perceptual, with and without
// black-point compensation); hands out the chosen probe's bytes and its
// compensation flag.
double CalculateProfileMaxCMYKForBlack(const ProfilePtr& inProfile,
                                       std::array<uint8_t, 4>* outCMYK = nullptr,
                                       bool* outBlackPointCompensation = nullptr);
// Profile → Lab → profile (relative colorimetric; the compensation only on
// the way back).
ColorWorldPtr NewReseparationColorWorld(const ProfilePtr& inProfile, bool inBlackPointCompensation);

} // namespace UICCUtils
