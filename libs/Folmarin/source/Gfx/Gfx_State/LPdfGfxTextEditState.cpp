// LPdfGfxTextEditState: text-state operators, commit and exchange.
#include "Gfx/Gfx_State/LPdfGfxTextEditState.h"

#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/PdfGfxOperator.h"

// Holds the text parameters and carries them from operator records into the state, out to content
// operators, and through the cache. Setters store a value and mark its bit in the owner's dirty
// word; CommitSelf and CommitStateToLexer choose by those bits and leave the output to Write. The
// font is either a resource name or an object reference, and setting one clears the other together
// with its bit. Only a named font is written as Tf.
LPdfGfxTextEditState::LPdfGfxTextEditState(LPdfGfxEditState* inOwner,
                                           const LPdfGfxTextEditState* inSource)
    : LPdfGfxStateParamBase(inOwner) {
    // Without a source the member initializers stand. With one, the values are copied but no dirty
    // bits are set in the new owner.
    if (inSource != nullptr) {
        mCharSpacing = inSource->mCharSpacing;
        mWordSpacing = inSource->mWordSpacing;
        mScaling = inSource->mScaling;
        mLeading = inSource->mLeading;
        mFontSize = inSource->mFontSize;
        mFontName = inSource->mFontName;
        mFontRefNumber = inSource->mFontRefNumber;
        mFontRefGeneration = inSource->mFontRefGeneration;
        mRenderMode = inSource->mRenderMode;
        mRise = inSource->mRise;
    }
}

void LPdfGfxTextEditState::Reset() {
    // These values repeat the member initializers in the class, so a changed default has to be
    // changed in both places.
    mCharSpacing = mWordSpacing = mLeading = mRise = 0;
    mScaling = 100;
    mFontSize = -1;
    mFontName.clear();
    mFontRefNumber = -1;
    mFontRefGeneration = 0;
    mRenderMode = 0;
}

void LPdfGfxTextEditState::SetCharSpacing(double inValue) {
    mCharSpacing = inValue;
    SetDirty(kDirtyCharSpacing);
}
void LPdfGfxTextEditState::SetWordSpacing(double inValue) {
    mWordSpacing = inValue;
    SetDirty(kDirtyWordSpacing);
}
void LPdfGfxTextEditState::SetLeading(double inValue) {
    mLeading = inValue;
    SetDirty(kDirtyLeading);
}
void LPdfGfxTextEditState::SetFont(const std::string& inName, double inSize) {
    mFontName = inName;
    mFontRefNumber = -1;
    mFontRefGeneration = 0;
    // A reference bit left standing would make CommitSelf omit the Tf for this newly named font.
    ClearDirty(kDirtyFontRef);
    SetDirty(kDirtyFontName);
    SetFontSize(inSize);
}
void LPdfGfxTextEditState::SetFontRef(int32_t inNumber, int32_t inGeneration) {
    mFontRefNumber = inNumber;
    mFontRefGeneration = inGeneration;
    // The size and its bit stay as they are, so a caller with a new size must also call
    // SetFontSize.
    mFontName.clear();
    ClearDirty(kDirtyFontName);
    SetDirty(kDirtyFontRef);
}
void LPdfGfxTextEditState::SetFontSize(double inSize) {
    mFontSize = inSize;
    SetDirty(kDirtyFontSize);
}

void LPdfGfxTextEditState::SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader& inHeader,
                                                         FMStreamCache& ioCache) {
    // The base has already consumed the tag and header, so each case starts reading at its first
    // operand.
    switch (inHeader.mOperator) {
    case PdfGfxOperatorCode("Tc"):
        SetCharSpacing(ioCache.ReadNumber());
        break;
    case PdfGfxOperatorCode("Tw"):
        SetWordSpacing(ioCache.ReadNumber());
        break;
    case PdfGfxOperatorCode("Tz"):
        // Scaling, render mode and rise have no setter, so their cases must mark the bit
        // themselves.
        mScaling = ioCache.ReadNumber();
        SetDirty(kDirtyScaling);
        break;
    case PdfGfxOperatorCode("TL"):
        SetLeading(ioCache.ReadNumber());
        break;
    case PdfGfxOperatorCode("Tf"): {
        std::string name;
        // The name precedes the size in the record. Separate statements fix that order, which two
        // reads inside the SetFont argument list would not, as C++ leaves their evaluation order
        // open.
        ioCache.ReadName(name);
        const double size = ioCache.ReadNumber();
        SetFont(name, size);
        break;
    }
    case PdfGfxOperatorCode("Tr"):
        mRenderMode = ioCache.ReadInt();
        SetDirty(kDirtyRender);
        break;
    case PdfGfxOperatorCode("Ts"):
        mRise = ioCache.ReadNumber();
        SetDirty(kDirtyRise);
        break;
    default:
        InvalidOperator();
    }
}

