/*
 * Connects the LZW coder to the filter chain, with the predictor on the plain side. When reading,
 * FillBuffer pulls code bytes from below and hands over up to 4096 decoded bytes as one piece.
 * When writing, plain bytes collect in mPlain, PurgeBuffer encodes them, and FinishOutput brings
 * out the predictor's last row and closes the codes. ResetFilter has to come first in either
 * direction, as it creates the coder without which the other steps return false.
 */
#include "IO/Filters/LPdfLZWFilter.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfContainer.h"
#include "Element/LPdfDict.h"

namespace {

// A missing or unreadable entry means 1, and so does each nonzero value.
int32_t EarlyChangeOf(const TPdfElement<LPdfDict>& inDecodeParms) {
    int32_t value = 1;
    if (inDecodeParms.IsEmpty() || !inDecodeParms->FetchIntWithKey("EarlyChange", value))
        return 1;
    return value == 0 ? 0 : 1;
}

} // namespace

LPdfLZWFilter::LPdfLZWFilter(LPdfPDFStream* inStream, const TPdfElement<LPdfDict>& inDecodeParms)
    : LPdfPredictorFilter(inStream, "LZWDecode", inDecodeParms),
      mEarlyChange(EarlyChangeOf(inDecodeParms)) {}

LPdfLZWFilter::LPdfLZWFilter(LPdfPDFStream* inStream, int32_t inEarlyChange, int32_t inPredictor,
                             int32_t inColumns, int32_t inColors, int32_t inBitsPerComponent)
    : LPdfPredictorFilter(inStream, "LZWDecode", inPredictor, inColumns, inColors,
                          inBitsPerComponent),
      mEarlyChange(inEarlyChange == 0 ? 0 : 1) {}

LPdfLZWFilter::~LPdfLZWFilter() = default;

// The clone is built from the settings alone; it has no coder and no buffered data until its own
// ResetFilter.
std::unique_ptr<LPdfFilter> LPdfLZWFilter::Clone(LPdfPDFStream* inStream) const {
    return std::make_unique<LPdfLZWFilter>(inStream, mEarlyChange, GetPredictorValue(),
                                           GetColumns(), GetColors(), GetBitsPerComponent());
}

std::string LPdfLZWFilter::GetFilterName(bool inInlineName) const {
    return inInlineName ? "LZW" : mName;
}

bool LPdfLZWFilter::HasDecodeParms() const {
    return mEarlyChange != 1 || LPdfPredictorFilter::HasDecodeParms();
}

bool LPdfLZWFilter::BuildDecodeParms(LPdfContainer* inContainer, StPdfElement& ioElement,
                                     bool& outChanged) {
    if (HasPredictor() &&
        !LPdfPredictorFilter::BuildDecodeParms(inContainer, ioElement, outChanged))
        return false;
    LPdfDocServices* doc = inContainer != nullptr ? inContainer->GetDocServices() : nullptr;
    const bool changed = ioElement.ChangeType(doc, kPdfTypeDict, nullptr, inContainer);
    outChanged = HasPredictor() || changed;
    TPdfElement<LPdfDict> dict = ioElement.getDict();
    if (dict.IsEmpty())
        return false;
    // Written even when it is 1, for example when only a predictor made the parameters necessary.
    dict->SetIntWithKey("EarlyChange", mEarlyChange);
    return true;
}

void LPdfLZWFilter::ResetFilter(bool inWrite) {
    LPdfPredictorFilter::ResetFilter(inWrite);
    mCodePos = 0;
    mCodeCount = 0;
    mInputEnded = false;
    if (inWrite) {
        if (mEncoder == nullptr)
            mEncoder = std::make_unique<LPdfLZWEncoder>(mEarlyChange);
        mEncoder->Reset();
        mCur = mPlain.data();
        mEnd = mPlain.data() + kBufferSize;
        // Set before any byte arrives, so FinishOutput closes empty data with the Clear and end
        // codes too.
        mWriteStarted = true;
    } else {
        if (mDecoder == nullptr)
            mDecoder = std::make_unique<LPdfLZWDecoder>(mEarlyChange);
        mDecoder->Reset();
        mWriteStarted = false;
    }
}

