// LPdfColorSpace: the library's object for one colour space (a name such as
// /DeviceRGB or an array such as [/Separation /Spot /DeviceCMYK fn]). It
// classifies the element into a family code, counts its components, keeps
// the space it rests on (the base of an Indexed or Pattern space, the
// alternate of an ICCBased, Separation or DeviceN space) and answers the
// questions of the converter, the image code and the analysis: names,
// descriptions, white and black tests, sample unpacking and conversion.
//
// The families with more to read derive from it (ICCBased, Lab, Indexed,
// Pattern, Separation, DeviceN). Objects are always held by shared pointers
// and made by NewColorSpace; the per-document manager caches those of
// indirect objects.
//
// Building follows references: a space whose base or alternate leads back
// to itself is refused, and so is nesting deeper than kMaxNesting.
#pragma once

#include "Base/InlineVector.h"
#include "Element/TPdfElement.h"
#include "Resource/Color/Color_Space/PdfColorFamily.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <memory>
#include <string>

class LPdfColorConverter;
class LPdfDeviceNColorSpace;
class LPdfICCBasedColorSpace;
class LPdfIndexedColorSpace;
class LPdfLabColorSpace;
class LPdfPDFDoc;
class LPdfPatternColorSpace;
class LPdfResources;
class LPdfSeparationColorSpace;
class SPdfContext;

class LPdfColorSpace : public std::enable_shared_from_this<LPdfColorSpace> {
  public:
    static constexpr int kMaxNesting = 8;

    explicit LPdfColorSpace(const StPdfElement& inElement);
    virtual ~LPdfColorSpace();
    LPdfColorSpace(const LPdfColorSpace&) = delete;
    LPdfColorSpace& operator=(const LPdfColorSpace&) = delete;

    // The object for a colour-space element (references resolved). Empty
    // when a failure was only logged.
    static std::shared_ptr<LPdfColorSpace> NewColorSpace(const StPdfElement& inElement);
    static std::shared_ptr<LPdfColorSpace> NewDeviceGray(LPdfPDFDoc* inDoc);
    static std::shared_ptr<LPdfColorSpace> NewDeviceRGB(LPdfPDFDoc* inDoc);
    static std::shared_ptr<LPdfColorSpace> NewDeviceCMYK(LPdfPDFDoc* inDoc);

    PdfColorFamily GetCSType() const { return mFamily; }
    int64_t GetCSComponentCount() const { return mComponentCount; }
    StPdfElement GetCSElem() const { return mCSElem; }
    std::shared_ptr<LPdfColorSpace> GetBaseAltColorSpace() const { return mBaseAltColorSpace; }
    // The Separation view; reports "This is not a Separation Color Space"
    // when there is none.
    std::shared_ptr<LPdfSeparationColorSpace> GetSeparationColorSpace();
    // The family-name constant of the own family.
    const char* GetFamilyNameConstant() const { return PdfColorFamilyName(mFamily); }

    virtual PdfColorFamily GetBaseCSType() const;
    virtual int64_t GetNumComponents() const;
    virtual int64_t GetMaxComponentCount(bool inWithAlternate) const;
    virtual int64_t GetMaxSampleCount(int64_t inCount, bool inWithAlternate) const;
    // Replaces the base or alternate in the element and in the object.
    virtual void SetBaseAltColorSpace(const std::shared_ptr<LPdfColorSpace>& inColorSpace);
    // Whether a Default colour space of the resources overrides this device
    // family.
    virtual bool HasDefaultColorSpaceIn(const LPdfResources* inResources) const;
    virtual std::shared_ptr<LPdfICCBasedColorSpace> GetICCBasedColorSpace();
    virtual std::shared_ptr<LPdfSeparationColorSpace> FetchSeparationColorSpace();
    virtual std::shared_ptr<LPdfDeviceNColorSpace> GetDeviceNColorSpace();
    virtual std::shared_ptr<LPdfIndexedColorSpace> GetIndexedColorSpace();
    virtual std::shared_ptr<LPdfPatternColorSpace> GetPatternColorSpace();
    virtual std::shared_ptr<LPdfLabColorSpace> GetLabColorSpace();
    // The name, followed by "%" and the ColorSpace dictionary's path when a
    // Default colour space of the resources overrides this space.
    virtual std::string GetCSKey(const LPdfResources* inResources) const;
    virtual std::string GetCSName() const;
    virtual std::string GetCSLabel() const;
    virtual std::string GetFamilyName() const;
    virtual std::string GetDescription(bool inWithArticle) const;
    virtual bool HasTintOrIndexComponents() const { return false; }
    // Whether the space itself changes in a document colour conversion
    // (Indexed, Separation and DeviceN spaces, and Pattern spaces over one).
    virtual bool CanConvertColorSpace() const { return false; }
    // Conversion of the space itself during a document colour conversion;
    // nothing to convert here.
    virtual bool ConvertColorSpace(LPdfColorConverter* inConverter, SPdfContext* inContext);
    // A clone of the element, with its base or alternate replaced when
    // inNewBaseAlt is given.
    virtual bool
    CreateConvertedColorSpaceElement(const std::shared_ptr<LPdfColorSpace>& inNewBaseAlt,
                                     StPdfElement& outElement);