// Asks inSource once for each non-font bit and writes the value of the sub-state it returns, or
// nothing for null. The font is chosen by the caller because Tf needs name and size together,
// whichever of their bits is set.
template <class F>
bool LPdfGfxTextEditState::Write(LPdfLexer& outLexer, F&& inSource,
                                 const LPdfGfxTextEditState* inFontFrom) {
    bool wrote = false;
    auto value = [&](uint32_t inBit, auto inGet, const char* inOperator) {
        const LPdfGfxTextEditState* from = inSource(inBit);
        if (from == nullptr)
            return;
        // The newline goes before every operator but the first, and one more closes the output. Tc
        // and Tr together give two lines with no blank one, and a state without changes writes
        // nothing.
        if (wrote)
            outLexer.PutChar('\n');
        inGet(*from);
        outLexer.PutChar(' ');
        outLexer.PutString(inOperator);
        wrote = true;
    };
    auto number = [&](double inValue) { outLexer.PutDouble(inValue); };
    value(
        kDirtyCharSpacing, [&](const auto& s) { number(s.mCharSpacing); }, "Tc");
    value(
        kDirtyWordSpacing, [&](const auto& s) { number(s.mWordSpacing); }, "Tw");
    value(
        kDirtyScaling, [&](const auto& s) { number(s.mScaling); }, "Tz");
    value(
        kDirtyLeading, [&](const auto& s) { number(s.mLeading); }, "TL");
    value(
        kDirtyRender, [&](const auto& s) { outLexer.PutInt(s.mRenderMode); }, "Tr");
    value(
        kDirtyRise, [&](const auto& s) { number(s.mRise); }, "Ts");
    // A font given by an ExtGState is set again by that ExtGState's gs.
    if (inFontFrom != nullptr && !inFontFrom->mFontName.empty()) {
        // An empty name, as SetFontRef leaves it, suppresses Tf even when the size has changed,
        // since Tf cannot set a size alone.
        if (wrote)
            outLexer.PutChar('\n');
        outLexer.PutName(inFontFrom->mFontName);
        outLexer.PutChar(' ');
        outLexer.PutDouble(inFontFrom->mFontSize);
        outLexer.PutChar(' ');
        outLexer.PutString("Tf");
        wrote = true;
    }
    if (wrote)
        outLexer.PutChar('\n');
    // The answer is true even when nothing was written.
    return true;
}

bool LPdfGfxTextEditState::CommitSelf(LPdfLexer& outLexer, bool /*inInline*/) {
    const uint32_t dirty = Dirty();
    // Any font bit brings out the whole Tf unless the reference bit is set. After SetFontSize
    // alone the word holds 0x100000, which meets the 0x700000 mask but not 0x400000, so the
    // current name is written with the new size.
    const LPdfGfxTextEditState* font =
        (dirty & kDirtyFont) != 0 && (dirty & kDirtyFontRef) == 0 ? this : nullptr;
    return Write(
        outLexer,
        [&](uint32_t inBit) -> const LPdfGfxTextEditState* {
            return (dirty & inBit) != 0 ? this : nullptr;
        },
        font);
}

