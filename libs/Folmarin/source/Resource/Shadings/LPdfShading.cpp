// LPdfShading: factory, common entries, replacement of colour space,
// function and background, and the colour conversion of a shading.
#include "Resource/Shadings/LPdfShading.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/PdfRect.h"
#include "Gfx/Gfx_Core/SPdfResourceContext.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Functions/LPdfFunction.h"
#include "Resource/Shadings/LPdfCoordBasedShading.h"
#include "Resource/Shadings/LPdfFunctionBasedShading.h"
#include "Resource/Shadings/LPdfPatchShading.h"
#include "Resource/Shadings/LPdfVertexShading.h"
#include "utils/log/Logger.h"

namespace {

// Builds a shading in two steps: the constructor only stores its arguments, and Init, called on
// the concrete type T, reads the dictionary. An object whose Init answers false is dropped here,
// so callers get either a fully read shading or null.
template <class T>
std::shared_ptr<LPdfShading> Made(const TPdfElement<LPdfDict>& inDict, int32_t inType) {
    auto shading = std::make_shared<T>(inDict, inType);
    if (!shading->Init())
        return nullptr;
    return shading;
}

} // namespace

// Stores the dictionary and type only. The colour space and function stay null until InitShading
// has run, so a shading must not be used before its Init has succeeded.
LPdfShading::LPdfShading(const TPdfElement<LPdfDict>& inShadingDict, int32_t inShadingType)
    : mShadingDict(inShadingDict), mShadingType(inShadingType) {}

// The members are released inside the body, while refuse is still in scope. Left to the implicit
// member destruction, they would go only after refuse had ended. The dictionary goes last, after
// the objects built from its entries.
LPdfShading::~LPdfShading() {
    StPdfThrowRefused refuse;
    mFunction.reset();
    mColorSpace.reset();
    mShadingDict.Reset();
}

std::shared_ptr<LPdfShading> LPdfShading::NewShading(const StPdfElement& inShadingDict) {
    StPdfElement element;
    // An empty input skips the resolving and leaves element empty, so the one check below covers a
    // missing shading as well as one that is neither dictionary nor stream.
    if (!inShadingDict.IsEmpty())
        inShadingDict.Resolve(element);
    if (!PDF_ASSERT(!element.IsEmpty() && (element.isDict() || element.isStream()),
                    "!( ( inShadingDict != 0 ) && ( inShadingDict->IsDict() || "
                    "inShadingDict->IsStream() ) )"))
        return nullptr;
    // The cast itself checks nothing and relies on the test above. A stream is also used through
    // the LPdfDict interface, so one path serves plain dictionaries and stream-based shadings.
    const TPdfElement<LPdfDict> dict = element.StaticCast<LPdfDict>();
    int32_t typeShading = 0;
    if (!PDF_ASSERT(dict->FetchIntWithKey("ShadingType", typeShading),
                    "!( inShadingDict->FetchIntWithKey( \"ShadingType\", typeShading ) )"))
        return nullptr;
    switch (typeShading) {
    case kFunctionBased:
        return Made<LPdfFunctionShading>(dict, typeShading);
    case kAxial:
        return Made<LPdfAxialShading>(dict, typeShading);
    case kRadial:
        return Made<LPdfRadialShading>(dict, typeShading);
    case kFreeFormGouraud:
        return Made<LPdfFreeFormGouraudShading>(dict, typeShading);
    case kLatticeGouraud:
        return Made<LPdfLatticeGouraudShading>(dict, typeShading);
    case kCoonsPatch:
        return Made<LPdfCoonsPatchShading>(dict, typeShading);
    case kTensorPatch:
        return Made<LPdfTensorPatchShading>(dict, typeShading);
    // Values outside 1 to 7, such as 0 or 8, end here. If the report returns instead of throwing,
    // the caller gets null.
    default:
        UPdfDebugging::ThrowFmtMsg(
            ustring::format("Unsupported shading type (%ld)", long(typeShading)));
        return nullptr;
    }
}

