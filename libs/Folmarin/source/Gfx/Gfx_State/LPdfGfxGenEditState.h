// LPdfGfxGenEditState: the general graphics parameters of an edit state:
// w, J, j, M, d, i and the ExtGState names applied by gs, with the entries of
// those ExtGState dictionaries that checks ask about (overprint, halftone,
// transfer). An ExtGState's LW, LC, LJ, ML, D, FL, RI and Font reach the
// general, colour and text sub-states as well.
//
// The commit writes the new gs names first and then the operators whose
// values were last set by an operator rather than by one of those
// ExtGStates, so the written content ends in the same state whatever order
// the operators and gs came in.
#pragma once

#include "Element/TPdfElement.h"
#include "Gfx/Gfx_State/LPdfGfxStateParamBase.h"

#include <set>
#include <string>
#include <vector>

class LPdfDict;

class LPdfGfxGenEditState : public LPdfGfxStateParamBase {
  public:
    static constexpr uint32_t kDirtyLineWidth = 0x1;
    static constexpr uint32_t kDirtyMiterLimit = 0x2;
    static constexpr uint32_t kDirtyFlatness = 0x4;
    static constexpr uint32_t kDirtyLineCap = 0x8;
    static constexpr uint32_t kDirtyLineJoin = 0x10;
    static constexpr uint32_t kDirtyDash = 0x20;
    static constexpr uint32_t kDirtyExtGState = 0x40;

    LPdfGfxGenEditState(LPdfGfxEditState* inOwner, const LPdfGfxGenEditState* inSource);

    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;
    using LPdfPersistent::CommitSelf;
    // The names so far are accepted; the ExtGState marks are dropped.
    void AcceptChanges() override;
    void Reset() override;
    void ExchangeWithCache(FMStreamCache& ioCache) override;
    void ExchangeDirtyWithCache(FMStreamCache& ioCache) override;
    // One q/Q frame (LPdfGfxEditState::ExchangeFrameWithCache). Writing
    // opens a frame: every value is written in full but the ExtGState names
    // and the two ExtGState dictionaries, which grow over a whole content;
    // of those the frame keeps only the way back (the number of names, and
    // what is changed in them while it is open). Reading closes the frame
    // opened last and puts every value back as it was when it was opened.
    void ExchangeFrameWithCache(FMStreamCache& ioCache);
    int64_t GetOpenFrames() const { return mOpenFrames; }
    LPdfGfxStateParamBase* GetSibling(LPdfGfxEditState& inComposite) const override;
    LPdfGfxStateParamBase* GetCounterpart(const LPdfGfxSubStateSource& inSource) const override;
    void CopyFrom(LPdfGfxEditState& inComposite) override;
    void MergeDirtyBits(LPdfGfxStateParamBase& inOther) override;

    static bool CommitStateToLexer(LPdfLexer& outLexer, LPdfGfxEditState& inInput,
                                   LPdfGfxEditState& inOutput);
    // Whether a commit writes gs operators: names applied since the last
    // AcceptChanges, in this state or in the one of the two a commit takes
    // them from.
    bool HasNewExtGStates() const;
    static bool HasNewExtGStates(LPdfGfxEditState& inInput, LPdfGfxEditState& inOutput);

    // gs: the name is recorded and its dictionary, when the resources hold
    // it, applied.
    void ApplyExtGState(const std::string& inName);
    void SetExtGStateDict(const TPdfElement<LPdfDict>& inDict);
    void SetHalftone(const StPdfElement& inValue);
    void SetTransfer(const StPdfElement& inValue, bool inFromTR2);

