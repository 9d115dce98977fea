// LPdfGfxEditState: construction, the commit of two states, cache exchange.
#include "Gfx/Gfx_State/LPdfGfxEditState.h"

#include "Base/UPdfDebugging.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_Core/SPdfContext.h"
#include "Gfx/Gfx_State/LPdfGfxCTMEditState.h"
#include "Gfx/Gfx_State/LPdfGfxClipEditState.h"
#include "Gfx/Gfx_State/LPdfGfxColorEditState.h"
#include "Gfx/Gfx_State/LPdfGfxGenEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextLineEditState.h"

// Builds and keeps one graphics state as six sub-states that share a single dirty word, writes the
// changed parameters as content operators, and saves or restores the state through a cache. Each
// sub-state is handed this object as its owner, while the dirty word and the tag stay here. The
// commits test that word group by group and leave it set, so a caller ends a round with
// AcceptChanges. The tag decides whether the text line takes part in cache exchanges, and a tag
// read from the cache goes through SetTag before any sub-state is exchanged.
LPdfGfxEditState::LPdfGfxEditState(LPdfPDFDoc* inDoc, uint32_t inTag, SPdfContext* inContext,
                                   const LPdfGfxEditState* inSource)
    : mDoc(inDoc), mTag(inTag), mContext(inContext) {
    mColorState = std::make_unique<LPdfGfxColorEditState>(
        this, inSource ? inSource->mColorState.get() : nullptr);
    mGeneralState = std::make_unique<LPdfGfxGenEditState>(
        this, inSource ? inSource->mGeneralState.get() : nullptr);
    mTextState = std::make_unique<LPdfGfxTextEditState>(this, inSource ? inSource->mTextState.get()
                                                                       : nullptr);
    mClipState = std::make_unique<LPdfGfxClipEditState>(this, inSource ? inSource->mClipState.get()
                                                                       : nullptr);
    // The CTM sub-state is the one built without the source's counterpart, so a clone does not
    // receive it here.
    mCTMState = std::make_unique<LPdfGfxCTMEditState>(this);
    // Built whatever the tag is. A source that has dropped its text line passes null, and the new
    // state still gets a text line of its own.
    mTextLineState = std::make_unique<LPdfGfxTextLineEditState>(
        this, inSource ? inSource->mTextLineState.get() : nullptr);
}

// Defined here because the header only forward-declares the sub-state classes, and unique_ptr
// needs the complete types to delete them.
LPdfGfxEditState::~LPdfGfxEditState() = default;

LPdfGfxStateParamBase* LPdfGfxEditState::GetSubState(Kind inKind) const {
    switch (inKind) {
    case kClip:
        return mClipState.get();
    case kColor:
        return mColorState.get();
    case kCTM:
        return mCTMState.get();
    case kGeneral:
        return mGeneralState.get();
    case kText:
        return mTextState.get();
    case kTextLine:
        return mTextLineState.get();
    }
    // Reached only for a value outside the six kinds, but kTextLine can also give null after
    // SetTag has dropped the text line.
    return nullptr;
}

std::unique_ptr<LPdfGfxEditState> LPdfGfxEditState::Clone() const {
    return std::make_unique<LPdfGfxEditState>(mDoc, mTag, mContext, this);
}

std::shared_ptr<LPdfResources> LPdfGfxEditState::GetResources() const {
    return mContext != nullptr ? mContext->GetResources() : nullptr;
}

// Setting the same tag again keeps the text line and its values. Leaving kTagTextObject destroys
// it, and entering that tag replaces whatever was there with a fresh one, so pointers from
// GetTextLineEditState do not survive a change into or out of a text object.
void LPdfGfxEditState::SetTag(uint32_t inTag) {
    if (inTag == mTag)
        return;
    if (mTag == kTagTextObject)
        mTextLineState.reset();
    mTag = inTag;
    if (mTag == kTagTextObject)
        mTextLineState = std::make_unique<LPdfGfxTextLineEditState>(this, nullptr);
}

