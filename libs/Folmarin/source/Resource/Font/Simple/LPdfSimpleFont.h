// LPdfSimpleFont: a font with one-byte codes (Type 1, MM Type 1, TrueType)
// and its widths from FirstChar, LastChar and Widths, else the descriptor's
// MissingWidth; LPdfType3Font: a simple font whose glyph space maps to text
// space through its FontMatrix.
#pragma once

#include "Resource/Font/Common/LPdfFont.h"
#include "utils/geom/Matrix2D.h"

#include <vector>

class LPdfSimpleFont : public LPdfEncodedFont {
  public:
    static std::shared_ptr<LPdfFont> New(const TPdfElement<LPdfDict>& inFontDict, int32_t inType);

    bool HasWidths() const override { return mHasWidths; }
    double GetGlyphWidth(uint32_t inCode) const override;
    double GetStringWidth(const std::string& inBytes, int64_t& outChars,
                          int64_t& outSpaces) const override;
    void GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                         int64_t& outSpaces, bool& outVertical) const override;
    virtual double GetMissingWidth() const { return mMissingWidth; }

    LPdfSimpleFont(const TPdfElement<LPdfDict>& inFontDict, int32_t inType);

  protected:
    // Widths, the descriptor's MissingWidth and the font box (descriptor
    // FontBBox, else Descent to Ascent).
    void InitSimpleFont();

    bool mHasWidths = false;
    int32_t mFirstChar = 0;
    std::vector<double> mWidths;
    double mMissingWidth = 0.0;
    // Vertical extent of the glyphs in glyph space.
    double mBoxBottom = 0.0;
    double mBoxHeight = 0.0;
};

class LPdfType3Font : public LPdfSimpleFont {
  public:
    static std::shared_ptr<LPdfFont> New(const TPdfElement<LPdfDict>& inFontDict);

    double GlyphSpaceToTextSpace(double inValue) const override;
    double GetMissingWidth() const override { return 0.0; }
    void GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                         int64_t& outSpaces, bool& outVertical) const override;
    const tsu::Matrix2D& GetFontMatrix() const { return mFontMatrix; }

    using LPdfSimpleFont::LPdfSimpleFont;

  private:
    tsu::Matrix2D mFontMatrix{0.001, 0, 0, 0.001, 0, 0};
};