    double GetLineWidth() const { return mLineWidth; }
    double GetMiterLimit() const { return mMiterLimit; }
    double GetFlatness() const { return mFlatness; }
    int32_t GetLineCap() const { return mLineCap; }
    int32_t GetLineJoin() const { return mLineJoin; }
    double GetDashPhase() const { return mDashPhase; }
    const std::vector<double>& GetDashArray() const { return mDashArray; }
    const std::vector<std::string>& GetExtGStateNames() const { return mExtGStateNames; }
    bool GetStrokeOverprint() const { return mStrokeOverprint; }
    bool GetFillOverprint() const { return mFillOverprint; }
    int32_t GetOverprintMode() const { return mOverprintMode; }
    bool GetHalftoneSeen() const { return mHalftoneSeen; }
    bool GetHalftoneIsDefault() const { return mHalftoneIsDefault; }
    int32_t GetHalftoneType() const { return mHalftoneType; }
    bool GetTransferSeen() const { return mTransferSeen; }
    bool GetTR2IsDefault() const { return mTR2IsDefault; }
    // Copies of the entries of every ExtGState dictionary applied (by gs or
    // SetExtGStateDict): the accumulated dictionary since construction, the
    // pending one since the last Reset. Empty handles until a dictionary is
    // applied. References in the entries stay references to the same
    // objects. The commit decides what a gs sets again by the per-parameter
    // marks below, not by these dictionaries, so that an operator met after
    // a gs is never dropped.
    TPdfElement<LPdfDict> GetAccumulatedExtGState() const { return mAccumulatedExtGState; }
    TPdfElement<LPdfDict> GetPendingExtGState() const { return mPendingExtGState; }
    // True when the parameter of inBit was last set by an ExtGState applied
    // since the last AcceptChanges.
    bool IsFromExtGState(uint32_t inBit) const { return (mFromExtGState & inBit) != 0; }

  protected:
    void SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader& inHeader,
                                       FMStreamCache& ioCache) override;

  private:
    // What an open frame needs to undo one change of the names or of the
    // two dictionaries: the names or a dictionary before they were replaced
    // as a whole, or the value a key had before it was stored (empty when
    // the key was not there).
    struct SFrameUndo {
        enum Kind : uint8_t { kNames, kAccumulated, kPending, kAccumulatedEntry, kPendingEntry };
        Kind mKind;
        std::vector<std::string> mNames;
        TPdfElement<LPdfDict> mDict;
        std::string mKey;
        StPdfElement mValue;
    };

    // The values of ExchangeWithCache; without inWhole, all but the names
    // and the two dictionaries.
    void ExchangeValues(FMStreamCache& ioCache, bool inWhole);
    // The names (moved out, left empty) or the two dictionaries are about to
    // be replaced as a whole.
    void KeepNamesForFrame();
    void KeepDictsForFrame();
    void UndoFrameChange(SFrameUndo& ioUndo);
    void SetDash(std::vector<double> inArray, double inPhase);
    void Set(uint32_t inBit) {
        mFromExtGState &= ~inBit;
        SetDirty(inBit);
    }
    // Stores a copy of inValue under inKey in ioDict (made on first use).
    void StoreExtGStateEntry(TPdfElement<LPdfDict>& ioDict, const std::string& inKey,
                             const StPdfElement& inValue);
    void SetFromExtGState(uint32_t inBit) {
        mFromExtGState |= inBit;
        SetDirty(inBit);
    }

    double mLineWidth = 1.0;
    double mMiterLimit = 10.0;
    double mFlatness = 0.0;
    int32_t mLineCap = 0;
    int32_t mLineJoin = 0;
    double mDashPhase = 0.0;
    std::vector<double> mDashArray;
    std::vector<std::string> mExtGStateNames;
    int64_t mExtGStateStart = 0;
    uint32_t mFromExtGState = 0;
    // Met through ExtGState dictionaries only.
    bool mStrokeOverprint = false;
    bool mFillOverprint = false;
    int32_t mOverprintMode = 0;
    int32_t mOverprintSeen = 0;
    bool mHalftoneSeen = false;
    bool mHalftoneIsDefault = false;
    int32_t mHalftoneType = -1;
    int32_t mSubHalftoneType = -1;
    bool mHalftoneNamePresent = false;
    std::string mHalftoneName;
    bool mSubHalftoneNamesPresent = false;
    std::string mSubHalftoneName;
    bool mTransferSeen = false;
    bool mTR2IsDefault = false;
    TPdfElement<LPdfDict> mAccumulatedExtGState;
    TPdfElement<LPdfDict> mPendingExtGState;
    // Frames open, and the changes made while any is open, oldest first.
    int64_t mOpenFrames = 0;
    std::vector<SFrameUndo> mFrameUndo;
};
