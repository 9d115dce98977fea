// FixPlan: what one fix run is going to do, decided once before any pass
// changes the document (PDFFixer::PlanFixes) and read by every pass and by
// the colour fixer instead of the check report: switches, limits, profile
// paths and name sets, and the colour-engine profiles made from those paths.
#pragma once

#include "Resource/Color/Color_Utility/UICCUtils.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <set>
#include <string>

struct FixPlan {
    bool styleIsMono = false;
    bool hasOutputIntents = false;
    UFileSpecCore processProfilePath;
    UFileSpecCore cmykWorkingSpacePath;
    UFileSpecCore rgbWorkingSpacePath;
    UFileSpecCore grayWorkingSpacePath;
    // PDF font subtype names whose text becomes outlines.
    std::set<std::string> outlineFontTypes;

    // Colour fixes.
    bool fixDeviceRGB = false;
    bool fixCalRGB = false;
    bool fixICCBasedRGB = false;
    bool fixLab = false;
    bool fixDeviceGrayNoOutputIntent = false;
    bool fixDeviceGrayInCMYKJob = false;
    bool fixDeviceCMYKInGrayJob = false;
    bool fixCMYKBlackInGrayJob = false;
    bool fixSeparationImages = false;
    bool fixCMYKImageNoOutputIntent = false;
    bool fixCMYKVectorNoOutputIntent = false;
    bool fixSpotAlternates = false;
    bool fixCalGrayMode1 = false;
    bool fixCalGrayOther = false;
    bool fixICCBasedGrayMode1 = false;
    bool fixICCBasedGrayOther = false;
    bool fixICCBasedCMYKImageMode1 = false;
    bool fixICCBasedCMYKImageOther = false;
    bool fixICCBasedCMYKVectorMode1 = false;
    bool fixICCBasedCMYKVectorOther = false;

    // Rendering intent of the colour conversion (-1: none set); its flag
    // turns on black-point compensation.
    int32_t conversionIntent = -1;
    bool conversionIntentWarnFlag = false;
    // Total area coverage limit in percent; -1 when none.
    int32_t inkLimit = -1;
    bool fixMaxSpots = false;
    // Pure process colours of vector objects are converted too; else they
    // are kept, the flag admitting two-ink secondaries and the value being
    // the tolerance in percent below which an ink counts as absent.
    bool convertPureVectorColours = false;
    bool pureVectorWarnFlag = false;
    int32_t pureVectorFaultValue = 0;
    int32_t richBlackLimit = -1;
    // Identifiers of the images to reseparate, as the check report gives
    // them.
    std::set<ustring> imagesToReseparate;

    bool removeEmbeddedPostScript = false;
    bool removeAlternates = false;
    bool removeOPI = false;
    bool removeReferenceXObjects = false;
    bool removeLayers = false;
    bool removeRenderingIntents = false;
    bool fixJPEG2000 = false;
    // 0 none, 1 re-encode as JPEG (ImageNotJPEGEncoded), 2 away from JPEG
    // (ImageJPEGEncoded).
    int32_t jpegMode = 0;
    // Highest allowed resolution of contone images; -1 when none.
    int32_t resolutionLimit = -1;

    bool fixWhiteTextOverprint = false;
    bool fixWhiteVectorOverprint = false;
    bool fixGreyTextOverprint = false;
    bool fixGreyVectorOverprint = false;
    bool removeTransferFunctions = false;

    bool removeHalftonePhase = false;
    bool removeHalftoneScreen = false;
    bool removeUnderColourRemoval = false;
    bool removeBlackGeneration = false;
    bool fixOverprintMode = false;
    // Meaningful only while fixOverprintMode is true.
    int32_t overprintMode = 0;

    // Back to the values above: nothing planned, no profiles made.
    void reset() { *this = FixPlan(); }

    // The colour-engine profiles of the paths above, each made on first
    // request and kept; empty when the path names no readable profile. A
    // profile already present (one of the document's output intents) is
    // never replaced by the path's. A path that gave no profile is not read
    // again.
    const UICCUtils::ProfilePtr& cmykWorkingSpaceProfile();
    const UICCUtils::ProfilePtr& grayWorkingSpaceProfile();
    const UICCUtils::ProfilePtr& rgbWorkingSpaceProfile();
    const UICCUtils::ProfilePtr& processProfile();

    // Planning puts the document's output-intent profiles here.
    UICCUtils::ProfilePtr& cmykWorkingSpaceSlot() { return mCMYKWorkingSpace.profile; }
    UICCUtils::ProfilePtr& grayWorkingSpaceSlot() { return mGrayWorkingSpace.profile; }

    // How many profile files were read since the last reset.
    int32_t profileFilesRead() const { return mProfileFilesRead; }

  private:
    struct CachedProfile {
        UICCUtils::ProfilePtr profile;
        bool tried = false;
    };
    const UICCUtils::ProfilePtr& Cached(CachedProfile& ioSlot, const UFileSpecCore& inPath);

    CachedProfile mCMYKWorkingSpace;
    CachedProfile mGrayWorkingSpace;
    CachedProfile mProcess;
    CachedProfile mRGBWorkingSpace;
    int32_t mProfileFilesRead = 0;
};
