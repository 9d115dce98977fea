// The edit layer of pdf-walk.
#include "pdf_walk_edit.h"

#include "Document/LPdfPDFDoc.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"

#include <exception>

namespace pdfwalk {

namespace {

const char* KindName(PdfContentKind inKind) {
    switch (inKind) {
    case PdfContentKind::kPage:
        return "page";
    case PdfContentKind::kForm:
        return "form";
    case PdfContentKind::kPattern:
        return "pattern";
    case PdfContentKind::kGlyph:
        return "glyph";
    }
    return "content";
}

void Walk(LPdfPDFDoc& ioDoc, Tally& ioTally, bool inReplace) {
    SPdfRewriteCounts counts;
    int64_t contents = 0;
    try {
        PdfRewriteDocumentContent(
            ioDoc, {},
            [&](PdfContentKind inKind, int32_t, const std::string& inMessage) {
                ioTally.Fail(std::string("edit ") + KindName(inKind) + ": " +
                             inMessage.substr(0, 60));
            },
            &counts, inReplace);
        contents = counts.mSteps;
    } catch (const std::exception& e) {
        ioTally.Fail(std::string("edit document: ") + std::string(e.what()).substr(0, 60));
    }
    ioTally.Count("edit steps", contents);
    ioTally.Count("edit bytes out", counts.mBytesOut);
}

} // namespace

void WalkEditLayer(LPdfPDFDoc& ioDoc, Tally& ioTally) {
    Walk(ioDoc, ioTally, false);
}

void RewriteEditLayer(LPdfPDFDoc& ioDoc, Tally& ioTally) {
    Walk(ioDoc, ioTally, true);
}

} // namespace pdfwalk