void LPdfGfxEditState::AcceptChanges() {
    mDirty = 0;
    mColorState->AcceptChanges();
    mGeneralState->AcceptChanges();
    mTextState->AcceptChanges();
    mClipState->AcceptChanges();
    mCTMState->AcceptChanges();
    if (mTextLineState)
        mTextLineState->AcceptChanges();
}

// A group is committed when any of its bits is set: 0x8000, the rendering intent, lies within
// 0xFE00 and so commits the colour state. CTM, clip and text line bits write nothing here.
bool LPdfGfxEditState::CommitSelf(LPdfLexer& outLexer, bool inInline) {
    if ((mDirty & kDirtyColor) != 0)
        PDF_ASSERT_IN("LPdfGfxEditState::CommitSelf", mColorState->Commit(outLexer, inInline),
                      kPdfErrAssert, "!( mColorState->Commit( inLexer, inInline ) )");
    if ((mDirty & kDirtyGeneral) != 0)
        PDF_ASSERT_IN("LPdfGfxEditState::CommitSelf", mGeneralState->Commit(outLexer, inInline),
                      kPdfErrAssert, "!( mGeneralState->Commit( inLexer, inInline ) )");
    if ((mDirty & kDirtyText) != 0)
        PDF_ASSERT_IN("LPdfGfxEditState::CommitSelf", mTextState->Commit(outLexer, inInline),
                      kPdfErrAssert, "!( mTextState->Commit( inLexer, inInline ) )");
    return true;
}

bool LPdfGfxEditState::CommitStateToLexer(LPdfLexer& outLexer, LPdfGfxEditState& inInput,
                                          LPdfGfxEditState& inOutput) {
    static constexpr const char* kFunction = "LPdfGfxEditState::CommitStateToLexer";
    // Either state's mark is enough: with 0x8000 in the input and 0x1 in the output, both the
    // colour and the general group are written.
    auto dirty = [&](uint32_t inGroup) {
        return ((inInput.mDirty | inOutput.mDirty) & inGroup) != 0;
    };
    if (dirty(kDirtyColor))
        PDF_ASSERT_IN(kFunction,
                      LPdfGfxColorEditState::CommitStateToLexer(outLexer, inInput, inOutput),
                      kPdfErrAssert,
                      "!( LPdfGfxColorEditState::CommitStateToLexer( inLexer, inInputState, "
                      "inOutputState ) )");
    if (dirty(kDirtyGeneral))
        PDF_ASSERT_IN(kFunction,
                      LPdfGfxGenEditState::CommitStateToLexer(outLexer, inInput, inOutput),
                      kPdfErrAssert,
                      "!( LPdfGfxGenEditState::CommitStateToLexer( inLexer, inInputState, "
                      "inOutputState ) )");
    if (dirty(kDirtyText))
        PDF_ASSERT_IN(kFunction,
                      LPdfGfxTextEditState::CommitStateToLexer(outLexer, inInput, inOutput),
                      kPdfErrAssert,
                      "!( LPdfGfxTextEditState::CommitStateToLexer( inLexer, inInputState, "
                      "inOutputState ) )");
    // The clip group writes nothing: clipping paths are written by the paths.
    if (dirty(kDirtyCTM))
        PDF_ASSERT_IN(kFunction,
                      LPdfGfxCTMEditState::CommitStateToLexer(outLexer, inInput, inOutput),
                      kPdfErrAssert,
                      "!( LPdfGfxCTMEditState::CommitStateToLexer( inLexer, inInputState, "
                      "inOutputState ) )");
    // Both pointers are tested because either state may have lost its text line through SetTag,
    // whatever its dirty word still says.
    if (dirty(kDirtyTextLine) && inInput.mTextLineState && inOutput.mTextLineState)
        PDF_ASSERT_IN(kFunction,
                      LPdfGfxTextLineEditState::CommitStateToLexer(outLexer, inInput, inOutput),
                      kPdfErrAssert,
                      "!( LPdfGfxTextLineEditState::CommitStateToLexer( inLexer, inInputState, "
                      "inOutputState ) )");
    return true;
}

