/*
 * Derives the decoded-size bound from the file size and finds a document's stream services.
 */
#include "IO/LPdfStreamServices.h"

#include "Element/LPdfDocServices.h"

#include <algorithm>
#include <limits>

int64_t PdfDecodedSizeCapFor(int64_t inFileSize) {
    if (inFileSize <= 0)
        return kPdfDefaultDecodedSizeCap;
    // Dividing first avoids overflow; 1 MB gives 64 MB, raised to 256 MB below.
    const int64_t multiple =
        inFileSize > std::numeric_limits<int64_t>::max() / kPdfDecodedSizeFileFactor
            ? std::numeric_limits<int64_t>::max()
            : inFileSize * kPdfDecodedSizeFileFactor;
    return std::max(multiple, kPdfDefaultDecodedSizeCap);
}

LPdfStreamServices* PdfStreamServicesOf(LPdfDocServices* inDoc) {
    return dynamic_cast<LPdfStreamServices*>(inDoc);
}
