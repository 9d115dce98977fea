// LPdfGfxStateParamBase: reading operator records and the cache exchange.
#include "Gfx/Gfx_State/LPdfGfxStateParamBase.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_Core/PdfBytesStream.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "IO/LPdfOLexer.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/PdfGfxOperator.h"

#include "utils/log/Logger.h"

#include <cstring>

// Moves operator records and parameter values between a binary cache and a sub-state.
// SetStateOperator turns an operand array into such a record and hands it to
// SetStateOperatorFromCache, so built operators and stored ones share one path: tag and header are
// checked, then the derived class reads the operands. The Exchange overloads serve both
// directions, the cache's transfer mode deciding whether a value is written or replaced, so values
// must be read in the order they were written. Dirty bits live in the owning composite; without an
// owner they read as 0 and changes to them are dropped.
void LPdfGfxStateParamBase::SetStateOperatorFromCache(uint32_t inOperator, FMStreamCache& ioCache) {
    StPdfRestoreMarker restore(ioCache);
    try {
        const int tag = ioCache.ReadTag();
        PDF_ASSERT_IN("LPdfGfxStateParamBase::SetStateOperatorFromCache",
                      tag == kPdfData_GfxOperator, kPdfErrAssert, "theOp != kPdfData_GfxOperator");
        SPdfGfxOpHeader header;
        // When the check answers false the header keeps its constructed values, and the operator
        // comparison below decides what happens.
        if (ioCache.CheckAvailable(sizeof(header)))
            ioCache.ReadBlock(&header, sizeof(header));
        PDF_ASSERT_IN("LPdfGfxStateParamBase::SetStateOperatorFromCache",
                      header.mOperator == inOperator, kPdfErrAssert,
                      "opHeader.mOperator != inOperator");
        SetStateOperatorFromCacheSelf(header, ioCache);
    } catch (const LPdfException& e) {
        // A 'Gfx ' failure keeps its own text, such as the one from InvalidOperator. The text of
        // any other failure survives only in the log line, because the exception that replaces it
        // is generic.
        if (e.code() == kPdfErrGfx)
            throw;
        TS_LOG_WARN("LPdfGfxStateParamBase::SetStateOperatorFromCache")
            << "operator " << inOperator << ": " << e.what();
        StPdfRethrowAllowed rethrow;
        UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrGfx, ustring("Invalid parameters"));
    }
}

void LPdfGfxStateParamBase::SetStateOperator(uint32_t inOperator, const StPdfElement& inParams) {
    StPdfElement params;
    if (!inParams.IsEmpty())
        inParams.Resolve(params);
    // The assertion repeats a condition already known to be false, so that the failure is reported
    // before it becomes the 'Gfx ' one. If it does not throw, the return leaves the state
    // unchanged.
    if (!params.isArray()) {
        try {
            PDF_ASSERT_IN("LPdfGfxStateParamBase::SetStateOperator", params.isArray(),
                          kPdfErrAssert, "!( inParams.isArray() )");
        } catch (const LPdfException&) {
            StPdfRethrowAllowed rethrow;
            UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrGfx, ustring("Invalid parameters"));
        }
        return;
    }
    LPdfDocServices* doc = mOwner != nullptr ? mOwner->GetDoc() : nullptr;
    FMStreamCache record(doc);
    // The record is one tag byte, the header, then the operands. The header goes out twice: first
    // to reserve its space, then with the count and size that are known only after the operands
    // are written.
    record.Put<uint8_t>(kPdfData_GfxOperator);
    SPdfGfxOpHeader header;
    record.WriteBlock(&header, sizeof(header));
    const int64_t body = record.GetMarker();
    TPdfElement<LPdfArray> operands = params.getArray();
    for (int64_t i = 0; i < operands->GetCount(); ++i) {
        StPdfElement item;
        // An operand that is missing or cannot be fetched still takes a place as a null, so later
        // operands keep their positions and mCount equals the array's count.
        if (operands->FetchElementAt(i, item, true) && !item.IsEmpty())
            record.SaveElement(*item.get());
        else
            record.Put<uint8_t>(kPdfData_Null);
        ++header.mCount;
    }
    header.mOperator = inOperator;
    header.mSize = record.GetMarker() - body;
    // Position 1 is just behind the tag byte, where the reserved header starts; the operands after
    // it stay as they are.
    record.SetMarker(1, 0);
    record.WriteBlock(&header, sizeof(header));
    // The reader expects the tag at the current position, so the record is rewound to its start.
    record.SetMarker(0, 0);
    SetStateOperatorFromCache(inOperator, record);
}

