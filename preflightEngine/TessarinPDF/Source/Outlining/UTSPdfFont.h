// UTSPdfFont: a PDF font opened with FreeType, so that the codes a text
// operator shows can be turned into glyph indexes of its program and their
// outlines. UTSpdfLumpFont (UTSpdfLumpFont.h) is the one concrete kind.
#pragma once

#include "Element/TPdfElement.h"
#include "Outlining/UTSGlyphOutlines.h"
#include "Outlining/UTSPdfFontFace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LPdfDict;
class LPdfFont;
class LPdfPDFStream;

// One glyph of a shown string.
struct GlyphRecord {
    bool isSpace = false; // word spacing applies to it
    uint32_t glyph = 0;   // glyph index in the program; 0 when missing
    double width = 0;     // the font's width of the code, thousandths of an em
};

class UTSPdfFont {
  public:
    // Makes the font for inFont under the cache key and opens its program
    // (UTSpdfLumpFont::InitFont). A font whose tables cannot be built is
    // answered too (logged); the result is true. A program FreeType refuses
    // raises std::runtime_error.
    static bool LPdfFontToUTSPdfFont(const std::shared_ptr<LPdfFont>& inFont,
                                     std::shared_ptr<UTSPdfFont>& outFont,
                                     const std::string& inKey);

    UTSPdfFont(const std::shared_ptr<LPdfFont>& inFont, const std::string& inKey);
    virtual ~UTSPdfFont();
    UTSPdfFont(const UTSPdfFont&) = delete;
    UTSPdfFont& operator=(const UTSPdfFont&) = delete;

    // Opens the program (or the base font); false without a face.
    virtual bool InitFont();
    // The glyphs of a shown string, one per code.
    virtual bool GetGlyphs(const std::string& inBytes,
                           std::vector<GlyphRecord>& outGlyphs) const = 0;

    // Appends the outline of a glyph of the face, at the face's current
    // size, mapped by inMatrix (as UFTUtils::GrabGlyphOutline); each glyph
    // is loaded from the program once per size. False for glyph 0, a glyph
    // that does not load, and a font without a face.
    bool GetGlyphOutline(uint32_t inGlyph, LPdfPath& ioPath, const tsu::Matrix2D& inMatrix);
    // Glyphs loaded for GetGlyphOutline so far (a work counter).
    uint64_t GetOutlineLoads() const { return mOutlines.GetLoads(); }

    // Null until InitFont opened a face.
    FT_Face GetFace() const { return mFace ? mFace->Get() : nullptr; }
    const std::shared_ptr<LPdfFont>& GetFont() const { return mFont; }
    const std::string& GetKey() const { return mKey; }
    // The bytes of the program FreeType reads (0 for a base font).
    uint64_t GetProgramSize() const { return mProgramSize; }

  protected:
    std::shared_ptr<LPdfFont> mFont;
    std::shared_ptr<UTSPdfFontFace> mFace;
    // FreeType reads the program through this record, which must outlive
    // the face; mProgramData is the decoded stream it reads.
    std::unique_ptr<FT_StreamRec> mProgramStream;
    TPdfElement<LPdfDict> mProgramElement;
    std::shared_ptr<LPdfPDFStream> mProgramData;
    uint64_t mProgramSize = 0;
    std::string mKey;
    UTSGlyphOutlines mOutlines;
};

// Opens the font's embedded program (FontFile, FontFile2 or FontFile3) as a
// face read through ioStream over the decoded stream (kept in outData);
// without a program, the base font of the font's name, else Helvetica.
// A program FreeType refuses raises std::runtime_error; false when no face
// could be made otherwise.
bool LPdfFontToFreetypeFont(LPdfFont& inFont, std::shared_ptr<UTSPdfFontFace>& outFace,
                            FT_StreamRec& ioStream, TPdfElement<LPdfDict>& outElement,
                            std::shared_ptr<LPdfPDFStream>& outData);

// Opens "Required/Base/<name>" of the program's resources.
bool LoadBaseFont(const std::string& inName, std::shared_ptr<UTSPdfFontFace>& outFace);
