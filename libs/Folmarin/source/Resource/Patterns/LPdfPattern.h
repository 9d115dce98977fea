// Patterns: the base LPdfPattern (PatternType, Matrix, XUID) and its two
// kinds, the shading pattern (type 2: a shading and an optional ExtGState)
// and the tiling pattern (type 1: a cell of content repeated in steps).
// Objects are held by shared pointers and made by NewPattern.
//
// A tiling pattern's cell may paint with patterns itself, and a cell that
// reaches its own pattern again would be followed for ever: the content
// accessor of a cell refuses a pattern that already encloses it (or that is
// nested more than kMaxNesting deep), and so does the conversion of a cell.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <memory>

class LPdfColorConverter;
class LPdfDict;
class LPdfGfxAccessor;
class LPdfResources;
class LPdfShading;
class SPdfContext;

class LPdfPattern {
  public:
    enum Type : int32_t { kTiling = 1, kShading = 2 };
    static constexpr int kMaxNesting = 16;

    LPdfPattern(const TPdfElement<LPdfDict>& inPatternDict, int32_t inPatternType);
    virtual ~LPdfPattern();
    LPdfPattern(const LPdfPattern&) = delete;
    LPdfPattern& operator=(const LPdfPattern&) = delete;

    // The pattern of a dictionary or stream; empty for an unsupported type
    // (reported) or when a failure was only logged.
    static std::shared_ptr<LPdfPattern> NewPattern(const StPdfElement& inPatternDict);

    TPdfElement<LPdfDict> GetPatternDict() const { return mPatternDict; }
    int32_t GetPatternType() const { return mPatternType; }
    const tsu::Matrix2D& GetMatrix() const { return mMatrix; }
    StPdfElement GetXUID() const { return mXUID; }

    virtual void ColorConvert(LPdfColorConverter* inConverter, SPdfContext* inContext) = 0;

  protected:
    // Reads Matrix and XUID; false when a failure was only logged.
    bool InitPattern();

    TPdfElement<LPdfDict> mPatternDict;
    int32_t mPatternType;
    tsu::Matrix2D mMatrix;
    StPdfElement mXUID;
};

class LPdfShPattern : public LPdfPattern {
  public:
    using LPdfPattern::LPdfPattern;
    ~LPdfShPattern() override;

    static std::shared_ptr<LPdfPattern> NewShPattern(const StPdfElement& inPatternDict);

    std::shared_ptr<LPdfShading> GetShading() const { return mShading; }
    TPdfElement<LPdfDict> GetExtGState() const { return mExtGState; }
    // Nothing: the converter converts the shading itself.
    void ColorConvert(LPdfColorConverter* inConverter, SPdfContext* inContext) override;

  private:
    bool InitShPattern();

    std::shared_ptr<LPdfShading> mShading;
    TPdfElement<LPdfDict> mExtGState;
};

class LPdfTilingPattern : public LPdfPattern {
  public:
    using LPdfPattern::LPdfPattern;
    ~LPdfTilingPattern() override;

    static std::shared_ptr<LPdfPattern> NewTilingPattern(const StPdfElement& inPatternDict);

    std::shared_ptr<LPdfResources> GetResources() const { return mResources; }
    int32_t GetPaintType() const { return mPaintType; }
    int32_t GetTilingType() const { return mTilingType; }
    const Rect2D& GetBBox() const { return mBBox; }
    double GetXStep() const { return mXStep; }
    double GetYStep() const { return mYStep; }

    // A content accessor over the cell, in a tiling-pattern context under
    // inParent (owned by the caller). A pattern that already encloses
    // inParent, or a chain of more than kMaxNesting patterns, fails with
    // "Pattern paints with itself" or "Patterns are nested too deeply".
    std::unique_ptr<LPdfGfxAccessor> NewGfxAccessor(SPdfContext* inParent);
    // Whether the pattern's own dictionary already encloses inContext.
    bool EnclosesContext(const SPdfContext* inContext) const;
    // Converts the cell's content of a coloured pattern; uncoloured ones take
    // their colour from the content that paints with them.
    void ColorConvert(LPdfColorConverter* inConverter, SPdfContext* inContext) override;

  private:
    bool InitTilingPattern();

    std::shared_ptr<LPdfResources> mResources;
    int32_t mPaintType = 0;
    int32_t mTilingType = 0;
    Rect2D mBBox;
    double mXStep = 0.0;
    double mYStep = 0.0;
};
