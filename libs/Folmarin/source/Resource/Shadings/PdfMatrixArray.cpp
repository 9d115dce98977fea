/*
 * Turns a PDF array into a matrix, collecting the six numbers in a local buffer first so that a
 * failure part way cannot leave outMatrix half filled.
 */
#include "Resource/Shadings/PdfMatrixArray.h"

#include "Element/LPdfArray.h"
#include "Support/Error/UPdfDebugging.h"

bool PdfMatrixFromArray(const StPdfElement& inArray, tsu::Matrix2D& outMatrix) {
    double v[6] = {};
    bool ok = inArray.isArray() && inArray.getArray()->GetCount() >= 6;
    for (int64_t i = 0; ok && i < 6; ++i)
        ok = inArray.getArray()->FetchNumberAt(i, v[i]);
    if (!ok) {
        UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrParam, "Invalid Matrix parameter");
        return false;
    }
    outMatrix = tsu::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]);
    return true;
}
