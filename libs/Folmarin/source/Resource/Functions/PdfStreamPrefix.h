// Reads the first bytes of a stream's decoded data: at most inMaxBytes, so
// that a reader that needs a known amount never decodes more
// (LPdfPDFStream::GetDecodedPrefix). False when inStream is no stream.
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
    outBytes = stream->GetDecodedPrefix(inMaxBytes);
    return true;
}
