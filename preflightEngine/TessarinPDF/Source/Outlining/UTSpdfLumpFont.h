// UTSpdfLumpFont: the font kind of UTSPdfFont that maps codes to glyph
// indexes through one table built when the font is opened: by code for
// simple fonts (256 entries), by CID for Type 0 fonts with a CIDToGIDMap
// stream.
#pragma once

#include "Outlining/UTSPdfFont.h"

#include <cstdint>
#include <vector>

class UTSpdfLumpFont : public UTSPdfFont {
  public:
    // CIDs are 0 to 65535; a table never holds more entries.
    static constexpr size_t kMaxCIDs = 65536;
    // The Symbolic flag of the font descriptor's Flags.
    static constexpr int32_t kSymbolicFlag = 4;

    using UTSPdfFont::UTSPdfFont;

    // Opens the program, then builds the table by the font's kind; false
    // without a face or for a kind that has no table (Type 3, CID fonts).
    bool InitFont() override;
    bool GetGlyphs(const std::string& inBytes, std::vector<GlyphRecord>& outGlyphs) const override;

    // The glyph of one code (a byte of a simple font, a CID of a Type 0
    // font); 0 when missing.
    uint32_t GlyphIndexOf(uint32_t inCode) const;

    // A CIDToGIDMap stream of a CIDFontType2 descendant becomes the table
    // (at most kMaxCIDs entries); other descendants look CIDs up through the
    // charmap, except CID-keyed programs, which take the CID itself.
    bool InitTableForCompositeFont();
    bool InitTableForTrueTypeFont();
    bool InitTableForType1Font();

    void SetDescriptorFlags(int32_t inFlags) { mDescriptorFlags = inFlags; }
    int32_t GetDescriptorFlags() const { return mDescriptorFlags; }
    const std::vector<uint32_t>& GetGlyphTable() const { return mGlyphTable; }
    bool UsesCharIndexForCID() const { return mUseCharIndexForCID; }

  private:
    std::vector<uint32_t> mGlyphTable;
    int32_t mDescriptorFlags = 0;
    bool mUseCharIndexForCID = false;
};