LPdfPDFDoc* LPdfShading::GetDoc() const {
    PDF_ASSERT(!mShadingDict.IsEmpty(), "mShadingDict.IsEmpty()");
    return mShadingDict.IsEmpty() ? nullptr : mShadingDict->GetDoc<LPdfPDFDoc>();
}

// Reads the shared entries inside the read guard. ColorSpace must come first, because the length
// of Background is checked against its component count. ColorSpace is required; the other entries
// may be missing, but a Background, BBox array or Function that is present and cannot be read
// fails the whole shading.
bool LPdfShading::InitShading() {
    return PdfReadGuarded("Invalid Shading Dictionary (error: %1)", [&] {
        StPdfElement csElem;
        if (!PDF_ASSERT(mShadingDict->FetchElementWithKey("ColorSpace", csElem, false),
                        "!( mShadingDict->FetchElementWithKey( \"ColorSpace\", csElem, false ) )"))
            return false;
        // The document's colour space manager is asked first; without a document or manager the
        // colour space is built directly from the element.
        LPdfPDFDoc* doc = mShadingDict->GetDoc<LPdfPDFDoc>();
        if (doc != nullptr && doc->GetColorSpaceManager() != nullptr)
            mColorSpace = doc->GetColorSpaceManager()->FetchColorSpace(csElem);
        else
            mColorSpace = LPdfColorSpace::NewColorSpace(csElem);
        if (!PDF_ASSERT_NOT_NULL(mColorSpace.get(), "( mColorSpace.get() ) == NULL"))
            return false;

        TPdfElement<LPdfArray> bgArr;
        // Background needs one number per colour component: with a four-component space, an array
        // of three numbers makes the shading fail. Without the entry mBackgroundColor stays empty,
        // which ColorConvert takes as no background.
        if (mShadingDict->FetchArrayWithKey("Background", bgArr)) {
            if (!PDF_ASSERT(bgArr->GetCount() == mColorSpace->GetCSComponentCount(),
                            "bgArr->GetCount() != mColorSpace->GetCSComponentCount()"))
                return false;
            mBackgroundColor.resize(size_t(bgArr->GetCount()));
            for (int64_t i = 0; i < bgArr->GetCount(); ++i)
                if (!PDF_ASSERT(bgArr->FetchNumberAt(i, mBackgroundColor[size_t(i)]),
                                "!( bgArr->FetchNumberAt( i, mBackgroundColor[i] ) )"))
                    return false;
        }

        StPdfElement bbox;
        // A BBox that is not an array counts as absent, while an array that does not yield a
        // rectangle is an error.
        mHasBBox = mShadingDict->FetchElementWithKey("BBox", bbox, true) && bbox.isArray();
        if (mHasBBox && !PdfRectFromArray(mBBox, bbox))
            return false;

        // The result of the fetch is ignored because the entry is optional; the value set here
        // stands for a missing AntiAlias.
        mAntiAlias = false;
        mShadingDict->FetchBoolWithKey("AntiAlias", mAntiAlias);

        StPdfElement function;
        // A null object counts as no function. Whether mFunction is set later decides which way
        // ColorConvert takes, so a function that is present but cannot be built must fail here
        // instead of passing for a missing one.
        if (mShadingDict->FetchElementWithKey("Function", function, true) && !function.isNull()) {
            mFunction = LPdfFunction::NewFunction(function);
            if (!mFunction)
                return false;
        }
        return true;
    });
}

// The base has no sides to extend. The flags are still cleared, so a caller that ignores the
// result reads defined values.
bool LPdfShading::GetExtendFlags(bool& outLeft, bool& outTop, bool& outRight,
                                 bool& outBottom) const {
    outLeft = outTop = outRight = outBottom = false;
    return false;
}

void LPdfShading::GetShadingBounds(Rect2D&, tsu::Matrix2D& outMatrix) {
    outMatrix = tsu::Matrix2D();
}

