/*
 * Decodes fax data one row at a time: each FillBuffer asks the decoder for a row and hands it to
 * the consumer. The decoder pulls its input back through NextByte, which forwards to ReadRawByte
 * and so reaches the next filter or the stream. Both constructors and Clone end in the same
 * parameter set, and ResetFilter restarts the decoder together with the base's counters.
 */
#include "IO/Filters/LPdfCCITTFaxFilter.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfDict.h"

#include <algorithm>

namespace {

// The two locals are reused from key to key, so each is copied only after a successful fetch. A
// key that cannot be fetched keeps the default from SPdfCCITTFaxParams instead of the previous
// key's value.
SPdfCCITTFaxParams ParamsOf(const TPdfElement<LPdfDict>& inDecodeParms) {
    SPdfCCITTFaxParams params;
    if (inDecodeParms.IsEmpty())
        return params;
    int32_t number = 0;
    if (inDecodeParms->FetchIntWithKey("K", number))
        params.mK = number;
    if (inDecodeParms->FetchIntWithKey("Columns", number))
        params.mColumns = number;
    if (inDecodeParms->FetchIntWithKey("Rows", number))
        params.mRows = number;
    bool flag = false;
    if (inDecodeParms->FetchBoolWithKey("EndOfLine", flag))
        params.mEndOfLine = flag;
    if (inDecodeParms->FetchBoolWithKey("EncodedByteAlign", flag))
        params.mEncodedByteAlign = flag;
    if (inDecodeParms->FetchBoolWithKey("EndOfBlock", flag))
        params.mEndOfBlock = flag;
    if (inDecodeParms->FetchBoolWithKey("BlackIs1", flag))
        params.mBlackIs1 = flag;
    return params;
}

} // namespace

LPdfCCITTFaxFilter::LPdfCCITTFaxFilter(LPdfPDFStream* inStream,
                                       const TPdfElement<LPdfDict>& inDecodeParms)
    : LPdfCCITTFaxFilter(inStream, ParamsOf(inDecodeParms)) {}

// The decoder receives this filter as an untyped pointer, which NextByte casts back to the same
// type.
LPdfCCITTFaxFilter::LPdfCCITTFaxFilter(LPdfPDFStream* inStream, const SPdfCCITTFaxParams& inParams)
    : LPdfFilter(inStream, "CCITTFaxDecode"), mParams(inParams), mDecoder(&NextByte, this) {
    mDecoder.Reset(mParams);
}

std::unique_ptr<LPdfFilter> LPdfCCITTFaxFilter::Clone(LPdfPDFStream* inStream) const {
    return std::make_unique<LPdfCCITTFaxFilter>(inStream, mParams);
}

bool LPdfCCITTFaxFilter::HasDecodeParms() const {
    return mParams.mEndOfLine || mParams.mEncodedByteAlign || mParams.mColumns != 1728 ||
           mParams.mRows != 0 || !mParams.mEndOfBlock || mParams.mBlackIs1;
}

std::string LPdfCCITTFaxFilter::GetFilterName(bool inInlineName) const {
    return inInlineName ? "CCF" : "CCITTFaxDecode";
}

void LPdfCCITTFaxFilter::ResetFilter(bool inWrite) {
    LPdfFilter::ResetFilter(inWrite);
    mDecoder.Reset(mParams);
    // The base has just zeroed mRawCount; a leftover value here would be added to it by the next
    // FillBuffer.
    mHeldBack = 0;
}

int LPdfCCITTFaxFilter::NextByte(void* inFilter) {
    return static_cast<LPdfCCITTFaxFilter*>(inFilter)->ReadRawByte();
}

bool LPdfCCITTFaxFilter::FillBuffer() {
    if (mAtEnd || mWriting)
        return false;
    // mAtEnd is set before the error is raised, so later fills answer false without raising it
    // again.
    if (!mParams.ColumnsValid()) {
        mAtEnd = true;
        UPdfDebugging::ThrowFmtMsg(
            ustring::format("CCITTFaxDecode: invalid Columns %d", int(mParams.mColumns)));
        return false;
    }
    // The raw count leaves out the bytes the decoder has read ahead, so that
    // it tells where the coded data ends (inline images).
    mRawCount += uint64_t(mHeldBack);
    // ReadRawByte raises mRawCount during this call, so the bytes held back earlier had to be
    // added first.
    const bool decoded = mDecoder.DecodeRow();
    // The minimum keeps the unsigned count from wrapping below zero. With a count of 14 and 2
    // bytes held back, decoding starts from 16; if it reads 5 more and leaves 3 buffered, the
    // count becomes 21 - 3 = 18.
    mHeldBack = std::min<int64_t>(mDecoder.BufferedBytes(), int64_t(mRawCount));
    mRawCount -= uint64_t(mHeldBack);
    if (!decoded) {
        mAtEnd = true;
        return false;
    }
    // The window points straight at the decoder's own row; nothing is copied.
    SetDecodedPiece(mDecoder.Row(), mDecoder.RowBytes());
    return true;
}
