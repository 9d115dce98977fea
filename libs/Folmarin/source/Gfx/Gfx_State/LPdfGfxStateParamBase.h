// LPdfGfxStateParamBase: base of the six sub-states of a graphics edit state
// (colour, general, text, clip, CTM, text line). A sub-state keeps one group
// of graphics-state parameters; its changes are marked in the dirty word of
// the composite that owns it (LPdfGfxEditState), it reads state operators
// from the operator cache, and it moves its values in and out of a binary
// cache for q/Q (in the machine's byte order; the cache never leaves the
// process).
//
// Failures of an operator handler reach the caller as 'Gfx ' exceptions:
// SetStateOperatorFromCache turns every other library failure into 'Gfx '
// "Invalid parameters" and puts the cache position back where it was.
#pragma once

#include "Element/TPdfElement.h"
#include "Gfx/TPdfSharedValue.h"
#include "IO/LPdfPersistent.h"
#include "utils/geom/Matrix2D.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FMStreamCache;
class LPdfDict;
class LPdfGfxEditState;
struct SPdfGfxOpHeader;

class LPdfGfxStateParamBase;

// Anything that holds one sub-state of each kind (the composite edit state is
// one), asked for them by kind.
class LPdfGfxSubStateSource {
  public:
    enum Kind { kClip = 0, kColor, kCTM, kGeneral, kText, kTextLine };
    virtual ~LPdfGfxSubStateSource() = default;
    // The sub-state of inKind, or null when the source holds none.
    virtual LPdfGfxStateParamBase* GetSubState(Kind inKind) const = 0;
};

class LPdfGfxStateParamBase : public LPdfPersistent {
  public:
    explicit LPdfGfxStateParamBase(LPdfGfxEditState* inOwner) : mOwner(inOwner) {}
    ~LPdfGfxStateParamBase() override = default;
    LPdfGfxStateParamBase(const LPdfGfxStateParamBase&) = delete;
    LPdfGfxStateParamBase& operator=(const LPdfGfxStateParamBase&) = delete;

    // Writes to an output stream exactly what CommitSelf writes to a
    // content lexer.
    bool CommitSelf(LPdfOLexer& outLexer, bool inInline, int64_t inStartPos) override;
    using LPdfPersistent::CommitSelf;

    // Makes the current values the baseline of later changes.
    virtual void AcceptChanges() {}
    // Back to the defaults; the dirty word is not touched.
    virtual void Reset() {}
    // Applies the operator record at the cache's position (tag 13, header,
    // operands) without moving the position.
    void SetStateOperatorFromCache(uint32_t inOperator, FMStreamCache& ioCache);
    // Applies an operator given with its operands as an array element (for
    // callers that build operators rather than read them): the operands
    // become one operator record, read as SetStateOperatorFromCache reads
    // it, with the same failures. Operands that are no array fail with
    // 'Gfx ' "Invalid parameters".
    virtual void SetStateOperator(uint32_t inOperator, const StPdfElement& inParams);
    // Reads (transfer mode read) or writes all values.
    virtual void ExchangeWithCache(FMStreamCache& ioCache) = 0;
    // Reads or writes only the values whose dirty bits the owner's word
    // holds; a reader must have the same dirty word as the writer had
    // (LPdfGfxEditState::ExchangeDirtyWithCache exchanges the word first).
    virtual void ExchangeDirtyWithCache(FMStreamCache& ioCache) = 0;
    // One q/Q frame: writing saves the values, reading restores those of the
    // frame written last. Sub-states with values that grow with the content
    // keep those in the frame without copying them; the base exchanges all.
    virtual void ExchangeFrameWithCache(FMStreamCache& ioCache) { ExchangeWithCache(ioCache); }
    // The composite's sub-state of this kind.
    virtual LPdfGfxStateParamBase* GetSibling(LPdfGfxEditState& inComposite) const = 0;
    // The source's sub-state of this kind (null when it holds none).
    virtual LPdfGfxStateParamBase* GetCounterpart(const LPdfGfxSubStateSource& inSource) const = 0;
    // Copies the values of inComposite's sub-state of this kind.
    virtual void CopyFrom(LPdfGfxEditState& inComposite) = 0;
    // The owner's dirty word or'ed with the other sub-state's owner's word.
    virtual void MergeDirtyBits(LPdfGfxStateParamBase& inOther);

    LPdfGfxEditState* GetOwner() const { return mOwner; }

    // Exchange of single values with a cache in either direction.
    static void Exchange(FMStreamCache& ioCache, double& ioValue);
    static void Exchange(FMStreamCache& ioCache, int32_t& ioValue);
    static void Exchange(FMStreamCache& ioCache, int64_t& ioValue);
    static void Exchange(FMStreamCache& ioCache, bool& ioValue);
    static void Exchange(FMStreamCache& ioCache, tsu::Matrix2D& ioValue);
    static void Exchange(FMStreamCache& ioCache, std::string& ioValue);
    static void Exchange(FMStreamCache& ioCache, std::vector<double>& ioValues);
    static void Exchange(FMStreamCache& ioCache, std::vector<int64_t>& ioValues);
    static void Exchange(FMStreamCache& ioCache, std::vector<std::string>& ioValues);
    // A dictionary as one element record; reading replaces the handle with
    // the dictionary read (empty handle for a record that holds none).
    static void Exchange(FMStreamCache& ioCache, TPdfElement<LPdfDict>& ioValue);
    // A shared value, written or read as the value itself.
    template <class T> static void Exchange(FMStreamCache& ioCache, TPdfSharedValue<T>& ioValue) {
        T value = ioValue.Get();
        Exchange(ioCache, value);
        if (IsReading(ioCache))
            ioValue = std::move(value);
    }
    static bool IsReading(const FMStreamCache& inCache);

    // Runs inWrite on a content lexer over memory and copies what it wrote
    // to outLexer; inWrite's answer.
    static bool CommitThroughLexer(LPdfOLexer& outLexer,
                                   const std::function<bool(LPdfLexer&)>& inWrite);

  protected:
    // Applies the operator whose operands follow the header in the cache.
    virtual void SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader& inHeader,
                                               FMStreamCache& ioCache) = 0;
    uint32_t Dirty() const;
    void SetDirty(uint32_t inBits);
    void ClearDirty(uint32_t inBits);
    // The 'Gfx ' failure of an operator this sub-state does not take.
    static void InvalidOperator(const char* inText = "Invalid General State Operator");

    LPdfGfxEditState* mOwner;
};