// Shared by SetColorSpace and SetFunction. An element that resolves to nothing leaves the
// dictionary unchanged and gives an empty result.
StPdfElement LPdfShading::StoreElement(const char* inKey, const StPdfElement& inElement) {
    StPdfElement resolved;
    if (!inElement.Resolve(resolved) || resolved.IsEmpty())
        return StPdfElement();
    // A valid reference means the resolved value is an indirect object. Writing only the reference
    // lets the dictionary share that object instead of holding a copy.
    const SPdfObjRef ref = resolved->GetObjectRef();
    if (ref.IsValid()) {
        mShadingDict->SetRefWithKey(inKey, ref);
        return inElement;
    }
    // The clone is created for the object that holds the shading dictionary, or for the dictionary
    // itself when it has no holder.
    LPdfObject* holder =
        mShadingDict->GetHolder() != nullptr ? mShadingDict->GetHolder() : mShadingDict.get();
    LPdfElement* clone =
        resolved->NewClone(mShadingDict->GetDocServices(), holder, nullptr, nullptr);
    mShadingDict->AssignElementWithKey(inKey, clone);
    // The element is fetched back so that the caller works with what the dictionary now holds, not
    // with the element it passed in.
    StPdfElement stored;
    mShadingDict->FetchElementWithKey(inKey, stored, false);
    return stored;
}

void LPdfShading::SetColorSpace(const std::shared_ptr<LPdfColorSpace>& inColorSpace) {
    if (!PDF_ASSERT_NOT_NULL(inColorSpace.get(), "( inColorSpace ) == NULL"))
        return;
    // The same object, or another one over the same element, needs no change; this also avoids
    // cloning a direct element onto itself.
    if (inColorSpace == mColorSpace ||
        (mColorSpace && inColorSpace->GetCSElem().get() == mColorSpace->GetCSElem().get()))
        return;
    StPdfElement resolved;
    const StPdfElement element = inColorSpace->GetCSElem();
    if (!element.Resolve(resolved) || resolved.IsEmpty())
        return;
    // For an indirect colour space the dictionary refers to the very object inColorSpace was made
    // from, so inColorSpace can be taken over as it is.
    if (resolved->GetObjectRef().IsValid()) {
        StoreElement("ColorSpace", element);
        mColorSpace = inColorSpace;
        return;
    }
    // A direct colour space is stored as a clone, so a new object is built over that clone to keep
    // mColorSpace tied to the dictionary's own entry. If it cannot be built, the given object is
    // used.
    const StPdfElement stored = StoreElement("ColorSpace", element);
    auto rebuilt = LPdfColorSpace::NewColorSpace(stored);
    mColorSpace = rebuilt ? rebuilt : inColorSpace;
}

// Follows the same scheme as SetColorSpace: an indirect function is shared, a direct one is cloned
// and rebuilt over the clone. There is no shortcut for an unchanged function, so setting the
// current one writes the entry again.
void LPdfShading::SetFunction(const std::shared_ptr<LPdfFunction>& inFunction) {
    if (!PDF_ASSERT_NOT_NULL(inFunction.get(), "( inFunction.get() ) == NULL"))
        return;
    const StPdfElement element = inFunction->GetFunctionElem();
    StPdfElement resolved;
    if (!element.Resolve(resolved) || resolved.IsEmpty())
        return;
    if (resolved->GetObjectRef().IsValid()) {
        StoreElement("Function", element);
        mFunction = inFunction;
        return;
    }
    const StPdfElement stored = StoreElement("Function", element);
    auto rebuilt = LPdfFunction::NewFunction(stored);
    mFunction = rebuilt ? rebuilt : inFunction;
}

// Replaces the dictionary entry and the cached values together. The number of values is not
// compared with the colour space here; the caller must pass one per component, since InitShading
// refuses any other count on the next read.
void LPdfShading::SetBackground(const PdfDoubles& inColor) {
    LPdfObject* holder =
        mShadingDict->GetHolder() != nullptr ? mShadingDict->GetHolder() : mShadingDict.get();
    auto* array = new LPdfArray(mShadingDict->GetDocServices(), holder);
    array->SetRealArray(std::vector<double>(inColor.begin(), inColor.end()));
    mShadingDict->AssignElementWithKey("Background", array);
    mBackgroundColor = inColor;
}

