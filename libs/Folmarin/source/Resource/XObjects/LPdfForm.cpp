// LPdfForm: reading the form dictionary, the bounding box, the content.
#include "Resource/XObjects/LPdfForm.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfString.h"
#include "Element/PdfRect.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Gfx/Gfx_Core/LPdfGfxParserStream.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "Gfx/Gfx_Core/SPdfFormContext.h"
#include "Gfx/Gfx_Core/UPdfMatrixUtils.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParser.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfElementMap.h"
#include "utils/log/Logger.h"

// Turns a form's stream dictionary into fields and opens its content for reading, replacing and
// colour conversion. Construction runs InitForm, which fills the fields that the getters return,
// so they are ready once NewForm gives back the pointer. The content itself is not kept: the
// command-stream, accessor and conversion methods go to mXObjectDict on each call. SetBBox is the
// one setter here that keeps a field and the dictionary in step.
std::shared_ptr<LPdfForm> LPdfForm::NewForm(const TPdfElement<LPdfDict>& inElement) {
    return std::make_shared<LPdfForm>(inElement, kKindForm);
}

LPdfForm::LPdfForm(const TPdfElement<LPdfDict>& inElement, uint32_t inKind)
    : LPdfXObject(inElement, inKind) {
    InitForm();
}

LPdfForm::~LPdfForm() {
    // Members would otherwise be destroyed after this body, when refuse is already gone. Resetting
    // them by hand releases the handles while it is alive.
    StPdfThrowRefused refuse;
    mLastModified.Reset();
    mPieceInfo.Reset();
    mXUID.Reset();
    mResources.reset();
}

void LPdfForm::InitForm() {
    PdfReadGuarded("Invalid Form Dictionary (error: %1)", [&] {
        if (!PDF_ASSERT(mXObjectDict.isStream(), "!( mXObjectDict.isStream() )"))
            return false;
        if (!mXObjectDict->FetchIntWithKey("FormType", mFormType))
            mFormType = 1;
        PDF_ASSERT(mFormType == 1, "mFormType != 1");

        TPdfElement<LPdfArray> matrix;
        // Without a Matrix entry mMatrix keeps its default-constructed value; with one, the array
        // is read over an identity matrix.
        if (mXObjectDict->FetchArrayWithKey("Matrix", matrix)) {
            double values[6] = {1, 0, 0, 1, 0, 0};
            UPdfMatrixUtils::MatrixFromArray(values, StPdfElement(matrix));
            mMatrix =
                tsu::Matrix2D(values[0], values[1], values[2], values[3], values[4], values[5]);
        }
        TPdfElement<LPdfArray> bbox;
        if (mXObjectDict->FetchArrayWithKey("BBox", bbox))
            PdfRectFromArray(mBBox, StPdfElement(bbox));

        // The fetch result is not tested: an empty handle still yields a resources object, tied to
        // the form dictionary. HasResources therefore looks at the element inside and not at the
        // pointer alone.
        TPdfElement<LPdfDict> resources;
        mXObjectDict->FetchDictWithKey("Resources", resources);
        mResources = LPdfResources::NewResources(GetDocument(), resources, mXObjectDict);

        mXObjectDict->FetchArrayWithKey("XUID", mXUID);
        mXObjectDict->FetchDictWithKey("PieceInfo", mPieceInfo);
        mXObjectDict->FetchStringElemWithKey("LastModified", mLastModified);
        // Real files carry PieceInfo without LastModified; the page-piece
        // data is still usable, so the form is read and the gap reported.
        if (!mPieceInfo.IsEmpty() && mLastModified.IsEmpty())
            TS_LOG_WARN("LPdfForm::InitForm") << "form has PieceInfo without LastModified";

        // F is fetched unresolved, so an indirect file specification stays a reference and the map
        // keys it by its numbers. Several forms naming the same file then share one entry, and the
        // false that AddElement returns for the later ones needs no handling.
        TPdfElement<LPdfDict> ref;
        StPdfElement file;
        if (mXObjectDict->FetchDictWithKey("Ref", ref) &&
            ref->FetchElementWithKey("F", file, false) && !file.isNull()) {
            if (LPdfPDFDoc* doc = GetDocument(); doc != nullptr && doc->GetElementMap() != nullptr)
                doc->GetElementMap()->AddElement(file);
        }
        return true;
    });
    // The guarded read can stop before it reaches the resources, for example at the stream check.
    // An object over an empty dictionary handle stands in, so GetCommandStream has one to pass on.
    if (!mResources)
        mResources =
            LPdfResources::NewResources(GetDocument(), TPdfElement<LPdfDict>(), mXObjectDict);
}

