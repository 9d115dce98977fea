// The one implementation of the engine interface, and the process-wide
// working-profile scope that renders and flattenings hold for their whole run.
#pragma once

#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/RenderPriority.h"

#include <mutex>
#include <string>

namespace APDFLAPI {

class APDFLAPI_priv : public APDFLENGINE {
  public:
    // Checks the data folders (throws their std::runtime_error) and starts
    // the colour engine for this thread.
    APDFLAPI_priv();
    ~APDFLAPI_priv() override;

    bool initialised() const { return mInitialised; }

    ProfilePtr profileFromData(std::shared_ptr<uint8_t[]> inBytes, uint32_t inSize) override;
    ProfilePtr calGrayProfile(const CalGrayParams* inParams, int32_t inFlag) override;
    ProfilePtr calRGBProfile(const CalRGBParams* inParams, int32_t inFlag) override;
    ProfilePtr labProfile(const LabParams* inParams, int32_t inFlag) override;
    ProfilePtr builtinLabProfile() override;
    ProfilePtr builtinXYZProfile() override;
    DataBufferPtr newDataBuffer(uint64_t inSize) override;
    TransformPtr newTransform(ProfilePtr inSource, ProfilePtr inDestination, int32_t inIntent,
                              bool inBlackPointCompensation) override;

    void renderPageRGB(const UFileSpecCore& inFile, const ustring& inPassword, int32_t inPage,
                       const RenderSize& inSize, const UFileSpecCore& inRGBProfile,
                       const UFileSpecCore& inCMYKProfile, const UFileSpecCore& inGrayProfile,
                       const UFileSpecCore& inDisplayProfile, int32_t inMode, PageBoxRecord& outBox,
                       RGBImagePtr& outImage, const WatermarkSettings& inWatermark) override;
    RenderStatus renderSeparations(const UFileSpecCore& inFile, const ustring& inPassword,
                                   int32_t inPage, const RenderSize& inSize,
                                   const UFileSpecCore& inRGBProfile,
                                   const UFileSpecCore& inCMYKProfile,
                                   const UFileSpecCore& inGrayProfile, PageBoxRecord& outBox,
                                   Separations& outSeparations,
                                   const WatermarkSettings& inWatermark) override;
    bool flattenTransparency(const UFileSpecCore& inFile, const ustring& inPassword,
                             const UFileSpecCore& outFile, const UFileSpecCore& inRGBProfile,
                             const UFileSpecCore& inCMYKProfile, const UFileSpecCore& inGrayProfile,
                             int32_t inLineArtResolution, int32_t inGradientResolution) override;

    // The colour engine's global options ('dth8' dithering, 'kptc' black
    // point compensation) as Transform::apply brackets them.
    int32_t getOption(uint32_t inKey) const;
    void setOption(uint32_t inKey, int32_t inValue);

  private:
    bool mInitialised = false;
    int32_t mDither = 1;
    int32_t mBlackPoint = 0;
};

// The colour engine's built-in sRGB profile.
ProfilePtr SRGBProfile();

// The calling thread's engine as its implementation (null when none).
APDFLAPI_priv* CurrentEngine();

// Holds the working-profile lock for its life, with the three working
// profiles' bytes (a file that cannot be read leaves its bytes empty).
class WorkingProfilesScope {
  public:
    WorkingProfilesScope(const UFileSpecCore& inRGB, const UFileSpecCore& inCMYK,
                         const UFileSpecCore& inGray);
    WorkingProfilesScope(const WorkingProfilesScope&) = delete;
    WorkingProfilesScope& operator=(const WorkingProfilesScope&) = delete;

    const std::string& rgb() const { return mRGB; }
    const std::string& cmyk() const { return mCMYK; }
    const std::string& gray() const { return mGray; }
    const UFileSpecCore& rgbFile() const { return mRGBFile; }
    const UFileSpecCore& cmykFile() const { return mCMYKFile; }
    const UFileSpecCore& grayFile() const { return mGrayFile; }

  private:
    WorkingProfileHold mLock;
    UFileSpecCore mRGBFile, mCMYKFile, mGrayFile;
    std::string mRGB, mCMYK, mGray;
};

// Forgets the data folders found, so that the next engine checks them
// again (tests).
void ForgetDataFolders();

// The working-profile lock (tests watch that renders never overlap). It is
// re-entrant: a thread that holds a renderer may open a second one (a proof
// of one document while another is open) without waiting for itself.
std::recursive_mutex& WorkingProfileLock();

// Whole file read with a 64-bit size checked against kMaxProfileFile; empty
// when the file cannot be read or is larger.
std::string ReadProfileFile(const UFileSpecCore& inFile);
inline constexpr uint64_t kMaxProfileFile = uint64_t(64) << 20;

} // namespace APDFLAPI
