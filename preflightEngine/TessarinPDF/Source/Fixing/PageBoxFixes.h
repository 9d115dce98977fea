// Writing corrected page boxes, and splitting a one-page double-page spread
// into a left and a right page.
#pragma once

#include "utils/geom/Rect2D.h"

class LPdfPage;
class LPdfPDFDoc;
struct PageBoxRecord;

// Writes ArtBox, TrimBox and BleedBox (each removed when its rectangle is
// unset), the MediaBox (unless unset) and the CropBox (like the first
// three). True when a box differs from inBefore, the boxes the page had.
bool WritePageBoxes(LPdfPage& ioPage, const PageBoxRecord& inBefore, const Rect2D& inArt,
                    const Rect2D& inTrim, const Rect2D& inBleed, const Rect2D& inMedia,
                    const Rect2D& inCrop);

// The one page becomes two: a second page dictionary appended under the
// root of the page tree shares the first one's content, resources and other
// entries by reference (inherited Resources, CropBox and Rotate are written
// on it), and gets copies of the annotations whose /P names it. The first
// page then keeps the left half of its boxes, the second the right half:
// every box a page has loses half the width of its TrimBox (MediaBox when
// it has none), and the second page's boxes move right by that half.
// False when the document has not exactly one page.
bool SplitSpread(LPdfPDFDoc& ioDocument);
