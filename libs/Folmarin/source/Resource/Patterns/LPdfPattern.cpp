// LPdfPattern, LPdfShPattern and LPdfTilingPattern.
#include "Resource/Patterns/LPdfPattern.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/PdfRect.h"
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Gfx/Gfx_Core/LPdfGfxParserStream.h"
#include "Gfx/Gfx_Core/UPdfMatrixUtils.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParser.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Patterns/SPdfTilingPatternContext.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/Shadings/LPdfShading.h"

namespace {

// The dictionaries of the tiling patterns whose cells are being converted, shared by nested
// ColorConvert calls. The list is kept per thread, so two threads converting the same pattern do
// not take each other for a pattern that paints with itself.
std::vector<const void*>& PatternsBeingConverted() {
    thread_local std::vector<const void*> sConverting;
    return sConverting;
}

} // namespace

LPdfPattern::LPdfPattern(const TPdfElement<LPdfDict>& inPatternDict, int32_t inPatternType)
    : mPatternDict(inPatternDict), mPatternType(inPatternType) {}

LPdfPattern::~LPdfPattern() {
    // The handles are reset in the body, while refuse is alive. The member destructors run only
    // after it has gone.
    StPdfThrowRefused refuse;
    mXUID.Reset();
    mPatternDict.Reset();
}

std::shared_ptr<LPdfPattern> LPdfPattern::NewPattern(const StPdfElement& inPatternDict) {
    StPdfElement element;
    // An empty handle is not resolved. element then stays empty and fails the same test as an
    // object of the wrong kind.
    if (!inPatternDict.IsEmpty())
        inPatternDict.Resolve(element);
    if (!PDF_ASSERT(!element.IsEmpty() && (element.isDict() || element.isStream()),
                    "!( ( inPatternDict != 0 ) && ( inPatternDict->IsDict() || "
                    "inPatternDict->IsStream() ) )"))
        return nullptr;
    int32_t typePattern = 0;
    if (!PDF_ASSERT(element.StaticCast<LPdfDict>()->FetchIntWithKey("PatternType", typePattern),
                    "!( inPatternDict->FetchIntWithKey( \"PatternType\", typePattern ) )"))
        return nullptr;
    // PatternType alone picks the class. The two factories resolve and test the element again,
    // since they are public and can be called without passing through here.
    switch (typePattern) {
    case kTiling:
        return LPdfTilingPattern::NewTilingPattern(element);
    case kShading:
        return LPdfShPattern::NewShPattern(element);
    default:
        UPdfDebugging::ThrowFmtMsg(
            ustring::format("Unsupported pattern type (%ld)", long(typePattern)));
        return nullptr;
    }
}

// The part common to both kinds, which InitShPattern and InitTilingPattern run before they read
// their own keys. Both entries are optional: one that is absent or no array leaves its default and
// does not fail the pattern.
bool LPdfPattern::InitPattern() {
    return PdfReadGuarded("Invalid Pattern Dictionary (error: %1)", [&] {
        mMatrix = tsu::Matrix2D();
        StPdfElement matrix;
        if (mPatternDict->FetchElementWithKey("Matrix", matrix, true) && matrix.isArray()) {
            // Starts as the identity, in the same order in which the six numbers are handed to
            // Matrix2D.
            double v[6] = {1, 0, 0, 1, 0, 0};
            UPdfMatrixUtils::MatrixFromArray(v, matrix);
            mMatrix = tsu::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]);
        }
        StPdfElement xuid;
        if (mPatternDict->FetchElementWithKey("XUID", xuid, true) && xuid.isArray())
            mXUID = xuid;
        return true;
    });
}

// ---------------------------------------------------------------------------

LPdfShPattern::~LPdfShPattern() = default;

