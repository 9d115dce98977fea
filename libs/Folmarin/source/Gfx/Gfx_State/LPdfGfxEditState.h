// LPdfGfxEditState: one complete graphics state as the content editor sees
// it: six sub-states (colour, general, text, clip, CTM, text line) and one
// word of dirty bits naming the parameters changed since the state was last
// brought in line (AcceptChanges). The graphics accessor keeps two: the input
// state (what the content read so far establishes) and the output state
// (what the caller wants written). CommitStateToLexer writes only the
// operators that a dirty parameter calls for, taking each parameter from the
// output when the output marks it, else from the input when the input marks
// it.
#pragma once

#include "Base/PdfFourCC.h"
#include "Gfx/Gfx_State/LPdfGfxStateParamBase.h"
#include "IO/LPdfPersistent.h"

#include <cstdint>
#include <memory>

class FMStreamCache;
class LPdfGfxClipEditState;
class LPdfGfxColorEditState;
class LPdfGfxCTMEditState;
class LPdfGfxGenEditState;
class LPdfGfxTextEditState;
class LPdfGfxTextLineEditState;
class LPdfLexer;
class LPdfOLexer;
class LPdfPDFDoc;
class LPdfResources;
class SPdfContext;

class LPdfGfxEditState : public LPdfPersistent, public LPdfGfxSubStateSource {
  public:
    // The accessor's states; a text object's state also carries its text
    // line through cache exchanges.
    static constexpr uint32_t kTagAccessor = uint32_t(PdfFourCC("gsSp"));
    static constexpr uint32_t kTagTextObject = uint32_t(PdfFourCC("gsTx"));

    // Dirty groups, one per sub-state.
    static constexpr uint32_t kDirtyGeneral = 0x7F;
    static constexpr uint32_t kDirtyCTM = 0x80;
    static constexpr uint32_t kDirtyClip = 0x100;
    static constexpr uint32_t kDirtyColor = 0xFE00;
    static constexpr uint32_t kDirtyText = 0x33F0000;
    static constexpr uint32_t kDirtyTextLine = 0xC800000;

    // inContext (may be null) resolves resource names; inSource (may be null)
    // is the state whose values the sub-states start from.
    LPdfGfxEditState(LPdfPDFDoc* inDoc, uint32_t inTag, SPdfContext* inContext,
                     const LPdfGfxEditState* inSource);
    ~LPdfGfxEditState() override;
    LPdfGfxEditState(const LPdfGfxEditState&) = delete;
    LPdfGfxEditState& operator=(const LPdfGfxEditState&) = delete;

    // Writes what this one state marks as changed: colour, general and text;
    // to an output stream the same text as to a content lexer.
    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;
    bool CommitSelf(LPdfOLexer& outLexer, bool inInline, int64_t inStartPos) override;
    using LPdfPersistent::CommitSelf;

    // Same document, tag, context and values; dirty word 0.
    std::unique_ptr<LPdfGfxEditState> Clone() const;

    bool IsTextObjectState() const { return mTag == kTagTextObject; }
    LPdfGfxClipEditState* GetClipEditState() const { return mClipState.get(); }
    LPdfGfxColorEditState* GetColorEditState() const { return mColorState.get(); }
    LPdfGfxCTMEditState* GetCTMEditState() const { return mCTMState.get(); }
    LPdfGfxGenEditState* GetGenEditState() const { return mGeneralState.get(); }
    LPdfGfxTextEditState* GetTextEditState() const { return mTextState.get(); }
    // Null in a state whose tag left text objects (SetTag).
    LPdfGfxTextLineEditState* GetTextLineEditState() const { return mTextLineState.get(); }
    LPdfGfxStateParamBase* GetSubState(Kind inKind) const override;

    // Reads or writes the whole state (the text line only for 'gsTx').
    void ExchangeWithCache(FMStreamCache& ioCache);
    // One q/Q frame: as ExchangeWithCache, but the general state's names and
    // ExtGState dictionaries are not copied (LPdfGfxGenEditState::
    // ExchangeFrameWithCache); reading closes the frame written last.
    void ExchangeFrameWithCache(FMStreamCache& ioCache);
    // Reads or writes the dirty word and then only the values it marks
    // (the text line only for 'gsTx'); reading replaces the dirty word.
    void ExchangeDirtyWithCache(FMStreamCache& ioCache);

    // Writes the operators that the dirty parameters of either state call
    // for, group by group: colour, general, text, (clip: nothing), CTM, text
    // line. Clears no dirty bits. True.
    static bool CommitStateToLexer(LPdfLexer& outLexer, LPdfGfxEditState& inInput,
                                   LPdfGfxEditState& inOutput);
    // The same text written to an output stream.
    static bool CommitStateToLexer(LPdfOLexer& outLexer, LPdfGfxEditState& inInput,
                                   LPdfGfxEditState& inOutput);

    // Dirty word 0; each sub-state makes its values the new baseline.
    void AcceptChanges();
    uint32_t GetDirty() const { return mDirty; }
    void SetDirty(uint32_t inBits) { mDirty |= inBits; }
    void ClearDirty(uint32_t inBits) { mDirty &= ~inBits; }
    uint32_t GetTag() const { return mTag; }
    void SetTag(uint32_t inTag);

    LPdfPDFDoc* GetDoc() const { return mDoc; }
    SPdfContext* GetContext() const { return mContext; }
    // The resources of the context, or null.
    std::shared_ptr<LPdfResources> GetResources() const;

  private:
    void ExchangeWhole(FMStreamCache& ioCache, bool inFrame);

    LPdfPDFDoc* mDoc;
    uint32_t mTag;
    uint32_t mDirty = 0;
    SPdfContext* mContext;
    std::unique_ptr<LPdfGfxColorEditState> mColorState;
    std::unique_ptr<LPdfGfxGenEditState> mGeneralState;
    std::unique_ptr<LPdfGfxTextEditState> mTextState;
    std::unique_ptr<LPdfGfxClipEditState> mClipState;
    std::unique_ptr<LPdfGfxCTMEditState> mCTMState;
    std::unique_ptr<LPdfGfxTextLineEditState> mTextLineState;
};
