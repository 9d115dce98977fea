// LPdfGfxEditPath: collecting, measuring and writing one path object.
#include "Gfx/Gfx_Objects/LPdfGfxEditPath.h"

#include "Base/UPdfDebugging.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_Core/UPdfMatrixUtils.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/PdfGfxOperator.h"

#include <string>

namespace {
// "re" as it lies in memory, least significant byte first: "er".
std::string CodeText(uint32_t inCode) {
    std::string text;
    // The code 0x7265 gives 0x65, then 0x72, and the zero byte after them ends the text.
    for (int i = 0; i < 4; ++i) {
        const char c = char((inCode >> (8 * i)) & 0xFF);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}
} // namespace

// Leaves an empty path that ends with n, so it paints nothing until a painting operator is
// recorded.
void LPdfGfxEditPath::Reset() {
    mPoints.clear();
    mVerbs.clear();
    mClipOperator = 0;
    mPaintOperator = PdfGfxOperatorCode("n");
    mBounds = Rect2D(0, 0, 0, 0);
    mHasBounds = false;
}

// The first call starts the box at mCurrentPoint, not at inPoint, so callers must have the
// segment's start there. With the current point at (2, 3), adding (5, 1) gives the box (2, 1, 3,
// 2).
void LPdfGfxEditPath::AddPointToBounds(const Point2D& inPoint) {
    if (!mHasBounds) {
        mBounds = Rect2D(mCurrentPoint.x, mCurrentPoint.y, 0, 0);
        mHasBounds = true;
    }
    if (inPoint.x < mBounds.x) {
        // Moving the left edge must widen the box by the same amount, or the right edge would move
        // too.
        mBounds.width += mBounds.x - inPoint.x;
        mBounds.x = inPoint.x;
    } else if (inPoint.x > mBounds.x + mBounds.width) {
        mBounds.width = inPoint.x - mBounds.x;
    }
    if (inPoint.y < mBounds.y) {
        mBounds.height += mBounds.y - inPoint.y;
        mBounds.y = inPoint.y;
    } else if (inPoint.y > mBounds.y + mBounds.height) {
        mBounds.height = inPoint.y - mBounds.y;
    }
}

// Reads the tag, the header and then the operands in the order they lie in the cache. A record
// that is no operator, or not the one announced, leaves the path as it was.
void LPdfGfxEditPath::AddOperatorFromCache(uint32_t inOperator, FMStreamCache& ioCache) {
    StPdfRestoreMarker restore(ioCache);
    const int tag = ioCache.ReadTag();
    if (!PDF_ASSERT_IN("LPdfGfxEditPath::AddOperatorFromCache", tag == kPdfData_GfxOperator,
                       kPdfErrAssert, "theOp != kPdfData_GfxOperator"))
        return;
    SPdfGfxOpHeader header;
    if (ioCache.CheckAvailable(sizeof(header)))
        ioCache.ReadBlock(&header, sizeof(header));
    if (!PDF_ASSERT_IN("LPdfGfxEditPath::AddOperatorFromCache", header.mOperator == inOperator,
                       kPdfErrAssert, "opHeader.mOperator != inOperator"))
        return;
    auto point = [&] {
        const double x = ioCache.ReadNumber();
        const double y = ioCache.ReadNumber();
        return Point2D(x, y);
    };
    switch (inOperator) {
    case PdfGfxOperatorCode("m"):
        // A move does not touch the bounds; its point is counted when a segment starts from it.
        mCurrentPoint = point();
        Add(kMove, mCurrentPoint);
        break;
    case PdfGfxOperatorCode("l"): {
        const Point2D p = point();
        AddPointToBounds(mCurrentPoint);
        Add(kLine, p);
        AddPointToBounds(p);
        mCurrentPoint = p;
        break;
    }
    case PdfGfxOperatorCode("c"): {
        // The declarators are evaluated from left to right, so the points come out of the cache in
        // operand order.
        const Point2D p1 = point(), p2 = point(), p3 = point();
        AddPointToBounds(mCurrentPoint);
        // Control points count as well. A Bezier curve stays within the hull of its points, so the
        // box may be larger than the curve but not smaller.
        for (const Point2D& p : {p1, p2, p3}) {
            Add(kCurve, p);
            AddPointToBounds(p);
        }
        mCurrentPoint = p3;
        break;
    }
    case PdfGfxOperatorCode("v"):
    case PdfGfxOperatorCode("y"): {
        // Both forms carry two points and end at the second. They differ in which control point is
        // implied, so the verb must be kept for writing.
        const Point2D p1 = point(), p2 = point();
        const uint8_t verb = inOperator == PdfGfxOperatorCode("v") ? kCurveV : kCurveY;
        AddPointToBounds(mCurrentPoint);
        for (const Point2D& p : {p1, p2}) {
            Add(verb, p);
            AddPointToBounds(p);
        }
        mCurrentPoint = p2;
        break;
    }
    case PdfGfxOperatorCode("re"): {
        const Point2D origin = point(), size = point();
        // Set before the bounds are touched, because the first point of a box is taken from here.
        mCurrentPoint = origin;
        Add(kRect, origin);
        // The second entry holds width and height, not a position; readers of the list must take
        // the two entries as a pair.
        Add(kRect, size);
        AddPointToBounds(origin);
        AddPointToBounds(Point2D(origin.x + size.x, origin.y + size.y));
        mCurrentPoint = Point2D(origin.x + size.x, origin.y + size.y);
        break;
    }
    case PdfGfxOperatorCode("h"):
        // The point is a filler that keeps mPoints and mVerbs the same length; it does not enter
        // the bounds.
        Add(kClose, Point2D(0, 0));
        break;
    case PdfGfxOperatorCode("W"):
    case PdfGfxOperatorCode("W*"):
        // The clip is held back and not listed among the verbs, since PDF wants it between the
        // construction and the painting operator.
        mClipOperator = inOperator;
        break;
    case PdfGfxOperatorCode("S"):
    case PdfGfxOperatorCode("s"):
    case PdfGfxOperatorCode("f"):
    case PdfGfxOperatorCode("F"):
    case PdfGfxOperatorCode("f*"):
    case PdfGfxOperatorCode("B"):
    case PdfGfxOperatorCode("B*"):
    case PdfGfxOperatorCode("b"):
    case PdfGfxOperatorCode("b*"):
    case PdfGfxOperatorCode("n"):
    case PdfGfxOperatorCode("sh"):
        mPaintOperator = inOperator;
        break;
    default:
        UPdfDebugging::ThrowFmtMsg(ustring("Not a path operator (" + CodeText(inOperator) + ")"));
    }
}

bool LPdfGfxEditPath::CommitSelf(LPdfLexer& outLexer, bool inInline) {
    static const char* kNames[] = {"m", "l", "c", "v", "y", "re", "h"};
    static const size_t kPoints[] = {1, 1, 3, 2, 2, 2, 0};
    auto end = [&] {
        outLexer.PutChar(' ');
        if (!inInline)
            outLexer.PutChar('\n');
    };
    // An operator with several points has one entry for each point, all with the same verb, so the
    // loop steps by whole operators. A move, a curve and a close fill five entries and are visited
    // at 0, 1 and 4.
    for (size_t i = 0; i < mVerbs.size();) {
        const uint8_t verb = mVerbs[i];
        if (verb > kClose) {
            UPdfDebugging::ThrowFmtMsg(ustring("Corrupt path stream"));
            ++i;
            continue;
        }
        // A close has no points to write but still takes one entry; without the minimum of 1 the
        // loop would not advance.
        const size_t count = std::max<size_t>(kPoints[verb], 1);
        for (size_t k = 0; k < kPoints[verb] && i + k < mPoints.size(); ++k) {
            outLexer.PutDouble(mPoints[i + k].x);
            outLexer.PutChar(' ');
            outLexer.PutDouble(mPoints[i + k].y);
            outLexer.PutChar(' ');
        }
        outLexer.PutString(kNames[verb]);
        end();
        i += count;
    }
    if (mClipOperator != 0) {
        outLexer.PutOperator(mClipOperator);
        end();
    }
    // A path whose painting operator was taken away (0) is not painted.
    if (mPaintOperator != PdfGfxOperatorCode("sh") && mPaintOperator != 0) {
        outLexer.PutOperator(mPaintOperator);
        end();
    }
    return true;
}

void LPdfGfxEditPath::GetTransformedBounds(const tsu::Matrix2D& inMatrix, Rect2D& ioBounds) const {
    Point2D translation;
    double sx = 0, sy = 0, rotation = 0, skew = 0;
    UPdfMatrixUtils::Decompose(inMatrix, translation, sx, sy, rotation, skew);
    // Without rotation or skew the box's edges stay parallel to the axes, so mapping the collected
    // box is enough.
    if (rotation == 0 && skew == 0) {
        ioBounds = mBounds;
        UPdfMatrixUtils::TransformRect(inMatrix, ioBounds);
        return;
    }
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Points are mapped one by one because mapping the box would give too much. A line from (0, 0)
    // to (10, 10) turned by 45 degrees has width 0, while its turned box is about 14.1 wide.
    auto add = [&](Point2D p) {
        UPdfMatrixUtils::TransformPoint(inMatrix, p);
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
            return;
        }
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    };
    for (size_t i = 0; i < mVerbs.size() && i < mPoints.size(); ++i) {
        switch (mVerbs[i]) {
        case kMove: {
            // A move that ends the path, or is followed by another move or a rectangle, starts no
            // segment and must not stretch the bounds.
            const bool followed =
                i + 1 < mVerbs.size() && mVerbs[i + 1] != kMove && mVerbs[i + 1] != kRect;
            if (followed)
                add(mPoints[i]);
            break;
        }
        case kLine:
        case kCurve:
        case kCurveV:
        case kCurveY:
            add(mPoints[i]);
            break;
        case kRect:
            if (i + 1 < mPoints.size()) {
                const Point2D o = mPoints[i], s = mPoints[i + 1];
                add(o);
                add(Point2D(o.x + s.x, o.y + s.y));
                // Steps over the size entry, which would otherwise be taken for the origin of
                // another rectangle.
                ++i;
            }
            break;
        case kClose:
            break;
        default:
            UPdfDebugging::ThrowFmtMsg(ustring("Corrupt path stream"));
        }
    }
    if (any)
        ioBounds = Rect2D(x0, y0, x1 - x0, y1 - y0);
}
