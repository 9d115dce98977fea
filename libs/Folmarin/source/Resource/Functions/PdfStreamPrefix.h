// Reads the first bytes of a stream's decoded data: at most inMaxBytes, so
// that a reader that needs a known amount never decodes more. The stream's
// read position is put back afterwards.
#pragma once

#include "Element/LPdfDict.h"
#include "IO/LPdfPDFStream.h"

#include <cstdint>
#include <memory>
#include <string>

inline bool PdfReadStreamPrefix(const TPdfElement<LPdfDict>& inStream, int64_t inMaxBytes,
                                std::string& outBytes) {
    outBytes.clear();
    std::shared_ptr<LPdfPDFStream> stream;
    if (!inStream.isStream() || !inStream->GetStreamPtr(stream))
        return false;
    const int64_t position = stream->GetMarker();
    stream->Open(LPdfPDFStream::kModeRead);
    std::string bytes;
    char buffer[16384];
    while (int64_t(bytes.size()) < inMaxBytes) {
        int64_t length = std::min<int64_t>(sizeof buffer, inMaxBytes - int64_t(bytes.size()));
        if (stream->Read(buffer, length) != 0 || length <= 0)
            break;
        bytes.append(buffer, size_t(length));
    }
    stream->SetMarker(position, 0);
    outBytes = std::move(bytes);
    return true;
}
