// UnimplementedFilter: the placeholder for a filter name the library cannot
// decode. A chain holding one answers HasUnimplemented, and its stream takes
// the raw (undecoded) bytes as its data.
#pragma once

#include "IO/Filters/LPdfFilter.h"

class UnimplementedFilter : public LPdfFilter {
  public:
    UnimplementedFilter(LPdfPDFStream* inStream, std::string_view inName);

    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override;
    bool HasUnimplemented() const override { return true; }
    bool IsImplemented() const override { return false; }
    // No decoded data.
    bool FillBuffer() override { return false; }
    // There is no encoder: nothing is stored, and the write fails.
    bool PurgeBuffer() override { return false; }
};
