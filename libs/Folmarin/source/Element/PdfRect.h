// Rectangles of PDF arrays [x1 y1 x2 y2] and their edges.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/geom/Rect2D.h"

// Edge indexes of PdfRectGetEdge and PdfRectSetEdge.
enum PdfRectEdge : int { kPdfRectLeft = 0, kPdfRectBottom = 1, kPdfRectRight = 2, kPdfRectTop = 3 };

// Fills the rectangle from an array of four numbers, normalised and snapped
// to multiples of 1/1024. An element that is no array fails with "Invalid
// paramaters" and leaves the rectangle unchanged; an item that is missing or
// no number fails with "Invalid Rect Coord %d" (code 'Gfx ') and counts as 0
// when the failure is only logged. False when a failure was logged.
bool PdfRectFromArray(Rect2D& outRect, const StPdfElement& inArray);
Rect2D PdfRectFromArray(const StPdfElement& inArray);

// Edge 0 left (x), 1 bottom (y), 2 right (x + width), 3 top (y + height);
// any other index gives 0.
double PdfRectGetEdge(const Rect2D& inRect, int inEdge);
// Moves one edge, keeping the opposite one; then snaps all four values to
// multiples of 1/1024. The rectangle is not normalised.
void PdfRectSetEdge(Rect2D& ioRect, int inEdge, double inValue);
