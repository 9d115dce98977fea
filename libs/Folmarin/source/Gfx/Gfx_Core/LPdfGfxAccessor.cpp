// LPdfGfxAccessor: the walk, the pending-step flush, q/Q frames, marked
// content, quote operators, inline images and clipping bounds.
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"

#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_Core/LPdfGfxParserStream.h"
#include "Gfx/Gfx_Core/UPdfMatrixUtils.h"
#include "Gfx/Gfx_Objects/LPdfGfxEditPath.h"
#include "Gfx/Gfx_State/LPdfGfxCTMEditState.h"
#include "Gfx/Gfx_State/LPdfGfxColorEditState.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "Gfx/Gfx_State/LPdfGfxGenEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextLineEditState.h"
#include "IO/LPdfPDFStream.h"
#include "Parsing/LPdfParser.h"
#include "Parsing/PdfGfxOperator.h"
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfImage.h"
#include "utils/log/Logger.h"

#include <algorithm>

namespace {

constexpr const char* kWalk = "LPdfGfxAccessor::GetNextGfxObject";

constexpr uint32_t Op(const char* inKeyword) {
    return PdfGfxOperatorCode(inKeyword);
}

// General and colour operators: folded into the state, never written through.
bool IsFoldedStateOperator(uint32_t inOperator) {
    // CommitPending asks this before it writes the cached operator. These operators reach the
    // output through the edit states, so writing the record as well would give them twice.
    switch (inOperator) {
    case Op("G"):
    case Op("J"):
    case Op("K"):
    case Op("M"):
    case Op("d"):
    case Op("g"):
    case Op("i"):
    case Op("j"):
    case Op("k"):
    case Op("w"):
    case Op("CS"):
    case Op("RG"):
    case Op("SC"):
    case Op("cs"):
    case Op("gs"):
    case Op("rg"):
    case Op("ri"):
    case Op("sc"):
    case Op("SCN"):
    case Op("scn"):
        return true;
    default:
        return false;
    }
}

void CopyCache(FMStreamCache& ioFrom, int64_t inStart, int64_t inEnd, FMStreamCache& ioTo) {
    // The range goes over in pieces of at most 4096 bytes: 10000 bytes take pieces of 4096, 4096
    // and 1808. A failed or empty read ends the copy early, and the marker of ioFrom is not put
    // back.
    char buffer[4096];
    ioFrom.SetMarker(inStart, 0);
    for (int64_t left = inEnd - inStart; left > 0;) {
        int64_t count = std::min<int64_t>(left, sizeof(buffer));
        if (ioFrom.ReadData(buffer, count) != 0 || count <= 0)
            break;
        ioTo.WriteBlock(buffer, uint64_t(count));
        left -= count;
    }
}

} // namespace

// ---- context
// -------------------------------------------------------------------------------------

std::unique_ptr<SPdfContext> SPdfGfxAccessorContext::Clone() const {
    return std::make_unique<SPdfGfxAccessorContext>(*this);
}

LPdfGfxEditState* SPdfGfxAccessorContext::GetEditState() const {
    return mAccessor != nullptr ? mAccessor->mInputState.get() : nullptr;
}

void SPdfGfxAccessorContext::GetOwnMatrix(tsu::Matrix2D& outMatrix) const {
    LPdfGfxEditState* state = GetEditState();
    outMatrix = state != nullptr ? state->GetCTMEditState()->GetCurrentMatrix() : tsu::Matrix2D();
}

bool SPdfGfxAccessorContext::FetchColorSpaceComponents(const std::string& inName,
                                                       int32_t& outCount) {
    // The return value says whether the name was found, the count whether the space was
    // understood: a space that makes the utilities throw LPdfException gives true with a count of
    // 0.
    outCount = 0;
    std::shared_ptr<LPdfResources> resources = GetResources();
    TPdfElement<LPdfDict> spaces;
    StPdfElement space;
    if (!resources || resources->GetPdfElementHandle().IsEmpty() ||
        !resources->GetPdfElementHandle()->FetchDictWithKey("ColorSpace", spaces) ||
        !spaces->FetchElementWithKey(inName, space, true))
        return false;
    try {
        outCount = int32_t(UPdfColorSpaceUtils::GetColorCompCount(
            UPdfColorSpaceUtils::GetFamilyFromElement(space), space));
    } catch (const LPdfException&) {
        outCount = 0;
    }
    return true;
}

