// LPdfGfxColorEditState: colour operators, the converter's setters, commit
// and exchange.
#include "Gfx/Gfx_State/LPdfGfxColorEditState.h"

#include "Base/UPdfDebugging.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "Gfx/Gfx_State/LPdfGfxGenEditState.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/PdfGfxOperator.h"
#include "utils/log/Logger.h"

namespace {

// Keeps the fill and stroke colours and the rendering intent of an edit state, and turns changes
// into colour operators. Operators read from the cache and direct setter calls both end in the
// same setters, which store the value and mark a dirty bit for the space, the colour or the
// intent. The commit picks, bit by bit, the output state's value before the input's and hands the
// choice to WriteSide, which finds the shortest fitting operator. The exchange functions save and
// restore the same fields through the cache, whole, by frame or by dirty bit.
enum class Family { kGray, kRGB, kCMYK, kPattern, kOther };

// The match is exact, so the resource name of any other space falls under kOther and is written
// with cs and sc or scn.
Family FamilyOf(const std::string& inName) {
    if (inName == "DeviceGray")
        return Family::kGray;
    if (inName == "DeviceRGB")
        return Family::kRGB;
    if (inName == "DeviceCMYK")
        return Family::kCMYK;
    if (inName == "Pattern")
        return Family::kPattern;
    return Family::kOther;
}

// The position in this table is the stored intent value, so the order must not change.
const char* kIntentNames[] = {"Perceptual", "RelativeColorimetric", "Saturation",
                              "AbsoluteColorimetric"};

} // namespace

LPdfGfxColorEditState::LPdfGfxColorEditState(LPdfGfxEditState* inOwner,
                                             const LPdfGfxColorEditState* inSource)
    : LPdfGfxStateParamBase(inOwner) {
    if (inSource != nullptr) {
        mSides[0] = inSource->mSides[0];
        mSides[1] = inSource->mSides[1];
        mRenderingIntent = inSource->mRenderingIntent;
    }
}

void LPdfGfxColorEditState::Reset() {
    for (Side& side : mSides) {
        side.mColorSpaceName = "DeviceGray";
        side.mComponents = std::vector<double>{0.0};
        side.mUseSCN = false;
    }
    // A value outside 0 to 3 means that no intent is set; WriteIntent writes nothing for it.
    mRenderingIntent = -1;
    mIntentFromExtGState = false;
}

// The components stay those of the former space. A caller that needs others must set them
// afterwards, as the cs branch below does.
void LPdfGfxColorEditState::SetColorSpace(int inSide, const std::string& inName, bool inUseSCN) {
    Side& side = mSides[Index(inSide)];
    side.mColorSpaceName = inName;
    side.mUseSCN = inUseSCN;
    side.mPatternName.clear();
    SetDirty(SpaceBit(inSide));
}

void LPdfGfxColorEditState::SetColor(int inSide, const std::vector<double>& inComponents,
                                     const std::string& inPatternName) {
    Side& side = mSides[Index(inSide)];
    side.mComponents = inComponents;
    if (!inPatternName.empty()) {
        side.mPatternName = inPatternName;
        // Of the colour operators, SCN and scn alone accept a name operand. Without a pattern the
        // flag is left as it was, so a caller that knows the operator sets it after this call.
        side.mUseSCN = true;
    } else {
        side.mPatternName.clear();
    }
    SetDirty(ColorBit(inSide));
}

void LPdfGfxColorEditState::SetRenderingIntent(int32_t inIntent) {
    mRenderingIntent = inIntent;
    mIntentFromExtGState = false;
    SetDirty(kDirtyIntent);
}

void LPdfGfxColorEditState::SetRenderingIntentFromExtGState(int32_t inIntent) {
    SetRenderingIntent(inIntent);
    // Must follow the call above, which clears the flag.
    mIntentFromExtGState = true;
}

int32_t LPdfGfxColorEditState::IntentFromName(const std::string& inName, const char* inFunction) {
    for (int32_t i = 0; i < 4; ++i) {
        if (inName == kIntentNames[i])
            return i;
    }
    TS_LOG_WARN(inFunction) << "Invalid Rendering Intent";
    // RelativeColorimetric, which PDF also prescribes for an intent that is not recognised.
    return 1;
}

