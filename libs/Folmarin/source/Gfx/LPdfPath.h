// LPdfPath: a path as points with one verb byte each, filled by glyph
// outlines, the graphics-state tracker, the analysis model and the text
// outliner. Curves store every control point with the curve's verb.
#pragma once

#include "utils/geom/Matrix2D.h"
#include "utils/geom/Point2D.h"
#include "utils/geom/Rect2D.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FM {
class PDFCommandStream;
}

class LPdfPath {
  public:
    enum Verb : uint8_t {
        kMove = 0,
        kLine = 1,
        kQuad = 2,  // control point, end point
        kCurve = 3, // two control points, end point
    };

    void MoveTo(Point2D inPoint);
    void LineTo(Point2D inPoint);
    void QuadTo(Point2D inControl, Point2D inEnd);
    void CurveTo(Point2D inControl1, Point2D inControl2, Point2D inEnd);
    // A line back to the point of the last move (the first point when the path
    // has no move); nothing for an empty path.
    void ClosePath();
    void Clear();

    bool IsEmpty() const { return mPoints.empty(); }
    size_t GetCount() const { return mPoints.size(); }
    // The last point, (0, 0) for an empty path.
    Point2D GetCurrentPoint() const;
    // False for an empty path; else the box of every point, control points
    // included.
    bool GetBounds(Rect2D& outBounds) const;
    bool GetPointAt(size_t inIndex, Point2D& outPoint, uint8_t& outVerb) const;
    // A new path with every point mapped by the matrix and the same verbs.
    LPdfPath Transformed(const tsu::Matrix2D& inMatrix) const;
    LPdfPath Transform(const tsu::Matrix2D& inMatrix) const { return Transformed(inMatrix); }
    // Appends every point mapped by the matrix, with the same verbs.
    void AppendTransformed(const LPdfPath& inPath, const tsu::Matrix2D& inMatrix);

    // Appends the path as content operators: "m", "l", "c" (a quadratic
    // segment becomes the equal cubic); with inCloseSubpaths an "h" ends each
    // subpath, so that strokes join where a closed outline meets its start.
    // With inQuantum above 0 the numbers are rounded to multiples of it
    // (shorter content where the precision is not needed). Painting
    // operators are the caller's.
    void AppendToContent(FM::PDFCommandStream& ioCommands, bool inCloseSubpaths = false,
                         double inQuantum = 0) const;

    const std::vector<Point2D>& GetPoints() const { return mPoints; }
    const std::vector<uint8_t>& GetVerbs() const { return mVerbs; }

  private:
    void Add(Point2D inPoint, uint8_t inVerb);

    std::vector<Point2D> mPoints;
    std::vector<uint8_t> mVerbs;
};
