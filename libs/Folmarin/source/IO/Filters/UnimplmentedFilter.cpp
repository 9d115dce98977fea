/*
 * Passes stream and name to LPdfFilter; a clone keeps the name but takes the given stream.
 */
#include "IO/Filters/UnimplmentedFilter.h"

UnimplmentedFilter::UnimplmentedFilter(LPdfPDFStream* inStream, std::string_view inName)
    : LPdfFilter(inStream, inName) {}

std::unique_ptr<LPdfFilter> UnimplmentedFilter::Clone(LPdfPDFStream* inStream) const {
    return std::make_unique<UnimplmentedFilter>(inStream, mName);
}
