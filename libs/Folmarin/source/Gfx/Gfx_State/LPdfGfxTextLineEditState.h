// LPdfGfxTextLineEditState: the text position inside a text object: the text
// matrix and text line matrix, moved by Td, TD, Tm, T*, ' and ", and the
// extent of the text shown since the last AcceptChanges (in text space,
// measured with the current font), which the accessor's text-clip bounds
// use. It writes the positioning back.
//
// The commit gives the same text line matrix whatever moves were made since
// the last commit: one Td, or one T*, is written as such; a Tm, or more than
// one move, is written as one Tm of the text line matrix reached.
#pragma once

#include "Gfx/Gfx_State/LPdfGfxStateParamBase.h"
#include "utils/geom/Rect2D.h"

#include <map>
#include <memory>
#include <string>

class LPdfFont;
class LPdfElement;

class LPdfGfxTextLineEditState : public LPdfGfxStateParamBase {
  public:
    static constexpr uint32_t kDirtyTm = 0x800000;
    static constexpr uint32_t kDirtyNextLine = 0x4000000;
    static constexpr uint32_t kDirtyTd = 0x8000000;

    // With a source: its text matrix as text and text line matrix, its line
    // counter plus one.
    LPdfGfxTextLineEditState(LPdfGfxEditState* inOwner, const LPdfGfxTextLineEditState* inSource);

    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;
    using LPdfPersistent::CommitSelf;
    // Moves the text matrix past the text shown; empties the extent.
    void AcceptChanges() override;
    void Reset() override;
    void ExchangeWithCache(FMStreamCache& ioCache) override;
    void ExchangeDirtyWithCache(FMStreamCache& ioCache) override;
    LPdfGfxStateParamBase* GetSibling(LPdfGfxEditState& inComposite) const override;
    LPdfGfxStateParamBase* GetCounterpart(const LPdfGfxSubStateSource& inSource) const override;
    void CopyFrom(LPdfGfxEditState& inComposite) override;

    static bool CommitStateToLexer(LPdfLexer& outLexer, LPdfGfxEditState& inInput,
                                   LPdfGfxEditState& inOutput);

    void NextLine();
    void MoveTextPosition(double inTx, double inTy);
    void SetTextMatrix(const tsu::Matrix2D& inMatrix);
    // Measures a shown string (replaces the extent) or a TJ array
    // (accumulates over it) with the font of the text sub-state.
    void ShowString(const std::string& inBytes);
    void ShowStringArray(const LPdfElement& inArray);

    const tsu::Matrix2D& GetTextMatrix() const { return mTextMatrix; }
    const tsu::Matrix2D& GetTextLineMatrix() const { return mTextLineMatrix; }
    int64_t GetLineCounter() const { return mLineCounter; }
    const Rect2D& GetTextExtent() const { return mExtent; }

  protected:
    void SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader& inHeader,
                                       FMStreamCache& ioCache) override;

  private:
    static bool Write(LPdfLexer& outLexer, const LPdfGfxTextLineEditState& inFrom,
                      uint32_t inDirty);
    // Font box of a string at size 1, its non-space and space counts; false
    // without a font.
    bool Measure(const std::string& inBytes, Rect2D& outBox, int64_t& outChars, int64_t& outSpaces);
    // The font of a font dictionary, made once per dictionary (a font
    // without an object of its own is not kept by the font manager); null,
    // logged once, when it cannot be made.
    LPdfFont* FontOf(const StPdfElement& inDict, const std::string& inName);

    tsu::Matrix2D mTextMatrix;
    int64_t mLineCounter = 0;
    double mTx = 0;
    double mTy = 0;
    tsu::Matrix2D mTextLineMatrix;
    Rect2D mExtent{0, 0, 0, 0};
    bool mVertical = false;
    // Moves (Td, TD, T*, ', ") since the last AcceptChanges.
    int64_t mMoves = 0;
    // The fonts of the font dictionaries measured with (pinned), by
    // dictionary: as many as the content names, each made once.
    struct SFontEntry {
        StPdfElement mDict;
        std::shared_ptr<LPdfFont> mFont;
    };
    std::map<const LPdfElement*, SFontEntry> mFonts;
};
