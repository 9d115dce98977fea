// LPdfColorConverter: the document colour converter. This base holds the
// policy switches and answers the policy questions, keeps the conversion
// data of every colour space met under its key, and pushes single colours
// and sample buffers through conversion data. Derived converters supply the
// conversion data (LPdfICCColorConverter) and the document-specific policy
// (WantColorConversion and the lists of objects).
//
// The colour spaces reach it while they convert themselves
// (ConvertColorSpace): Indexed tables, Separation and DeviceN tint
// transforms.
#pragma once

#include "Base/InlineVector.h"
#include "Element/TPdfElement.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "Resource/Color/Color_Converter/LPdfColorConvData.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LPdfColorOutputManager;
class LPdfColorSpace;
class LPdfDict;
class LPdfForm;
class LPdfFunction;
class LPdfGfxAccessor;
class LPdfImage;
class LPdfPage;
class LPdfPDFDoc;
class LPdfResourceInfo;
class LPdfResources;
class LPdfSpecialColorManager;
class SPdfContext;
struct SPdfColorConvLevel;
struct SPdfPendingSpaceConversions;

// The cache of converted tint-transform and shading functions.
class LPdfColorFunctionManager {
  public:
    virtual ~LPdfColorFunctionManager() = default;
    // The converted function of a source function whose outputs are colours
    // of inColorSpace; false when none can be made.
    virtual bool FetchCreateColorFunction(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                          const std::shared_ptr<LPdfFunction>& inFunction,
                                          SPdfContext* inContext,
                                          std::shared_ptr<LPdfFunction>& outFunction) = 0;
};

// True when the image dictionary has an SMask entry other than the name
// None.
bool HasSoftMask(const TPdfElement<LPdfDict>& inDict);
// Whether an image may be re-encoded as JPEG: not Indexed, exactly 8 bits
// per component, at most 4 components.
bool IsJPEGEligible(PdfColorFamily inFamily, int64_t inComponents, int32_t inBitsPerComponent);

class LPdfColorConverter {
  public:
    // Conversion-data cache entries kept before StoreColorConvData starts
    // evicting entries no one else holds.
    static constexpr size_t kCacheKeepEntries = 3;

    explicit LPdfColorConverter(LPdfPDFDoc* inDoc = nullptr);
    virtual ~LPdfColorConverter();
    LPdfColorConverter(const LPdfColorConverter&) = delete;
    LPdfColorConverter& operator=(const LPdfColorConverter&) = delete;

    virtual LPdfPDFDoc* GetDoc() const { return _doc; }
    // Refuses an empty manager (false).
    virtual bool SetColorOutputManager(std::shared_ptr<LPdfColorOutputManager> inManager);
    const std::shared_ptr<LPdfColorOutputManager>& GetColorOutputManager() const {
        return mOutputManager;
    }

    // Drivers. ConvertDocument converts every page's content and then every
    // resource the pages use, once each. Every content, image, shading,
    // pattern and form is changed as a whole or not at all: when a failure
    // propagates, what was converted before it stays converted (listed by
    // GetConvertedObjects) and the object that failed, and every one after
    // it, is left as it was. An object whose decoded data was cut at the
    // size limit is the exception: it alone is left as it was
    // (GetCutObjects) and the conversion goes on.
    virtual void ConvertDocument();
    virtual void ConvertPage(LPdfPage& ioPage);
    // Walks a content through the accessor, rewriting its colour operators
    // and inline images through the accessor's output state.
    virtual void ConvertGfxAccessor(LPdfGfxAccessor& ioAccessor);
    // Converts a content that inRewrite walks with the step it is handed
    // (PdfRewritePageContent, PdfRewriteStreamContent): the new content
    // replaces the old only when the whole walk succeeded. Colour spaces
    // whose definitions the walk converts (they are shared with every other
    // user) are converted in the function handed as the second argument,
    // which inRewrite calls after the walk, before the content is replaced:
    // a content left as it was keeps its colour spaces as they were.
    void ConvertContent(const std::function<void(const PdfGfxStepFunction&,
                                                 const PdfGfxBeforeReplaceFunction&)>& inRewrite);
    virtual void ConvertResources(const LPdfResourceInfo& inInfo);
    virtual void ColorConvertImage(LPdfImage& ioImage, SPdfContext* inContext,
                                   int32_t inObjectNumber);
    virtual void ColorConvertForm(LPdfForm& ioForm, SPdfContext* inContext);
    // The objects a document conversion has committed, in order ("page 1",
    // "12 0 R", ...).
    const std::vector<std::string>& GetConvertedObjects() const { return mConverted; }
    // The objects a document conversion left as they were because their
    // decoded data was cut at the size limit (PdfDecodeCutError), one
    // reason each, in order; the conversion goes on with the next object.
    const std::vector<std::string>& GetCutObjects() const { return mCut; }

