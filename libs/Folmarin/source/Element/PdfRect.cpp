/*
 * Converts between PDF corner arrays and rectangles stored as origin and size, and reads or moves
 * single edges of them.
 */
#include "Element/PdfRect.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfContainer.h"

bool PdfRectFromArray(Rect2D& outRect, const StPdfElement& inArray) {
    if (!inArray.isArray()) {
        UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrGfx, ustring("Invalid paramaters"));
        return false;
    }
    const auto* array = static_cast<const LPdfContainer*>(inArray.get());
    double v[4] = {0, 0, 0, 0};
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
        // The loop goes on after a bad item, so each bad index gets its own message and the
        // rectangle is still filled.
        if (!array->FetchNumberAt(i, v[i])) {
            UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrGfx,
                                               ustring::format("Invalid Rect Coord %d", i));
            v[i] = 0;
            ok = false;
        }
    }
    // Corners may come in any order: [10 20 4 50] gives x 10 and width -6 here, which normalise
    // turns into x 4 and width 6.
    outRect = Rect2D(v[0], v[1], v[2] - v[0], v[3] - v[1]);
    outRect.normalise();
    outRect.snap_1024();
    return ok;
}

Rect2D PdfRectFromArray(const StPdfElement& inArray) {
    Rect2D r(0, 0, 0, 0);
    PdfRectFromArray(r, inArray);
    return r;
}

double PdfRectGetEdge(const Rect2D& inRect, int inEdge) {
    switch (inEdge) {
    case kPdfRectLeft:
        return inRect.x;
    case kPdfRectBottom:
        return inRect.y;
    case kPdfRectRight:
        return inRect.x + inRect.width;
    case kPdfRectTop:
        return inRect.y + inRect.height;
    default:
        return 0;
    }
}

void PdfRectSetEdge(Rect2D& ioRect, int inEdge, double inValue) {
    switch (inEdge) {
    case kPdfRectLeft:
        // The size is adjusted while the old origin is still there: moving left from 10 to 15 with
        // width 30 gives width 25, and the right edge stays at 40.
        ioRect.width += ioRect.x - inValue;
        ioRect.x = inValue;
        break;
    case kPdfRectBottom:
        ioRect.height += ioRect.y - inValue;
        ioRect.y = inValue;
        break;
    case kPdfRectRight:
        ioRect.width = inValue - ioRect.x;
        break;
    case kPdfRectTop:
        ioRect.height = inValue - ioRect.y;
        break;
    default:
        return;
    }
    ioRect.snap_1024();
}
