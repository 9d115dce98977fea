// Reading a matrix [a b c d e f] from a PDF array (shading and pattern
// Matrix entries).
#pragma once

#include "Element/TPdfElement.h"
#include "utils/geom/Matrix2D.h"

// Fills outMatrix from the first six items of inArray; an array shorter than
// six items or one whose first six items are not all numbers fails with
// "Invalid Matrix parameter" and leaves the matrix alone.
bool PdfMatrixFromArray(const StPdfElement& inArray, tsu::Matrix2D& outMatrix);
