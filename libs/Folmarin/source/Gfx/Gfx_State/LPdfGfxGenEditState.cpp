// LPdfGfxGenEditState: general operators, ExtGState entries, commit, exchange.
#include "Gfx/Gfx_State/LPdfGfxGenEditState.h"

#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_State/LPdfGfxColorEditState.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextEditState.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/PdfGfxOperator.h"
#include "Resource/Resources/LPdfResources.h"
#include "utils/log/Logger.h"
#include "utils/string/NumberText.h"

// Tracks the general graphics parameters of PDF content and writes the changed ones back as
// operators. Values arrive as operators read from a stream cache or as entries of an ExtGState
// dictionary that a gs names; both routes end in the same members and dirty bits, while
// mFromExtGState marks those an ExtGState set last. The commit uses the dirty bits to choose what
// to write and the marks to leave out what a written gs already sets. mExtGStateStart splits the
// accepted names from the new ones, so it must move together with the name list. The exchange
// methods carry this state through a cache in a fixed order, saving replaced names for open q/Q
// frames.
LPdfGfxGenEditState::LPdfGfxGenEditState(LPdfGfxEditState* inOwner,
                                         const LPdfGfxGenEditState* inSource)
    : LPdfGfxStateParamBase(inOwner) {
    // Without a source the member initialisers stand: line width 1, miter limit 10, halftone types
    // -1.
    if (inSource != nullptr) {
        const LPdfGfxGenEditState& s = *inSource;
        mLineWidth = s.mLineWidth;
        mMiterLimit = s.mMiterLimit;
        mFlatness = s.mFlatness;
        mLineCap = s.mLineCap;
        mLineJoin = s.mLineJoin;
        mDashPhase = s.mDashPhase;
        mDashArray = s.mDashArray;
        // The start is an index into the names, so both are copied together; otherwise accepted
        // names could count as new, or new ones as accepted.
        mExtGStateNames = s.mExtGStateNames;
        mExtGStateStart = s.mExtGStateStart;
        mStrokeOverprint = s.mStrokeOverprint;
        mFillOverprint = s.mFillOverprint;
        mOverprintMode = s.mOverprintMode;
        mOverprintSeen = s.mOverprintSeen;
        mHalftoneSeen = s.mHalftoneSeen;
        mHalftoneIsDefault = s.mHalftoneIsDefault;
        mHalftoneType = s.mHalftoneType;
        mSubHalftoneType = s.mSubHalftoneType;
        mHalftoneNamePresent = s.mHalftoneNamePresent;
        mHalftoneName = s.mHalftoneName;
        mSubHalftoneNamesPresent = s.mSubHalftoneNamesPresent;
        mSubHalftoneName = s.mSubHalftoneName;
        mTransferSeen = s.mTransferSeen;
        mTR2IsDefault = s.mTR2IsDefault;
    }
}

// The names stay in the list and only the start moves to its end. With three names the start
// becomes 3, so the next gs, at index 3, is the first one a commit writes.
void LPdfGfxGenEditState::AcceptChanges() {
    mExtGStateStart = int64_t(mExtGStateNames.size());
    // A mark means that a gs still to be written sets the value. No gs met so far is written after
    // this point, so a mark left standing could hold back an operator that is needed.
    mFromExtGState = 0;
}

void LPdfGfxGenEditState::Reset() {
    mLineWidth = 1.0;
    mMiterLimit = 10.0;
    mFlatness = 0.0;
    mLineCap = mLineJoin = 0;
    // Must run before the clear: with a q/Q frame open it moves the old names into an undo record,
    // from which the end of the frame restores them.
    KeepNamesForFrame();
    mExtGStateNames.clear();
    mExtGStateStart = 0;
    mFromExtGState = 0;
    mStrokeOverprint = mFillOverprint = false;
    mOverprintMode = mOverprintSeen = 0;
    mHalftoneSeen = mHalftoneIsDefault = false;
    // -1 stands for no halftone type known, or for parts whose types differ.
    mHalftoneType = mSubHalftoneType = -1;
    mHalftoneNamePresent = mSubHalftoneNamesPresent = false;
    mHalftoneName.clear();
    mSubHalftoneName.clear();
    mTransferSeen = mTR2IsDefault = false;
    // The pending entries start afresh.
    if (mOpenFrames > 0)
        mFrameUndo.push_back({SFrameUndo::kPendingBase, {}, {}, mPendingBase, {}});
    // The applied dictionaries are kept, since the accumulated entries still need them; only the
    // place where the pending ones begin moves. After four dictionaries mPendingFrom is 4, so the
    // pending entries are empty until a fifth is applied.
    mPendingBase = TPdfElement<LPdfDict>();
    mPendingFrom = int64_t(mApplied.size());
    mEntriesMade = false;
}

