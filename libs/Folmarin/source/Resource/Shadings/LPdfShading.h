// LPdfShading: the library's object for one shading dictionary or stream
// (ShadingType 1 to 7). The base reads what every type shares (ColorSpace,
// Background, BBox, AntiAlias, Function), replaces the colour space,
// function and background in the document, and converts the shading's
// colours through a document colour converter. The concrete types derive
// from it and are made by NewShading; objects are held by shared pointers.
#pragma once

#include "Base/InlineVector.h"
#include "Element/TPdfElement.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <memory>

class LPdfColorConverter;
class LPdfColorSpace;
class LPdfDict;
class LPdfFunction;
class LPdfPDFDoc;
class SPdfContext;

class LPdfShading {
  public:
    enum Type : int32_t {
        kFunctionBased = 1,
        kAxial = 2,
        kRadial = 3,
        kFreeFormGouraud = 4,
        kLatticeGouraud = 5,
        kCoonsPatch = 6,
        kTensorPatch = 7
    };

    LPdfShading(const TPdfElement<LPdfDict>& inShadingDict, int32_t inShadingType);
    virtual ~LPdfShading();
    LPdfShading(const LPdfShading&) = delete;
    LPdfShading& operator=(const LPdfShading&) = delete;

    // The shading of a dictionary or stream; empty for an unsupported type
    // (reported) or when a failure was only logged.
    static std::shared_ptr<LPdfShading> NewShading(const StPdfElement& inShadingDict);

    int32_t GetShadingType() const { return mShadingType; }
    TPdfElement<LPdfDict> GetShadingDict() const { return mShadingDict; }
    std::shared_ptr<LPdfColorSpace> GetColorSpace() const { return mColorSpace; }
    std::shared_ptr<LPdfFunction> GetFunction() const { return mFunction; }
    const PdfDoubles& GetBackgroundColor() const { return mBackgroundColor; }
    bool HasBBox() const { return mHasBBox; }
    const Rect2D& GetBBox() const { return mBBox; }
    bool GetAntiAlias() const { return mAntiAlias; }
    LPdfPDFDoc* GetDoc() const;

    // The flags left, top, right, bottom of the GetShadingBounds rectangle:
    // true where the colour continues beyond that side. True when any is.
    virtual bool GetExtendFlags(bool& outLeft, bool& outTop, bool& outRight, bool& outBottom) const;
    virtual void SetFunction(const std::shared_ptr<LPdfFunction>& inFunction);
    virtual void SetColorSpace(const std::shared_ptr<LPdfColorSpace>& inColorSpace);
    virtual void SetBackground(const PdfDoubles& inColor);
    // The box the shading covers in its own space and the matrix that places
    // it in shading space. The base leaves the rectangle alone.
    virtual void GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix);
    void GetGeometry(Rect2D& outRect, tsu::Matrix2D& outMatrix) {
        GetShadingBounds(outRect, outMatrix);
    }
    // Converts the shading's colours as the converter's policy asks.
    virtual void ColorConvert(LPdfColorConverter* inConverter, SPdfContext* inContext);

  protected:
    // Reads the common entries; false when a failure was only logged.
    bool InitShading();
    // Whether the shading holds colours of its own (mesh data): when their
    // conversion fails, the colour space is left as it was.
    virtual bool HasOwnColorData() const { return false; }
    virtual bool ColorConvertSelf(LPdfColorConverter* inConverter, SPdfContext* inContext);
    virtual bool ColorConvertFunction(LPdfColorConverter* inConverter, SPdfContext* inContext);
    // Stores inElement under inKey: a reference for an indirect object, else
    // a clone made in the shading's document. Answers the stored element.
    StPdfElement StoreElement(const char* inKey, const StPdfElement& inElement);

    TPdfElement<LPdfDict> mShadingDict;
    int32_t mShadingType;
    std::shared_ptr<LPdfColorSpace> mColorSpace;
    std::shared_ptr<LPdfFunction> mFunction;
    PdfDoubles mBackgroundColor;
    Rect2D mBBox;
    bool mHasBBox = false;
    bool mAntiAlias = false;
};
