// LPdfFontMetricsMap: the AFM metrics of one standard font that the fonts
// need: advance widths by glyph name and by code, FontName, FontBBox, the
// encoding scheme and the vertical metrics.
#pragma once

#include "utils/geom/Rect2D.h"
#include "utils/string/ustring.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

class LPdfTokenizer;

class LPdfFontMetricsMap {
  public:
    LPdfFontMetricsMap() { mWidthsByCode.fill(0); }

    // Fills the map from an AFM file (version 4.1 and later) read from its
    // start. Only the header keys above and the character metrics (C or CH,
    // WX or W0X, N) are read; the library's assertion failures report
    // malformed files.
    void ReadAFMStream(LPdfTokenizer& ioTokenizer);

    // The width of a glyph name; false when the metrics do not list it.
    bool FetchWidth(const std::string& inGlyphName, int64_t& outWidth) const;
    int64_t GetWidthOfCode(uint8_t inCode) const { return mWidthsByCode[inCode]; }

    const std::map<std::string, int64_t>& GetWidthsByName() const { return mWidthsByName; }
    const ustring& GetFontName() const { return mFontName; }
    const Rect2D& GetFontBBox() const { return mFontBBox; }
    int32_t GetEncodingScheme() const { return mEncodingScheme; }
    int32_t GetAscender() const { return mAscender; }
    int32_t GetDescender() const { return mDescender; }
    int32_t GetCapHeight() const { return mCapHeight; }
    int32_t GetXHeight() const { return mXHeight; }
    int32_t GetStdHW() const { return mStdHW; }
    int32_t GetStdVW() const { return mStdVW; }

  private:
    std::map<std::string, int64_t> mWidthsByName;
    std::array<int64_t, 256> mWidthsByCode;
    ustring mFontName;
    Rect2D mFontBBox{0, 0, 0, 0};
    int32_t mEncodingScheme = 0;
    int32_t mAscender = 0;
    int32_t mDescender = 0;
    int32_t mCapHeight = 0;
    int32_t mXHeight = 0;
    int32_t mStdHW = 0;
    int32_t mStdVW = 0;
};
