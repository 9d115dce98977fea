// LPdfFontDescriptor: a font's FontDescriptor dictionary as read once when
// the font is made: name, flags, bounding box, metrics and character set.
// Owned by its font.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <memory>
#include <string>

class LPdfDict;

class LPdfFontDescriptor {
  public:
    // Reads the dictionary; fails with "Invalid Font Descriptor Dictionary
    // (error: %1)" when a required entry is missing or of the wrong type.
    static std::unique_ptr<LPdfFontDescriptor>
    NewFontDescriptor(const TPdfElement<LPdfDict>& inFontDescDict);

    explicit LPdfFontDescriptor(const TPdfElement<LPdfDict>& inFontDescDict);
    virtual ~LPdfFontDescriptor();
    LPdfFontDescriptor(const LPdfFontDescriptor&) = delete;
    LPdfFontDescriptor& operator=(const LPdfFontDescriptor&) = delete;

    // Whether the entry under the key is an indirect reference (FontFile,
    // FontFile2, FontFile3), without resolving it.
    virtual bool HasRefWithKey(const char* inKey) const;

    TPdfElement<LPdfDict> GetPdfElementHandle() const { return mFontDescDict; }
    const std::string& GetFontName() const { return mFontName; }
    const std::string& GetCharSet() const { return mCharSet; }
    const Rect2D& GetFontBBox() const { return mFontBBox; }
    int32_t GetFlags() const { return mFlags; }
    double GetAscent() const { return mAscent; }
    double GetDescent() const { return mDescent; }
    double GetCapHeight() const { return mCapHeight; }
    double GetXHeight() const { return mXHeight; }
    double GetItalicAngle() const { return mItalicAngle; }
    double GetStemH() const { return mStemH; }
    double GetStemV() const { return mStemV; }
    double GetLeading() const { return mLeading; }
    double GetAvgWidth() const { return mAvgWidth; }
    double GetMaxWidth() const { return mMaxWidth; }
    double GetMissingWidth() const { return mMissingWidth; }

  private:
    void InitFontDescriptor();

    TPdfElement<LPdfDict> mFontDescDict;
    std::string mFontName;
    std::string mCharSet;
    Rect2D mFontBBox{0, 0, 0, 0};
    int32_t mFlags = 0;
    double mAscent = 0;
    double mDescent = 0;
    double mCapHeight = 0;
    double mXHeight = 0;
    double mItalicAngle = 0;
    double mStemH = 0;
    double mStemV = 0;
    double mLeading = 0;
    double mAvgWidth = 0;
    double mMaxWidth = 0;
    double mMissingWidth = 0;
};
