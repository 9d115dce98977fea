// LPdfGfxTextEditState: the text-state parameters of an edit state: Tc, Tw,
// Tz, TL, the font (by resource name from Tf, or by object reference from an
// ExtGState Font entry) with its size, Tr and Ts.
#pragma once

#include "Gfx/Gfx_State/LPdfGfxStateParamBase.h"

// Stores one composite's text parameters, while the record of what has changed stays in the dirty
// word of the owner. Values arrive through the setters, operator records, the cache or another
// composite, and leave as content operators chosen by the dirty bits. Getters return the stored
// value whether or not its bit is set.
class LPdfGfxTextEditState : public LPdfGfxStateParamBase {
  public:
    // The bits share one word with the composite's other sub-states, so a new bit must not overlap
    // theirs.
    static constexpr uint32_t kDirtyCharSpacing = 0x10000;
    static constexpr uint32_t kDirtyWordSpacing = 0x20000;
    static constexpr uint32_t kDirtyScaling = 0x40000;
    static constexpr uint32_t kDirtyLeading = 0x80000;
    static constexpr uint32_t kDirtyFontSize = 0x100000;
    static constexpr uint32_t kDirtyFontName = 0x200000;
    static constexpr uint32_t kDirtyFontRef = 0x400000;
    static constexpr uint32_t kDirtyRender = 0x1000000;
    static constexpr uint32_t kDirtyRise = 0x2000000;
    // Equals 0x700000, and is used to ask whether anything about the font has changed.
    static constexpr uint32_t kDirtyFont = kDirtyFontSize | kDirtyFontName | kDirtyFontRef;

    LPdfGfxTextEditState(LPdfGfxEditState* inOwner, const LPdfGfxTextEditState* inSource);

    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;
    using LPdfPersistent::CommitSelf;
    void Reset() override;
    void ExchangeWithCache(FMStreamCache& ioCache) override;
    void ExchangeDirtyWithCache(FMStreamCache& ioCache) override;
    LPdfGfxStateParamBase* GetSibling(LPdfGfxEditState& inComposite) const override;
    LPdfGfxStateParamBase* GetCounterpart(const LPdfGfxSubStateSource& inSource) const override;
    void CopyFrom(LPdfGfxEditState& inComposite) override;

    // Writes the changes of two states as one set of operators, with inOutput taking precedence
    // over inInput.
    static bool CommitStateToLexer(LPdfLexer& outLexer, LPdfGfxEditState& inInput,
                                   LPdfGfxEditState& inOutput);

    void SetCharSpacing(double inValue);
    void SetWordSpacing(double inValue);
    void SetLeading(double inValue);
    void SetFont(const std::string& inName, double inSize);
    void SetFontRef(int32_t inNumber, int32_t inGeneration);
    void SetFontSize(double inSize);

    double GetCharSpacing() const { return mCharSpacing; }
    double GetWordSpacing() const { return mWordSpacing; }
    double GetScaling() const { return mScaling; }
    double GetLeading() const { return mLeading; }
    double GetFontSize() const { return mFontSize; }
    const std::string& GetFontName() const { return mFontName; }
    int32_t GetFontRefNumber() const { return mFontRefNumber; }
    int32_t GetFontRefGeneration() const { return mFontRefGeneration; }
    int32_t GetRenderMode() const { return mRenderMode; }
    double GetRise() const { return mRise; }

  protected:
    void SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader& inHeader,
                                       FMStreamCache& ioCache) override;

  private:
    // Writes the parameters of inBits, each taken from the sub-state that
    // pickSource gives for its bit; inFontFrom writes the font (null: none).
    template <class F>
    static bool Write(LPdfLexer& outLexer, F&& inSource, const LPdfGfxTextEditState* inFontFrom);

    double mCharSpacing = 0;
    double mWordSpacing = 0;
    // A percentage, as the Tz operator takes it: 100 is normal width.
    double mScaling = 100;
    double mLeading = 0;
    double mFontSize = -1;
    // Empty while the font is given by reference; Write then emits no Tf.
    std::string mFontName;
    // Holds -1 while no reference is set; SetFont and Reset restore that value.
    int32_t mFontRefNumber = -1;
    int32_t mFontRefGeneration = 0;
    int32_t mRenderMode = 0;
    double mRise = 0;
};