    // Value conversion.
    virtual void ConvertColor(const std::shared_ptr<LPdfColorConvData>& inData,
                              const PdfDoubles& inColor, PdfDoubles& outColor);
    virtual void PostConvertColor(const std::shared_ptr<LPdfColorConvData>& inData,
                                  const PdfDoubles& inSourceColor, const PdfDoubles& inConverted,
                                  PdfDoubles& outColor);
    // Converts inWidth × inHeight samples at inBits with the conversion data
    // into the desired space at 8 bits; the work areas hold the input and
    // output samples.
    virtual void ConvertBitmap(const std::shared_ptr<LPdfColorConvData>& inData,
                               const uint8_t* inSource, int32_t inBits, int64_t inWidth,
                               int64_t inHeight, uint8_t* ioInputWork, uint8_t* ioOutputWork,
                               uint8_t* outDest);
    virtual bool CoerceBitmap(const std::shared_ptr<LPdfColorConvData>& inData,
                              const uint8_t* inSource, int32_t inBits, int64_t inWidth,
                              int64_t inHeight, uint8_t* outDest, PdfColorFamily& outInputFamily,
                              int32_t& outBits);
    virtual void PostConvertBitmap(const std::shared_ptr<LPdfColorConvData>& inData,
                                   const uint8_t* inSource, int32_t inSourceBits, int64_t inWidth,
                                   int64_t inHeight, const uint8_t* inConverted,
                                   int32_t inConvertedBits, uint8_t* outDest);

    // Policy.
    virtual bool WantColorConversion(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                     SPdfContext* inContext, int32_t inObjectNumber);
    virtual bool WantProcessConversionOnly(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                           SPdfContext* inContext);
    virtual bool WantInkLimitOnly(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                  SPdfContext* inContext);
    virtual bool WantColorSpaceConversion(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                          SPdfContext* inContext, int32_t inObjectNumber);
    virtual bool WantColorSpaceAssignment(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                          SPdfContext* inContext);
    virtual bool CheckImplicitConversion(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                         SPdfContext* inContext);
    // Whether an image may be re-encoded as JPEG (see the .cpp).
    virtual bool WantImageConvertToJPEG(const LPdfImage& inImage,
                                        const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                        int32_t inBitsPerComponent);
    // Whether a black-only colour is kept black for the accessor's current
    // object: always, unless black is kept for small text only.
    virtual bool WantKeepBlackForObject(LPdfGfxAccessor& inAccessor);
    virtual bool FetchColorSpaceForInput(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                         SPdfContext* inContext,
                                         std::shared_ptr<LPdfColorSpace>& outColorSpace);
    // The extra data, when asked for, is a UICCUtils::ProfilePtr: the
    // destination profile of the output manager.
    virtual bool FetchColorSpaceForAssignment(const std::shared_ptr<LPdfColorSpace>& inSource,
                                              SPdfContext* inContext,
                                              std::shared_ptr<LPdfColorSpace>& outInput,
                                              std::shared_ptr<LPdfColorSpace>& outOutput,
                                              std::shared_ptr<LPdfColorSpace>& outDesired,
                                              void* outExtra = nullptr);
    virtual bool FetchColorSpaceForConversion(const std::shared_ptr<LPdfColorSpace>& inSource,
                                              SPdfContext* inContext,
                                              std::shared_ptr<LPdfColorSpace>& outInput,
                                              std::shared_ptr<LPdfColorSpace>& outOutput,
                                              std::shared_ptr<LPdfColorSpace>& outDesired,
                                              void* outExtra = nullptr);
    virtual bool FetchColorSpaceForOutput(const std::shared_ptr<LPdfColorSpace>& inSource,
                                          SPdfContext* inContext,
                                          std::shared_ptr<LPdfColorSpace>& outInput,
                                          std::shared_ptr<LPdfColorSpace>& outOutput,
                                          std::shared_ptr<LPdfColorSpace>& outDesired,
                                          void* outExtra = nullptr, bool inFromBase = false);

