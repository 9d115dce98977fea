// LPdfSimpleFont: what every font with one-byte codes has: FirstChar,
// LastChar and Widths, and the font box, from which it answers glyph widths,
// string widths and string boxes. LPdfDescFont adds the font descriptor
// (Type 1, MM Type 1 and TrueType fonts).
#pragma once

#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Descriptor/LPdfFontDescriptor.h"

#include <memory>
#include <vector>

class LPdfSimpleFont : public LPdfEncodedFont {
  public:
    ~LPdfSimpleFont() override;

    bool HasWidths() const override { return mHasWidths; }
    // The width of the code's Widths entry; the missing width outside
    // FirstChar..LastChar and for a negative entry.
    double GetGlyphWidth(uint32_t inCode) const override;
    double GetStringWidth(const std::string& inBytes, int64_t& outChars,
                          int64_t& outSpaces) const override;
    void GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                         int64_t& outSpaces, bool& outVertical) const override;
    virtual double GetMissingWidth() const = 0;

    int32_t GetFirstChar() const { return mFirstChar; }
    int32_t GetLastChar() const { return mLastChar; }
    const std::vector<double>& GetWidths() const { return mWidths; }
    // In glyph space.
    const Rect2D& GetFontBBox() const { return mFontBBox; }

  protected:
    LPdfSimpleFont(const TPdfElement<LPdfDict>& inFontDict, int32_t inType);
    // InitEncodedFont, then FirstChar, LastChar and Widths. Only Type 1 and
    // TrueType fonts (which may be standard fonts) may lack widths.
    void InitSimpleFont();

    int32_t mFirstChar = -1;
    int32_t mLastChar = -1;
    std::vector<double> mWidths;
    Rect2D mFontBBox{0, 0, 0, 0};
    bool mHasWidths = false;
};

class LPdfDescFont : public LPdfSimpleFont {
  public:
    ~LPdfDescFont() override;

    // The descriptor's MissingWidth; 0 without descriptor.
    double GetMissingWidth() const override;
    // Null when the font has no FontDescriptor.
    const LPdfFontDescriptor* GetFontDescriptor() const { return mFontDescriptor.get(); }

  protected:
    using LPdfSimpleFont::LPdfSimpleFont;
    // InitSimpleFont, then the descriptor, whose FontBBox becomes the font
    // box. Only Type 1 and TrueType fonts may lack a descriptor.
    void InitDescFont();

    std::unique_ptr<LPdfFontDescriptor> mFontDescriptor;
};
