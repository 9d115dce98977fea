// LPdfICCColorConverter: the converter whose conversion data runs through
// colour worlds of the colour engine. It picks a source profile for every
// colour-space family (the embedded one of ICCBased spaces, one made from
// the dictionary of CalGray, CalRGB and Lab spaces, else the source
// profile set for the family), chains it with the output manager's
// destination profile under one rendering intent and the black-point
// compensation flag, and makes ink-limit-only data. Under an ink limit
// every CMYK result is limited, whatever the source family. The document-specific
// policy (WantColorConversion, the object lists) comes from a derived
// class.
#pragma once

#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Color/Color_Utility/UPdfICCColorWorld.h"

class LPdfICCColorConverter : public LPdfColorConverter {
  public:
    explicit LPdfICCColorConverter(LPdfPDFDoc* inDoc);
    ~LPdfICCColorConverter() override;

    bool CheckImplicitConversionSelf(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                     SPdfContext* inContext) override;
    void FetchColorConvDataParamsName(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                      SPdfContext* inContext, std::string& outKey) override;
    bool CreateColorConvDataSelf(const std::string& inKey,
                                 const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                 SPdfContext* inContext,
                                 std::shared_ptr<LPdfColorConvData>& outData) override;
    bool CreateInkLimitOnlyColorConvDataSelf(const std::string& inKey,
                                             const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                             SPdfContext* inContext,
                                             std::shared_ptr<LPdfColorConvData>& outData) override;

    virtual void SetRGBSourceProfile(UICCUtils::ProfilePtr inProfile) {
        mRGBSourceProfile = std::move(inProfile);
    }
    virtual void SetCMYKSourceProfile(UICCUtils::ProfilePtr inProfile) {
        mCMYKSourceProfile = std::move(inProfile);
    }
    virtual void SetGraySourceProfile(UICCUtils::ProfilePtr inProfile) {
        mGraySourceProfile = std::move(inProfile);
    }
    virtual void SetLabSourceProfile(UICCUtils::ProfilePtr inProfile) {
        mLabSourceProfile = std::move(inProfile);
    }
    virtual void SetGlobalConversionRenderingIntent(int32_t inIntent) {
        mGlobalConversionRenderingIntent = inIntent;
    }
    // The source profile of a colour space and the input space the
    // conversion reads; null when there is none (after a failure).
    virtual UICCUtils::ProfilePtr
    CreateColorSpaceProfile(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                            SPdfContext* inContext,
                            std::shared_ptr<LPdfColorSpace>& outInputColorSpace);
    virtual UICCUtils::ProfilePtr FetchSourceProfileForFamily(PdfColorFamily inFamily);
    virtual UICCUtils::ColorWorldPtr
    CreateConversionColorWorld(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                               SPdfContext* inContext,
                               std::shared_ptr<LPdfColorSpace>& outInputColorSpace,
                               std::shared_ptr<LPdfColorSpace>& outOutputColorSpace,
                               std::shared_ptr<LPdfColorSpace>& outDesiredColorSpace);

  protected:
    UICCUtils::ProfilePtr mRGBSourceProfile;
    UICCUtils::ProfilePtr mCMYKSourceProfile;
    UICCUtils::ProfilePtr mGraySourceProfile;
    UICCUtils::ProfilePtr mLabSourceProfile;
    int32_t mGlobalConversionRenderingIntent = UICCUtils::kRenderingIntent_NoneSpecified;

  private:
    UICCUtils::ProfilePtr SpaceProfile(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                       SPdfContext* inContext,
                                       std::shared_ptr<LPdfColorSpace>& outInputColorSpace,
                                       int inDepth);

  private:
    // A device space by name from the context's resources (a new object
    // without them).
    std::shared_ptr<LPdfColorSpace> DeviceSpaceOf(SPdfContext* inContext, const char* inName) const;
    // Whether the context is an image's that will be re-encoded as JPEG in
    // the desired space (the ink limit then keeps a margin).
    bool WantsJPEGMargin(SPdfContext* inContext, const std::shared_ptr<LPdfColorSpace>& inDesired);
    // The ink limit in percent that results in inOutput are held to in the
    // context (the images flag in an image context, the other flag
    // elsewhere, also without a context); -1 when none applies or the
    // output is not CMYK.
    int32_t InkLimitFor(SPdfContext* inContext,
                        const std::shared_ptr<LPdfColorSpace>& inOutput) const;
};
