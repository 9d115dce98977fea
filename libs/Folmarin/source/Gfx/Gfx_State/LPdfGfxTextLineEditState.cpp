// LPdfGfxTextLineEditState: text positioning, measuring and its commit.
#include "Gfx/Gfx_State/LPdfGfxTextLineEditState.h"

#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "Gfx/Gfx_State/LPdfGfxTextEditState.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/PdfGfxOperator.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Resources/LPdfResources.h"
#include "utils/log/Logger.h"

namespace {
// A matrix that just moves by (inTx, inTy). Callers put it on the left of a product, the order PDF
// defines for Td, so that the offset counts in the units of the matrix it is applied to.
tsu::Matrix2D Translation(double inTx, double inTy) {
    return tsu::Matrix2D(1, 0, 0, 1, inTx, inTy);
}
} // namespace

// The new state starts where the source's text ended: both matrices take its text matrix, not its
// text line matrix. The extent, the move count and the font cache start empty.
LPdfGfxTextLineEditState::LPdfGfxTextLineEditState(LPdfGfxEditState* inOwner,
                                                   const LPdfGfxTextLineEditState* inSource)
    : LPdfGfxStateParamBase(inOwner) {
    if (inSource != nullptr) {
        mLineCounter = inSource->mLineCounter + 1;
        mTextMatrix = mTextLineMatrix = inSource->mTextMatrix;
    }
}

// The font cache is left alone: its entries depend on the dictionaries, not on the text position.
void LPdfGfxTextLineEditState::Reset() {
    mTextMatrix = mTextLineMatrix = tsu::Matrix2D();
    mLineCounter = 0;
    mTx = mTy = 0;
    mExtent = Rect2D(0, 0, 0, 0);
    mVertical = false;
    mMoves = 0;
}

void LPdfGfxTextLineEditState::NextLine() {
    ++mLineCounter;
    ++mMoves;
    SetDirty(kDirtyNextLine);
    // The leading is read at the moment of the move, so a change to it must reach the text
    // sub-state first. With a leading of 12 the line matrix moves by (0, -12); without an owner
    // the line stays in place.
    const double leading = mOwner ? mOwner->GetTextEditState()->GetLeading() : 0;
    mTextLineMatrix = Translation(0, -leading).multiply(mTextLineMatrix);
    // Going back to the line matrix drops the advance that AcceptChanges added for text shown on
    // the old line.
    mTextMatrix = mTextLineMatrix;
}

void LPdfGfxTextLineEditState::MoveTextPosition(double inTx, double inTy) {
    ++mMoves;
    SetDirty(kDirtyTd);
    mTextLineMatrix = Translation(inTx, inTy).multiply(mTextLineMatrix);
    mTextMatrix = mTextLineMatrix;
}

void LPdfGfxTextLineEditState::SetTextMatrix(const tsu::Matrix2D& inMatrix) {
    mTextMatrix = mTextLineMatrix = inMatrix;
    // An absolute position starts a new count of lines. mMoves needs no step here, since kDirtyTm
    // alone makes Write choose a Tm.
    mLineCounter = 0;
    SetDirty(kDirtyTm);
}

// Call this after each shown string and before the next one, because ShowString replaces the
// extent and the earlier advance would be lost. Horizontal text advances to the right edge of the
// extent: x = 1 and width = 24 move the text matrix by 25. Emptying the extent keeps a second call
// from advancing again.
void LPdfGfxTextLineEditState::AcceptChanges() {
    mTx = mTy = 0;
    mMoves = 0;
    if (mVertical)
        mTextMatrix = Translation(0, mExtent.y).multiply(mTextMatrix);
    else
        mTextMatrix = Translation(mExtent.x + mExtent.width, 0).multiply(mTextMatrix);
    mExtent = Rect2D(0, 0, 0, 0);
}