// Checks and stores a dash pattern for both the d operator and the D entry. It sets neither the
// dirty bit nor the mark, so each caller does that in its own way.
void LPdfGfxGenEditState::SetDash(std::vector<double> inArray, double inPhase) {
    double sum = 0;
    for (double& length : inArray) {
        if (length < 0) {
            UPdfDebugging::ThrowFmtMsgWithCode(
                kPdfErrGfx, ustring("Line Dash Length is negative " +
                                    std::string(tsu::NumberText(length).view())));
            // Takes effect when the report above returns: lengths 3 and -2 are then stored as 3
            // and 0, and add up to 3.
            length = 0;
        }
        sum += length;
    }
    // With negatives turned to 0, a sum of 0 means that every length is 0, as in [0 0]. An empty
    // array is left out of the check because it is the normal way to ask for a solid line.
    if (!inArray.empty() && sum == 0)
        UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrGfx, ustring("Line Dash Lengths total zero"));
    mDashArray = std::move(inArray);
    mDashPhase = inPhase;
}

// Reads the operands of one operator from the cache, in the order they were stored. Each case has
// to consume exactly its own operands, or whatever is read next starts at the wrong place.
void LPdfGfxGenEditState::SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader& inHeader,
                                                        FMStreamCache& ioCache) {
    switch (inHeader.mOperator) {
    case PdfGfxOperatorCode("w"):
        mLineWidth = ioCache.ReadNumber();
        // Set also clears the ExtGState mark, so a w met after a gs is written by the commit
        // although that gs had set a width too.
        Set(kDirtyLineWidth);
        break;
    case PdfGfxOperatorCode("M"):
        mMiterLimit = ioCache.ReadNumber();
        Set(kDirtyMiterLimit);
        break;
    case PdfGfxOperatorCode("i"):
        mFlatness = ioCache.ReadNumber();
        Set(kDirtyFlatness);
        break;
    case PdfGfxOperatorCode("J"):
        mLineCap = ioCache.ReadInt();
        Set(kDirtyLineCap);
        break;
    case PdfGfxOperatorCode("j"):
        mLineJoin = ioCache.ReadInt();
        Set(kDirtyLineJoin);
        break;
    case PdfGfxOperatorCode("gs"): {
        std::string name;
        ioCache.ReadName(name);
        // No Set call here: ApplyExtGState sets the dirty bit for the names, and the entries it
        // applies mark their own parameters.
        ApplyExtGState(name);
        break;
    }
    case PdfGfxOperatorCode("d"): {
        std::vector<double> lengths;
        // A stored array is a tag, a 64-bit item count, a 64-bit body size and then the items. The
        // size is not needed, but must be read to reach the first item.
        if (ioCache.PeekTag() == kPdfData_Array) {
            ioCache.ReadTag();
            const uint64_t count = ioCache.Get<uint64_t>();
            ioCache.Get<uint64_t>(); // body size
            // Each item takes at least 5 bytes (a tag and an int).
            if (ioCache.CheckAvailable(count > uint64_t(INT64_MAX) / 5 ? UINT64_MAX : count * 5)) {
                lengths.resize(count);
                for (double& length : lengths)
                    length = ioCache.ReadNumber();
            }
        } else {
            // Stepping over an operand that is not an array keeps the phase as the next element to
            // read. The lengths stay empty, which gives a solid line.
            ioCache.SkipElement();
        }
        const double phase = ioCache.ReadNumber();
        Set(kDirtyDash);
        SetDash(std::move(lengths), phase);
        break;
    }
    default:
        InvalidOperator("Invalid general state Operator");
    }
}

