// LPdfCIDFont: the descendant of a Type 0 font, with its two kinds,
// LPdfType0CIDFont (CIDFontType0, CFF program in FontFile3) and
// LPdfType2CIDFont (CIDFontType2, TrueType program in FontFile2, optional
// CIDToGIDMap stream). Gives the widths (W, DW) and vertical metrics (W2,
// DW2) of CIDs in glyph space. DW defaults to 1000 and DW2 to [880 -1000].
#pragma once

#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Type0/UPdfCIDFontMetrics.h"

#include <memory>

class LPdfFontDescriptor;

class LPdfCIDFont : public LPdfFont {
  public:
    // For Subtype CIDFontType0 or CIDFontType2; "Unknown CID font type"
    // otherwise. Empty when no font could be made.
    static std::shared_ptr<LPdfCIDFont> NewCIDFont(const StPdfElement& inFontDict);

    ~LPdfCIDFont() override;

    bool HasWidths() const override { return true; }
    // The CID's width from W, else DW.
    double GetGlyphWidth(uint32_t inCID) const override;
    // The CID's horizontal width, and its vertical metrics (w1y, vx, vy):
    // from W2, else (DW2's w1y, half the width, DW2's vy).
    virtual double GetVerticalMetrics(int64_t inCID, PdfVerticalMetrics& outMetrics) const;

    TPdfElement<LPdfDict> GetCIDSystemInfo() const { return mCIDSystemInfo; }
    const LPdfFontDescriptor* GetFontDescriptor() const { return mFontDescriptor.get(); }
    const Rect2D& GetFontBBox() const { return mFontBBox; }
    int32_t GetDefaultWidth() const { return mDefaultWidth; }

    LPdfCIDFont(const TPdfElement<LPdfDict>& inFontDict, int32_t inType);

  protected:
    void InitCIDFont();

    TPdfElement<LPdfDict> mCIDSystemInfo;
    std::unique_ptr<LPdfFontDescriptor> mFontDescriptor;
    int32_t mDefaultWidth = 1000;
    PdfCIDDimMap mWidthMap;
    // DW2: vy and w1y of the default vertical metrics.
    int64_t mDefaultVerticalY = 880;
    int64_t mDefaultVerticalAdvance = -1000;
    PdfCIDDimMap mVerticalMetricsMap;
    Rect2D mFontBBox{0, 0, 0, 0};
};

class LPdfType0CIDFont : public LPdfCIDFont {
  public:
    explicit LPdfType0CIDFont(const TPdfElement<LPdfDict>& inFontDict)
        : LPdfCIDFont(inFontDict, eFont_CIDFontType0) {}
    // FontFile3 held as an indirect reference by the descriptor.
    bool CanOpenFontProgram() override;
    void InitType0CIDFont();
};

class LPdfType2CIDFont : public LPdfCIDFont {
  public:
    explicit LPdfType2CIDFont(const TPdfElement<LPdfDict>& inFontDict)
        : LPdfCIDFont(inFontDict, eFont_CIDFontType2) {}
    ~LPdfType2CIDFont() override;
    // FontFile2 held as an indirect reference by the descriptor.
    bool CanOpenFontProgram() override;
    // The CIDToGIDMap stream; empty for a name (Identity) or when absent.
    TPdfElement<LPdfDict> GetCIDToGIDMap() const { return mCIDToGIDMap; }
    void InitType2CIDFont();

  private:
    TPdfElement<LPdfDict> mCIDToGIDMap;
};
