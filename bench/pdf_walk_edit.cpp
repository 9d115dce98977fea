// The edit layer of pdf-walk: the accessor walk and the resource census.
#include "pdf_walk_edit.h"

#include "Document/LPdfPDFDoc.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "Gfx/Gfx_Core/UPdfGfxResourceUtils.h"

#include <exception>

namespace pdfwalk {

namespace {

// The switch has no default label, so a compiler that checks enum switches can warn when a kind is
// added; a value outside the enum falls through to "content".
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

// Shared by both public functions; inReplace decides whether rewritten content goes back into the
// document. The counts live outside the try block so they can be reported after an exception: the
// steps are then 0, while the bytes are whatever had been recorded.
void Walk(LPdfPDFDoc& ioDoc, Tally& ioTally, bool inReplace) {
    SPdfRewriteCounts counts;
    int64_t contents = 0;
    try {
        PdfRewriteDocumentContent(
            ioDoc, {},
            [&](PdfContentKind inKind, int32_t, const std::string& inMessage) {
                // Messages are cut to 60 characters, so longer ones that differ only beyond that
                // point are counted as one kind. A shorter message is kept whole.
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
    // The resource census of a colour conversion (nothing is split).
    try {
        // The census has its own try block and Walk catches standard exceptions itself, so a
        // failed edit walk does not prevent it.
        LPdfResourceInfo census;
        UPdfGfxResourceUtils::CollectDocumentResources(ioDoc, census);
        ioTally.Count("census forms", int64_t(census.mFormMap.size()));
        ioTally.Count("census images", int64_t(census.mImageMap.size()));
        // Shadings are kept in two maps, one of them for inline shadings, and the tally takes the
        // sum; patterns below are summed over three.
        ioTally.Count("census shadings",
                      int64_t(census.mShadingMap.size() + census.mInlineShadingMap.size()));
        ioTally.Count("census patterns",
                      int64_t(census.mTilingPatternMap.size() + census.mShPatternMap.size() +
                              census.mInlineShPatternMap.size()));
        // The place is dropped and the reason alone forms the key, so the same reason met at
        // several places adds up under one failure.
        for (const auto& [where, why] : census.mSkipped)
            ioTally.Fail("census: " + why.substr(0, 60));
    } catch (const std::exception& e) {
        ioTally.Fail(std::string("census: ") + std::string(e.what()).substr(0, 60));
    }
}

void RewriteEditLayer(LPdfPDFDoc& ioDoc, Tally& ioTally) {
    Walk(ioDoc, ioTally, true);
}

} // namespace pdfwalk
