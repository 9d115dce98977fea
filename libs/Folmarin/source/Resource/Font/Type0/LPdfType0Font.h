// LPdfType0Font: a composite font with its descendant CID font. The CMap
// decides the code lengths and the CIDs: an embedded CMap by its codespace
// ranges and its cidrange/cidchar mappings; Identity-H/V by two-byte codes
// that are CIDs; another predefined CMap by its encoding family (one or two
// bytes by the lead byte for the Shift-JIS, EUC, GBK and Big Five families,
// two bytes otherwise), its CIDs unknown (they take the default width).
// Widths come from the descendant's W and DW, vertical advances from DW2.
// The font writes vertically when its CMap does (WMode 1, or a name ending
// in "-V").
#pragma once

#include "Resource/Font/Common/LPdfFont.h"

#include <map>
#include <vector>

class LPdfType0Font : public LPdfEncodedFont {
  public:
    static std::shared_ptr<LPdfFont> New(const TPdfElement<LPdfDict>& inFontDict);

    bool HasWidths() const override { return true; }
    double GetGlyphWidth(uint32_t inCode) const override;
    double GetStringWidth(const std::string& inBytes, int64_t& outChars,
                          int64_t& outSpaces) const override;
    void GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                         int64_t& outSpaces, bool& outVertical) const override;
    bool IsVertical() const { return mVertical; }

    LPdfType0Font(const TPdfElement<LPdfDict>& inFontDict, int32_t inType)
        : LPdfEncodedFont(inFontDict, inType) {}

    // One code of the string at inPos: its length in bytes and its CID
    // (-1 when unknown).
    void ReadCode(const std::string& inBytes, size_t inPos, size_t& outLength,
                  int64_t& outCid) const;

  private:
    struct CodeRange {
        uint32_t low;
        uint32_t high;
        size_t length;
    };
    struct CidRange {
        uint32_t low;
        uint32_t high;
        size_t length;
        uint32_t cid;
    };
    void ReadEmbeddedCMap(const TPdfElement<LPdfDict>& inCMap, int inDepth);

    enum CMapKind { kIdentity, kEmbedded, kMixedBytes, kTwoBytes };
    CMapKind mCMapKind = kIdentity;
    std::vector<CodeRange> mCodeRanges;
    std::vector<CidRange> mCidRanges;

    struct WidthRange {
        uint32_t first;
        uint32_t last;
        double width;
    };
    void InitType0Font();

    bool mVertical = false;
    double mDefaultWidth = 1000.0;
    // Vertical: the position vector's y and the vertical advance (DW2).
    double mDefaultVerticalY = 880.0;
    double mDefaultVerticalAdvance = -1000.0;
    std::map<uint32_t, double> mWidths;
    std::vector<WidthRange> mRanges;
};