// Replays one positioning or showing operator from the cache. The cache is read in sequence, so
// the operands must be taken in the order they were stored, even when there is no text sub-state
// to receive them.
void LPdfGfxTextLineEditState::SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader& inHeader,
                                                             FMStreamCache& ioCache) {
    LPdfGfxTextEditState* text = mOwner ? mOwner->GetTextEditState() : nullptr;
    std::string bytes;
    switch (inHeader.mOperator) {
    case PdfGfxOperatorCode("\""): {
        const double wordSpacing = ioCache.ReadNumber();
        const double charSpacing = ioCache.ReadNumber();
        NextLine();
        // The spacings must be set before ShowString, which reads them back from the text
        // sub-state to measure the string.
        if (text) {
            text->SetWordSpacing(wordSpacing);
            text->SetCharSpacing(charSpacing);
        }
        ioCache.ReadString(bytes);
        ShowString(bytes);
        break;
    }
    case PdfGfxOperatorCode("'"):
        NextLine();
        ioCache.ReadString(bytes);
        ShowString(bytes);
        break;
    case PdfGfxOperatorCode("T*"):
        NextLine();
        break;
    case PdfGfxOperatorCode("TD"):
    case PdfGfxOperatorCode("Td"): {
        const double tx = ioCache.ReadNumber();
        const double ty = ioCache.ReadNumber();
        // Write emits these operands when this turns out to be the one move since the last
        // AcceptChanges.
        mTx = tx;
        mTy = ty;
        SetDirty(kDirtyTd);
        // TD also sets the leading: "0 -14 TD" makes it 14, so a later T* moves down by 14 again.
        if (inHeader.mOperator == PdfGfxOperatorCode("TD") && text)
            text->SetLeading(-ty);
        MoveTextPosition(tx, ty);
        break;
    }
    case PdfGfxOperatorCode("Tj"):
        ioCache.ReadString(bytes);
        ShowString(bytes);
        break;
    case PdfGfxOperatorCode("TJ"): {
        StPdfElement operand;
        ioCache.LoadElement(operand);
        // A lone string is measured as for Tj; an operand of another type leaves the extent
        // unchanged.
        if (operand.isArray())
            ShowStringArray(*operand.get());
        else if (operand.isString())
            ShowString(operand.getString()->GetBytes());
        break;
    }
    case PdfGfxOperatorCode("Tm"): {
        double v[6];
        for (double& value : v)
            value = ioCache.ReadNumber();
        SetTextMatrix(tsu::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]));
        break;
    }
    default:
        InvalidOperator();
    }
}

// Finds the font by the name in the text sub-state, through the "Font" dictionary of the owner's
// resources, and has it measure the bytes. Callers must ignore the outputs when this returns
// false.
bool LPdfGfxTextLineEditState::Measure(const std::string& inBytes, Rect2D& outBox,
                                       int64_t& outChars, int64_t& outSpaces) {
    outBox = Rect2D(0, 0, 0, 0);
    outChars = outSpaces = 0;
    if (mOwner == nullptr)
        return false;
    std::shared_ptr<LPdfResources> resources = mOwner->GetResources();
    const std::string& name = mOwner->GetTextEditState()->GetFontName();
    TPdfElement<LPdfDict> fonts;
    StPdfElement entry;
    StPdfElement dict;
    if (!resources || name.empty() || resources->GetPdfElementHandle().IsEmpty() ||
        !resources->GetPdfElementHandle()->FetchDictWithKey("Font", fonts) ||
        !fonts->FetchElementWithKey(name, entry, false) || !entry.Resolve(dict) ||
        !(dict.isDict() || dict.isStream()))
        return false;
    // The pointer belongs to mFonts, which drops no entry while this state lives, so it stays
    // valid for the measuring below.
    LPdfFont* font = FontOf(dict, name);
    try {
        LPdfEncodedFont* encoded = font != nullptr ? font->GetEncodedFont() : nullptr;
        if (encoded == nullptr)
            return false;
        // Apart from Reset, this call is the one place where mVertical can change, so the writing
        // direction is known only once a string has been measured.
        encoded->GetStringBounds(inBytes, outBox, outChars, outSpaces, mVertical);
    } catch (const std::exception& e) {
        TS_LOG_WARN("LPdfGfxTextLineEditState::ShowString") << "font " << name << ": " << e.what();
        return false;
    }
    return true;
}

