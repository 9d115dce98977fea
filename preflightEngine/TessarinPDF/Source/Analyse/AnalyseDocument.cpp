#include "Analyse/AnalyseDocument.h"

#include "Analyse/BDocumentStructure.h"
#include "Analyse/BOutputIntent.h"
#include "Analyse/BShading.h"
#include "Analyse/DocumentLevelFacts.h"
#include "Analyse/PageBoxAreas.h"
#include "Analyse/PageContentWalk.h"
#include "Analyse/PageItemFacts.h"
#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "Gfx/FMGraphicState.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"

#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// The item handlers of a run, counting the images the walk hands on.
class DocumentPageHandlers : public ItemFactsHandlers {
  public:
    DocumentPageHandlers(PageAnalysisContext& ioContext, int32_t inPageIndex,
                         BDocumentStructure& ioStructure, AnalysisSummary& ioSummary)
        : ItemFactsHandlers(ioContext, inPageIndex, ioStructure), mSummary(ioSummary) {}

    void AnalyseImageItem(const std::string& inPath, const std::shared_ptr<LPdfImage>& inImage,
                          FM::GraphicState& ioTracker) override {
        ++mSummary.imagesMet;
        ItemFactsHandlers::AnalyseImageItem(inPath, inImage, ioTracker);
    }

  private:
    AnalysisSummary& mSummary;
};

// The text the page's error handler gets: a user's sentence in place of the
// text of a check inside the library (logged here).
std::string ErrorText(const std::exception& inError) {
    const auto* pdf = dynamic_cast<const LPdfException*>(&inError);
    if (pdf != nullptr && pdf->IsInternal())
        TS_LOG_WARN("AnalyseDocument") << "page not analysed: " << pdf->what();
    if (pdf != nullptr && !pdf->key().empty())
        return std::string(pdf->key().c_str()) + ": " + pdf->what();
    return UPdfDebugging::UserFailureText(inError).str();
}

// Runs one page's step; an error goes to the options' handler when there
// is one (true: the page failed), else it leaves the run.
template <class Step>
bool PageStep(const AnalysisOptions& inOptions, int32_t inPage, Step&& inStep) {
    if (!inOptions.pageError) {
        inStep();
        return false;
    }
    try {
        inStep();
        return false;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        inOptions.pageError(inPage, ErrorText(e));
        return true;
    }
}

// The facts of the first pass that compare a page with the one before.
struct PageShape {
    double width = 0;
    double height = 0;
    int32_t rotate = 0;
    bool operator!=(const PageShape& inOther) const {
        return width != inOther.width || height != inOther.height || rotate != inOther.rotate;
    }
};

void FirstPassPage(LPdfPage& inPage, BDocumentStructure& ioStructure,
                   std::optional<PageShape>& ioPrevious) {
    const TPdfElement<LPdfDict> dict = inPage.GetPageDict();
    double userUnit = 1;
    if (!dict.IsEmpty() && dict->FetchNumberWithKey("UserUnit", userUnit) && userUnit != 1)
        ioStructure.pageScalingSpecified = true;
    const int32_t rotate = inPage.GetRotate();
    if (rotate != 0)
        ioStructure.pdfRotated = true;
    TPdfElement<LPdfDict> separationInfo;
    if (inPage.GetSeparationInfo(separationInfo))
        ioStructure.preSeparatedPages = true;
    const Rect2D media = inPage.GetMediaBox();
    const PageShape shape{std::fabs(media.width), std::fabs(media.height), rotate};
    if (ioPrevious.has_value() && *ioPrevious != shape)
        ioStructure.hasUnequalPageSizes = true;
    ioPrevious = shape;
}

// What the document noted of its reading since the last call (ioTaken of
// each list taken so far) goes into the structure under the page (-1: the
// document): the streams cut at its decoded-size bound and the streams
// whose end the file's structure told.
struct ReadNotesTaken {
    size_t cuts = 0;
    size_t repairs = 0;
};

void TakeReadNotes(const LPdfPDFDoc& inDoc, int32_t inPage, ReadNotesTaken& ioTaken,
                   BDocumentStructure& ioStructure) {
    const std::vector<SPdfObjRef>& cuts = inDoc.GetDecodeCuts();
    for (; ioTaken.cuts < cuts.size(); ++ioTaken.cuts)
        ioStructure.cutStreams.push_back({inPage, cuts[ioTaken.cuts]});
    const std::vector<LPdfPDFDoc::StreamRepair>& repairs = inDoc.GetStreamRepairs();
    for (; ioTaken.repairs < repairs.size(); ++ioTaken.repairs) {
        const LPdfPDFDoc::StreamRepair& repair = repairs[ioTaken.repairs];
        ioStructure.repairedStreams.push_back({inPage, repair.mObject, repair.mEndMissing});
    }
}

} // namespace

std::shared_ptr<LPdfPDFDoc> OpenDocumentForAnalysis(const std::string& inPath,
                                                    const AnalysisOptions& inOptions) {
    std::shared_ptr<LPdfPDFDoc> doc =
        UPdfObjectManager::OpenDocumentFile(UFileSpecCore(ustring(inPath)));
    if (doc == nullptr || !doc->IsOpen())
        throw std::runtime_error("the file could not be opened");
    if (inOptions.password.has_value() && doc->IsSecure())
        doc->Unlock(*inOptions.password);
    if (doc->IsSecure())
        throw std::runtime_error(inOptions.password.has_value()
                                     ? "the password does not unlock the file"
                                     : "the file is encrypted and needs a password");
    return doc;
}

