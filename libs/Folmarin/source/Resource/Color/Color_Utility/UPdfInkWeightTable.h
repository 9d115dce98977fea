// The ink-weight table of an image: the highest coverage (0 to 1) that each
// counted colorant reaches, over the image reduced by blocks of 2 × 2
// pixels (the pixel of highest total coverage and, of three or more, the
// one of lowest set aside, the first of equal ones in reading order, so
// that single stray pixels do not count). The image side
// (LPdfImage::GenerateInkWeightTable) reads, decodes and unpacks the rows
// to 8-bit components of the base space and feeds them here two rows at a
// time.
#pragma once

#include "Base/InlineVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class LPdfColorSpace;

class SPdfInkWeightTable {
  public:
    // The counted colorants of the space (after Indexed and ICCBased
    // spaces are replaced by their base or alternate, while they have one):
    // grey (coverage 255 − c), CMYK (all four), Separation and DeviceN
    // colorants other than None; any other family counts none. RGB, CalRGB
    // and Lab give no table (false); a Pattern space fails ("The Pattern
    // Color Space is an invalid Color Space for an Image").
    bool Init(const std::shared_ptr<LPdfColorSpace>& inSpace);

    // Components per pixel of the rows fed in, and the counted ones.
    int64_t GetComponentCount() const { return mComponents; }
    int64_t GetColorantCount() const { return int64_t(mCounted.size()); }

    // One or two rows of inWidth pixels of 8-bit components.
    void AddRows(const uint8_t* inRows, int64_t inWidth, int64_t inRowCount);
    // Every colorant reached full coverage in one reduced pixel: more rows
    // cannot change the table.
    bool IsSaturated() const { return mSaturated; }
    // The highest coverage of each counted colorant, divided by 255.
    void GetTable(PdfDoubles& outTable) const;

  private:
    uint8_t Coverage(const uint8_t* inPixel, size_t inColorant) const;

    std::vector<int64_t> mCounted;
    bool mSubtractive = false;
    int64_t mComponents = 0;
    std::vector<uint8_t> mHighest;
    bool mSaturated = false;
};