    virtual void SetSpotToProcess(bool inValue) { mSpotToProcess = inValue; }
    virtual void SetDeviceNToProcess(bool inValue) { mDeviceNToProcess = inValue; }
    virtual void SetConvertCalibratedGray(bool inValue) { mConvertCalibratedGray = inValue; }
    virtual void SetLimitBlackToSmallText(bool inValue) { mLimitBlackToSmallText = inValue; }
    virtual void SetSmallTextSize(double inValue) { mSmallTextSize = inValue; }
    virtual void SetBlackPointCompensation(uint8_t inValue) { mBlackPointCompensation = inValue; }
    virtual void SetConvertCMYKImages(bool inValue) { mConvertCMYKImages = inValue; }
    virtual void SetConvertCMYKVectors(bool inValue) { mConvertCMYKVectors = inValue; }
    virtual void SetConvertListedCMYKImages(bool inValue) { mConvertListedCMYKImages = inValue; }
    virtual void SetKeepBlackText(bool inValue) { mKeepBlackText = inValue; }

    // Conversion-data cache.
    virtual bool FetchColorConvData(const std::string& inKey,
                                    std::shared_ptr<LPdfColorConvData>& outData);
    // The conversion data of a source space, from the cache or made; true
    // only when this call made it.
    virtual bool FetchCreateColorConvData(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                          SPdfContext* inContext,
                                          std::shared_ptr<LPdfColorConvData>& outData);
    virtual bool FetchCreateBlackOnlyConvData(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                              SPdfContext* inContext,
                                              std::shared_ptr<LPdfColorConvData>& outData);
    virtual void ReleaseColorConvData(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                      SPdfContext* inContext);

    // Lists of objects kept by the document's policy.
    virtual bool IsListedImage(int32_t inObjectNumber);
    virtual bool IsListedObject(int32_t inObjectNumber);
    virtual bool HasListedObjects();

    virtual bool FetchOutputColorSpaceForAssignment(const std::shared_ptr<LPdfColorSpace>& inSource,
                                                    SPdfContext* inContext,
                                                    std::shared_ptr<LPdfColorSpace>& outOutput,
                                                    void* outExtra);
    virtual bool FetchOutputColorSpaceForConversion(const std::shared_ptr<LPdfColorSpace>& inSource,
                                                    SPdfContext* inContext,
                                                    std::shared_ptr<LPdfColorSpace>& outOutput,
                                                    void* outExtra);
    virtual bool FetchOutputColorSpaceForOutput(const std::shared_ptr<LPdfColorSpace>& inSource,
                                                SPdfContext* inContext,
                                                std::shared_ptr<LPdfColorSpace>& outOutput,
                                                void* outExtra, bool inFlag);
    virtual void CalculateBlackShadeForOutput(SPdfContext* inContext, double inTint,
                                              std::shared_ptr<LPdfColorSpace>& outDesired,
                                              PdfDoubles& outColor);

