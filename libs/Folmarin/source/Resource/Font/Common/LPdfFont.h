// LPdfFont: the library's view of one font dictionary, and LPdfEncodedFont,
// every font that a /Font resource can name (Type 0, Type 1, MM Type 1,
// TrueType, Type 3). So far the fonts answer what text geometry needs:
// glyph widths and the box of a shown string. Fonts are held by shared
// pointers made by NewFont.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <memory>
#include <string>

class LPdfDict;
class LPdfEncodedFont;

class LPdfFont {
  public:
    enum FontType : int32_t {
        eFont_Unknown = 0,
        eFont_Type0,
        eFont_Type1,
        eFont_TrueType,
        eFont_Type3,
        eFont_MMType1,
        eFont_CIDFontType0,
        eFont_CIDFontType2,
    };

    // The font for a dictionary by its Subtype; empty when none can be made
    // (the library's failure is raised while throwing is allowed).
    static std::shared_ptr<LPdfFont> NewFont(const StPdfElement& inFontDict);

    virtual ~LPdfFont();
    LPdfFont(const LPdfFont&) = delete;
    LPdfFont& operator=(const LPdfFont&) = delete;

    virtual bool HasWidths() const = 0;
    // Width of a code in glyph space (thousandths for all but Type 3).
    virtual double GetGlyphWidth(uint32_t inCode) const = 0;
    // The font as an encoded font; fails with "Not an encoded font".
    virtual LPdfEncodedFont* GetEncodedFont();
    virtual double GlyphSpaceToTextSpace(double inValue) const { return inValue / 1000.0; }

    int32_t GetFontType() const { return mType; }
    const std::string& GetSubtype() const { return mSubtype; }
    const std::string& GetBaseFont() const { return mBaseFont; }
    TPdfElement<LPdfDict> GetPdfElementHandle() const { return mFontDict; }

  protected:
    LPdfFont(const TPdfElement<LPdfDict>& inFontDict, int32_t inType);
    void InitFont();

    TPdfElement<LPdfDict> mFontDict;
    int32_t mType;
    std::string mSubtype;
    std::string mBaseFont;
};

class LPdfEncodedFont : public LPdfFont {
  public:
    // Type0, Type1, Type3, TrueType or MMType1; "Unknown font type" else.
    static std::shared_ptr<LPdfFont> NewEncodedFont(const StPdfElement& inFontDict);

    LPdfEncodedFont* GetEncodedFont() override { return this; }
    // Advance of the string in text space for a font size of 1; the counts
    // of bytes other than 32 and of single-byte spaces.
    virtual double GetStringWidth(const std::string& inBytes, int64_t& outChars,
                                  int64_t& outSpaces) const = 0;
    // The box of the string in text space for a font size of 1 (x, y,
    // width, height), the two counts and whether the font writes vertically.
    virtual void GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                                 int64_t& outSpaces, bool& outVertical) const = 0;

    StPdfElement GetEncodingElement() const { return mEncoding; }

  protected:
    using LPdfFont::LPdfFont;
    void InitEncodedFont();

    StPdfElement mEncoding;
    TPdfElement<LPdfDict> mToUnicode;
};
