// Edit objects: the drawing objects the graphics accessor hands out and
// writes back. The only kind is the path: the construction operators of one
// path object collected from the operator cache, with its bounds, its
// clipping operator and its painting operator; written back as content.
#pragma once

#include "Base/PdfFourCC.h"
#include "IO/LPdfPersistent.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Point2D.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <vector>

class FMStreamCache;

class LPdfGfxEditObject : public LPdfPersistent {
  public:
    static constexpr uint32_t kTypePath = uint32_t(PdfFourCC("gPth"));

    explicit LPdfGfxEditObject(uint32_t inType) : mType(inType) {}
    uint32_t GetType() const { return mType; }
    bool CommitSelf(LPdfLexer& /*outLexer*/, bool /*inInline*/) override { return false; }
    using LPdfPersistent::CommitSelf;

  private:
    uint32_t mType;
};

class LPdfGfxEditPath : public LPdfGfxEditObject {
  public:
    // Verbs of the entries: m l c v y re h.
    enum Verb : uint8_t { kMove, kLine, kCurve, kCurveV, kCurveY, kRect, kClose };

    LPdfGfxEditPath() : LPdfGfxEditObject(kTypePath) {}

    // The construction, then the clipping operator, then the painting
    // operator (none for sh), each operator followed by a space and, unless
    // inline, a line feed.
    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;
    using LPdfGfxEditObject::CommitSelf;

    const Rect2D& GetBounds() const { return mBounds; }
    bool HasBounds() const { return mHasBounds; }
    // The bounds of the points mapped by inMatrix (unchanged when no point
    // counts).
    void GetTransformedBounds(const tsu::Matrix2D& inMatrix, Rect2D& ioBounds) const;
    // Takes the operator record at the cache's position (the position is put
    // back).
    void AddOperatorFromCache(uint32_t inOperator, FMStreamCache& ioCache);
    void AddPointToBounds(const Point2D& inPoint);

    void Reset();
    void SetClipOperator(uint32_t inOperator) { mClipOperator = inOperator; }
    void SetPaintOperator(uint32_t inOperator) { mPaintOperator = inOperator; }
    uint32_t GetClipOperator() const { return mClipOperator; }
    uint32_t GetPaintOperator() const { return mPaintOperator; }
    bool IsEmpty() const { return mVerbs.empty(); }
    const std::vector<Point2D>& GetPoints() const { return mPoints; }
    const std::vector<uint8_t>& GetVerbs() const { return mVerbs; }

  private:
    void Add(uint8_t inVerb, const Point2D& inPoint) {
        mVerbs.push_back(inVerb);
        mPoints.push_back(inPoint);
    }

    std::vector<Point2D> mPoints;
    std::vector<uint8_t> mVerbs;
    uint32_t mClipOperator = 0;
    uint32_t mPaintOperator = 0x6E; // n
    Rect2D mBounds{0, 0, 0, 0};
    bool mHasBounds = false;
    Point2D mCurrentPoint{0, 0};
};
