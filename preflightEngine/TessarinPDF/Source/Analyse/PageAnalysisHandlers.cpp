/*
 * Turns what the content walks meet into page items and document-wide flags. AnalyseXObject is the
 * hub: it dispatches on the object's kind, and for a form it starts a nested walk with this same
 * handler set, so overridden item handlers also see the nested content. Flags in the shared
 * structure are only ever raised here, so one occurrence on one page marks the whole document. The
 * context supplies the parent item and the reference depth for items made here.
 */
#include "Analyse/PageAnalysisHandlers.h"

#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/PageAnalysisContext.h"
#include "Analyse/PageContentWalk.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFObject.h"
#include "Resource/XObjects/LPdfElementMap.h"
#include "Resource/XObjects/LPdfForm.h"
#include "Resource/XObjects/LPdfImage.h"

namespace {

// Notes the file an OPI version dictionary names in the document's map of
// externally referenced files (once per reference or string text).
void RegisterOPIFile(LPdfPDFDoc* inDoc, const TPdfElement<LPdfDict>& inVersionDict) {
    StPdfElement file;
    // A missing document, element map or F entry ends the note quietly; the caller has raised its
    // OPI flag by then.
    if (inDoc == nullptr || inDoc->GetElementMap() == nullptr ||
        !inVersionDict->FetchElementWithKey("F", file, false) || file.isNull())
        return;
    inDoc->GetElementMap()->AddElement(file);
}

} // namespace

void PageAnalysisHandlers::AnalyseImageItem(const std::string&, const std::shared_ptr<LPdfImage>&,
                                            FM::GraphicState&) {}

void PageAnalysisHandlers::AnalyseTextItem(const std::string&, FM::PDFCommandStream::iterator&,
                                           FM::GraphicState&) {}

void PageAnalysisHandlers::AnalyseVectorItem(const std::string&, FM::PDFCommandStream::iterator&,
                                             FM::GraphicState&) {}

void PageAnalysisHandlers::AnalyseXObject(const std::string& inPath,
                                          const std::shared_ptr<LPdfXObject>& inXObject,
                                          FM::GraphicState& ioTracker) {
    if (!inXObject)
        return;
    // The kind decides the static casts below, which make no check of their own.
    switch (inXObject->GetKind()) {
    case LPdfXObject::kKindImage:
        AnalyseImageItem(inPath, std::static_pointer_cast<LPdfImage>(inXObject), ioTracker);
        break;
    case LPdfXObject::kKindForm: {
        // A form with a Ref dictionary stands in for content of an external
        // file: what its own content paints is marked as such.
        TPdfElement<LPdfDict> ref;
        const bool reference = inXObject->GetElement()->FetchDictWithKey("Ref", ref);
        bool rgbBlending = false;
        if (HasTransparencyGroup(inXObject->GetElement(), rgbBlending)) {
            // The group's item precedes the form's own items; it is not
            // pushed, so they do not become its children.
            auto group = std::make_shared<BPageItem>();
            group->kind = kItemTransparencyGroup;
            group->pageIndex = mPageIndex;
            group->transparency = true;
            // The scope for this form opens further down, so the context does not count it yet;
            // its own Ref has to be combined with the enclosing state here.
            group->referenceXObject = reference || mContext.InReferenceXObject();
            const tsu::Matrix2D identity;
            group->SetMatrix(&identity);
            mStructure.pageItems.push_back(std::move(group));
            if (rgbBlending)
                mStructure.usesRGBBlendingColourspace = true;
        }
        // Leaves the reference state at the end of this case, also when the walk throws at the
        // command bound. Otherwise the raised depth would mark items of later pages. For a form
        // without Ref the scope does nothing, so an enclosing reference stays in force.
        StReferenceXObjectScope inside(mContext, reference);
        AnalyseFormContent(ioTracker, inPath, static_cast<LPdfForm&>(*inXObject), *this);
        break;
    }
    case LPdfXObject::kKindPostScript: {
        // The document fact, and an item that says where it is painted. Its
        // extent is unknown, so it has no placement.
        mStructure.embeddedPostScript = true;
        auto item = std::make_shared<BPageItem>();
        item->kind = kItemPostScript;
        item->pageIndex = mPageIndex;
        item->referenceXObject = mContext.InReferenceXObject();
        // The item takes its parent directly and is not pushed, since nothing is walked beneath
        // it.
        if (BPageItem* top = mContext.TopItem())
            item->SetParent(top);
        mStructure.pageItems.push_back(std::move(item));
        break;
    }
    default:
        break;
    }
    TPdfElement<LPdfDict> versionDict;
    // Reached for each kind once its case is done, so a form's content is walked before its own
    // OPI data is noted. An error leaving that walk skips this step.
    const int32_t version = OPIVersion(inXObject->GetOPI(), versionDict);
    if (version == 13 || version == 20) {
        mStructure.opiDetected = true;
        RegisterOPIFile(inXObject->GetDocument(), versionDict);
    }
}

void PageAnalysisHandlers::AnalyseExtGState(const TPdfElement<LPdfDict>& inExtGState) {
    // This test has to come first, because the key lookups below dereference the element.
    if (inExtGState.IsEmpty())
        return;
    // Here and below only the presence of a key counts; its value is not read, and either spelling
    // of a paired key is enough.
    if (inExtGState->HasKey("HTP"))
        mStructure.halftonePhaseSet = true;
    if (inExtGState->HasKey("PS"))
        mStructure.embeddedPostScript = true;
    if (inExtGState->HasKey("UCR") || inExtGState->HasKey("UCR2"))
        mStructure.underColourRemovalSet = true;
    if (inExtGState->HasKey("BG") || inExtGState->HasKey("BG2"))
        mStructure.blackGenerationSet = true;
}

void PageAnalysisHandlers::AnalyseOtherCommand(FM::PDFCommandStream::iterator& ioCommand) {
    // The operand count is checked before operand 0 is read. Marked content opened by any operator
    // other than BMC is ignored, even with the same tag.
    if (ioCommand.GetOperator() != "BMC" || ioCommand.GetOperandCount() == 0)
        return;
    const FM::PDFObjectPtr& tag = ioCommand.GetOperand(0);
    // The operand must be a name object; a string with the same text does not match.
    if (tag && tag->AsName() && tag->AsName()->GetText() == "MaravelPrinterMarks")
        mStructure.printerMarksDetected = true;
}

void PageAnalysisHandlers::NoteUnhandledCommand() {
    mStructure.unknownObjects = true;
}