std::shared_ptr<LPdfPattern> LPdfShPattern::NewShPattern(const StPdfElement& inPatternDict) {
    StPdfElement element;
    if (!PDF_ASSERT(!inPatternDict.IsEmpty() && inPatternDict.Resolve(element) &&
                        (element.isDict() || element.isStream()),
                    "!( inPatternDict->IsDict() || inPatternDict->IsStream() )"))
        return nullptr;
    // Streams are handled through LPdfDict as well, so one constructor serves both kinds of
    // object.
    auto pattern = std::make_shared<LPdfShPattern>(element.StaticCast<LPdfDict>(), kShading);
    if (!pattern->InitShPattern())
        return nullptr;
    return pattern;
}

bool LPdfShPattern::InitShPattern() {
    return PdfReadGuarded("Invalid Sh Pattern Dictionary (error: %1)", [&] {
        if (!InitPattern())
            return false;
        TPdfElement<LPdfDict> shDict;
        // The shading is required and may be a dictionary or a stream. A pattern whose shading
        // cannot be made is refused as a whole, so a finished one has a shading.
        if (!PDF_ASSERT(mPatternDict->FetchDictOrStreamWithKey("Shading", shDict),
                        "!( mPatternDict->FetchDictOrStreamWithKey( \"Shading\", shDict ) )"))
            return false;
        mShading = LPdfShading::NewShading(shDict);
        if (!mShading)
            return false;
        TPdfElement<LPdfDict> extGState;
        // Optional: without it mExtGState stays empty and the pattern is still valid.
        if (mPatternDict->FetchDictWithKey("ExtGState", extGState))
            mExtGState = extGState;
        return true;
    });
}

void LPdfShPattern::ColorConvert(LPdfColorConverter*, SPdfContext*) {}

// ---------------------------------------------------------------------------

LPdfTilingPattern::~LPdfTilingPattern() = default;

std::shared_ptr<LPdfPattern>
LPdfTilingPattern::NewTilingPattern(const StPdfElement& inPatternDict) {
    StPdfElement element;
    if (!PDF_ASSERT(!inPatternDict.IsEmpty() && inPatternDict.Resolve(element) &&
                        (element.isDict() || element.isStream()),
                    "!( inPatternDict->IsDict() || inPatternDict->IsStream() )"))
        return nullptr;
    auto pattern = std::make_shared<LPdfTilingPattern>(element.StaticCast<LPdfDict>(), kTiling);
    if (!pattern->InitTilingPattern())
        return nullptr;
    return pattern;
}

// After the common part, Resources, PaintType, TilingType, BBox, XStep and YStep are all required.
// The first one that cannot be read ends the reading with false, and NewTilingPattern then drops
// the object.
bool LPdfTilingPattern::InitTilingPattern() {
    return PdfReadGuarded("Invalid Tiling Pattern Dictionary (error: %1)", [&] {
        if (!InitPattern())
            return false;
        TPdfElement<LPdfDict> resDict;
        if (!PDF_ASSERT(mPatternDict->FetchDictWithKey("Resources", resDict),
                        "!( mPatternDict->FetchDictWithKey( \"Resources\", resDict ) )"))
            return false;
        // The pattern's dictionary goes along as the owner, the place where LPdfResources puts a
        // Resources entry when it has to make one.
        mResources =
            LPdfResources::NewResources(mPatternDict->GetDoc<LPdfPDFDoc>(), resDict, mPatternDict);
        int32_t v = 0;
        if (!PDF_ASSERT(mPatternDict->FetchIntWithKey("PaintType", v),
                        "!( mPatternDict->FetchIntWithKey( \"PaintType\", v ) )"))
            return false;
        mPaintType = v;
        if (!PDF_ASSERT(mPatternDict->FetchIntWithKey("TilingType", v),
                        "!( mPatternDict->FetchIntWithKey( \"TilingType\", v ) )"))
            return false;
        mTilingType = v;
        TPdfElement<LPdfArray> bboxArr;
        if (!PDF_ASSERT(mPatternDict->FetchArrayWithKey("BBox", bboxArr),
                        "!( mPatternDict->FetchArrayWithKey( \"BBox\", bboxArr ) )"))
            return false;
        if (!PdfRectFromArray(mBBox, StPdfElement(bboxArr)))
            return false;
        if (!PDF_ASSERT(mPatternDict->FetchNumberWithKey("XStep", mXStep),
                        "!( mPatternDict->FetchNumberWithKey( \"XStep\", mXStep ) )"))
            return false;
        return PDF_ASSERT(mPatternDict->FetchNumberWithKey("YStep", mYStep),
                          "!( mPatternDict->FetchNumberWithKey( \"YStep\", mYStep ) )");
    });
}

