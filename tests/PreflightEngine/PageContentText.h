// A page's content as text, for tests that look at what was drawn.
#pragma once

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMPDFCommandStream.h"

#include <sstream>
#include <string>

namespace enginetest {

// The page's commands as text, one per line.
inline std::string PageText(LPdfPDFDoc& inDoc, int32_t inIndex) {
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(*inDoc.GetCatalog()->GetPageAt(inIndex), commands);
    std::ostringstream text;
    FM::writeCommandStream(text, commands);
    return text.str();
}

inline size_t Count(const std::string& inText, const std::string& inWhat) {
    size_t n = 0;
    for (size_t at = inText.find(inWhat); at != std::string::npos; at = inText.find(inWhat, at + 1))
        ++n;
    return n;
}

} // namespace enginetest