void LPdfGfxColorEditState::SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader& inHeader,
                                                          FMStreamCache& ioCache) {
    const uint32_t op = inHeader.mOperator;
    if (op == PdfGfxOperatorCode("ri")) {
        std::string name;
        ioCache.ReadName(name);
        SetRenderingIntent(
            IntentFromName(name, "LPdfGfxColorEditState::SetStateOperatorFromCacheSelf"));
        return;
    }
    // Upper-case operators stroke, lower-case ones fill.
    const char first = char(op > 0xFFFF ? (op >> 16) : op > 0xFF ? (op >> 8) : op);
    // The first letter is the highest byte in use: RG is 0x5247 and gives 0x52, an R, so it
    // strokes; scn is 0x73636E and gives 0x73, an s, so it fills.
    const int side = (first >= 'A' && first <= 'Z') ? kStroke : kFill;
    // A negative count is treated as no operands.
    const int64_t count = std::max<int64_t>(inHeader.mCount, 0);
    std::string space;
    // Stays -1 for the operators that take the space already in force; a positive number means the
    // operator names its own space.
    int components = -1;
    switch (op) {
    case PdfGfxOperatorCode("G"):
    case PdfGfxOperatorCode("g"):
        space = "DeviceGray";
        components = 1;
        break;
    case PdfGfxOperatorCode("RG"):
    case PdfGfxOperatorCode("rg"):
        space = "DeviceRGB";
        components = 3;
        break;
    case PdfGfxOperatorCode("K"):
    case PdfGfxOperatorCode("k"):
        space = "DeviceCMYK";
        components = 4;
        break;
    case PdfGfxOperatorCode("CS"):
    case PdfGfxOperatorCode("cs"): {
        ioCache.ReadName(space);
        // An empty name changes nothing, not even the dirty bits.
        if (!space.empty()) {
            SetColorSpace(side, space, space == "Pattern");
            // cs sets the initial colour of the space: a colour set before
            // it in the same step is void.
            ClearDirty(ColorBit(side));
            std::vector<double> components;
            switch (FamilyOf(space)) {
            case Family::kGray:
                components.assign(1, 0.0);
                break;
            case Family::kRGB:
                components.assign(3, 0.0);
                break;
            case Family::kCMYK:
                // Black, the initial colour PDF gives DeviceCMYK.
                components = {0.0, 0.0, 0.0, 1.0};
                break;
            default:
                break; // depends on the space; not written unless set
            }
            // Stored directly and not through SetColor, so the colour bit stays clear and the
            // commit writes the cs without a colour after it.
            mSides[Index(side)].mComponents = std::move(components);
        }
        return;
    }
    case PdfGfxOperatorCode("SC"):
    case PdfGfxOperatorCode("sc"):
    case PdfGfxOperatorCode("SCN"):
    case PdfGfxOperatorCode("scn"):
        break;
    default:
        InvalidOperator("Invalid Color Operator");
        return;
    }
    const bool scn = op == PdfGfxOperatorCode("SCN") || op == PdfGfxOperatorCode("scn");
    std::vector<double> values;
    std::string pattern;
    // The last operand of scn may be a pattern name, so it is held back and its tag looked at
    // first. For 0.5 0.2 /P1 the count is 3: two numbers are read, then the name. For 1 0 0 the
    // third operand turns out to be a number and joins the others.
    const int64_t numbers = scn ? count - 1 : count;
    // The check on the remaining data ends the loop when the count promises more operands than
    // there are.
    for (int64_t i = 0; i < numbers && ioCache.GetRemaining() > 0; ++i)
        values.push_back(ioCache.ReadNumber());
    if (scn && count > 0) {
        if (ioCache.PeekTag() == kPdfData_Name)
            ioCache.ReadName(pattern);
        else
            values.push_back(ioCache.ReadNumber());
    }
    // These operators fix the number of components. Missing ones are reported and, if that call
    // returns, filled with zeros, so 1 0 rg becomes 1 0 0; surplus ones are cut off.
    if (components > 0) {
        if (values.size() < size_t(components)) {
            UPdfDebugging::ThrowFmtMsgWithCode(
                kPdfErrGfx, ustring("!( csArr.size() == size_t( components ) )"));
            values.resize(size_t(components), 0.0);
        }
        values.resize(size_t(components));
        // Comes before SetColor, because it clears the pattern name; both bits end up set, which
        // lets the commit write one operator for space and colour.
        SetColorSpace(side, space, false);
    }
    SetColor(side, values, pattern);
    // Has to come last: SetColor can turn the flag on but not off, and a plain sc must clear what
    // an earlier scn left.
    mSides[Index(side)].mUseSCN = scn;
}

