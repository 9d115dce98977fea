// LPdfGfxAccessor: walks one content (a page's contents, a form XObject, a
// tiling pattern, a Type 3 glyph procedure) operator by operator and
// rewrites it as it goes. Graphics-state operators are folded into the input
// edit state instead of being passed on; path construction is collected into
// a path edit object; the caller gets one drawing step at a time
// (GetNextGfxObject: a painted path, a text operator, an image, an XObject,
// a shading, q, Q, cm, marked content, an operator it does not know) and
// may change the wanted state (mOutputState) or the object just handed out.
// On the next step the accessor writes the state operators needed to reach
// the wanted state, then the object, then the operator itself.
//
// Operators the accessor does not know, and operators of more than four
// characters, are handed out and written back as they were read.
#pragma once

#include "Element/TPdfElement.h"
#include "Gfx/Gfx_Core/SPdfContext.h"
#include "Parsing/LPdfContentContext.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <memory>

class FMStreamCache;
class LPdfDict;
class LPdfGfxAccessor;
class LPdfGfxEditPath;
class LPdfGfxEditState;
class LPdfGfxParserStream;
class LPdfImage;
class LPdfParser;
class LPdfPDFDoc;

// The context of everything the accessor's content draws: its edit state is
// the accessor's input state, its own matrix the CTM in force.
class SPdfGfxAccessorContext : public SPdfContext,
                               public LPdfContentContext,
                               public LPdfContentResources {
  public:
    static constexpr uint32_t kContextGfx = uint32_t(PdfFourCC("gfx "));

    SPdfGfxAccessorContext(LPdfGfxAccessor* inAccessor, SPdfContext* inParent)
        : SPdfContext(inParent), mAccessor(inAccessor) {}
    SPdfGfxAccessorContext(const SPdfGfxAccessorContext& inOther) = default;

    std::unique_ptr<SPdfContext> Clone() const override;
    bool ValidateColorSpace(int32_t, const void*, void*) const override { return true; }
    LPdfGfxEditState* GetEditState() const override;
    uint32_t GetContextType() const override { return kContextGfx; }
    void GetOwnMatrix(tsu::Matrix2D& outMatrix) const override;

    // Inline images that name a colour space of the resources.
    LPdfContentResources* GetContentResources() override { return this; }
    bool FetchColorSpaceComponents(const std::string& inName, int32_t& outCount) override;

    LPdfGfxAccessor* GetAccessor() const { return mAccessor; }

  private:
    LPdfGfxAccessor* mAccessor;
};

class LPdfGfxAccessor {
  public:
    // Permission bits, one per operator class.
    static constexpr uint32_t kAllowMarked = 0x0001;
    static constexpr uint32_t kAllowSpecial = 0x0002;
    static constexpr uint32_t kAllowState = 0x0004;
    static constexpr uint32_t kAllowPathObjects = 0x0008;
    static constexpr uint32_t kAllowTextObjects = 0x0010;
    static constexpr uint32_t kAllowInlineImages = 0x0020;
    static constexpr uint32_t kAllowInlinePostscript = 0x0040;
    static constexpr uint32_t kAllowXObjects = 0x0080;
    static constexpr uint32_t kAllowShadings = 0x0100;
    static constexpr uint32_t kAllowPathOperators = 0x0200;
    static constexpr uint32_t kAllowPathPaintOperators = 0x0400;
    static constexpr uint32_t kAllowTextOperators = 0x0800;
    static constexpr uint32_t kAllowType3FontOperators = 0x1000;
    // Masks: page level (d0 and d1 are taken there, as glyph procedures
    // begin with them); inside a path; after a clipping operator; inside a
    // text object (q, Q, cm, Do, inline images and sh are tolerated there,
    // as viewers do).
    static constexpr uint32_t kMaskPage = 0x35FF;
    static constexpr uint32_t kMaskPath = 0x078F;
    static constexpr uint32_t kMaskClip = 0x0500;
    static constexpr uint32_t kMaskText = 0x29A7;
    // q frames kept at most; a q beyond is counted, not saved, and its Q
    // restores nothing, so hostile content cannot exhaust memory.
    static constexpr int64_t kMaxSaveDepth = 4096;

    // Moves a content parser into the holder that an accessor takes.
    static std::unique_ptr<LPdfGfxParserStream> WrapParser(std::unique_ptr<LPdfParser> inParser);

    // inContext is borrowed for the call only (the accessor keeps a clone);
    // the contexts above it must outlive the accessor. inParser may be null,
    // then nothing is read or written.
    LPdfGfxAccessor(LPdfPDFDoc* inDoc, const SPdfContext& inContext,
                    std::unique_ptr<LPdfGfxParserStream> inParser);
    // An accessor left before the end of its content walks on to the end:
    // the output takes the content's place, so what is not written is lost.
    ~LPdfGfxAccessor();
    LPdfGfxAccessor(const LPdfGfxAccessor&) = delete;
    LPdfGfxAccessor& operator=(const LPdfGfxAccessor&) = delete;

