// LPdfStandardFont: a descriptor font that can fall back on the metrics of
// the 14 standard fonts. Its BaseFont is mapped to a standard name (the
// usual Windows names of Times New Roman, Arial and Courier New included);
// when the dictionary has no usable Widths, the widths and the font box come
// from that font's AFM metrics through the font's encoding. The base of the
// Type 1 and TrueType fonts.
#pragma once

#include "Resource/Font/Simple/LPdfSimpleFont.h"

#include <string>

class LPdfStandardFont : public LPdfDescFont {
  public:
    // Whether the name is exactly one of the 14 standard names.
    static bool IsStandard14Name(const std::string& inName);

    // Whether the BaseFont is exactly one of the 14 standard names.
    virtual bool IsStandard14Font() const;
    virtual bool HasStandardFontName() const;
    // The standard name the BaseFont stands for; false (and empty) when none.
    virtual bool GetStandardFontName(std::string& outName) const;

  protected:
    using LPdfDescFont::LPdfDescFont;
    // InitDescFont; without usable Widths the widths and box of the standard
    // font (Helvetica when the name maps to none).
    void InitStandardFont();
};