bool LPdfGfxTextEditState::CommitStateToLexer(LPdfLexer& outLexer, LPdfGfxEditState& inInput,
                                              LPdfGfxEditState& inOutput) {
    const uint32_t in = inInput.GetDirty();
    const uint32_t out = inOutput.GetDirty();
    const LPdfGfxTextEditState* font = nullptr;
    // The output's font replaces the input's as a whole. If the output holds a reference
    // (0x400000) and the input a name (0x200000), no Tf is written, because falling back to the
    // input would bring back a font already replaced.
    if ((out & kDirtyFont) != 0) {
        if ((out & kDirtyFontRef) == 0)
            font = inOutput.GetTextEditState();
    } else if ((in & kDirtyFont) != 0 && (in & kDirtyFontRef) == 0) {
        font = inInput.GetTextEditState();
    }
    return Write(
        outLexer,
        [&](uint32_t inBit) -> const LPdfGfxTextEditState* {
            // The output is asked first, so a parameter changed in both states is written once,
            // with the output's value.
            if ((out & inBit) != 0)
                return inOutput.GetTextEditState();
            if ((in & inBit) != 0)
                return inInput.GetTextEditState();
            return nullptr;
        },
        font);
}

// The order of these calls is the cache layout for both directions. A new parameter belongs here
// and also in the constructor, Reset, ExchangeDirtyWithCache and CopyFrom.
void LPdfGfxTextEditState::ExchangeWithCache(FMStreamCache& ioCache) {
    Exchange(ioCache, mCharSpacing);
    Exchange(ioCache, mWordSpacing);
    Exchange(ioCache, mScaling);
    Exchange(ioCache, mLeading);
    Exchange(ioCache, mFontSize);
    Exchange(ioCache, mFontName);
    Exchange(ioCache, mFontRefNumber);
    Exchange(ioCache, mFontRefGeneration);
    Exchange(ioCache, mRenderMode);
    Exchange(ioCache, mRise);
}

void LPdfGfxTextEditState::ExchangeDirtyWithCache(FMStreamCache& ioCache) {
    // The word decides which fields are present, and nothing in the data marks them. With
    // 0x110000, just character spacing and font size are exchanged, 16 bytes in all; a reader with
    // another word would put values into the wrong fields.
    const uint32_t dirty = Dirty();
    if ((dirty & kDirtyCharSpacing) != 0)
        Exchange(ioCache, mCharSpacing);
    if ((dirty & kDirtyWordSpacing) != 0)
        Exchange(ioCache, mWordSpacing);
    if ((dirty & kDirtyScaling) != 0)
        Exchange(ioCache, mScaling);
    if ((dirty & kDirtyLeading) != 0)
        Exchange(ioCache, mLeading);
    if ((dirty & kDirtyFontSize) != 0)
        Exchange(ioCache, mFontSize);
    if ((dirty & kDirtyFontName) != 0)
        Exchange(ioCache, mFontName);
    // Number and generation share one bit and travel as a pair, since either alone does not
    // identify an object.
    if ((dirty & kDirtyFontRef) != 0) {
        Exchange(ioCache, mFontRefNumber);
        Exchange(ioCache, mFontRefGeneration);
    }
    if ((dirty & kDirtyRender) != 0)
        Exchange(ioCache, mRenderMode);
    if ((dirty & kDirtyRise) != 0)
        Exchange(ioCache, mRise);
}

LPdfGfxStateParamBase* LPdfGfxTextEditState::GetSibling(LPdfGfxEditState& inComposite) const {
    return inComposite.GetTextEditState();
}

LPdfGfxStateParamBase*
LPdfGfxTextEditState::GetCounterpart(const LPdfGfxSubStateSource& inSource) const {
    return inSource.GetSubState(LPdfGfxSubStateSource::kText);
}

void LPdfGfxTextEditState::CopyFrom(LPdfGfxEditState& inComposite) {
    // The composite must hold a text sub-state. Its dirty bits are not copied; MergeDirtyBits
    // handles those separately.
    const LPdfGfxTextEditState& o = *inComposite.GetTextEditState();
    mCharSpacing = o.mCharSpacing;
    mWordSpacing = o.mWordSpacing;
    mScaling = o.mScaling;
    mLeading = o.mLeading;
    mFontSize = o.mFontSize;
    mFontName = o.mFontName;
    mFontRefNumber = o.mFontRefNumber;
    mFontRefGeneration = o.mFontRefGeneration;
    mRenderMode = o.mRenderMode;
    mRise = o.mRise;
}