// The name is recorded even when no dictionary is found for it, so the commit still writes the gs.
// In that case the parameter values stay as they were.
void LPdfGfxGenEditState::ApplyExtGState(const std::string& inName) {
    mExtGStateNames.push_back(inName);
    if (mOwner != nullptr) {
        std::shared_ptr<LPdfResources> resources = mOwner->GetResources();
        TPdfElement<LPdfDict> states;
        TPdfElement<LPdfDict> state;
        if (resources && !resources->GetPdfElementHandle().IsEmpty() &&
            resources->GetPdfElementHandle()->FetchDictWithKey("ExtGState", states) &&
            states->FetchDictWithKey(inName, state))
            SetExtGStateDict(state);
    }
    SetDirty(kDirtyExtGState);
}

// Applies the entries at once but only notes the dictionary for the later copies. A repeat is not
// noted again if it directly follows itself within the pending part. After a Reset with two
// dictionaries noted, mPendingFrom is 2, so the same one is noted again as index 2 and the pending
// entries include it.
void LPdfGfxGenEditState::SetExtGStateDict(const TPdfElement<LPdfDict>& inDict) {
    if (inDict.IsEmpty())
        return;
    // Only noted: the copies of its entries are made when they are asked for.
    if (mApplied.size() <= size_t(std::max<int64_t>(mPendingFrom, 0)) ||
        mApplied.back().get() != inDict.get())
        mApplied.push_back(inDict);
    // Cleared for a repeated dictionary as well, so the next request for the copies rebuilds them.
    mEntriesMade = false;
    ApplyExtGStateEntries(inDict);
}

// Entries of an unexpected type mostly leave the parameter and its mark alone; the overprint
// entries instead read such a value as false or 0. Without an owner there is no colour or text
// state, and RI and Font are passed over.
void LPdfGfxGenEditState::ApplyExtGStateEntries(const TPdfElement<LPdfDict>& inDict) {
    LPdfGfxColorEditState* color = mOwner ? mOwner->GetColorEditState() : nullptr;
    LPdfGfxTextEditState* text = mOwner ? mOwner->GetTextEditState() : nullptr;
    // The parameters are looked up by key: the other entries of a large
    // dictionary cost nothing here. The overprint entries end the same
    // whatever their order in the dictionary.
    StPdfElement value;
    // All lookups share the one value, so an entry has to be used up before the next call replaces
    // it.
    auto has = [&](const char* inKey) {
        return inDict->FetchElementWithKey(inKey, value, true) && !value.IsEmpty();
    };
    if (has("LW") && value.isNumber()) {
        mLineWidth = value.getNumber();
        SetFromExtGState(kDirtyLineWidth);
    }
    if (has("LC") && value.isInt()) {
        mLineCap = int32_t(value.getNumber());
        SetFromExtGState(kDirtyLineCap);
    }
    if (has("LJ") && value.isInt()) {
        mLineJoin = int32_t(value.getNumber());
        SetFromExtGState(kDirtyLineJoin);
    }
    if (has("ML") && value.isNumber()) {
        mMiterLimit = value.getNumber();
        SetFromExtGState(kDirtyMiterLimit);
    }
    if (has("FL") && value.isNumber()) {
        mFlatness = value.getNumber();
        SetFromExtGState(kDirtyFlatness);
    }
    // D holds the lengths and the phase: [[3 2] 1] gives lengths 3 and 2 with phase 1. An array
    // without that shape still replaces the dash, with no lengths and phase 0.
    if (has("D") && value.isArray()) {
        TPdfElement<LPdfArray> dash = value.getArray();
        StPdfElement lengths;
        std::vector<double> array;
        double phase = 0;
        if (dash->GetCount() >= 2 && dash->FetchElementAt(0, lengths, true) && lengths.isArray()) {
            TPdfElement<LPdfArray> items = lengths.getArray();
            for (int64_t k = 0; k < items->GetCount(); ++k) {
                StPdfElement item;
                items->FetchElementAt(k, item, true);
                // An item that is not a number becomes 0 rather than being dropped, which keeps
                // the later dashes and gaps in their alternating places.
                array.push_back(item.isNumber() ? item.getNumber() : 0.0);
            }
            StPdfElement phaseItem;
            if (dash->FetchElementAt(1, phaseItem, true) && phaseItem.isNumber())
                phase = phaseItem.getNumber();
        }
        SetFromExtGState(kDirtyDash);
        SetDash(std::move(array), phase);
    }
    if (has("RI") && value.isName() && color != nullptr) {
        color->SetRenderingIntentFromExtGState(LPdfGfxColorEditState::IntentFromName(
            std::string(value.getNameString().view()), "LPdfGfxGenEditState::SetExtGStateDict"));
    }
    // The bits of mOverprintSeen record which entries were met: 1 for OP, 2 for op, 4 for OPM. In
    // a fresh state OP true alone turns on both stroke and fill; with op false beside it, OP first
    // sets both and op then turns the fill off, ending with stroke on and fill off.
    if (has("OP")) {
        const bool on = value.isBool() && value.getBool();
        mStrokeOverprint = on;
        mOverprintSeen |= 1;
        if ((mOverprintSeen & 2) == 0)
            mFillOverprint = on;
        if ((mOverprintSeen & 4) == 0)
            mOverprintMode = 0;
    }
    if (has("op")) {
        mFillOverprint = value.isBool() && value.getBool();
        mOverprintSeen |= 2;
        if ((mOverprintSeen & 4) == 0)
            mOverprintMode = 0;
    }
    // Read after OP and op, which put the mode back to 0 while bit 4 is unset, so the value given
    // here is the one that stays.
    if (has("OPM")) {
        mOverprintMode = value.isInt() ? int32_t(value.getNumber()) : 0;
        mOverprintSeen |= 4;
    }
    if (has("Font") && value.isArray() && text != nullptr) {
        TPdfElement<LPdfArray> font = value.getArray();
        StPdfElement ref;
        StPdfElement size;
        // The first item is fetched as the reference itself, because the text state takes the font
        // by object and generation number. A font written directly in the array, or a size that is
        // not a number, leaves the text state untouched.
        if (font->GetCount() >= 2 && font->FetchElementAt(0, ref, false) && ref.isRef() &&
            font->FetchElementAt(1, size, true) && size.isNumber()) {
            text->SetFontRef(ref.getRef().mObjNum, ref.getRef().mGenNum);
            text->SetFontSize(size.getNumber());
        }
    }
    if (has("HT"))
        SetHalftone(value);
    // TR2 takes precedence over TR. The HasKey test below makes a TR2 that is present but empty
    // hold back TR as well.
    if (has("TR2"))
        SetTransfer(value, true);
    else if (!inDict->HasKey("TR2") && has("TR"))
        SetTransfer(value, false);
}