// ---- construction
// --------------------------------------------------------------------------------

std::unique_ptr<LPdfGfxParserStream>
LPdfGfxAccessor::WrapParser(std::unique_ptr<LPdfParser> inParser) {
    return std::make_unique<LPdfGfxParserStream>(std::move(inParser));
}

LPdfGfxAccessor::LPdfGfxAccessor(LPdfPDFDoc* inDoc, const SPdfContext& inContext,
                                 std::unique_ptr<LPdfGfxParserStream> inParser)
    : mDoc(inDoc), mParentContext(inContext.Clone()), mParser(std::move(inParser)) {
    mOpCache = std::make_unique<FMStreamCache>(
        mParser && mParser->GetParser() ? mParser->GetParser()->GetDoc() : nullptr);
    mMarkedContentStack = std::make_unique<FMStreamCache>(mOpCache->GetDoc());
    mStateStack = std::make_unique<FMStreamCache>(mOpCache->GetDoc());
    mGfxContext = std::make_unique<SPdfGfxAccessorContext>(this, mParentContext.get());
    mCurrentPath = std::make_shared<LPdfGfxEditPath>();
    // The context passed here is the clone held in mParentContext and not inContext, so the state
    // does not depend on the caller's context object.
    mInputState = std::make_unique<LPdfGfxEditState>(
        mDoc, LPdfGfxEditState::kTagAccessor, mParentContext.get(), mParentContext->GetEditState());
    mOutputState =
        std::make_unique<LPdfGfxEditState>(mDoc, LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
}

// FinishWalk has to run before any member is released, because it still reads from the parser and
// writes the remaining steps through both states and the current path.
LPdfGfxAccessor::~LPdfGfxAccessor() {
    StPdfThrowRefused refuse;
    FinishWalk();
    mCurrentImage.reset();
    mCurrentInlineImage = TPdfElement<LPdfDict>();
    mCurrentPath.reset();
    mInputState.reset();
    mOutputState.reset();
    mParser.reset();
}

// ---- the walk
// ------------------------------------------------------------------------------------

void LPdfGfxAccessor::FinishWalk() noexcept {
    // Each call of GetNextGfxObject writes the step before it, so walking on to kGfxOp_None writes
    // out what the caller did not visit. The function is noexcept, so an exception that got past
    // the handlers would end the program.
    if (!mParser || mEnded)
        return;
    try {
        while (GetNextGfxObject() != kGfxOp_None) {
        }
    } catch (const std::exception& e) {
        TS_LOG_ERROR("LPdfGfxAccessor::FinishWalk")
            << "the content after the last step is not written: " << e.what();
    } catch (...) {
        TS_LOG_ERROR("LPdfGfxAccessor::FinishWalk")
            << "the content after the last step is not written";
    }
}

// mPermissions is swapped by the walk as objects open and close, between kMaskPage, kMaskText,
// kMaskPath and kMaskClip; this checks one bit of the mask in force.
void LPdfGfxAccessor::Require(uint32_t inBit, const char* inText) {
    if ((mPermissions & inBit) == 0)
        UPdfDebugging::AssertFailed(kPdfErrAssert, inText, kWalk, __FILE__, __LINE__);
}

void LPdfGfxAccessor::AcceptBoth() {
    mInputState->AcceptChanges();
    mOutputState->AcceptChanges();
}

// The step handed out stays pending until the next call, so the caller can still change the
// states, the path or the inline image; CommitPending writes it then. Operators that only add to
// the state or the current path use continue, the others return.
uint32_t LPdfGfxAccessor::GetNextGfxObject() {
    CommitPending();
    if (mEnded)
        return kGfxOp_None;
    FMStreamCache& cache = *mOpCache;
    for (;;) {
        cache.Clear();
        mOpStart = 0;
        uint32_t code = kGfxOp_None;
        if (mParser)
            mParser->ReadGfxOperatorToCache(cache, mGfxContext.get(), code);
        cache.SetMarker(mOpStart, 0);
        mCurrentOperator = code;

        switch (code) {
        case kGfxOp_None:
            AcceptBoth();
            cache.SetSize(mOpStart);
            mEnded = true;
            return code;

        case Op("w"):
        case Op("J"):
        case Op("j"):
        case Op("M"):
        case Op("d"):
        case Op("i"):
        case Op("gs"):
            Require(kAllowState, "!( AllowState() )");
            mInputState->GetGenEditState()->SetStateOperatorFromCache(code, cache);
            continue;
        case Op("CS"):
        case Op("cs"):
        case Op("SC"):
        case Op("SCN"):
        case Op("sc"):
        case Op("scn"):
        case Op("G"):
        case Op("g"):
        case Op("RG"):
        case Op("rg"):
        case Op("K"):
        case Op("k"):
        case Op("ri"):
            Require(kAllowState, "!( AllowState() )");
            mInputState->GetColorEditState()->SetStateOperatorFromCache(code, cache);
            continue;
        case Op("Tc"):
        case Op("Tw"):
        case Op("Tz"):
        case Op("TL"):
        case Op("Tf"):
        case Op("Ts"):
            Require(kAllowState, "!( AllowState() )");
            mInputState->GetTextEditState()->SetStateOperatorFromCache(code, cache);
            continue;
        // Modes 4 to 7 add the glyphs to the clipping path, modes 0 to 3 do not. A change from 7
        // to 4 therefore keeps collecting, while 7 to 0 ends it.
        case Op("Tr"): {
            Require(kAllowState, "!( AllowState() )");
            mInputState->GetTextEditState()->SetStateOperatorFromCache(code, cache);
            if (uint32_t(mInputState->GetTextEditState()->GetRenderMode()) >= 4)
                mAddTextToClip = true;
            else if (mAddTextToClip)
                EndClippingText();
            continue;
        }

        // The frame is not saved here but in CommitPending, after the state has been written, so
        // that what the caller changes at this step is in it. Q below restores at once, so the
        // caller already sees the outer state.
        case Op("q"):
            if ((mPermissions & kAllowSpecial) == 0)
                PDF_USER_ERROR("TSPDFErrIllegalSaveStateOperator", kPdfErrGfx);
            return code;
        case Op("Q"):
            if ((mPermissions & kAllowSpecial) == 0)
                PDF_USER_ERROR("TSPDFErrIllegalRestoreStateOperator", kPdfErrGfx);
            RestoreState();
            return code;
        // Handed out although it updates the matrix state, because cm is not a folded operator:
        // CommitPending writes its record through.
        case Op("cm"):
            Require(kAllowSpecial, "!( AllowSpecial() )");
            mInputState->GetCTMEditState()->SetStateOperatorFromCache(code, cache);
            return code;

        case Op("m"):
        case Op("re"):
            Require(kAllowPathObjects, "!( AllowPathObjects() )");
            mCurrentPath->AddOperatorFromCache(code, cache);
            mPermissions = kMaskPath;
            continue;
        case Op("c"):
        case Op("h"):
        case Op("l"):
        case Op("v"):
        case Op("y"):
            Require(kAllowPathOperators, "!( AllowPathOperators() )");
            mCurrentPath->AddOperatorFromCache(code, cache);
            continue;
        // With no path under construction the mask stays as it is. The operator is only noted
        // here; CommitPending adds the clip once the path is finished.
        case Op("W"):
        case Op("W*"):
            if ((mPermissions & kAllowPathOperators) != 0)
                mPermissions = kMaskClip;
            mCurrentPath->SetClipOperator(code);
            continue;
        // An n where no painting is allowed is handed out like an unknown operator and written
        // back as read, with mPathFinished left alone.
        case Op("n"):
            if ((mPermissions & kAllowPathPaintOperators) == 0)
                return code;
            [[fallthrough]];
        case Op("S"):
        case Op("s"):
        case Op("f"):
        case Op("F"):
        case Op("f*"):
        case Op("B"):
        case Op("B*"):
        case Op("b"):
        case Op("b*"):
            Require(kAllowPathPaintOperators, "!( AllowPathPaintOperators() )");
            mCurrentPath->SetPaintOperator(code);
            // Moving mOpStart to the end hides the paint record: with 25 bytes in the cache
            // CommitPending tests 25 > 25 and writes no record. The path goes out through
            // CommitObjectToStream, so a second paint operator would have no path to paint.
            mOpStart = cache.GetSize();
            cache.SetMarker(0, 2);
            mPathFinished = true;
            mPermissions = mInText ? kMaskText : kMaskPage;
            return code;

        case Op("BT"):
            Require(kAllowTextObjects, "!( AllowTextObjects() )");
            mPermissions = kMaskText;
            mInText = true;
            return code;
        case Op("ET"):
            Require(kAllowTextOperators, "!( AllowTextOperators() )");
            mPermissions = kMaskPage;
            mInText = false;
            return code;
        case Op("Td"):
        case Op("TD"):
        case Op("Tm"):
        case Op("T*"):
            Require(kAllowTextOperators, "!( AllowTextOperators() )");
            if (LPdfGfxTextLineEditState* line = mInputState->GetTextLineEditState())
                line->SetStateOperatorFromCache(code, cache);
            // The line state must have taken the operator first, since AddClippingText reads the
            // matrix and extent from it.
            if (mAddTextToClip)
                AddClippingText(false);
            // The text-line commit writes the move.
            cache.Clear();
            return code;
        case Op("Tj"):
        case Op("TJ"):
            Require(kAllowTextOperators, "!( AllowTextOperators() )");
            if (LPdfGfxTextLineEditState* line = mInputState->GetTextLineEditState())
                line->SetStateOperatorFromCache(code, cache);
            if (mAddTextToClip)
                AddClippingText(false);
            return code;
        case Op("'"):
        case Op("\""):
            Require(kAllowTextOperators, "!( AllowTextOperators() )");
            if (LPdfGfxTextLineEditState* line = mInputState->GetTextLineEditState())
                line->SetStateOperatorFromCache(code, cache);
            // Comes after the line state has been given the complete operator, because the record
            // loses any leading numbers here. mCurrentOperator and the returned code stay those of
            // the quote operator.
            HackOutLineOps(code);
            if (mAddTextToClip)
                AddClippingText(false);
            return code;

        case Op("BI"):
            Require(kAllowInlineImages, "!( AllowInlineImages() )");
            return code;
        case Op("Do"):
            Require(kAllowXObjects, "!( AllowXObjects() )");
            return code;
        case Op("sh"):
            Require(kAllowShadings, "!( AllowShadings() )");
            if (!mInText)
                mPermissions = kMaskPage;
            return code;
        case Op("PS"):
            Require(kAllowInlinePostscript, "!( AllowInlinePostscript() )");
            return code;
        case Op("d0"):
        case Op("d1"):
            Require(kAllowType3FontOperators, "!( AllowType3FontOperators() )");
            mPermissions = kMaskPage;
            return code;
        case Op("BMC"):
        case Op("BDC"):
        case Op("MP"):
        case Op("DP"):
            Require(kAllowMarked, "!( AllowMarked() )");
            return code;
        // Popped during the walk, while BMC and BDC are pushed by CommitPending, which still has
        // their record in the cache.
        case Op("EMC"):
            Require(kAllowMarked, "!( AllowMarked() )");
            PopMarkedContent();
            return code;
        case Op("BX"):
            ++mIgnoreUndefCount;
            return code;
        case Op("EX"):
            if (mIgnoreUndefCount == 0)
                TS_LOG_WARN(kWalk) << "EX without BX";
            else
                --mIgnoreUndefCount;
            return code;

        default:
            // Unknown and long operators are handed out and written back as
            // they were read.
            return code;
        }
    }
}

// The order matters. Changed state is written first so that it applies to the object, then the
// object or the raw record, and only then come the saves, pushes and resets that belong to the
// operator. The cache is cleared last because PushMarkedContent copies from it.
void LPdfGfxAccessor::CommitPending() {
    FMStreamCache& cache = *mOpCache;
    if (mParser)
        mParser->CommitStateToStream(*mInputState, *mOutputState);
    cache.SetMarker(std::min(mOpStart, cache.GetSize()), 0);
    if (mPathFinished) {
        // W or W* with no current path clips nothing (viewers pass it over).
        if (mCurrentPath->GetClipOperator() != 0 && !mCurrentPath->IsEmpty())
            AddClippingPath();
        if (mParser)
            mParser->CommitObjectToStream(*mCurrentPath);
        // Reset comes after both uses: AddClippingPath needs the bounds and CommitObjectToStream
        // the path itself.
        mCurrentPath->Reset();
        mPathFinished = false;
    } else if (!mCurrentInlineImage.IsEmpty()) {
        // A change can show in either flag: the accessor's own or that of the dictionary the
        // caller was given. With neither set the record goes out as it was read.
        if (mInlineImageChanged || mCurrentInlineImage->IsModified()) {
            cache.SetSize(mOpStart);
            cache.SetMarker(mOpStart, 0);
            cache.Put<uint8_t>(kPdfData_GfxOperator);
            const int64_t headerPos = cache.GetMarker();
            SPdfGfxOpHeader header;
            cache.WriteBlock(&header, sizeof(header));
            const int64_t body = cache.GetMarker();
            cache.SaveElement(*mCurrentInlineImage.get());
            header.mOperator = kGfxOpInlineImage_Begin;
            header.mSize = cache.GetMarker() - body;
            header.mCount = 0;
            cache.SetMarker(headerPos, 0);
            cache.WriteBlock(&header, sizeof(header));
            cache.SetMarker(0, 2);
            mCurrentInlineImage->SetModified(false);
        }
        mCurrentImage.reset();
        mCurrentInlineImage = TPdfElement<LPdfDict>();
        mInlineImageChanged = false;
    }
    // A text move has cleared the cache and a finished path has moved mOpStart to its end, so
    // neither is written twice.
    if (mParser && cache.GetSize() > mOpStart && !IsFoldedStateOperator(mCurrentOperator)) {
        cache.SetMarker(mOpStart, 0);
        mParser->WriteGfxOperatorFromCache(cache);
    }
    if (mCurrentOperator == Op("q"))
        SaveState();
    else if (mCurrentOperator == Op("BT")) {
        // Text positions start afresh at each BT, so both states are reset, once the operator
        // itself has been written.
        if (LPdfGfxTextLineEditState* line = mInputState->GetTextLineEditState())
            line->Reset();
        if (LPdfGfxTextLineEditState* line = mOutputState->GetTextLineEditState())
            line->Reset();
    } else if (mCurrentOperator == Op("BMC") || mCurrentOperator == Op("BDC"))
        PushMarkedContent();
    AcceptBoth();
    cache.Clear();
    mOpStart = 0;
}

// ---- q / Q
// ---------------------------------------------------------------------------------------

namespace {
// Corners are stored, not sizes: x 10, y 20, width 30, height 5 goes out as 10, 20, 40, 25, and
// GetRect subtracts to get 30 and 5 back.
void PutRect(FMStreamCache& ioCache, const Rect2D& inRect) {
    const double v[4] = {inRect.x, inRect.y, inRect.x + inRect.width, inRect.y + inRect.height};
    ioCache.WriteBlock(v, sizeof(v));
}
Rect2D GetRect(FMStreamCache& ioCache) {
    double v[4] = {0, 0, 0, 0};
    ioCache.TransferBlock(v, sizeof(v));
    return Rect2D(v[0], v[1], v[2] - v[0], v[3] - v[1]);
}
} // namespace

int64_t LPdfGfxAccessor::GetSavedStateBytes() const {
    return mStateStack->GetSize();
}

// A frame holds the input state, the output state, the clip flag, the clip matrix, two boxes and
// at its end its own start offset. RestoreState reads in this order, so both functions must change
// together.
void LPdfGfxAccessor::SaveState() {
    if ((mPermissions & kAllowSpecial) == 0) {
        UPdfDebugging::ThrowFmtMsgWithCode(
            kPdfErrGfx, ustring("Special State operators are illegal within this container"));
        return;
    }
    // Saves beyond the limit are counted and not stored. They are the innermost ones, so
    // RestoreState uses up the count before it takes a frame: two skipped saves make the next two
    // Q leave the state alone.
    if (mSaveDepth >= kMaxSaveDepth) {
        ++mSkippedSaves;
        return;
    }
    FMStreamCache& stack = *mStateStack;
    stack.SetMarker(0, 2);
    const int64_t start = stack.GetMarker();
    stack.SetTransferMode(FMStreamCache::kTransferWrite);
    mInputState->ExchangeFrameWithCache(stack);
    mOutputState->ExchangeFrameWithCache(stack);
    stack.Put<uint8_t>(mHasPathClip ? 1 : 0);
    const double m[6] = {mPathClipMatrix.a, mPathClipMatrix.b,  mPathClipMatrix.c,
                         mPathClipMatrix.d, mPathClipMatrix.tx, mPathClipMatrix.ty};
    stack.WriteBlock(m, sizeof(m));
    PutRect(stack, mPathClipBounds);
    PutRect(stack, mPathClipDeviceBounds);
    stack.Put<int64_t>(start);
    ++mSaveDepth;
}

void LPdfGfxAccessor::RestoreState() {
    if ((mPermissions & kAllowSpecial) == 0) {
        UPdfDebugging::ThrowFmtMsgWithCode(
            kPdfErrGfx, ustring("Special State operators are illegal within this container"));
        return;
    }
    if (mSkippedSaves > 0) {
        --mSkippedSaves;
        return;
    }
    FMStreamCache& stack = *mStateStack;
    if (mSaveDepth <= 0 || stack.GetSize() < int64_t(sizeof(int64_t)))
        return; // Q without q: nothing to restore
    stack.SetMarker(-int64_t(sizeof(int64_t)), 2);
    const int64_t start = stack.Get<int64_t>();
    // An offset outside the stack makes the frames below unreachable too, so the whole stack is
    // dropped.
    if (start < 0 || start >= stack.GetSize()) {
        stack.Clear();
        mSaveDepth = 0;
        return;
    }
    --mSaveDepth;
    stack.SetMarker(start, 0);
    stack.SetTransferMode(FMStreamCache::kTransferRead);
    mInputState->ExchangeFrameWithCache(stack);
    mOutputState->ExchangeFrameWithCache(stack);
    mHasPathClip = stack.Get<uint8_t>() != 0;
    double m[6] = {1, 0, 0, 1, 0, 0};
    stack.TransferBlock(m, sizeof(m));
    mPathClipMatrix = tsu::Matrix2D(m[0], m[1], m[2], m[3], m[4], m[5]);
    mPathClipBounds = GetRect(stack);
    mPathClipDeviceBounds = GetRect(stack);
    // Cutting at start removes the frame with its offset and leaves the offset of the frame below
    // as the last 8 bytes. With frames at 0 and 500 the size becomes 500, and the next restore
    // reads 0.
    stack.SetSize(start);
    // The Q record restores the same values in the written content, so they must not count as
    // changes still to be written.
    AcceptBoth();
}

// ---- marked content
// ------------------------------------------------------------------------------

void LPdfGfxAccessor::PushMarkedContent() {
    // Same scheme as the state stack: record, then start offset, since records differ in length. A
    // 40-byte record on an empty stack fills bytes 0 to 39, its offset 0 fills 40 to 47, and the
    // next record starts at 48.
    FMStreamCache& stack = *mMarkedContentStack;
    stack.SetMarker(0, 2);
    const int64_t start = stack.GetMarker();
    const int64_t end = mOpCache->GetSize();
    CopyCache(*mOpCache, mOpStart, end, stack);
    stack.Put<int64_t>(start);
}

void LPdfGfxAccessor::PopMarkedContent() {
    FMStreamCache& stack = *mMarkedContentStack;
    if (stack.GetSize() < int64_t(sizeof(int64_t))) {
        TS_LOG_WARN(kWalk) << "EMC without BMC or BDC";
        return;
    }
    stack.SetMarker(-int64_t(sizeof(int64_t)), 2);
    const int64_t start = stack.Get<int64_t>();
    stack.SetSize(start >= 0 && start < stack.GetSize() ? start : 0);
}

// ---- quote operators
// -----------------------------------------------------------------------------

void LPdfGfxAccessor::HackOutLineOps(uint32_t inOperator) {
    // Turns a quote operator into a plain Tj holding only the string. The line state has already
    // been given the line move and the spacings, and a record that kept them would apply them
    // again.
    FMStreamCache& cache = *mOpCache;
    const int64_t start = cache.GetMarker();
    const int tag = cache.ReadTag();
    if (!PDF_ASSERT_IN("LPdfGfxAccessor::HackOutLineOps", tag == kPdfData_GfxOperator,
                       kPdfErrAssert, "theOp != kPdfData_GfxOperator"))
        return;
    SPdfGfxOpHeader header;
    if (cache.CheckAvailable(sizeof(header)))
        cache.ReadBlock(&header, sizeof(header));
    if (!PDF_ASSERT_IN("LPdfGfxAccessor::HackOutLineOps", header.mOperator == inOperator,
                       kPdfErrAssert, "opHeader.mOperator != inOperator"))
        return;
    if (inOperator == Op("\"")) {
        cache.ReadNumber();
        cache.ReadNumber();
    }
    StPdfElement text;
    cache.LoadElement(text);
    // Overwriting starts here, so the string must already be loaded: its bytes lie in the part
    // that is cut off.
    cache.SetMarker(start, 0);
    cache.SetSize(start);
    cache.Put<uint8_t>(kPdfData_GfxOperator);
    const int64_t headerPos = cache.GetMarker();
    SPdfGfxOpHeader tj;
    cache.WriteBlock(&tj, sizeof(tj));
    const int64_t body = cache.GetMarker();
    if (!text.IsEmpty())
        cache.SaveElement(*text.get());
    tj.mOperator = Op("Tj");
    // For a string of 3 bytes the body is a tag, an 8-byte length and the bytes, so mSize is 12.
    tj.mSize = cache.GetMarker() - body;
    tj.mCount = text.IsEmpty() ? 0 : 1;
    cache.SetMarker(headerPos, 0);
    cache.WriteBlock(&tj, sizeof(tj));
    cache.SetMarker(0, 0);
}

// ---- inline images
// -------------------------------------------------------------------------------

TPdfElement<LPdfDict> LPdfGfxAccessor::InstantiateInlineImage() {
    static constexpr const char* kFunction = "LPdfGfxAccessor::InstantiateInlineImage";
    if (!mCurrentInlineImage.IsEmpty())
        TS_LOG_FAULT(kFunction) << "mCurrentInlineImage";
    FMStreamCache& cache = *mOpCache;
    StPdfRestoreMarker restore(cache);
    cache.SetMarker(mOpStart, 0);
    if (cache.ReadTag() != kPdfData_GfxOperator) {
        TS_LOG_FAULT(kFunction) << "theOp != kPdfData_GfxOperator";
        return {};
    }
    SPdfGfxOpHeader header;
    if (cache.CheckAvailable(sizeof(header)))
        cache.ReadBlock(&header, sizeof(header));
    if (header.mOperator != kGfxOpInlineImage_Begin) {
        TS_LOG_FAULT(kFunction) << "theOpHeader.mOperator != kGfxOpInlineImage_Begin";
        return {};
    }
    StPdfElement image;
    cache.LoadInlineImage(image);
    if (image.IsEmpty() || !image.isStream()) {
        UPdfDebugging::ThrowFmtMsg(ustring("Not a Stream"));
        return {};
    }
    // The member and the returned handle refer to the same dictionary, so CommitPending notices
    // the caller's edits through IsModified.
    mCurrentInlineImage = image.getStream();
    // Freshly loaded: only what the caller does from now on is a change.
    mCurrentInlineImage->SetModified(false);
    mInlineImageChanged = false;
    return mCurrentInlineImage;
}

void LPdfGfxAccessor::InstantiateInlineImage(std::shared_ptr<LPdfImage>& outImage) {
    outImage.reset();
    TPdfElement<LPdfDict> dict = InstantiateInlineImage();
    if (dict.IsEmpty())
        return;
    PdfResourceStack resources;
    if (std::shared_ptr<LPdfResources> own = mGfxContext->GetResources())
        resources.push_back(std::move(own));
    // On failure the emptied handle makes CommitPending skip the rewrite and pass on the cached
    // record; the exception still reaches the caller.
    try {
        mCurrentImage = std::make_shared<LPdfImage>(dict, &resources);
    } catch (...) {
        // The record stays as read.
        mCurrentInlineImage = TPdfElement<LPdfDict>();
        throw;
    }
    outImage = mCurrentImage;
}

// ---- clipping bounds
// -----------------------------------------------------------------------------

void LPdfGfxAccessor::AddClippingPath() {
    // Bounds are kept twice, in the space of mPathClipMatrix and in device space. The first clip
    // is taken over as it is, each later one is intersected with what is there.
    tsu::Matrix2D full;
    mGfxContext->GetFullMatrix(full);
    const Rect2D user = mCurrentPath->GetBounds();
    Rect2D device(0, 0, 0, 0);
    mCurrentPath->GetTransformedBounds(full, device);
    if (!mHasPathClip) {
        mPathClipMatrix = full;
        mPathClipBounds = user;
        mPathClipDeviceBounds = device;
        mHasPathClip = true;
        return;
    }
    Rect2D added = user;
    UPdfMatrixUtils::MergeClipBounds(mPathClipMatrix, full, mPathClipBounds, added);
    // The device box holds the intersection of every clip so far, so that a
    // move to device space keeps all of them, not only the first.
    const bool disjoint = !mPathClipDeviceBounds.overlaps(device);
    // The overlap was tested first because intersect changes the box. Boxes from 0 to 10 and from
    // 20 to 30 have nothing in common, and the result is then set to an explicit empty box.
    mPathClipDeviceBounds.intersect(device);
    if (disjoint)
        mPathClipDeviceBounds = Rect2D(0, 0, 0, 0);
    // An identity matrix means the stored box is now in device space, where the device box already
    // holds the intersection. Intersecting it with device once more below changes nothing, as it
    // already lies inside.
    if (mPathClipMatrix.is_identity() && mPathClipMatrix == tsu::Matrix2D()) {
        mPathClipBounds = mPathClipDeviceBounds;
        added = device;
    }
    const bool overlap = mPathClipBounds.overlaps(added);
    mPathClipBounds.intersect(added);
    if (!overlap)
        mPathClipBounds = Rect2D(0, 0, 0, 0);
}

// Text extents are united, whereas path clips are intersected, because the pieces of text shown in
// a clipping mode add up to one clip.
void LPdfGfxAccessor::AddClippingText(bool inUseOutput) {
    if (!mAddTextToClip)
        TS_LOG_FAULT("LPdfGfxAccessor::AddClippingText") << "!( mAddTextToClip )";
    LPdfGfxEditState& state = inUseOutput ? *mOutputState : *mInputState;
    LPdfGfxTextLineEditState* line = state.GetTextLineEditState();
    if (line == nullptr)
        return;
    tsu::Matrix2D full;
    mGfxContext->GetFullMatrix(full);
    const tsu::Matrix2D m = line->GetTextMatrix().multiply(full);
    Rect2D extent = line->GetTextExtent();
    if (!mHasTextClip) {
        mTextClipMatrix = m;
        mTextClipBounds = extent;
        mHasTextClip = true;
        return;
    }
    UPdfMatrixUtils::MergeClipBounds(mTextClipMatrix, m, mTextClipBounds, extent);
    // The first extent may have been empty, as a text move can come before any string. It is
    // replaced and not united: a box at 0, 0 joined with one at 100, 200 could stretch back to the
    // origin.
    if (mTextClipBounds.is_empty() && mTextClipBounds.width == 0 && mTextClipBounds.height == 0)
        mTextClipBounds = extent;
    else if (!(extent.width == 0 && extent.height == 0))
        mTextClipBounds.unite(extent);
}

void LPdfGfxAccessor::EndClippingText() {
    if (!mAddTextToClip)
        TS_LOG_FAULT("LPdfGfxAccessor::EndClippingText") << "!( mAddTextToClip )";
    // Only the collecting stops; the bounds gathered so far stay in mTextClipBounds.
    mAddTextToClip = false;
}
