// Page items: what the page walk makes of every painted thing (a text run, a
// painted path or shading, an image, a PostScript XObject, a form opening a
// transparency group, a placed graphic of the plug-ins' report). Items point at the shared colour,
// colour-space, font and shading records of the document structure; the
// structure owns the items through shared pointers in its page-item list.
//
// Equal items (IsEqual) are merged by the page-item collection into one item
// with one placement per occurrence. HashKey pre-selects the candidates and
// orders the collected list, so it is made only of values that are fixed per
// record and the same in every run: the numbers (list positions) of fonts
// and shadings, the equality hashes of colours and colour spaces, and the
// item's own fields. It mixes every field IsEqual compares, so equal items
// always have equal keys.
#pragma once

#include "Analyse/InkValueVector.h"
#include "utils/geom/Matrix2D.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <optional>
#include <vector>

class BColour;
class BColourSpace;
class BFont;
class BShading;

// Item kinds; the report writes 10, 20, 40 and 210.
enum BPageItemKind : uint32_t {
    kItemTextRun = 10,
    kItemVector = 20,
    kItemImage = 40,
    kItemPostScript = 70, // a PostScript XObject painted by Do
    kItemTransparencyGroup = 100,
    kItemPlacedGraphic = 210,
};

class BPageItem {
  public:
    BPageItem() = default;
    virtual ~BPageItem() = default;
    BPageItem(const BPageItem&) = delete;
    BPageItem& operator=(const BPageItem&) = delete;

    // Equal in everything but position (placements, size, number); pointers
    // by identity, doubles exactly (NaN never equal). An item with children
    // equals nothing.
    virtual bool IsEqual(const BPageItem& inOther) const;
    virtual uint32_t HashKey() const;

    void SetMatrix(const tsu::Matrix2D* inMatrix);
    void AddMatrix(const tsu::Matrix2D* inMatrix) {
        if (inMatrix)
            placements.push_back(*inMatrix);
    }
    // Sets the parent and appends this item to its children.
    void SetParent(BPageItem* inParent);

    BColour* SolidFillColour() const;
    BColour* PatternFillColour() const;
    BColour* SolidStrokeColour() const;
    BColour* PatternStrokeColour() const;
    // The fill colour when solid and the stroke absent or a pattern; else the
    // stroke colour under the mirrored condition; else none.
    BColour* SingleSolidColour() const;

    // Increases with every item made in the process: items of one walk are
    // numbered in creation order. It tells parents apart that are equal in
    // every field (the collection keys children by it), and is never
    // written anywhere.
    const uint64_t serial = NextSerial();
    uint32_t kind = kItemVector;
    int32_t number = -1;
    BPageItem* parent = nullptr;
    std::vector<BPageItem*> children; // live items of the structure only
    int32_t pageIndex = -1;
    BColour* fillColour = nullptr;
    BColour* strokeColour = nullptr;
    BShading* shading = nullptr;
    bool fillOverprint = false;
    bool strokeOverprint = false;
    uint32_t overprintMode = 0;
    int32_t renderingIntent = -1;
    bool overlapsTrim = true;
    bool overlapsBleed = true;
    bool leavesInk = false;
    bool customHalftone = false;
    bool customTransfer = false;
    bool transparency = false;
    // Painted by the content of a form that refers to an external file (a
    // form with a Ref dictionary), at any depth below it.
    bool referenceXObject = false;
    std::vector<tsu::Matrix2D> placements;
    double width = 1.0;
    double height = 1.0;
    double lineWidth = 0;
    double flatness = 0;
    bool whiteOverprint = false;
    bool greyOverprint = false;
    bool blackKnockout = false;
    double overprintGreyValue = 0;

  protected:
    // The base part of every key: the base fields mixed into one value.
    uint64_t BaseKeyHash() const;

  private:
    static uint64_t NextSerial();
};

class BTextRunItem : public BPageItem {
  public:
    BTextRunItem();
    bool IsEqual(const BPageItem& inOther) const override;
    uint32_t HashKey() const override;

    BFont* font = nullptr;
    double textSize = -1.0;
    int32_t renderMode = 0;
    double horizontalScaling = 1.0;
    bool outlineFailure = false;
    int32_t totalInk = 0; // percent × 100, truncated
    int32_t blackInk = 0;
};

class BVectorItem : public BPageItem {
  public:
    BVectorItem();
    // The base test and the same point count (the count is part of the key).
    bool IsEqual(const BPageItem& inOther) const override;
    uint32_t HashKey() const override;

    uint32_t pointCount = 0;
};

class BImageItem : public BPageItem {
  public:
    BImageItem(int32_t inImageNumber, const ustring& inPath);
    bool IsEqual(const BPageItem& inOther) const override;
    uint32_t HashKey() const override;

    // "#" and the image number, for problem details.
    ustring numberLabel() const;
    void AddFilterName(const ustring& inName) { filterNames.push_back(inName); }
    // Each from fractions: absent when the list is empty, else one ink value
    // per entry (negative and NaN give no ink, huge values saturate).
    void SetProcessHue(const std::vector<double>& inValues);
    void SetPlateMaxima(const std::vector<double>& inValues);

    int32_t imageNumber;
    ustring path;
    BColourSpace* colourSpace = nullptr;
    int32_t horizontalResolution = 0;
    int32_t verticalResolution = 0;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    double resolutionDifference = 0;
    uint32_t bitsPerComponent = 0;
    bool stencilMask = false;
    bool hasMask = false;
    bool interpolate = false;
    bool printed = false;
    bool inkAnalysis = false;
    bool eightBit = false;
    double inkValue = 0; // percent
    std::vector<ustring> filterNames;
    std::optional<InkValueVector> processHue;
    std::optional<InkValueVector> plateMaxima;
};

class BPlacedGraphic : public BPageItem {
  public:
    BPlacedGraphic() { kind = kItemPlacedGraphic; }

    // The entry's "file", "gformat", "CS" and "epsStyle" texts (empty when
    // absent or not text).
    ustring File() const;
    ustring GraphicFormat() const;
    ustring ColourSpaceName() const;
    ustring EpsStyle() const;
    // The entry's "creator" names the image editor ("photoshop" in any case).
    bool IsPhotoshop() const;

    umessage entry;
    BColourSpace* colourSpace = nullptr;
};

// Annotation subtypes the GWG 2005 rules do not allow (exact bytes).
bool IsGWG2005InvalidAnnotationSubtype(std::string_view inSubtype);