    LPdfPDFDoc* GetDoc() const { return mDoc; }
    SPdfContext* GetParentContext() const { return mParentContext.get(); }
    LPdfGfxParserStream* GetParserStream() const { return mParser.get(); }
    SPdfGfxAccessorContext* GetGfxContext() const { return mGfxContext.get(); }

    // Flushes the previous step and reads to the end of the next one; the
    // code of the operator that ends it, 0 at the end of the content.
    uint32_t GetNextGfxObject();

    // Right after GetNextGfxObject returned BI: the inline image as an
    // image object over its stream dictionary (with its data), its colour
    // space resolved through the context's resources. When the caller
    // changes the dictionary (which sets its modified flag), the next step
    // writes the changed image; unchanged, the record is written as read.
    // A damaged image dictionary fails as the image object does, and leaves
    // the record to be written as read. outImage is empty when the record is
    // no inline image (logged).
    void InstantiateInlineImage(std::shared_ptr<LPdfImage>& outImage);
    // The same image as its stream dictionary only. A change to the
    // dictionary is noticed as above; InlineImageChanged marks a change to
    // its data alone.
    TPdfElement<LPdfDict> InstantiateInlineImage();
    void InlineImageChanged() { mInlineImageChanged = true; }
    // The image handed out for the current BI, or empty.
    const std::shared_ptr<LPdfImage>& GetCurrentInlineImage() const { return mCurrentImage; }

    LPdfGfxEditPath& GetCurrentPath() const { return *mCurrentPath; }
    uint32_t GetPermissions() const { return mPermissions; }

    // Clipping bounds (see AddClippingPath / AddClippingText).
    bool HasPathClip() const { return mHasPathClip; }
    const Rect2D& GetPathClipBounds() const { return mPathClipBounds; }
    const tsu::Matrix2D& GetPathClipMatrix() const { return mPathClipMatrix; }
    const Rect2D& GetPathClipDeviceBounds() const { return mPathClipDeviceBounds; }
    bool HasTextClip() const { return mHasTextClip; }
    const Rect2D& GetTextClipBounds() const { return mTextClipBounds; }
    const tsu::Matrix2D& GetTextClipMatrix() const { return mTextClipMatrix; }
    bool GetAddTextToClip() const { return mAddTextToClip; }
    int64_t GetCompatibilityDepth() const { return mIgnoreUndefCount; }
    // q frames saved and not yet restored, and the bytes they take.
    int64_t GetSaveDepth() const { return mSaveDepth; }
    int64_t GetSavedStateBytes() const;

    // The clipping path just finished joins the path clip bounds.
    void AddClippingPath();
    // The text just shown joins the text clip bounds.
    void AddClippingText(bool inUseOutput);
    void EndClippingText();

    // Read by callers: the operator read last and the two edit states.
    uint32_t mCurrentOperator = 0;
    std::unique_ptr<LPdfGfxEditState> mInputState;
    std::unique_ptr<LPdfGfxEditState> mOutputState;

  private:
    // Writes the rest of the content as it is read; failures are logged.
    void FinishWalk() noexcept;
    void CommitPending();
    void Require(uint32_t inBit, const char* inText);
    void SaveState();
    void RestoreState();
    void PushMarkedContent();
    void PopMarkedContent();
    void HackOutLineOps(uint32_t inOperator);
    void AcceptBoth();

    LPdfPDFDoc* mDoc;
    std::unique_ptr<SPdfContext> mParentContext;
    std::unique_ptr<SPdfGfxAccessorContext> mGfxContext;
    std::unique_ptr<LPdfGfxParserStream> mParser;
    std::unique_ptr<FMStreamCache> mOpCache;
    std::unique_ptr<FMStreamCache> mMarkedContentStack;
    std::unique_ptr<FMStreamCache> mStateStack;
    std::shared_ptr<LPdfGfxEditPath> mCurrentPath;
    TPdfElement<LPdfDict> mCurrentInlineImage;
    std::shared_ptr<LPdfImage> mCurrentImage;
    bool mInlineImageChanged = false;

    tsu::Matrix2D mPathClipMatrix;
    Rect2D mPathClipBounds{0, 0, 0, 0};
    Rect2D mPathClipDeviceBounds{0, 0, 0, 0};
    bool mHasPathClip = false;
    tsu::Matrix2D mTextClipMatrix;
    Rect2D mTextClipBounds{0, 0, 0, 0};
    bool mHasTextClip = false;

    int64_t mOpStart = 0;
    uint32_t mPermissions = kMaskPage;
    bool mPathFinished = false;
    bool mAddTextToClip = false;
    bool mInText = false;
    bool mEnded = false;
    int64_t mIgnoreUndefCount = 0;
    int64_t mSaveDepth = 0;
    int64_t mSkippedSaves = 0;
};