LPdfFont* LPdfGfxTextLineEditState::FontOf(const StPdfElement& inDict, const std::string& inName) {
    if (auto found = mFonts.find(inDict.get()); found != mFonts.end())
        return found->second.mFont.get();
    // The entry pins the dictionary, so that its address names it for good.
    SFontEntry& entry = mFonts[inDict.get()];
    entry.mDict = inDict;
    try {
        LPdfPDFDoc* doc = mOwner != nullptr ? mOwner->GetDoc() : nullptr;
        // An indirect dictionary has an object reference by which the font manager can find its
        // font; a direct one has none, so its font is held by this entry.
        if (inDict->IsIndirect() && doc != nullptr && doc->GetFontManager() != nullptr)
            entry.mFont = doc->GetFontManager()->FetchCreateFont(inDict->GetObjectRef());
        else
            entry.mFont = LPdfFont::NewFont(inDict);
    } catch (const std::exception& e) {
        TS_LOG_WARN("LPdfGfxTextLineEditState::ShowString")
            << "font " << inName << ": " << e.what();
    }
    return entry.mFont.get();
}

// Scales the font box to text space. With size 12, scaling 50, character spacing 1 and four
// characters in a box from 0 to 2, the spacing is 4 and the width (2 * 12 + 4) * 0.5 = 14.
void LPdfGfxTextLineEditState::ShowString(const std::string& inBytes) {
    Rect2D r;
    int64_t n = 0, s = 0;
    // Without a font the extent stays as it was: nothing can be measured.
    if (!Measure(inBytes, r, n, s))
        return;
    const LPdfGfxTextEditState& t = *mOwner->GetTextEditState();
    const double fs = t.GetFontSize();
    const double h = t.GetScaling() / 100.0;
    const double spacing = double(n) * t.GetCharSpacing() + double(s) * t.GetWordSpacing();
    mExtent.x = fs * h * r.x;
    if (!mVertical) {
        mExtent.width = ((r.x + r.width) * fs + spacing) * h - mExtent.x;
        mExtent.y = r.y * fs;
    } else {
        mExtent.width = (r.x + r.width) * fs - mExtent.x;
        // Vertical text runs downward, so the spacing lowers y, the value AcceptChanges advances
        // by. A box y of -3 at size 10 with spacing 2 gives -32.
        mExtent.y = r.y * fs - spacing;
    }
    // Taken from the y just set, so the top edge stays put and vertical spacing adds to the
    // height.
    mExtent.height = (r.y + r.height) * fs - mExtent.y;
}

// Builds the extent in a local box and stores it only at the end: if one string can't be measured,
// the old extent remains whole.
void LPdfGfxTextLineEditState::ShowStringArray(const LPdfElement& inArray) {
    const auto* array = dynamic_cast<const LPdfContainer*>(&inArray);
    if (array == nullptr || mOwner == nullptr)
        return;
    const LPdfGfxTextEditState& t = *mOwner->GetTextEditState();
    const double fs = t.GetFontSize();
    const double h = t.GetScaling() / 100.0;
    Rect2D e(0, 0, 0, 0);
    double adjustment = 0;
    for (int64_t i = 0; i < array->GetCount(); ++i) {
        StPdfElement item;
        if (!array->FetchElementAt(i, item, true))
            continue;
        if (item.isNumber()) {
            // Numbers in a row add up and apply to the next string, in thousandths of the font
            // size.
            adjustment += item.getNumber();
            continue;
        }
        if (!item.isString())
            continue;
        Rect2D r;
        int64_t n = 0, s = 0;
        if (!Measure(item.getString()->GetBytes(), r, n, s))
            return;
        const double spacing = double(n) * t.GetCharSpacing() + double(s) * t.GetWordSpacing();
        const double left = h * fs * r.x;
        const double top = (r.height + r.y) * fs;
        if (top > e.y + e.height)
            e.height = top - e.y;
        if (e.x > left) {
            // The width grows by what the left edge moves, which keeps the right edge in place.
            // The bottom edge is handled likewise below.
            e.width += e.x - left;
            e.x = left;
        }
        const double a = adjustment / 1000.0;
        if (mVertical) {
            const double right = (r.width + r.x) * fs;
            if (right > e.x + e.width)
                e.width = right - e.x;
            const double advance = (a + r.y) * fs - spacing;
            e.y += advance;
            // y and height change by opposite amounts, so the top edge does not move.
            e.height -= advance;
        } else {
            // A positive adjustment pulls the string back. At size 10, widths 0.5 and 0.6 with 120
            // between them give 5 + (0.6 - 0.12) * 10 = 9.8.
            e.width += h * ((r.x + r.width - a) * fs + spacing);
            const double bottom = r.y * fs;
            if (e.y > bottom) {
                e.height += e.y - bottom;
                e.y = bottom;
            }
        }
        adjustment = 0;
    }
    mExtent = e;
}