// ---- commit -------------------------------------------------------------------------------------

bool LPdfGfxColorEditState::WriteSide(LPdfLexer& outLexer, int inSide, bool inPending,
                                      const Side* inSpace, const Side* inColor,
                                      const Side& inFallback) {
    // A null inSpace or inColor means that part is not to be written. inFallback then supplies the
    // name of the space the colour is read in. The pending flag says that text stands on a line
    // not yet ended, and the returned value carries this to the next writer.
    const bool stroke = inSide == kStroke;
    const Side& named = inSpace != nullptr ? *inSpace : inFallback;
    const Family family = FamilyOf(named.mColorSpaceName);
    // The line feed goes before a new operator and not after the last one, so the caller closes
    // the final line once.
    auto line = [&] {
        if (inPending)
            outLexer.PutChar('\n');
        inPending = true;
    };
    auto writeSpace = [&] {
        line();
        outLexer.PutName(named.mColorSpaceName);
        outLexer.PutChar(' ');
        outLexer.PutString(stroke ? "CS" : "cs");
    };
    auto writeColor = [&](const char* inOperator) {
        line();
        bool any = false;
        for (double v : inColor->mComponents.Get()) {
            outLexer.PutDouble(v);
            outLexer.PutChar(' ');
            any = true;
        }
        if (!inColor->mPatternName.empty()) {
            outLexer.PutName(inColor->mPatternName);
            outLexer.PutChar(' ');
            any = true;
        }
        // An operator without operands would be invalid content, so it is left out.
        if (any)
            outLexer.PutString(inOperator);
    };
    if (family == Family::kGray || family == Family::kRGB || family == Family::kCMYK) {
        // Indexed by the family, as kOps is below; gray, RGB and CMYK must remain the first three
        // values of the enum.
        static const size_t kCounts[3] = {1, 3, 4};
        const bool fits = inColor != nullptr && inColor->mPatternName.empty() &&
                          inColor->mComponents.Get().size() == kCounts[int(family)];
        if (inColor != nullptr && inSpace != nullptr && !fits) {
            // A colour that does not fit its space (damaged content) is
            // written as it was set, after the space.
            writeSpace();
            writeColor(inColor->mUseSCN ? (stroke ? "SCN" : "scn") : (stroke ? "SC" : "sc"));
        } else if (inColor != nullptr) {
            // Space and colour together shrink to one operator: DeviceRGB with 1 0 0 becomes 1 0 0
            // rg for filling. With the colour alone the space is already in force, and sc or scn
            // is enough.
            if (inSpace != nullptr) {
                static const char* kOps[3][2] = {{"g", "G"}, {"rg", "RG"}, {"k", "K"}};
                writeColor(kOps[int(family)][stroke ? 1 : 0]);
            } else if (inColor->mUseSCN || !inColor->mPatternName.empty()) {
                // As it was set: sc takes no name operand.
                writeColor(stroke ? "SCN" : "scn");
            } else {
                writeColor(stroke ? "SC" : "sc");
            }
        } else if (inSpace != nullptr) {
            writeSpace();
        }
        return inPending;
    }
    // The space has to go first, because cs resets the colour to the initial one of the space.
    if (inSpace != nullptr)
        writeSpace();
    if (inColor != nullptr)
        writeColor(named.mUseSCN ? (stroke ? "SCN" : "scn") : (stroke ? "SC" : "sc"));
    return inPending;
}