// Tries three cases in order and acts on the first that applies: converting the colours,
// converting the colour space itself, or assigning another space. The first works from the old
// mColorSpace throughout, so colours and background come before SetColorSpace.
void LPdfShading::ColorConvert(LPdfColorConverter* inConverter, SPdfContext* inContext) {
    if (!PDF_ASSERT_NOT_NULL(inConverter, "( inColorConverter ) == NULL"))
        return;
    // The conversion calls see a context without resources of its own,
    // which answers from the given one.
    SPdfResourceContext conversionContext(nullptr, inContext);
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    if (inConverter->WantColorConversion(mColorSpace, inContext, -1)) {
        // With a function, the colours come from its results, so the function is replaced. Without
        // one, the shading has to convert the colours it holds itself.
        const bool converted = mFunction ? ColorConvertFunction(inConverter, &conversionContext)
                                         : ColorConvertSelf(inConverter, &conversionContext);
        // Colours that stayed in the old space must keep it.
        if (!converted)
            return;
        if (!PDF_ASSERT(inConverter->FetchColorSpaceForOutput(GetColorSpace(), inContext, input,
                                                              output, desired),
                        "!( inColorConverter->FetchColorSpaceForOutput( GetColorSpace(), "
                        "inContext, theInputColorSpace, theOutputColorSpace, "
                        "theDesiredColorSpace ) )"))
            return;
        // The background is written with the new colour space, so the two
        // always agree in the dictionary.
        if (!mBackgroundColor.empty()) {
            std::shared_ptr<LPdfColorConvData> data;
            PdfDoubles background;
            // The conversion data is made from mColorSpace, which must still be the old space
            // here. After SetColorSpace the old background values would be taken for values of the
            // new space.
            inConverter->FetchCreateColorConvData(mColorSpace, &conversionContext, data);
            if (data && inConverter->ConvertColorValues(data, mBackgroundColor, background)) {
                SetBackground(background);
            } else {
                // Read in the new space the old values would be wrong.
                mShadingDict->RemoveKey("Background");
                mBackgroundColor.clear();
            }
        }
        SetColorSpace(desired);
    } else if (inConverter->WantColorSpaceConversion(mColorSpace, inContext, -1)) {
        // Here the colour space object is converted itself, so the shading's function and
        // background are not rewritten.
        mColorSpace->ConvertColorSpace(inConverter, &conversionContext);
    } else if (inConverter->WantColorSpaceAssignment(mColorSpace, inContext)) {
        if (!PDF_ASSERT(inConverter->FetchColorSpaceForAssignment(mColorSpace, inContext, input,
                                                                  output, desired),
                        "!( inColorConverter->FetchColorSpaceForAssignment( mColorSpace, "
                        "inContext, theInputColorSpace, theOutputColorSpace, "
                        "theDesiredColorSpace ) )"))
            return;
        SetColorSpace(desired);
    }
}

bool LPdfShading::ColorConvertSelf(LPdfColorConverter*, SPdfContext*) {
    TS_LOG_WARN("LPdfShading::ColorConvertSelf")
        << "LPdfShading::ColorConvertSelf is not implemented";
    return false;
}

// Asks the converter's function manager for a function to replace mFunction and stores it through
// SetFunction. A missing manager counts as a failure, and on failure the old function stays in
// place.
bool LPdfShading::ColorConvertFunction(LPdfColorConverter* inConverter, SPdfContext* inContext) {
    std::shared_ptr<LPdfFunction> theNewShadingFunc;
    LPdfColorFunctionManager* manager = inConverter->GetColorFunctionManager();
    if (!PDF_ASSERT(manager != nullptr && manager->FetchCreateColorFunction(
                                              mColorSpace, mFunction, inContext, theNewShadingFunc),
                    "!( inColorConverter->GetColorFunctionManager()->FetchCreateColorFunction( "
                    "mColorSpace, mFunction, inContext, theNewShadingFunc ) )"))
        return false;
    SetFunction(theNewShadingFunc);
    return true;
}