// Records what kind of halftone an HT value describes. A dictionary or stream with a HalftoneType
// gives type and name; anything else, the name Default included, goes to the reset at the end.
void LPdfGfxGenEditState::SetHalftone(const StPdfElement& inValue) {
    mHalftoneSeen = true;
    const bool isDefault = inValue.isName() && inValue.getNameString().view() == "Default";
    int32_t type = 0;
    if (!isDefault && (inValue.isDict() || inValue.isStream()) &&
        inValue.getDict()->FetchIntWithKey("HalftoneType", type)) {
        TPdfElement<LPdfDict> dict = inValue.getDict();
        mHalftoneType = type;
        std::string name;
        mHalftoneNamePresent = dict->FetchStringWithKey("HalftoneName", name);
        if (mHalftoneNamePresent)
            mHalftoneName = name;
        mHalftoneIsDefault = false;
        // Type 5 is a collection with one halftone per colorant. The loop boils the parts down to
        // one type and one name, which hold only as far as the parts agree.
        if (type == 5) {
            bool first = true;
            std::string common;
            for (int64_t i = 0; i < dict->GetCount(); ++i) {
                const std::string key(dict->KeyAt(i).view());
                // These keys describe the collection itself, not one of its parts.
                if (key == "Type" || key == "HalftoneName" || key == "HalftoneType")
                    continue;
                TPdfElement<LPdfDict> part;
                int32_t partType = 0;
                if (!dict->FetchDictOrStreamWithKey(key, part) ||
                    !part->FetchIntWithKey("HalftoneType", partType))
                    continue;
                std::string partName;
                const bool hasName = part->FetchStringWithKey("HalftoneName", partName);
                // The first usable part sets what the others are compared with.
                if (first) {
                    mSubHalftoneType = partType;
                    mSubHalftoneNamesPresent = hasName;
                    common = hasName ? partName : std::string();
                    first = false;
                    continue;
                }
                // Once the types differ the result stays -1: parts of type 1, 6 and 1 end as -1,
                // since the last does not match -1 either.
                if (partType != mSubHalftoneType)
                    mSubHalftoneType = -1;
                // The flag tells that at least one part has a name; the common name survives only
                // when all parts carry the same one. Names A, A give A, while A, B or A followed
                // by an unnamed part give an empty name with the flag still set.
                if (hasName) {
                    if (!(mSubHalftoneNamesPresent && partName == common))
                        common.clear();
                    mSubHalftoneNamesPresent = true;
                } else if (mSubHalftoneNamesPresent) {
                    common.clear();
                }
            }
            mSubHalftoneName = common;
        }
        return;
    }
    // Reached for Default and for values without a usable type. Clearing the rest keeps details of
    // an earlier halftone from being taken for this one.
    mHalftoneIsDefault = isDefault;
    mHalftoneType = mSubHalftoneType = -1;
    mHalftoneNamePresent = mSubHalftoneNamesPresent = false;
    mHalftoneName.clear();
    mSubHalftoneName.clear();
}

