/*
 * Binds a filter name to a stream, and clones itself for another stream under that name.
 */
#include "IO/Filters/UnimplementedFilter.h"

UnimplementedFilter::UnimplementedFilter(LPdfPDFStream* inStream, std::string_view inName)
    : LPdfFilter(inStream, inName) {}

std::unique_ptr<LPdfFilter> UnimplementedFilter::Clone(LPdfPDFStream* inStream) const {
    return std::make_unique<UnimplementedFilter>(inStream, mName);
}