void LPdfGfxEditState::ExchangeWithCache(FMStreamCache& ioCache) {
    ExchangeWhole(ioCache, false);
}

void LPdfGfxEditState::ExchangeFrameWithCache(FMStreamCache& ioCache) {
    ExchangeWhole(ioCache, true);
}

void LPdfGfxEditState::ExchangeWhole(FMStreamCache& ioCache, bool inFrame) {
    // The tag travels through a local copy so that SetTag can see the difference and create or
    // drop the text line. When writing, the value is unchanged and SetTag returns at once.
    uint32_t tag = mTag;
    ioCache.TransferBlock(&tag, sizeof(tag));
    SetTag(tag);
    ioCache.TransferBlock(&mDirty, sizeof(mDirty));
    // Sixteen bytes that hold a place in the cache layout: written as zeros, and ignored when
    // read. Reader and writer must both transfer them, or everything after them shifts.
    int64_t reserved[2] = {0, 0};
    ioCache.TransferBlock(reserved, sizeof(reserved));
    // This order is the cache layout, so it must be the same for writing and reading. The pointers
    // are collected only after SetTag, which may have replaced or freed the text line.
    LPdfGfxStateParamBase* const states[] = {
        mColorState.get(), mGeneralState.get(),
        mTextState.get(),  mClipState.get(),
        mCTMState.get(),   IsTextObjectState() ? mTextLineState.get() : nullptr};
    for (LPdfGfxStateParamBase* state : states) {
        if (state == nullptr)
            continue;
        if (inFrame)
            state->ExchangeFrameWithCache(ioCache);
        else
            state->ExchangeWithCache(ioCache);
    }
}

// The header here is tag and dirty word, 8 bytes without the reserved block, so data written by
// this method cannot be read by ExchangeWhole or the other way round.
void LPdfGfxEditState::ExchangeDirtyWithCache(FMStreamCache& ioCache) {
    uint32_t tag = mTag;
    ioCache.TransferBlock(&tag, sizeof(tag));
    SetTag(tag);
    // Transferred before the sub-states because the word tells which values follow. It goes
    // straight into mDirty, since SetDirty would merge the bits read with the old ones.
    ioCache.TransferBlock(&mDirty, sizeof(mDirty));
    mColorState->ExchangeDirtyWithCache(ioCache);
    mGeneralState->ExchangeDirtyWithCache(ioCache);
    mTextState->ExchangeDirtyWithCache(ioCache);
    mClipState->ExchangeDirtyWithCache(ioCache);
    mCTMState->ExchangeDirtyWithCache(ioCache);
    if (IsTextObjectState() && mTextLineState)
        mTextLineState->ExchangeDirtyWithCache(ioCache);
}

bool LPdfGfxEditState::CommitSelf(LPdfOLexer& outLexer, bool inInline, int64_t /*inStartPos*/) {
    // Inside the lambda the argument is an LPdfLexer, so the call picks the content lexer overload
    // and does not recurse. The start position is not used.
    return LPdfGfxStateParamBase::CommitThroughLexer(
        outLexer, [&](LPdfLexer& inLexer) { return CommitSelf(inLexer, inInline); });
}

bool LPdfGfxEditState::CommitStateToLexer(LPdfOLexer& outLexer, LPdfGfxEditState& inInput,
                                          LPdfGfxEditState& inOutput) {
    return LPdfGfxStateParamBase::CommitThroughLexer(outLexer, [&](LPdfLexer& inLexer) {
        return CommitStateToLexer(inLexer, inInput, inOutput);
    });
}