// A value from TR just records that a transfer entry was met and leaves the TR2 flag as it is.
void LPdfGfxGenEditState::SetTransfer(const StPdfElement& inValue, bool inFromTR2) {
    mTransferSeen = true;
    if (inFromTR2)
        mTR2IsDefault = inValue.isName() && inValue.getNameString().view() == "Default";
}

// ---- commit -------------------------------------------------------------------------------------

bool LPdfGfxGenEditState::CommitSelf(LPdfLexer& outLexer, bool /*inInline*/) {
    LPdfGfxEditState* owner = mOwner;
    if (owner == nullptr)
        return true;
    // A blank state stands in for the input, so the merging commit below also serves a single
    // state. With no owner nothing is written and the result is still true.
    LPdfGfxEditState none(owner->GetDoc(), owner->GetTag(), nullptr, nullptr);
    return CommitStateToLexer(outLexer, none, *owner);
}

// Needs both the dirty bit and names past the start: five names with a start of 3 mean two new
// ones. A negative start counts as 0.
bool LPdfGfxGenEditState::HasNewExtGStates() const {
    return (Dirty() & kDirtyExtGState) != 0 &&
           int64_t(mExtGStateNames.size()) > std::max<int64_t>(mExtGStateStart, 0);
}

// Picks the state by the same rule as the commit, output before input, so the answer fits the
// names actually written.
bool LPdfGfxGenEditState::HasNewExtGStates(LPdfGfxEditState& inInput, LPdfGfxEditState& inOutput) {
    if ((inOutput.GetDirty() & kDirtyExtGState) != 0)
        return inOutput.GetGenEditState()->HasNewExtGStates();
    return inInput.GetGenEditState()->HasNewExtGStates();
}