bool LPdfGfxTextLineEditState::Write(LPdfLexer& outLexer, const LPdfGfxTextLineEditState& inFrom,
                                     uint32_t inDirty) {
    if ((inDirty & (kDirtyTm | kDirtyNextLine | kDirtyTd)) == 0)
        return true;
    // One move can be repeated as its own operator. Two Td, for example, make mMoves 2 and are
    // merged into a Tm.
    const bool single = (inDirty & kDirtyTm) == 0 && inFrom.mMoves <= 1;
    if (single && (inDirty & kDirtyTd) != 0) {
        outLexer.PutDouble(inFrom.mTx);
        outLexer.PutChar(' ');
        outLexer.PutDouble(inFrom.mTy);
        outLexer.PutChar(' ');
        outLexer.PutString("Td");
    } else if (single) {
        // A reader moves T* by the leading in effect at that point, so the content must already
        // carry the right leading.
        outLexer.PutString("T*");
    } else {
        // A Tm, or several moves: the text line matrix they lead to.
        const tsu::Matrix2D& m = inFrom.mTextLineMatrix;
        // Tm sets both matrices. The text matrix may include the advance of shown text, and
        // writing that one would shift the start of later lines.
        for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) {
            outLexer.PutDouble(v);
            outLexer.PutChar(' ');
        }
        outLexer.PutString("Tm");
    }
    outLexer.PutChar('\n');
    return true;
}

bool LPdfGfxTextLineEditState::CommitSelf(LPdfLexer& outLexer, bool /*inInline*/) {
    return Write(outLexer, *this, Dirty());
}

bool LPdfGfxTextLineEditState::CommitStateToLexer(LPdfLexer& outLexer, LPdfGfxEditState& inInput,
                                                  LPdfGfxEditState& inOutput) {
    // The side that moved last decides the position: the output when the
    // caller moved the text, else the input.
    constexpr uint32_t kGroup = kDirtyTm | kDirtyNextLine | kDirtyTd;
    if ((inOutput.GetDirty() & kGroup) != 0 && inOutput.GetTextLineEditState())
        return Write(outLexer, *inOutput.GetTextLineEditState(), inOutput.GetDirty());
    if ((inInput.GetDirty() & kGroup) != 0 && inInput.GetTextLineEditState())
        return Write(outLexer, *inInput.GetTextLineEditState(), inInput.GetDirty());
    return true;
}

// The order of these calls is the record's layout, so writer and reader must agree on it.
void LPdfGfxTextLineEditState::ExchangeWithCache(FMStreamCache& ioCache) {
    Exchange(ioCache, mTextMatrix);
    Exchange(ioCache, mLineCounter);
    Exchange(ioCache, mTx);
    Exchange(ioCache, mTy);
    Exchange(ioCache, mTextLineMatrix);
    // The extent is written for the record but kept on reading.
    double box[4] = {mExtent.x, mExtent.y, mExtent.x + mExtent.width, mExtent.y + mExtent.height};
    // The block holds two corners, not a size. On reading it fills the local array, which still
    // moves the cache past it.
    ioCache.TransferBlock(box, sizeof(box));
}

// The text line's values depend on one another: any of its bits moves all.
void LPdfGfxTextLineEditState::ExchangeDirtyWithCache(FMStreamCache& ioCache) {
    // The record does not say whether the block is present, so the same bits must be set for
    // reading as for writing.
    if ((Dirty() & (kDirtyTm | kDirtyNextLine | kDirtyTd)) != 0)
        ExchangeWithCache(ioCache);
}

LPdfGfxStateParamBase* LPdfGfxTextLineEditState::GetSibling(LPdfGfxEditState& inComposite) const {
    return inComposite.GetTextLineEditState();
}

LPdfGfxStateParamBase*
LPdfGfxTextLineEditState::GetCounterpart(const LPdfGfxSubStateSource& inSource) const {
    return inSource.GetSubState(LPdfGfxSubStateSource::kTextLine);
}

void LPdfGfxTextLineEditState::CopyFrom(LPdfGfxEditState& inComposite) {
    const LPdfGfxTextLineEditState* o = inComposite.GetTextLineEditState();
    // A composite without a text line state leaves this one as it was.
    if (o == nullptr)
        return;
    mTextMatrix = o->mTextMatrix;
    mLineCounter = o->mLineCounter;
    mTx = o->mTx;
    mTy = o->mTy;
}