bool LPdfGfxStateParamBase::CommitThroughLexer(LPdfOLexer& outLexer,
                                               const std::function<bool(LPdfLexer&)>& inWrite) {
    auto bytes = std::make_shared<PdfBytesStream>();
    bool answer = false;
    {
        // The block ends the lexer's life before the buffer is copied, so output it might hold
        // back until destruction is included.
        LPdfLexer lexer(nullptr, bytes);
        answer = inWrite(lexer);
    }
    // The bytes are passed on whatever inWrite answered; a false answer does not discard them.
    if (!bytes->mData.empty())
        outLexer.WriteBlock(bytes->mData.data(), bytes->mData.size());
    return answer;
}

bool LPdfGfxStateParamBase::CommitSelf(LPdfOLexer& outLexer, bool inInline,
                                       int64_t /*inStartPos*/) {
    return CommitThroughLexer(outLexer,
                              [&](LPdfLexer& inLexer) { return CommitSelf(inLexer, inInline); });
}

// Only bits move here, not values, and the other owner's whole word is taken, including bits that
// belong to other kinds of sub-state.
void LPdfGfxStateParamBase::MergeDirtyBits(LPdfGfxStateParamBase& inOther) {
    if (inOther.mOwner != nullptr)
        SetDirty(inOther.mOwner->GetDirty());
}

uint32_t LPdfGfxStateParamBase::Dirty() const {
    return mOwner != nullptr ? mOwner->GetDirty() : 0;
}
void LPdfGfxStateParamBase::SetDirty(uint32_t inBits) {
    if (mOwner != nullptr)
        mOwner->SetDirty(inBits);
}
void LPdfGfxStateParamBase::ClearDirty(uint32_t inBits) {
    if (mOwner != nullptr)
        mOwner->ClearDirty(inBits);
}

void LPdfGfxStateParamBase::InvalidOperator(const char* inText) {
    UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrGfx, ustring(inText));
}

// ---- cache exchange ---------------------------------------------------------------------------

namespace {
bool Reading(const FMStreamCache& inCache) {
    return inCache.GetTransferMode() == FMStreamCache::kTransferRead;
}
// A count read from the cache, checked against the bytes left (each item at
// least inItemSize bytes) before anything is allocated for it.
uint64_t CheckedCount(FMStreamCache& ioCache, int64_t inRead, uint64_t inItemSize) {
    if (inRead <= 0)
        return 0;
    const uint64_t count = uint64_t(inRead);
    // Dividing the remaining bytes avoids overflow in the comparison for a huge count. With 40
    // bytes left and items of 8, the limit is 5: a count of 5 passes and 6 gives 0.
    if (inItemSize != 0 && count > uint64_t(ioCache.GetRemaining()) / inItemSize) {
        ioCache.CheckAvailable(count * inItemSize); // reports the short cache
        return 0;
    }
    return count;
}
} // namespace

bool LPdfGfxStateParamBase::IsReading(const FMStreamCache& inCache) {
    return Reading(inCache);
}