bool LPdfGfxGenEditState::CommitStateToLexer(LPdfLexer& outLexer, LPdfGfxEditState& inInput,
                                             LPdfGfxEditState& inOutput) {
    const uint32_t in = inInput.GetDirty();
    const uint32_t out = inOutput.GetDirty();
    // The choice is made per parameter: with width dirty in the input and cap dirty in the output,
    // each comes from its own state. A bit set in both takes the output's value, and one set in
    // neither writes nothing.
    auto source = [&](uint32_t inBit) -> const LPdfGfxGenEditState* {
        if ((out & inBit) != 0)
            return inOutput.GetGenEditState();
        if ((in & inBit) != 0)
            return inInput.GetGenEditState();
        return nullptr;
    };
    bool wrote = false;
    // Puts the line break before every item but the first, so that a commit with nothing to write
    // leaves the lexer untouched.
    auto separate = [&] {
        if (wrote)
            outLexer.PutChar('\n');
        wrote = true;
    };
    // The new ExtGState names first: an operator met after a gs must follow it.
    const LPdfGfxGenEditState* names = source(kDirtyExtGState);
    if (names != nullptr) {
        for (size_t i = size_t(std::max<int64_t>(names->mExtGStateStart, 0));
             i < names->mExtGStateNames.size(); ++i) {
            separate();
            outLexer.PutName(names->mExtGStateNames[i]);
            outLexer.PutChar(' ');
            outLexer.PutString("gs");
        }
    }
    // The colour state's commit leaves the intent to be written here, after
    // the gs operators, unless one of them sets it.
    if (names != nullptr && HasNewExtGStates(inInput, inOutput)) {
        const LPdfGfxColorEditState* intent =
            LPdfGfxColorEditState::IntentSource(inInput, inOutput);
        // An intent set by an ExtGState is left out only when it belongs to the same owner as the
        // names. From the other state it must be written, because the gs that set it is not among
        // those above.
        if (intent != nullptr &&
            !(intent->IsIntentFromExtGState() && intent->GetOwner() == names->GetOwner())) {
            separate();
            LPdfGfxColorEditState::WriteIntent(outLexer, false, *intent);
        }
    }
    // For 1 w, then a gs with LW 4, the width is marked and only the gs is written; if 2 w
    // follows, the mark is gone and 2 w is written after the gs. When value and names come from
    // different states the mark does not count, as the gs behind it is not written.
    auto op = [&](uint32_t inBit, auto inWrite, const char* inOperator) {
        const LPdfGfxGenEditState* from = source(inBit);
        // A value set by a gs written above is set by that gs again.
        if (from == nullptr || (from == names && from->IsFromExtGState(inBit)))
            return;
        separate();
        inWrite(*from);
        outLexer.PutChar(' ');
        outLexer.PutString(inOperator);
    };
    op(
        kDirtyFlatness, [&](const auto& s) { outLexer.PutDouble(s.mFlatness); }, "i");
    op(
        kDirtyLineCap, [&](const auto& s) { outLexer.PutDouble(double(s.mLineCap)); }, "J");
    op(
        kDirtyLineJoin, [&](const auto& s) { outLexer.PutDouble(double(s.mLineJoin)); }, "j");
    op(
        kDirtyDash,
        [&](const auto& s) {
            outLexer.PutChar('[');
            const std::vector<double>& dash = s.mDashArray.Get();
            for (size_t i = 0; i < dash.size(); ++i) {
                if (i > 0)
                    outLexer.PutChar(' ');
                outLexer.PutDouble(dash[i]);
            }
            // The bracket is a delimiter in PDF syntax, so the phase can follow without a space.
            outLexer.PutChar(']');
            outLexer.PutDouble(s.mDashPhase);
        },
        "d");
    op(
        kDirtyLineWidth, [&](const auto& s) { outLexer.PutDouble(s.mLineWidth); }, "w");
    op(
        kDirtyMiterLimit, [&](const auto& s) { outLexer.PutDouble(s.mMiterLimit); }, "M");
    if (wrote)
        outLexer.PutChar('\n');
    return true;
}

// ---- exchange -----------------------------------------------------------------------------------

void LPdfGfxGenEditState::ExchangeWithCache(FMStreamCache& ioCache) {
    ExchangeValues(ioCache, true);
}

// One sequence of calls serves reading and writing, so the order here is the cache layout and both
// directions change together. Without inWhole it serves ExchangeFrameWithCache, which looks after
// the names, shared values and dictionaries itself.
void LPdfGfxGenEditState::ExchangeValues(FMStreamCache& ioCache, bool inWhole) {
    const bool reading = ioCache.GetTransferMode() == FMStreamCache::kTransferRead;
    // Has to come before the names are read, since reading replaces the list that an open frame
    // may need back.
    if (inWhole && reading)
        KeepNamesForFrame();
    Exchange(ioCache, mLineWidth);
    Exchange(ioCache, mMiterLimit);
    Exchange(ioCache, mFlatness);
    Exchange(ioCache, mLineCap);
    Exchange(ioCache, mLineJoin);
    Exchange(ioCache, mDashPhase);
    if (inWhole)
        Exchange(ioCache, mDashArray);
    if (inWhole)
        Exchange(ioCache, mExtGStateNames);
    Exchange(ioCache, mExtGStateStart);
    Exchange(ioCache, mStrokeOverprint);
    Exchange(ioCache, mFillOverprint);
    Exchange(ioCache, mOverprintMode);
    Exchange(ioCache, mOverprintSeen);
    Exchange(ioCache, mHalftoneSeen);
    Exchange(ioCache, mHalftoneIsDefault);
    Exchange(ioCache, mHalftoneType);
    Exchange(ioCache, mSubHalftoneType);
    Exchange(ioCache, mHalftoneNamePresent);
    if (inWhole)
        Exchange(ioCache, mHalftoneName);
    Exchange(ioCache, mSubHalftoneNamesPresent);
    if (inWhole)
        Exchange(ioCache, mSubHalftoneName);
    Exchange(ioCache, mTransferSeen);
    Exchange(ioCache, mTR2IsDefault);
    // The marks travel as a signed integer; the parameter bits go up to 0x20, so the conversion
    // loses nothing. When writing, the assignment back changes nothing.
    int32_t fromExtGState = int32_t(mFromExtGState);
    Exchange(ioCache, fromExtGState);
    mFromExtGState = uint32_t(fromExtGState);
    if (inWhole)
        ExchangeEntries(ioCache);
}