AnalysisSummary AnalyseDocument(LPdfPDFDoc& ioDoc, BDocumentStructure& ioStructure,
                                const AnalysisOptions& inOptions) {
    AnalysisSummary summary;
    LPdfCatalog* catalog = ioDoc.GetCatalog();
    if (catalog == nullptr)
        throw std::runtime_error("the document has no readable catalog");

    // Streams cut or repaired before the pages (while the file was opened)
    // belong to the document.
    ioStructure.decodedSizeCap = ioDoc.GetDecodedSizeCap();
    ReadNotesTaken taken;
    TakeReadNotes(ioDoc, -1, taken, ioStructure);

    // First pass: the page count and the facts of the page dictionaries.
    const int32_t pages = std::max(0, catalog->GetPageCount());
    ioStructure.pageCount = pages;
    std::vector<bool> failed(static_cast<size_t>(pages), false);
    std::optional<PageShape> previous;
    for (int32_t i = 0; i < pages; ++i) {
        failed[size_t(i)] = PageStep(inOptions, i, [&] {
            if (inOptions.firstPassPage)
                inOptions.firstPassPage(i);
            if (LPdfPage* page = catalog->GetPageAt(i))
                FirstPassPage(*page, ioStructure, previous);
        });
        TakeReadNotes(ioDoc, i, taken, ioStructure);
    }
    // The page tree was walked for the page count: what it mended.
    ioStructure.repairs = ioDoc.GetRepairs();
    if (inOptions.afterFirstPass)
        inOptions.afterFirstPass();

    // The document information, then the output intents.
    if (inOptions.readDocumentInfo &&
        PageStep(inOptions, -1, [&] { inOptions.readDocumentInfo(ioDoc, ioStructure); }))
        ++summary.documentStepsFailed;
    if (ioStructure.outputIntents.empty())
        ReadOutputIntents(ioDoc, &ioStructure.outputIntents);
    TakeReadNotes(ioDoc, -1, taken, ioStructure);

    // Images measure their ink against the process profile. (A check run
    // also makes its page-box analyser here, beside the structure, from its
    // settings and ticket.)
    PageAnalysisContext context(inOptions.processProfilePath);
    context.SetCommandBound(inOptions.commandBound);

    for (int32_t i = 0; i < pages; ++i) {
        if (failed[size_t(i)]) {
            ++summary.pagesFailed;
            continue;
        }
        const bool pageFailed = PageStep(inOptions, i, [&] {
            LPdfPage* page = catalog->GetPageAt(i);
            if (page == nullptr)
                return;
            // Trim: TrimBox, else CropBox, else MediaBox; bleed likewise.
            // A damaged box counts as missing. (A check run puts its
            // ticket's destination boxes in their place where it has them.)
            const PageBoxRecord boxes = ReadPageBoxRecord(*page);
            Rect2D trim = TrimBoxOrBaseOf(boxes);
            Rect2D bleed = BleedBoxOrBaseOf(boxes);
            if (inOptions.secondPassPage)
                inOptions.secondPassPage(i, trim, bleed);
            context.SetPageBoxes(trim, bleed);
            if (!ioStructure.usesRGBBlendingColourspace) {
                bool rgbBlending = false;
                if (HasTransparencyGroup(page->GetPageDict(), rgbBlending) && rgbBlending)
                    ioStructure.usesRGBBlendingColourspace = true;
            }
            DocumentPageHandlers handlers(context, i, ioStructure, summary);
            try {
                FM::GraphicState tracker;
                AnalysePageContent(tracker, PageItemPath(i), *page, handlers);
            } catch (...) {
                summary.commandsWalked += context.GetCommandsWalked();
                if (context.GetCommandsWalked() > inOptions.commandBound)
                    ++summary.pagesStoppedByBound;
                throw;
            }
            summary.commandsWalked += context.GetCommandsWalked();
            ++summary.pagesWalked;
        });
        if (pageFailed)
            ++summary.pagesFailed;
        // The page's spot spaces and items are taken in also after a failed
        // walk: what it added before the error stays consistent.
        PageStep(inOptions, i, [&] {
            ioStructure.MergePendingSpotColourSpaces();
            ioStructure.CollectPageItems();
            if (LPdfPage* page = catalog->GetPageAt(i))
                AnalyseAnnotations(ioStructure, *page);
        });
        TakeReadNotes(ioDoc, i, taken, ioStructure);
    }
    summary.referencesSkipped = context.GetSkippedReferences();
    const ImageAnalysisCache& images = context.GetImageCache();
    for (size_t r = 0; r < kImageInkRefusalCount; ++r) {
        const auto refusal = static_cast<ImageInkRefusal>(r);
        if (refusal != ImageInkRefusal::kNone && images.GetRefusalCount(refusal) > 0)
            summary.imagesNotAnalysed[ImageInkRefusalText(refusal)] =
                images.GetRefusalCount(refusal);
    }
    for (const auto& shading : ioStructure.shadings)
        if (shading && shading->IsIncomplete())
            ++summary.shadingsIncomplete;

    // The document-level facts. A check run then runs the checks, which end
    // with the reading of the plug-ins' report of placed graphics.
    // With an error handler a damaged object there is reported like a
    // page's (index -1) and the pages' results stay.
    if (PageStep(inOptions, -1, [&] { AnalyseDocumentLevel(ioStructure, ioDoc); }))
        ++summary.documentStepsFailed;
    TakeReadNotes(ioDoc, -1, taken, ioStructure);
    return summary;
}