    virtual bool WantColorConversionSelf(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                         SPdfContext* inContext);
    virtual bool WantColorSpaceConversionSelf(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                              SPdfContext* inContext);
    virtual bool WantColorSpaceAssignmentSelf(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                              SPdfContext* inContext);
    virtual bool CheckImplicitConversionSelf(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                             SPdfContext* inContext);
    virtual void FetchColorConvDataParamsName(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                              SPdfContext* inContext, std::string& outKey);
    virtual bool CreateColorConvData(const std::string& inKey,
                                     const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                     SPdfContext* inContext,
                                     std::shared_ptr<LPdfColorConvData>& outData);
    virtual bool CreateBlackToGrayConvData(const std::string& inKey,
                                           const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                           SPdfContext* inContext,
                                           std::shared_ptr<LPdfColorConvData>& outData);
    virtual void RemoveColorConvData(const std::string& inKey);
    virtual void ClearColorConvData();
    virtual bool CreateColorConvDataSelf(const std::string& inKey,
                                         const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                         SPdfContext* inContext,
                                         std::shared_ptr<LPdfColorConvData>& outData);
    virtual bool CreateInkLimitOnlyColorConvDataSelf(
        const std::string& inKey, const std::shared_ptr<LPdfColorSpace>& inColorSpace,
        SPdfContext* inContext, std::shared_ptr<LPdfColorConvData>& outData);
    virtual bool CreateProcessConvDataSelf(const std::string& inKey,
                                           const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                           SPdfContext* inContext,
                                           std::shared_ptr<LPdfColorConvData>& outData);
    virtual bool CreateBlackToGrayConvDataSelf(const std::string& inKey,
                                               const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                               SPdfContext* inContext,
                                               std::shared_ptr<LPdfColorConvData>& outData);

    virtual LPdfColorFunctionManager* GetColorFunctionManager();

    // Read by the image conversion.
    bool GetLimitBlackToSmallText() const { return mLimitBlackToSmallText; }
    bool GetKeepPureCMYColors() const { return mKeepPureCMYColors; }
    bool GetConvertCMYKImages() const { return mConvertCMYKImages; }
    bool GetConvertListedCMYKImages() const { return mConvertListedCMYKImages; }

    void SetImageJPEGMode(int32_t inMode) { mImageJPEGMode = inMode; }
    void SetConvertJPXToJPEG(bool inValue) { mConvertJPXToJPEG = inValue; }
    void SetKeepPureCMYColors(bool inValue) { mKeepPureCMYColors = inValue; }
    // What counts as a pure process colour of a vector object while pure
    // colours are kept (SetKeepPureCMYColors): with the option on, colours of
    // two of Cyan, Magenta and Yellow (the secondaries) as well as those of
    // one; the value is a tolerance in percent up to which an ink counts as
    // absent (0, the default: only exact zeros; clamped to 0 to 100).
    virtual void SetPureVectorColorsOption(bool inValue) { mPureSecondaries = inValue; }
    virtual void SetPureVectorColorsValue(double inPercent);
    bool GetPureVectorColorsOption() const { return mPureSecondaries; }
    double GetPureVectorColorsValue() const { return mPureTolerance; }
    // Whether a DeviceCMYK colour (C, M, Y, K) is a pure process colour by
    // those rules: no black, one of the three inks (or two with the option).
    bool IsPureVectorColor(const PdfDoubles& inColor) const;
    // 1 to 400 percent (outside: 'pAsr'; the values are stored anyway).
    void SetInkWeightLimit(bool inImages, bool inOther, int32_t inPercentage);
    void GetInkWeightLimit(bool& outImages, bool& outOther, int32_t& outPercentage) const;
    // Stores under the key; with more than kCacheKeepEntries entries, first
    // drops the first entry (in key order) that only the cache holds.
    void StoreColorConvData(const std::string& inKey,
                            const std::shared_ptr<LPdfColorConvData>& inData);
    size_t GetColorConvDataCount() const { return mConvData.size(); }