// Exchanges just the parameters whose dirty bits are set. The bits themselves are not part of the
// data, so before reading they must equal those at the time of writing; with one bit more or less,
// the following values would be read from the wrong place.
void LPdfGfxGenEditState::ExchangeDirtyWithCache(FMStreamCache& ioCache) {
    const uint32_t dirty = Dirty();
    if ((dirty & kDirtyLineWidth) != 0)
        Exchange(ioCache, mLineWidth);
    if ((dirty & kDirtyMiterLimit) != 0)
        Exchange(ioCache, mMiterLimit);
    if ((dirty & kDirtyFlatness) != 0)
        Exchange(ioCache, mFlatness);
    if ((dirty & kDirtyLineCap) != 0)
        Exchange(ioCache, mLineCap);
    if ((dirty & kDirtyLineJoin) != 0)
        Exchange(ioCache, mLineJoin);
    if ((dirty & kDirtyDash) != 0) {
        Exchange(ioCache, mDashPhase);
        Exchange(ioCache, mDashArray);
    }
    // The halftone and transfer values go with the names, as they come from ExtGState dictionaries
    // and have no dirty bits of their own.
    if ((dirty & kDirtyExtGState) != 0) {
        if (ioCache.GetTransferMode() == FMStreamCache::kTransferRead)
            KeepNamesForFrame();
        Exchange(ioCache, mExtGStateNames);
        Exchange(ioCache, mExtGStateStart);
        Exchange(ioCache, mHalftoneSeen);
        Exchange(ioCache, mHalftoneIsDefault);
        Exchange(ioCache, mHalftoneType);
        Exchange(ioCache, mSubHalftoneType);
        Exchange(ioCache, mHalftoneNamePresent);
        Exchange(ioCache, mHalftoneName);
        Exchange(ioCache, mSubHalftoneNamesPresent);
        Exchange(ioCache, mSubHalftoneName);
        Exchange(ioCache, mTransferSeen);
        Exchange(ioCache, mTR2IsDefault);
        ExchangeEntries(ioCache);
    }
    // Which values the gs operators set: needed with them by the commit.
    int32_t fromExtGState = int32_t(mFromExtGState);
    // Exchanged whatever the dirty bits are, so this value is present even when nothing else was
    // written.
    Exchange(ioCache, fromExtGState);
    mFromExtGState = uint32_t(fromExtGState);
}

LPdfGfxStateParamBase* LPdfGfxGenEditState::GetSibling(LPdfGfxEditState& inComposite) const {
    return inComposite.GetGenEditState();
}

LPdfGfxStateParamBase*
LPdfGfxGenEditState::GetCounterpart(const LPdfGfxSubStateSource& inSource) const {
    return inSource.GetSubState(LPdfGfxSubStateSource::kGeneral);
}

void LPdfGfxGenEditState::CopyFrom(LPdfGfxEditState& inComposite) {
    const LPdfGfxGenEditState& s = *inComposite.GetGenEditState();
    mLineWidth = s.mLineWidth;
    mMiterLimit = s.mMiterLimit;
    mFlatness = s.mFlatness;
    mLineCap = s.mLineCap;
    mLineJoin = s.mLineJoin;
    mDashPhase = s.mDashPhase;
    mDashArray = s.mDashArray;
    // KeepNamesForFrame moves the names out when a frame is open, so copying a state onto itself
    // would lose them without this test.
    if (&s != this) {
        KeepNamesForFrame();
        mExtGStateNames = s.mExtGStateNames;
    }
    mExtGStateStart = s.mExtGStateStart;
}

// Besides the bits, the start is taken from the other owner's general state, so that both agree on
// which names are new. If the other has no owner, the start stays as it is.
void LPdfGfxGenEditState::MergeDirtyBits(LPdfGfxStateParamBase& inOther) {
    LPdfGfxStateParamBase::MergeDirtyBits(inOther);
    if (inOther.GetOwner() != nullptr)
        mExtGStateStart = inOther.GetOwner()->GetGenEditState()->mExtGStateStart;
}