bool LPdfGfxColorEditState::CommitStrokeFillState(int inSide, bool inPending, LPdfLexer& outLexer,
                                                  LPdfGfxEditState& inInput,
                                                  LPdfGfxEditState& inOutput) {
    const uint32_t in = inInput.GetDirty();
    const uint32_t out = inOutput.GetDirty();
    const Side& inSide_ = inInput.GetColorEditState()->mSides[Index(inSide)];
    const Side& outSide = inOutput.GetColorEditState()->mSides[Index(inSide)];
    // Space and colour are chosen separately, each from the output if its bit is set there, else
    // from the input, else not at all.
    const Side* space = (out & SpaceBit(inSide))  ? &outSide
                        : (in & SpaceBit(inSide)) ? &inSide_
                                                  : nullptr;
    const Side* color = (out & ColorBit(inSide))  ? &outSide
                        : (in & ColorBit(inSide)) ? &inSide_
                                                  : nullptr;
    if (space == nullptr && color == nullptr)
        return inPending;
    if (space != nullptr && color != nullptr && space != color) {
        // One side's space with the other side's components would be a
        // colour neither side holds. A space the caller set comes with its
        // initial colour (the input's components are dropped); a colour the
        // caller set comes with the caller's space.
        TS_LOG_WARN("LPdfGfxColorEditState::CommitStrokeFillState")
            << "warning: color state not in sync";
        // If the input changed both and the output set just a space, the input's colour is dropped
        // and a cs remains. If the output set just a colour, the output's own space replaces the
        // input's.
        if (space == &outSide)
            color = nullptr;
        else
            space = &outSide;
    } else if (space == nullptr && color == &outSide) {
        // A colour the caller set must be read in the space that goes with it.
        if (outSide.mColorSpaceName != inSide_.mColorSpaceName)
            space = &outSide;
    }
    // The input side can serve as fallback: when no space is chosen, the colour is either the
    // input's own or belongs to a space of the same name.
    return WriteSide(outLexer, inSide, inPending, space, color, inSide_);
}

// Returns the pending flag unchanged when there is no valid intent, so no empty line results.
bool LPdfGfxColorEditState::WriteIntent(LPdfLexer& outLexer, bool inPending,
                                        const LPdfGfxColorEditState& inFrom) {
    if (inFrom.mRenderingIntent < 0 || inFrom.mRenderingIntent > 3)
        return inPending;
    if (inPending)
        outLexer.PutChar('\n');
    outLexer.PutName(kIntentNames[inFrom.mRenderingIntent]);
    outLexer.PutChar(' ');
    outLexer.PutString("ri");
    return true;
}

bool LPdfGfxColorEditState::CommitStateToLexer(LPdfLexer& outLexer, LPdfGfxEditState& inInput,
                                               LPdfGfxEditState& inOutput) {
    // The flag passes from fill to stroke to intent. A red fill and a black stroke give 1 0 0 rg,
    // a line feed, 0 G, and the closing line feed from the end of this function.
    bool pending = CommitStrokeFillState(kFill, false, outLexer, inInput, inOutput);
    pending = CommitStrokeFillState(kStroke, pending, outLexer, inInput, inOutput);
    // With gs operators to write, the general state's commit writes the
    // intent after them, where a gs carrying RI cannot undo it.
    const LPdfGfxColorEditState* intent = IntentSource(inInput, inOutput);
    if (intent != nullptr && !LPdfGfxGenEditState::HasNewExtGStates(inInput, inOutput))
        pending = WriteIntent(outLexer, pending, *intent);
    if (pending)
        outLexer.PutChar('\n');
    return true;
}

// The output's intent goes before the input's; null means that neither changed it.
const LPdfGfxColorEditState* LPdfGfxColorEditState::IntentSource(LPdfGfxEditState& inInput,
                                                                 LPdfGfxEditState& inOutput) {
    if ((inOutput.GetDirty() & kDirtyIntent) != 0)
        return inOutput.GetColorEditState();
    if ((inInput.GetDirty() & kDirtyIntent) != 0)
        return inInput.GetColorEditState();
    return nullptr;
}

bool LPdfGfxColorEditState::CommitSelf(LPdfLexer& outLexer, bool /*inInline*/) {
    const uint32_t dirty = Dirty();
    bool pending = false;
    for (int side : {kFill, kStroke}) {
        const Side& s = mSides[Index(side)];
        // The side is its own fallback here, since a single state has no second one to consult.
        pending = WriteSide(outLexer, side, pending, (dirty & SpaceBit(side)) ? &s : nullptr,
                            (dirty & ColorBit(side)) ? &s : nullptr, s);
    }
    // Written by the general state's commit after its gs operators.
    if ((dirty & kDirtyIntent) != 0 &&
        (mOwner == nullptr || !mOwner->GetGenEditState()->HasNewExtGStates()))
        pending = WriteIntent(outLexer, pending, *this);
    if (pending)
        outLexer.PutChar('\n');
    return true;
}