    // Colour-value tests and sample conversion.
    virtual bool IsWhite(const PdfDoubles& inColor) const;
    virtual bool IsNearWhite(const PdfDoubles& inColor, double inThreshold) const;
    virtual bool IsBlack(const PdfDoubles& inColor) const;
    virtual bool IsBlackOnly(const PdfDoubles& inColor, double* outTint = nullptr,
                             int64_t* outIndex = nullptr, bool* outSubtractive = nullptr) const;
    virtual bool IsProcessInkOnly(const PdfDoubles& inColor, double* outTint = nullptr,
                                  int64_t* outIndex = nullptr,
                                  std::string* outColorant = nullptr) const;
    virtual bool GetBlackTint(const PdfDoubles& inColor, double* outTint = nullptr,
                              int64_t* outIndex = nullptr, bool* outSubtractive = nullptr,
                              std::string* outColorant = nullptr) const;
    virtual void GetBlackColor(PdfDoubles& outColor) const;
    virtual void MakeBlackColor(double inTint, PdfDoubles& outColor) const;
    virtual void GetWhiteColor(PdfDoubles& outColor) const;
    virtual double GetGrayValue(const PdfDoubles& inColor) const;
    virtual void ConvertFrom16Bit(const PdfColor16& inValues, PdfDoubles& outColor) const;
    virtual void GetDefaultDecode(PdfDoubles& outDecode) const;
    virtual void ConvertToBaseColor(const PdfDoubles& inColor, PdfDoubles& outColor) const;
    // Unpacks pixel inPixel of packed samples into 16-bit values (0 to
    // 65535); with inWithAlternate, spaces that convert through their base
    // or alternate give its values. Answers the number of values.
    virtual int64_t UnpackSamples(const uint8_t* inData, bool inWithAlternate, int64_t inPixel,
                                  int32_t inBits, PdfColor16& outValues) const;
    virtual void ConvertTo16Bit(const PdfDoubles& inColor, bool inWithAlternate,
                                PdfColor16& outValues) const;
    virtual void ConvertPixel(const uint8_t* inSource, bool inWithAlternate, int64_t inSourcePixel,
                              int32_t inSourceBits, int32_t inDestBits, int64_t inDestPixel,
                              uint8_t* outDest) const;
    // Converts a bitmap of inWidth × inRows pixels; outDest may be inSource
    // when its rows are large enough for the result.
    virtual void ConvertBitmap(const uint8_t* inSource, bool inWithAlternate, int32_t inSourceBits,
                               int64_t inWidth, int64_t inRows, int32_t inDestBits,
                               uint8_t* outDest) const;
    virtual bool ConvertsThroughBaseAlt(bool inWithAlternate) const;
    virtual bool GetDeviceCSType(PdfColorFamily& outFamily) const;
    virtual bool UsesSCNOperator() const { return false; }

    // Factory step: the object when it was read completely, else empty.
    template <class T> static std::shared_ptr<LPdfColorSpace> Usable(std::shared_ptr<T> inSpace) {
        return inSpace->IsUsable() ? std::shared_ptr<LPdfColorSpace>(std::move(inSpace)) : nullptr;
    }

  protected:
    // Reads family, component count and base/alternate.
    bool InitColorSpace();
    // False when reading the element failed while throwing was refused: the
    // factory then answers no object.
    bool IsUsable() const { return mUsable; }
    void SetUsable(bool inUsable) { mUsable = inUsable; }
    // For subclasses whose object stands in for another family.
    void SetFamilyAndCount(PdfColorFamily inFamily, int64_t inCount) {
        mFamily = inFamily;
        mComponentCount = inCount;
    }
    LPdfPDFDoc* GetDoc() const;
    // True when the object holding the element carries the modified mark: the
    // space was converted already.
    bool IsConvertedAlready() const;
    template <class T> std::shared_ptr<T> SharedAs() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

    std::shared_ptr<LPdfColorSpace> mBaseAltColorSpace;
    StPdfElement mCSElem;

  private:
    PdfColorFamily mFamily = kColorSpace_Unknown;
    int64_t mComponentCount = 0;
    bool mUsable = true;
};