bool LPdfLZWFilter::FillBuffer() {
    if (mAtEnd || mWriting || mDecoder == nullptr)
        return false;
    // Code bytes read ahead but not decoded were taken out of the raw count.
    mRawCount += mCodeCount - mCodePos;
    size_t produced = 0;
    bool badCode = false;
    for (;;) {
        size_t consumed = 0;
        size_t got = 0;
        const LPdfLZWDecoder::EStatus status =
            mDecoder->Decode(mCodes.data() + mCodePos, mCodeCount - mCodePos, consumed,
                             mPlain.data() + produced, size_t(kBufferSize) - produced, got);
        mCodePos += consumed;
        produced += got;
        // The piece is full. Codes left in mCodes and string bytes left in the decoder serve the
        // next call.
        if (status == LPdfLZWDecoder::EStatus::kOutputFull)
            break;
        if (status == LPdfLZWDecoder::EStatus::kEnd) {
            mAtEnd = true;
            break;
        }
        if (status == LPdfLZWDecoder::EStatus::kBadCode) {
            mAtEnd = true;
            badCode = true;
            break;
        }
        // More codes are needed; a truncated stream ends with its last
        // complete code.
        int64_t count = kBufferSize;
        if (!mInputEnded)
            ReadRaw(mCodes.data(), count);
        if (mInputEnded || count <= 0) {
            mInputEnded = true;
            mAtEnd = true;
            mCodePos = mCodeCount = 0;
            break;
        }
        // The decoder asks for input only after taking all of mCodes, so the new block may
        // overwrite the old one. The bits of an unfinished code live on in the decoder.
        mCodePos = 0;
        mCodeCount = size_t(count);
    }
    // Set before the assertion below, so the bytes decoded ahead of a bad code are still
    // delivered.
    SetDecodedPiece(mPlain.data(), int64_t(produced));
    // Code bytes read ahead do not count until they are decoded: with 4096 read and 1500 decoded,
    // 2596 come off here and are added back at the start of the next call.
    mRawCount -= mCodeCount - mCodePos;
    if (badCode)
        UPdfDebugging::AssertFailed(kPdfErrAssert, "inCode >= mCodeCount",
                                    "LPdfLZWFilter::DecodeString", __FILE__, __LINE__);
    return produced > 0;
}

// A false result reaches the encoder as a refused block, after which it writes nothing until its
// Reset.
bool LPdfLZWFilter::WriteCodes(const uint8_t* inData, size_t inCount) {
    int64_t length = int64_t(inCount);
    const int status = WriteRaw(inData, length);
    if (status == 0)
        return true;
    UPdfDebugging::AssertFailed(status, "", "LPdfLZWFilter::PutCode", __FILE__, __LINE__);
    return false;
}

// The encoder carries its pending prefix and bits over, so the places where the buffer is cut do
// not affect the codes. The buffer is emptied even if encoding failed.
bool LPdfLZWFilter::PurgeBuffer() {
    if (mAtEnd || !mWriting || mEncoder == nullptr || mCur == nullptr)
        return false;
    const size_t count = size_t(mCur - mPlain.data());
    const bool ok = mEncoder->Encode(
        mPlain.data(), count, [this](const uint8_t* p, size_t n) { return WriteCodes(p, n); });
    mCur = mPlain.data();
    mEnd = mPlain.data() + kBufferSize;
    return ok;
}

bool LPdfLZWFilter::FinishOutput() {
    bool ok = true;
    if (mWriteStarted) {
        // Cleared first, so a second call does not write the end code again.
        mWriteStarted = false;
        if (!mWriting || mEncoder == nullptr) {
            ok = false;
        } else {
            // The order matters: the predictor's partial row comes down as plain bytes,
            // PurgeBuffer encodes them, and Finish closes the data. With ok as the last operand,
            // each step runs even after an earlier one failed.
            ok = FlushPredictor();
            ok = PurgeBuffer() && ok;
            ok = mEncoder->Finish([this](const uint8_t* p, size_t n) {
                return WriteCodes(p, n);
            }) && ok;
            // Set only now, because PurgeBuffer does nothing once mAtEnd is true.
            mAtEnd = true;
            mCur = nullptr;
            mEnd = nullptr;
        }
    }
    return LPdfPredictorFilter::FinishOutput() && ok;
}