// ---- exchange -----------------------------------------------------------------------------------

void LPdfGfxColorEditState::ExchangeWithCache(FMStreamCache& ioCache) {
    ExchangeValues(ioCache, true);
}

// The order of the fields is the cache format for both directions. Without inWhole the components
// are left out, and the caller must keep them elsewhere.
void LPdfGfxColorEditState::ExchangeValues(FMStreamCache& ioCache, bool inWhole) {
    for (Side& side : mSides) {
        Exchange(ioCache, side.mColorSpaceName);
        if (inWhole)
            Exchange(ioCache, side.mComponents);
        Exchange(ioCache, side.mPatternName);
        Exchange(ioCache, side.mUseSCN);
    }
    Exchange(ioCache, mRenderingIntent);
    Exchange(ioCache, mIntentFromExtGState);
}

void LPdfGfxColorEditState::ExchangeFrameWithCache(FMStreamCache& ioCache) {
    // When writing, this is the position the components are about to take in mFrameComponents;
    // when reading, the exchange replaces it with the stored one.
    int64_t index = int64_t(mFrameComponents.size());
    ExchangeValues(ioCache, false);
    Exchange(ioCache, index);
    if (!IsReading(ioCache)) {
        mFrameComponents.push_back({mSides[0].mComponents, mSides[1].mComponents});
        return;
    }
    // An index outside the list leaves the components as they are.
    if (index < 0 || uint64_t(index) >= mFrameComponents.size())
        return;
    mSides[0].mComponents = mFrameComponents[size_t(index)][0];
    mSides[1].mComponents = mFrameComponents[size_t(index)][1];
    // Removes the restored frame and all later ones. After frames 0 and 1 were saved, reading
    // frame 0 empties the list, so frame 1 can no longer be restored.
    mFrameComponents.resize(size_t(index));
}

void LPdfGfxColorEditState::ExchangeDirtyWithCache(FMStreamCache& ioCache) {
    // The dirty bits decide which fields are in the cache, so reading needs the same bits as the
    // writing had, or the fields get out of step.
    const uint32_t dirty = Dirty();
    for (int side : {kFill, kStroke}) {
        Side& s = mSides[Index(side)];
        if ((dirty & SpaceBit(side)) != 0)
            Exchange(ioCache, s.mColorSpaceName);
        if ((dirty & ColorBit(side)) != 0) {
            Exchange(ioCache, s.mComponents);
            Exchange(ioCache, s.mPatternName);
        }
        // The flag belongs to both space and colour, so it is exchanged once if either changed,
        // after their values.
        if ((dirty & (SpaceBit(side) | ColorBit(side) | SCNBit(side))) != 0)
            Exchange(ioCache, s.mUseSCN);
    }
    if ((dirty & kDirtyIntent) != 0) {
        Exchange(ioCache, mRenderingIntent);
        Exchange(ioCache, mIntentFromExtGState);
    }
}

LPdfGfxStateParamBase* LPdfGfxColorEditState::GetSibling(LPdfGfxEditState& inComposite) const {
    return inComposite.GetColorEditState();
}

LPdfGfxStateParamBase*
LPdfGfxColorEditState::GetCounterpart(const LPdfGfxSubStateSource& inSource) const {
    return inSource.GetSubState(LPdfGfxSubStateSource::kColor);
}

// Takes over the values of both sides and the intent; the saved frames and the dirty bits are not
// touched here.
void LPdfGfxColorEditState::CopyFrom(LPdfGfxEditState& inComposite) {
    const LPdfGfxColorEditState& o = *inComposite.GetColorEditState();
    mSides[0] = o.mSides[0];
    mSides[1] = o.mSides[1];
    mRenderingIntent = o.mRenderingIntent;
    mIntentFromExtGState = o.mIntentFromExtGState;
}
