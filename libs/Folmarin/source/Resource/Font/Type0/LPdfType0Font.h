// LPdfType0Font: a composite font with its descendant CID font. Codes are
// two bytes (the Identity CMaps and the common CJK CMaps); widths come from
// the descendant's W and DW, vertical advances from DW2. The font writes
// vertically when its CMap does (a name ending in "-V", or WMode 1).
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

  private:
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