    // The operations a shading or pattern calls while it converts itself.
    // Converts one colour's components with the conversion data into the
    // components of its output space; false when it cannot.
    virtual bool ConvertColorValues(const std::shared_ptr<LPdfColorConvData>& inData,
                                    const PdfDoubles& inColor, PdfDoubles& outColor) {
        if (!inData)
            return false;
        outColor.clear();
        ConvertColor(inData, inColor, outColor);
        return !outColor.empty();
    }

    // Raised while conversion data is fetched for the DeviceN base of an
    // Indexed space.
    bool IsConvertingDeviceNBase() const { return mDeviceNBase; }
    void SetConvertingDeviceNBase(bool inFlag) { mDeviceNBase = inFlag; }

  protected:
    virtual void ConvertDocumentSelf();
    // One step of a content walk: the colours of the object the accessor
    // just handed out (ioTop is the conversion stack, changed by q and Q).
    void ConvertGfxStep(LPdfGfxAccessor& ioAccessor, SPdfColorConvLevel*& ioTop);
    virtual void ConvertGfxObjectColors(LPdfGfxAccessor& ioAccessor, SPdfColorConvLevel& ioState);
    virtual void ConvertGfxColor(LPdfGfxAccessor& ioAccessor, SPdfColorConvLevel& ioState,
                                 int inSide);
    virtual void ConvertGfxColorSpace(LPdfGfxAccessor& ioAccessor, SPdfColorConvLevel& ioState,
                                      int inSide);
    virtual void ConvertGfxColorValues(LPdfGfxAccessor& ioAccessor, SPdfColorConvLevel& ioState,
                                       int inSide);
    virtual void ConvertGfxObject(LPdfGfxAccessor& ioAccessor, SPdfColorConvLevel& ioState);
    virtual void ColorConvertInlineImage(LPdfGfxAccessor& ioAccessor, SPdfColorConvLevel& ioState);
    void NoteConverted(std::string inWhat) { mConverted.push_back(std::move(inWhat)); }
    void NoteCut(std::string inReason) { mCut.push_back(std::move(inReason)); }

    // The space that the context's resources put in place of a device
    // space (DefaultGray, DefaultRGB, DefaultCMYK), or the space itself.
    // True when a Default space was substituted.
    bool SubstituteDefault(std::shared_ptr<LPdfColorSpace>& ioColorSpace,
                           SPdfContext* inContext) const;
    LPdfSpecialColorManager* SpecialColorManager(uint32_t inMode);
    // Converts the colour-space definitions a walk set aside.
    void ConvertPendingSpaces(SPdfPendingSpaceConversions& ioPending);

    LPdfPDFDoc* _doc = nullptr;
    bool mSpotToProcess = false;
    bool mDeviceNToProcess = false;
    bool mConvertCalibratedGray = false;
    bool mLimitBlackToSmallText = false;
    double mSmallTextSize = 0.0;
    uint8_t mBlackPointCompensation = 0;
    int32_t mImageJPEGMode = 0;
    bool mConvertJPXToJPEG = false;
    bool mConvertCMYKImages = false;
    bool mConvertCMYKVectors = false;
    bool mConvertListedCMYKImages = false;
    bool mKeepBlackText = false;
    bool mInkLimitImages = false;
    bool mInkLimitOther = false;
    int32_t mInkLimitPercentage = -1;
    int32_t mCounter1 = 0;
    int32_t mCounter2 = 0;
    bool mKeepPureCMYColors = false;
    bool mPureSecondaries = false;
    double mPureTolerance = 0.0;

  private:
    std::shared_ptr<LPdfColorOutputManager> mOutputManager;
    std::shared_ptr<LPdfColorFunctionManager> mFunctionManager;
    std::map<uint32_t, std::shared_ptr<LPdfSpecialColorManager>> mSpecialManagers;
    std::map<std::string, std::shared_ptr<LPdfColorConvData>> mConvData;
    bool mDeviceNBase = false;
    std::vector<std::string> mConverted;
    std::vector<std::string> mCut;
    // The colour spaces to convert once the content being walked has
    // succeeded; null outside a walk (then they are converted at once).
    SPdfPendingSpaceConversions* mPendingSpaces = nullptr;
};
