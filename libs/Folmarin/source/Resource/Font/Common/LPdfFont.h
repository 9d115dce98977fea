// LPdfFont: the library's view of one font dictionary, and LPdfEncodedFont,
// every font that a /Font resource can name (Type 0, Type 1, MM Type 1,
// TrueType, Type 3). The tree:
//
//   LPdfFont > LPdfEncodedFont > LPdfType0Font
//                              > LPdfSimpleFont > LPdfType3Font
//                                               > LPdfDescFont > LPdfMMType1Font
//                                                              > LPdfStandardFont > LPdfType1Font
//                                                                                 >
//                                                                                 LPdfTrueTypeFont
//
// A font is complete once made (only a Type 3 font's glyph flags are worked
// out on first query); fonts are held by shared pointers made by NewFont.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <memory>
#include <string>

class LPdfArray;
class LPdfDict;
class LPdfEncodedFont;

class LPdfFont {
  public:
    // Kind codes, fixed when the object is made.
    enum FontType : int32_t {
        eFont_Unknown = -1,
        eFont_Type0 = 0,
        eFont_Type1 = 1,
        eFont_TrueType = 2,
        eFont_Type3 = 3,
        eFont_MMType1 = 4,
        eFont_CIDFontType0 = 5,
        eFont_CIDFontType2 = 6,
    };

    // The font for a dictionary by its Subtype; empty when none can be made
    // (the library's failure is raised while throwing is allowed).
    static std::shared_ptr<LPdfFont> NewFont(const StPdfElement& inFontDict);

    virtual ~LPdfFont();
    LPdfFont(const LPdfFont&) = delete;
    LPdfFont& operator=(const LPdfFont&) = delete;

    // Whether the embedded font program can be used (by kind; see there).
    virtual bool CanOpenFontProgram() { return false; }
    virtual bool HasWidths() const = 0;
    // Whether glyph procedures paint images or XObjects, or set colours
    // (Type 3 fonts, and Type 0 fonts through their descendant).
    virtual bool GlyphsUseImages() { return false; }
    virtual bool GlyphsUseColor() { return false; }
    // Width of a code in glyph space (thousandths for all but Type 3).
    virtual double GetGlyphWidth(uint32_t inCode) const = 0;
    // The font as an encoded font; fails with "Not an encoded font".
    virtual LPdfEncodedFont* GetEncodedFont();
    virtual double GlyphSpaceToTextSpace(double inValue) const { return inValue / 1000.0; }

    // The embedded program: the first of FontFile, FontFile2, FontFile3 of
    // the font descriptor (the descendant's for a Type 0 font) that is a
    // stream; empty when there is none.
    TPdfElement<LPdfDict> GetFontProgramStream() const;
    // Whether the Widths from inFirstChar on agree with the advance widths
    // of the embedded program (both taken per 1000 units of the em). True
    // without a program; false when the program cannot be opened.
    bool CheckFontProgram(int32_t inFirstChar, int32_t inLastChar,
                          const TPdfElement<LPdfArray>& inWidths) const;

    int32_t GetFontType() const { return mType; }
    const std::string& GetSubtype() const { return mSubtype; }
    const std::string& GetBaseFont() const { return mBaseFont; }
    TPdfElement<LPdfDict> GetPdfElementHandle() const { return mFontDict; }

  protected:
    LPdfFont(const TPdfElement<LPdfDict>& inFontDict, int32_t inType);
    // Subtype and BaseFont (which only a Type 3 font may lack).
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

    // The Encoding entry (a name or a dictionary), empty when absent.
    StPdfElement GetEncodingElement() const { return mEncoding; }
    TPdfElement<LPdfDict> GetToUnicode() const { return mToUnicode; }

  protected:
    using LPdfFont::LPdfFont;
    ~LPdfEncodedFont() override;
    // InitFont, then Encoding (resolved) and the ToUnicode stream.
    void InitEncodedFont();

    StPdfElement mEncoding;
    TPdfElement<LPdfDict> mToUnicode;
};
