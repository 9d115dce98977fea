// LPdfPath written as content operators, and paths appended to paths.
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/LPdfPath.h"

#include <cmath>

// Points and verbs must grow by the same number of entries, or the verbs would no longer match
// their points.
void LPdfPath::AppendTransformed(const LPdfPath& inPath, const tsu::Matrix2D& inMatrix) {
    mPoints.reserve(mPoints.size() + inPath.mPoints.size());
    mVerbs.reserve(mVerbs.size() + inPath.mVerbs.size());
    for (const Point2D& p : inPath.mPoints)
        mPoints.push_back(inMatrix.transform_point(p));
    mVerbs.insert(mVerbs.end(), inPath.mVerbs.begin(), inPath.mVerbs.end());
}

namespace {

struct Rounder {
    double quantum;
    double operator()(double inValue) const {
        // With a quantum of 0.25, 1.3 becomes round(5.2) * 0.25 = 1.25. A quantum of 0 or below
        // leaves the value as it is.
        return quantum > 0 ? std::round(inValue / quantum) * quantum : inValue;
    }
};

} // namespace

void LPdfPath::AppendToContent(FM::PDFCommandStream& ioCommands, bool inCloseSubpaths,
                               double inQuantum) const {
    const Rounder r{inQuantum};
    const size_t count = mPoints.size();
    // Set by the first move, so a path without a move never gets an "h".
    bool open = false;
    for (size_t i = 0; i < count;) {
        const Point2D& p = mPoints[i];
        switch (mVerbs[i]) {
        case kMove:
            // A new move ends the subpath before it; the last subpath is closed after the loop.
            if (open && inCloseSubpaths)
                ioCommands.AddCommand("h");
            ioCommands.AddCommandWithTwoNumbers("m", r(p.x), r(p.y));
            open = true;
            ++i;
            break;
        case kLine:
            ioCommands.AddCommandWithTwoNumbers("l", r(p.x), r(p.y));
            ++i;
            break;
        case kQuad: {
            // Control Q between P0 and P1: the cubic's controls are
            // (P0 + 2Q) / 3 and (2Q + P1) / 3.
            if (i + 1 >= count) {
                // A segment cut short at the end of the path is dropped, and this ends the loop.
                i = count;
                break;
            }
            const Point2D p0 = i > 0 ? mPoints[i - 1] : p;
            const Point2D& q = p;
            const Point2D& p1 = mPoints[i + 1];
            // P0 (0, 0), Q (3, 6) and P1 (6, 0) give the controls (2, 4) and (4, 4). Rounding
            // comes last, so its error does not enter the division.
            ioCommands.AddCommandWithSixNumbers("c", r((p0.x + 2 * q.x) / 3),
                                                r((p0.y + 2 * q.y) / 3), r((2 * q.x + p1.x) / 3),
                                                r((2 * q.y + p1.y) / 3), r(p1.x), r(p1.y));
            i += 2;
            break;
        }
        case kCurve:
            if (i + 2 >= count) {
                i = count;
                break;
            }
            ioCommands.AddCommandWithSixNumbers("c", r(p.x), r(p.y), r(mPoints[i + 1].x),
                                                r(mPoints[i + 1].y), r(mPoints[i + 2].x),
                                                r(mPoints[i + 2].y));
            i += 3;
            break;
        default:
            // An unknown verb writes nothing, but the index must still advance or the loop would
            // not end.
            ++i;
            break;
        }
    }
    if (open && inCloseSubpaths)
        ioCommands.AddCommand("h");
}
