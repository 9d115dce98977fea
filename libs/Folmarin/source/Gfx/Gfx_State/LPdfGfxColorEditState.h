// LPdfGfxColorEditState: the colour part of an edit state: for the fill
// side (0) and the stroke side (1) a colour space as named in content, the
// colour's operands and pattern name and whether the colour is set with
// SCN/scn; and the rendering intent. The colour converter changes colours
// through SetColorSpace and SetColor; the commit writes the fewest operators
// for what changed (G/RG/K where a device space and its colour both
// changed).
#pragma once

#include "Gfx/Gfx_State/LPdfGfxStateParamBase.h"

#include <array>
#include <string>
#include <vector>

class LPdfGfxColorEditState : public LPdfGfxStateParamBase {
  public:
    static constexpr int kFill = 0;
    static constexpr int kStroke = 1;
    static constexpr uint32_t kDirtyIntent = 0x8000;
    static constexpr uint32_t SpaceBit(int inSide) { return uint32_t(inSide + 1) << 9; }
    static constexpr uint32_t ColorBit(int inSide) { return uint32_t(inSide + 1) << 11; }
    static constexpr uint32_t SCNBit(int inSide) { return uint32_t(inSide + 1) << 13; }

    struct Side {
        std::string mColorSpaceName = "DeviceGray";
        TPdfSharedValue<std::vector<double>> mComponents{std::vector<double>{0.0}};
        std::string mPatternName;
        bool mUseSCN = false;
    };

    LPdfGfxColorEditState(LPdfGfxEditState* inOwner, const LPdfGfxColorEditState* inSource);

    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;
    using LPdfPersistent::CommitSelf;
    void Reset() override;
    void ExchangeWithCache(FMStreamCache& ioCache) override;
    void ExchangeDirtyWithCache(FMStreamCache& ioCache) override;
    // The components are kept in the frame without copying them.
    void ExchangeFrameWithCache(FMStreamCache& ioCache) override;
    LPdfGfxStateParamBase* GetSibling(LPdfGfxEditState& inComposite) const override;
    LPdfGfxStateParamBase* GetCounterpart(const LPdfGfxSubStateSource& inSource) const override;
    void CopyFrom(LPdfGfxEditState& inComposite) override;

    static bool CommitStateToLexer(LPdfLexer& outLexer, LPdfGfxEditState& inInput,
                                   LPdfGfxEditState& inOutput);
    // Writes one side from the two states; answers whether a line end is
    // pending.
    static bool CommitStrokeFillState(int inSide, bool inPending, LPdfLexer& outLexer,
                                      LPdfGfxEditState& inInput, LPdfGfxEditState& inOutput);

    std::string GetColorSpaceName(int inSide) const {
        return mSides[Index(inSide)].mColorSpaceName;
    }
    std::string GetPatternName(int inSide) const { return mSides[Index(inSide)].mPatternName; }
    const std::vector<double>& GetComponents(int inSide) const {
        return mSides[Index(inSide)].mComponents.Get();
    }
    bool GetUseSCN(int inSide) const { return mSides[Index(inSide)].mUseSCN; }
    int32_t GetRenderingIntent() const { return mRenderingIntent; }

    void SetColorSpace(int inSide, const std::string& inName, bool inUseSCN);
    void SetColor(int inSide, const std::vector<double>& inComponents,
                  const std::string& inPatternName);
    void SetRenderingIntent(int32_t inIntent);
    // The RI entry of an ExtGState applied by gs: the gs sets it again when
    // it is written, so no ri is written for it.
    void SetRenderingIntentFromExtGState(int32_t inIntent);
    bool IsIntentFromExtGState() const { return mIntentFromExtGState; }
    void AcceptChanges() override { mIntentFromExtGState = false; }

    // The state whose intent a commit of the two states writes, or null.
    static const LPdfGfxColorEditState* IntentSource(LPdfGfxEditState& inInput,
                                                     LPdfGfxEditState& inOutput);
    // Writes ri from inFrom; answers whether a line end is pending.
    static bool WriteIntent(LPdfLexer& outLexer, bool inPending,
                            const LPdfGfxColorEditState& inFrom);

    // 0..3 for the four intent names; any other name logs "Invalid Rendering
    // Intent" (under inFunction) and gives 1.
    static int32_t IntentFromName(const std::string& inName, const char* inFunction);

  protected:
    void SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader& inHeader,
                                       FMStreamCache& ioCache) override;

  private:
    static size_t Index(int inSide) { return inSide == kStroke ? 1 : 0; }
    static bool WriteSide(LPdfLexer& outLexer, int inSide, bool inPending, const Side* inSpace,
                          const Side* inColor, const Side& inFallback);

    // The values of ExchangeWithCache; without inWhole, all but the
    // components.
    void ExchangeValues(FMStreamCache& ioCache, bool inWhole);

    Side mSides[2];
    int32_t mRenderingIntent = -1;
    bool mIntentFromExtGState = false;
    // The components of each open frame, innermost last.
    std::vector<std::array<TPdfSharedValue<std::vector<double>>, 2>> mFrameComponents;
};