// Walks from inContext up through its parents, looking for a tiling context of the same pattern.
// An empty chain encloses nothing.
bool LPdfTilingPattern::EnclosesContext(const SPdfContext* inContext) const {
    for (const SPdfContext* context = inContext; context != nullptr;
         context = context->GetParent()) {
        const uint32_t kind = context->GetContextType();
        // The kind must be tested before the cast below, which is unchecked: any other context on
        // the chain is not an SPdfTilingPatternContext.
        if (kind != SPdfTilingPatternContext::kContextColoredTiling &&
            kind != SPdfTilingPatternContext::kContextUncoloredTiling)
            continue;
        const LPdfTilingPattern* pattern =
            static_cast<const SPdfTilingPatternContext*>(context)->GetPattern();
        // Comparing objects is not enough, since NewPattern makes a new object for each call. Two
        // objects over the same dictionary count as one pattern. A tiling context may also have no
        // pattern, hence the null test.
        if (pattern == this ||
            (pattern != nullptr && pattern->mPatternDict.get() == mPatternDict.get()))
            return true;
    }
    return false;
}

std::unique_ptr<LPdfGfxAccessor> LPdfTilingPattern::NewGfxAccessor(SPdfContext* inParent) {
    // Both refusals come before anything is built. A cell that paints with its own pattern would
    // otherwise open accessor after accessor without end.
    if (EnclosesContext(inParent)) {
        UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrParam, "Pattern paints with itself");
        return nullptr;
    }
    // Counts each context above the new one, whatever its kind. With kMaxNesting at 16, a parent
    // chain of 15 contexts is accepted and one of 16 is refused.
    int depth = 0;
    for (const SPdfContext* context = inParent; context != nullptr; context = context->GetParent())
        ++depth;
    if (depth >= kMaxNesting) {
        UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrParam, "Patterns are nested too deeply");
        return nullptr;
    }
    // The lexer reads the pattern's own stream, which is the content of the cell.
    auto parser = std::make_unique<LPdfParser>(mPatternDict->GetDocServices(),
                                               std::make_unique<LPdfLexer>(mPatternDict));
    std::unique_ptr<LPdfGfxParserStream> holder = LPdfGfxAccessor::WrapParser(std::move(parser));
    // The new context names this pattern and has inParent above it. A pattern met inside the cell
    // finds both when EnclosesContext walks up from there.
    const SPdfTilingPatternContext context(this, inParent);
    return std::make_unique<LPdfGfxAccessor>(mPatternDict->GetDoc<LPdfPDFDoc>(), context,
                                             std::move(holder));
}

void LPdfTilingPattern::ColorConvert(LPdfColorConverter* inConverter, SPdfContext* inContext) {
    if (mPaintType != 1)
        return;
    if (!PDF_ASSERT_NOT_NULL(inConverter, "( inColorConverter ) == NULL"))
        return;
    // A converter may follow the cell's patterns without passing the cell's
    // context down: the patterns being converted on this thread are kept too.
    StPdfBuildGuard guard(PatternsBeingConverted(), mPatternDict.get(), kMaxNesting,
                          "Pattern paints with itself", "Patterns are nested too deeply");
    // The cell's dictionary is already on the list, or the list has reached its limit. Converting
    // it again would follow the same content in a circle.
    if (!guard.Entered())
        return;
    std::unique_ptr<LPdfGfxAccessor> accessor = NewGfxAccessor(inContext);
    // Empty when NewGfxAccessor refused the pattern because of its context chain. The cell then
    // stays unconverted.
    if (accessor)
        inConverter->ConvertGfxAccessor(*accessor);
}