bool LPdfForm::HasResources() const {
    return mResources && !mResources->GetPdfElementHandle().IsEmpty();
}

void LPdfForm::SetBBox(const Rect2D& inRect) {
    TPdfElement<LPdfArray> bbox;
    if (!mXObjectDict->FetchArrayWithKey("BBox", bbox)) {
        // A dictionary without a holder acts as the holder of the new array itself.
        LPdfObject* holder =
            mXObjectDict->GetHolder() != nullptr ? mXObjectDict->GetHolder() : mXObjectDict.get();
        auto* array = new LPdfArray(GetDocument(), holder, mXObjectDict.get());
        mXObjectDict->AssignElementWithKey("BBox", array);
        bbox = TPdfElement<LPdfArray>(array);
    }
    // The array takes two corners while mBBox keeps origin and size: x 10, y 20, width 100, height
    // 50 are written as [10 20 110 70]. An array already present is changed in place.
    bbox->SetRealAt(0, inRect.x);
    bbox->SetRealAt(1, inRect.y);
    bbox->SetRealAt(2, inRect.x + inRect.width);
    bbox->SetRealAt(3, inRect.y + inRect.height);
    mBBox = inRect;
}

void LPdfForm::GetCommandStream(FM::PDFCommandStream& outCommands,
                                FM::ContentReadStats* outStats) const {
    // The form's own resources object, so that what a reader adds to it is
    // what the form holds.
    FM::getCommandStreamFromPDFStream(StPdfElement(mXObjectDict), mResources, outCommands,
                                      outStats);
}

void LPdfForm::SetCommandStream(FM::PDFCommandStream& inCommands) {
    // The fields read by InitForm are not read again after the replacement.
    FM::SetFormCommandStream(mXObjectDict, inCommands);
}

std::unique_ptr<LPdfGfxAccessor> LPdfForm::NewGfxAccessor(SPdfContext* inParent) {
    // The context receives a shared pointer to this form, which is why the form must already have
    // a shared owner here.
    std::shared_ptr<LPdfForm> self = std::static_pointer_cast<LPdfForm>(shared_from_this());
    auto parser = std::make_unique<LPdfParser>(
        mXObjectDict->GetDocServices(), std::make_unique<LPdfLexer>(StPdfElement(mXObjectDict)));
    const SPdfFormContext context(std::move(self), inParent);
    return std::make_unique<LPdfGfxAccessor>(GetDocument(), context,
                                             LPdfGfxAccessor::WrapParser(std::move(parser)));
}

void LPdfForm::ColorConvertXObject(LPdfColorConverter* inConverter, SPdfContext* inContext,
                                   int32_t) {
    if (inConverter == nullptr)
        return;
    // The walk does not enter the forms this one paints: they are
    // resources of their own, converted once each. It runs in the form's
    // context, so that what it measures (the size of text) goes through the
    // form's Matrix.
    SPdfFormContext formContext(std::static_pointer_cast<LPdfForm>(weak_from_this().lock()),
                                inContext);
    // The converter supplies the step functions and this lambda supplies the content to run them
    // on. It captures formContext by reference, so it may run only while ConvertContent is active.
    inConverter->ConvertContent(
        [&](const PdfGfxStepFunction& inStep, const PdfGfxBeforeReplaceFunction& inBeforeReplace) {
            PdfRewriteStreamContent(GetDocument(), mXObjectDict, mXObjectDict, &formContext, inStep,
                                    nullptr, true, inBeforeReplace);
        });
}