void LPdfGfxStateParamBase::Exchange(FMStreamCache& ioCache, double& ioValue) {
    ioCache.TransferBlock(&ioValue, sizeof(ioValue));
}
void LPdfGfxStateParamBase::Exchange(FMStreamCache& ioCache, int32_t& ioValue) {
    ioCache.TransferBlock(&ioValue, sizeof(ioValue));
}
void LPdfGfxStateParamBase::Exchange(FMStreamCache& ioCache, int64_t& ioValue) {
    ioCache.TransferBlock(&ioValue, sizeof(ioValue));
}
void LPdfGfxStateParamBase::Exchange(FMStreamCache& ioCache, bool& ioValue) {
    // A bool travels as one byte, whatever its size in memory, and any nonzero byte reads as true.
    uint8_t byte = ioValue ? 1 : 0;
    ioCache.TransferBlock(&byte, 1);
    ioValue = byte != 0;
}
void LPdfGfxStateParamBase::Exchange(FMStreamCache& ioCache, tsu::Matrix2D& ioValue) {
    double v[6] = {ioValue.a, ioValue.b, ioValue.c, ioValue.d, ioValue.tx, ioValue.ty};
    ioCache.TransferBlock(v, sizeof(v));
    // When writing, v is unchanged and this rebuilds the same matrix, so no test of the direction
    // is needed.
    ioValue = tsu::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]);
}
void LPdfGfxStateParamBase::Exchange(FMStreamCache& ioCache, std::string& ioValue) {
    int64_t size = int64_t(ioValue.size());
    Exchange(ioCache, size);
    if (Reading(ioCache)) {
        // The string gets its checked length first and is then filled in place. A two-character
        // name takes 10 bytes in the cache: 8 for the length and 2 for the text.
        ioValue.assign(CheckedCount(ioCache, size, 1), '\0');
        if (!ioValue.empty())
            ioCache.ReadBlock(ioValue.data(), int64_t(ioValue.size()));
    } else if (!ioValue.empty()) {
        ioCache.WriteBlock(ioValue.data(), ioValue.size());
    }
}
void LPdfGfxStateParamBase::Exchange(FMStreamCache& ioCache, std::vector<double>& ioValues) {
    int64_t count = int64_t(ioValues.size());
    Exchange(ioCache, count);
    // Reading sizes the vector first; the loop below then fills the elements when reading and
    // stores them when writing.
    if (Reading(ioCache))
        ioValues.assign(CheckedCount(ioCache, count, 8), 0.0);
    for (double& value : ioValues)
        Exchange(ioCache, value);
}
void LPdfGfxStateParamBase::Exchange(FMStreamCache& ioCache, std::vector<int64_t>& ioValues) {
    int64_t count = int64_t(ioValues.size());
    Exchange(ioCache, count);
    if (Reading(ioCache))
        ioValues.assign(CheckedCount(ioCache, count, 8), 0);
    for (int64_t& value : ioValues)
        Exchange(ioCache, value);
}
void LPdfGfxStateParamBase::Exchange(FMStreamCache& ioCache, std::vector<std::string>& ioValues) {
    int64_t count = int64_t(ioValues.size());
    Exchange(ioCache, count);
    // Even an empty string occupies the 8 bytes of its length, so 8 is the smallest size an item
    // can have.
    if (Reading(ioCache))
        ioValues.assign(CheckedCount(ioCache, count, 8), std::string());
    for (std::string& value : ioValues)
        Exchange(ioCache, value);
}
void LPdfGfxStateParamBase::Exchange(FMStreamCache& ioCache, TPdfElement<LPdfDict>& ioValue) {
    if (Reading(ioCache)) {
        StPdfElement element;
        ioCache.LoadElement(element);
        ioValue =
            (element.isDict() || element.isStream()) ? element.getDict() : TPdfElement<LPdfDict>();
        return;
    }
    // An empty handle still writes a null record, so the reader has one element to load and the
    // values after it stay aligned.
    if (ioValue.IsEmpty())
        ioCache.Put<uint8_t>(kPdfData_Null);
    else
        ioCache.SaveElement(*ioValue.get());
}
