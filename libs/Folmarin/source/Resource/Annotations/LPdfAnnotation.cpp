/*
 * Turns an annotation dictionary into a checked object and answers questions about it.
 * NewAnnotation reads the Subtype before constructing, then InitAnnotation fills the rectangle and
 * flags; only an object that passes both steps is handed out. The three yes-or-no queries look
 * into the dictionary at each call instead of keeping their answers.
 */
#include "Resource/Annotations/LPdfAnnotation.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/PdfRect.h"
#include "Element/StPdfKeepLoaded.h"

std::shared_ptr<LPdfAnnotation>
LPdfAnnotation::NewAnnotation(const TPdfElement<LPdfDict>& inAnnotationDict) {
    if (!PDF_ASSERT_NOT_NULL(inAnnotationDict.get(), "( inAnnotationDict ) == NULL"))
        return nullptr;
    // Stays in scope until the function returns, so it spans the reads in InitAnnotation as well
    // as the Subtype.
    StPdfKeepLoaded keep(inAnnotationDict.get());
    std::string theAnnotationType;
    if (!PDF_ASSERT(inAnnotationDict->FetchNameWithKey("Subtype", theAnnotationType),
                    "!( inAnnotationDict->FetchNameWithKey( \"Subtype\", theAnnotationType ) )"))
        return nullptr;
    auto annotation = std::make_shared<LPdfAnnotation>(inAnnotationDict, theAnnotationType);
    if (!annotation->InitAnnotation())
        return nullptr;
    return annotation;
}

LPdfAnnotation::LPdfAnnotation(const TPdfElement<LPdfDict>& inAnnotationDict,
                               const std::string& inSubtype)
    : mAnnotationDict(inAnnotationDict), mSubtype(inSubtype) {}

LPdfAnnotation::~LPdfAnnotation() {
    // The element is released by hand so that this happens while refuse is in scope; the member's
    // own destructor would run only after the body has ended.
    StPdfThrowRefused refuse;
    mAnnotationDict.Reset();
}

bool LPdfAnnotation::InitAnnotation() {
    return PdfReadGuarded("Invalid Annotation Dictionary (error: %1)", [&] {
        TPdfElement<LPdfArray> theAnnotationRectArray;
        if (!PDF_ASSERT(
                mAnnotationDict->FetchArrayWithKey("Rect", theAnnotationRectArray),
                "!( mAnnotationDict->FetchArrayWithKey( \"Rect\", theAnnotationRectArray ) )"))
            return false;
        // Exactly four numbers.
        if (theAnnotationRectArray->GetCount() != 4) {
            // The number reported is the first missing coordinate, or 4 for any surplus: two
            // entries give 2, seven give 4.
            UPdfDebugging::ThrowFmtMsgWithCode(
                kPdfErrGfx,
                ustring::format("Invalid Rect Coord %d",
                                int(std::min<int64_t>(theAnnotationRectArray->GetCount(), 4))));
            return false;
        }
        if (!PdfRectFromArray(mRect, theAnnotationRectArray))
            return false;
        mFlags = 0;
        // F is optional; without it the flags stay 0.
        int32_t flags = 0;
        if (mAnnotationDict->FetchIntWithKey("F", flags))
            mFlags = flags;
        return true;
    });
}

bool LPdfAnnotation::HasAction() const {
    return mAnnotationDict && mAnnotationDict->HasKey("A");
}

bool LPdfAnnotation::HasAdditionalActions() const {
    return mAnnotationDict && mAnnotationDict->HasKey("AA");
}

// Looks only at V and its Type; the signature itself is not verified.
bool LPdfAnnotation::IsSignedSignatureField() const {
    TPdfElement<LPdfDict> value;
    if (!mAnnotationDict || !mAnnotationDict->FetchDictWithKey("V", value))
        return false;
    std::string type;
    return value->FetchNameWithKey("Type", type) && type == "Sig";
}
