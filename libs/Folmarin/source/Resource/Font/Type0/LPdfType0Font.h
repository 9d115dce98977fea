// LPdfType0Font: a composite font. Its CMap (named or embedded by Encoding)
// splits shown strings into codes and maps them to CIDs of its one
// descendant CID font, which gives their widths and vertical metrics. The
// font writes vertically when its CMap's WMode is not 0.
#pragma once

#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Type0/UPdfCIDFontMetrics.h"

#include <memory>
#include <string>

class LPdfCIDFont;
class LPdfCMap;

class LPdfType0Font : public LPdfEncodedFont {
  public:
    // Made by NewEncodedFont; fails with "Invalid Type0 Font Dictionary
    // (error: %1)".
    static std::shared_ptr<LPdfFont> New(const TPdfElement<LPdfDict>& inFontDict);

    LPdfType0Font(const TPdfElement<LPdfDict>& inFontDict, int32_t inType);
    ~LPdfType0Font() override;

    // These ask the descendant; GetGlyphWidth takes a CID.
    bool CanOpenFontProgram() override;
    bool HasWidths() const override;
    bool GlyphsUseImages() override;
    bool GlyphsUseColor() override;
    double GetGlyphWidth(uint32_t inCID) const override;

    double GetStringWidth(const std::string& inBytes, int64_t& outChars,
                          int64_t& outSpaces) const override;
    void GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                         int64_t& outSpaces, bool& outVertical) const override;
    // "CIDFontType0" or "CIDFontType2".
    std::string GetDescendantSubtype() const;

    bool IsVertical() const;
    const std::shared_ptr<LPdfCMap>& GetCMap() const { return mCMap; }
    const std::shared_ptr<LPdfCIDFont>& GetDescendantFont() const { return mDescendantFont; }

    // One code of the string from inPos: its length in bytes (at least 1, so
    // that a walk always ends) and its CID.
    void ReadCode(const std::string& inBytes, size_t inPos, size_t& outLength,
                  int64_t& outCID) const;

  private:
    void InitType0Font();

    std::shared_ptr<LPdfCMap> mCMap;
    std::shared_ptr<LPdfCIDFont> mDescendantFont;
};
