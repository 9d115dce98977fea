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
    void ExchangeFrameWithCache(FMStreamCache& ioCache) override;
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
    const std::vector<double>& GetDashArray() const { return mDashArray.Get(); }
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
    // a gs is never dropped. The copies are made when asked for, from the
    // dictionaries applied (a gs only notes its dictionary), and kept until
    // another is applied.
    TPdfElement<LPdfDict> GetAccumulatedExtGState() const;
    TPdfElement<LPdfDict> GetPendingExtGState() const;
    // True when the parameter of inBit was last set by an ExtGState applied
    // since the last AcceptChanges.
    bool IsFromExtGState(uint32_t inBit) const { return (mFromExtGState & inBit) != 0; }

  protected:
    void SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader& inHeader,
                                       FMStreamCache& ioCache) override;

  private:
    // What an open frame needs to undo a change that replaced the names or
    // the dictionaries noted as a whole (the frame's mark undoes additions).
    struct SFrameUndo {
        enum Kind : uint8_t { kNames, kSources, kPendingBase };
        Kind mKind;
        std::vector<std::string> mNames;
        TPdfElement<LPdfDict> mAccumulatedBase;
        TPdfElement<LPdfDict> mPendingBase;
        std::vector<TPdfElement<LPdfDict>> mApplied;
    };

    // The values of ExchangeWithCache; without inWhole, all but the names,
    // the two dictionaries and the shared values.
    void ExchangeValues(FMStreamCache& ioCache, bool inWhole);
    // The names (moved out, left empty) or the dictionaries noted (the two
    // bases and the dictionaries applied) are about to be replaced.
    void KeepNamesForFrame();
    void KeepSourcesForFrame();
    void UndoFrameChange(SFrameUndo& ioUndo);
    // The parameters inDict sets.
    void ApplyExtGStateEntries(const TPdfElement<LPdfDict>& inDict);
    // Makes the two dictionaries of entries when they are out of date.
    void MakeEntries() const;
    // The two dictionaries as written to a cache, or replaced by those read.
    void ExchangeEntries(FMStreamCache& ioCache);
    void SetDash(std::vector<double> inArray, double inPhase);
    void Set(uint32_t inBit) {
        mFromExtGState &= ~inBit;
        SetDirty(inBit);
    }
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
    TPdfSharedValue<std::vector<double>> mDashArray;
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
    TPdfSharedValue<std::string> mHalftoneName;
    bool mSubHalftoneNamesPresent = false;
    TPdfSharedValue<std::string> mSubHalftoneName;
    bool mTransferSeen = false;
    bool mTR2IsDefault = false;
    // The ExtGState dictionaries noted: the two read from a cache (bases),
    // then those applied since, in order, a dictionary applied again right
    // after itself noted once; the pending entries come from mPendingFrom on.
    TPdfElement<LPdfDict> mAccumulatedBase;
    TPdfElement<LPdfDict> mPendingBase;
    std::vector<TPdfElement<LPdfDict>> mApplied;
    int64_t mPendingFrom = 0;
    // The copies made from them, and whether they are up to date.
    mutable TPdfElement<LPdfDict> mAccumulatedExtGState;
    mutable TPdfElement<LPdfDict> mPendingExtGState;
    mutable bool mEntriesMade = true;
    // Frames open, and the changes made while any is open, oldest first.
    int64_t mOpenFrames = 0;
    std::vector<SFrameUndo> mFrameUndo;
    // The shared values of each open frame, innermost last.
    struct SFrameValues {
        TPdfSharedValue<std::vector<double>> mDashArray;
        TPdfSharedValue<std::string> mHalftoneName;
        TPdfSharedValue<std::string> mSubHalftoneName;
    };
    std::vector<SFrameValues> mFrameValues;
};
