// LPdfType3Font: a simple font whose glyphs are content streams (CharProcs)
// drawn in the glyph space of its FontMatrix. It can tell whether its glyph
// procedures paint images or set colours, which the analysis uses to find
// Type 3 fonts whose glyphs are pictures.
#pragma once

#include "Resource/Font/Simple/LPdfSimpleFont.h"
#include "utils/geom/Matrix2D.h"

class LPdfResources;

class LPdfType3Font : public LPdfSimpleFont {
  public:
    // Fails with "Invalid Type3 Font Dictionary (error: %1)".
    static std::shared_ptr<LPdfFont> New(const TPdfElement<LPdfDict>& inFontDict);
    explicit LPdfType3Font(const TPdfElement<LPdfDict>& inFontDict);
    ~LPdfType3Font() override;

    bool CanOpenFontProgram() override { return true; }
    // Whether some glyph procedure paints an image or other XObject (BI, Do).
    bool GlyphsUseImages() override;
    // Whether some glyph procedure sets a colour, paints a shading or an
    // image that is no stencil mask, or shows text of a Type 3 font that
    // uses images or colours.
    bool GlyphsUseColor() override;
    // A horizontal distance through the FontMatrix (its a).
    double GlyphSpaceToTextSpace(double inValue) const override;
    double GetMissingWidth() const override { return 0.0; }
    // Heights go through the vertical part of the FontMatrix.
    void GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                         int64_t& outSpaces, bool& outVertical) const override;
    virtual bool HasResources() const;

    const tsu::Matrix2D& GetFontMatrix() const { return mFontMatrix; }
    TPdfElement<LPdfDict> GetCharProcs() const { return mCharProcs; }
    const std::shared_ptr<LPdfResources>& GetResources() const { return mResources; }

  private:
    void InitType3Font();
    // Works out both glyph flags once.
    void AnalyseGlyphs();
    void AnalyseGlyph(const TPdfElement<LPdfDict>& inGlyph);

    TPdfElement<LPdfDict> mCharProcs;
    tsu::Matrix2D mFontMatrix{0.001, 0, 0, 0.001, 0, 0};
    std::shared_ptr<LPdfResources> mResources;
    bool mAnalysed = false;
    bool mUsesImages = false;
    bool mUsesColor = false;
};
